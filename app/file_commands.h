#pragma once
// The file and pattern commands of the main frame: new, open, save and
// append of the measurement and the pattern set, the normalised pattern
// file, the Kohonen net, the standard pattern set and method, the comments,
// files dropped on the window, and the recent pattern files in the menu.
// The dialogs they show go through FileUi, which tests replace by a script.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/method_params.h"
#include "platform/win_types.h"

namespace velmora::app {

class CMainFrame;

// One file dialog: what the command asks for, and after OK what was chosen.
struct FileDialogRequest {
  bool open = true;
  bool plain = false;  // a plain dialog without the comment box
  std::string title, filter, patterns, defaultExt, folder, fileName;
  // Save dialogs: the comment box edits this text (null: it shows the
  // selected file's comment).
  std::string* comment = nullptr;
  bool showOption = false;  // the check box that makes the file the standard pattern set
  // Results.
  std::string path;
  bool optionChecked = false;
};

class FileUi {
 public:
  virtual ~FileUi() = default;
  // True after OK, with request.path set.
  virtual bool RunFileDialog(FileDialogRequest& request);
  // The text input dialog on TEXT; *changed (when given) tells whether it changed.
  virtual bool EditText(std::string& text, const std::string& title, bool* changed, bool withParent);
  // The measurement list dialog of a series on RECORD; true after its start button.
  virtual bool RunMeasurementList(int mode, CMethodParams& record);
  // The measurement (0) or pattern (1) data dialog, modal, without parent.
  virtual void ShowDataDialog(int which);
  // The pattern training dialog on the PLS reference values and descriptor
  // names; true after OK, *descriptorsChanged telling whether the names changed.
  virtual bool RunTrainingDialog(bool* descriptorsChanged);
};
FileUi& GetFileUi();
void InstallFileUi(std::shared_ptr<FileUi> ui);

// The main title from the measurement and pattern file names; the frame and
// the active diagram window repaint.
void RefreshMainTitle(CMainFrame& frame);

// The commands.
void OnDateiNeu(CMainFrame& frame);
void OnDateiOpen(CMainFrame& frame);
void OnDateiSpeichern(CMainFrame& frame);
void OnDateiSpeichernunter(CMainFrame& frame);
void OnMusterdateiNeu(CMainFrame& frame);
// With a path (a recent file) the file dialog is not shown.
void OnMusterdateiOpen(CMainFrame& frame, const std::string* path = nullptr);
void OnMusterdateiAnhaengen(CMainFrame& frame);
void OnMusterdateiSpeichern(CMainFrame& frame);
void OnMusterdateiSpeichernunter(CMainFrame& frame);
void OnMusterdateiNormierenSpeichernunter(CMainFrame& frame);
void OnMusterdateiKohonenNetzLaden(CMainFrame& frame);
void OnStandardmuster(CMainFrame& frame);
void OnStandardMethode(CMainFrame& frame);
void OnMessungKommentar(CMainFrame& frame);
void OnMusterKommentar(CMainFrame& frame);
void OnMessungKommentarZeigen(CMainFrame& frame);
void OnMessdaten(CMainFrame& frame);
void OnMusterdaten(CMainFrame& frame);
void OnDropFiles(CMainFrame& frame, const std::vector<std::string>& files);

// Whether the standard pattern file (0) or method file (1) named in the
// registry (user before machine) can be read: the state rule of 32862 and 32863.
bool StandardFileReadable(int which);
// The registry value of the standard pattern set (0) or method (1); empty when none.
std::string StandardFile(int which);

// The frame's drop handler, the recent pattern files of the menu and the
// file layer's port to the analysis. Called with the command map.
void RegisterFileCommands(CMainFrame& frame);

}  // namespace velmora::app
