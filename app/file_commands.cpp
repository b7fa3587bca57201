/*
 * Carries out the operator's commands on two documents held in globals, the measurement and the
 * pattern set, each with a file name, a last folder and a saved mark. A command that would replace
 * a document first offers to save it, then takes a path, reads it through CDatei and hands over to
 * MeasurementLoaded or PatternSetLoaded, which bring title, analysis and windows up to date.
 * Dialogs are reached through GetFileUi, with a FileDialogRequest carrying the question in and the
 * answer out. The save commands fall over to their save-as partners when there is no usable name
 * or overwriting is refused. RegisterFileCommands connects drops, the recent-file menu and the
 * training set port.
 */
#include "app/file_commands.h"

#include <strings.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <cctype>

#include "controls/small_dialogs.h"
#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/training_commands.h"
#include "app/wiring.h"
#include "data/datei.h"
#include "data/error_report.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "data/reg_lookup.h"
#include "data/ui/file_dlg_comment.h"
#include "data/ui/measurement_list_dialog.h"
#include "instruments/acquisition_state.h"
#include "instruments/messung.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/neuro.h"
#include "recognition/ui/data_dialogs.h"
#include "recognition/ui/training_dialogs.h"

namespace velmora::app {
namespace {

// Texts.
constexpr UINT IDS_MAIN_TITLE = 4074;
constexpr UINT IDS_MEASUREMENT_TITLE = 4075;
constexpr UINT IDS_READING = 4085;
constexpr UINT IDS_WRITING = 4086;
constexpr UINT IDS_OVERWRITE = 4088;
constexpr UINT IDS_SAVE_MEASUREMENT = 4095;
constexpr UINT IDS_SAVE_PATTERNS = 4096;
constexpr UINT IDS_RUN_ACTIVE = 4144;
constexpr UINT IDS_PLS_MISMATCH = 283;
constexpr UINT IDS_OPEN_MEASUREMENT = 254;
constexpr UINT IDS_SAVE_MEASUREMENT_AS = 257;
constexpr UINT IDS_OPEN_PATTERNS = 253;
constexpr UINT IDS_APPEND_PATTERNS = 4180;
constexpr UINT IDS_SAVE_PATTERNS_AS = 256;
constexpr UINT IDS_STANDARD_PATTERNS = 314;
constexpr UINT IDS_STANDARD_METHOD = 316;
constexpr UINT IDS_SAVE_NORM = 4181;
constexpr UINT IDS_LOAD_NET = 4182;
constexpr UINT IDS_MEASUREMENT_COMMENT = 160;
constexpr UINT IDS_PATTERN_COMMENT = 159;
constexpr UINT IDS_SHOW_COMMENT = 240;
constexpr UINT IDS_SYSCONFIG_KEY = 4210;

// Commands.
constexpr UINT ID_SAVE_PATTERNS = 32787;
constexpr UINT ID_VIEW_MESS = 32794;
constexpr UINT ID_NEURONAL = 32810;
constexpr UINT ID_RUN_ZIRADEZI = 32812;
constexpr UINT ID_OPEN_PATTERNS = 32785;

// Section masks.
constexpr BYTE kMeasurementSave = 0x71;  // measurement, comment, online, calibration
// Goes into m_nSections before ReadPatternSet reads the method part of a pattern file.
constexpr BYTE kPatternMethod = 0x02;
// Tested against g_MethodFlags as an any-of mask: one of the bits 0 to 4, 12 or 18 is enough.
constexpr DWORD kFileResultMethods = 0x4101F;  // the classifiers, PLS prediction, all

constexpr const char* kMeasurementFilter = "Messdateien (*.nos und *.msg)";
constexpr const char* kMeasurementPatterns = "*.nos;*.msg";
constexpr const char* kPatternFilter = "Musterdateien (*.mus)";
constexpr const char* kPatternPatterns = "*.mus";
// Registry value names, indexed by the "which" of the standard file functions: 0 for the pattern
// set, 1 for the method.
constexpr const char* kStandardValues[] = {"Standardmuster", "StandardMethode"};

std::shared_ptr<FileUi> g_fileUi;

std::string Text(UINT id) { return LoadString(id); }

bool IsFolder(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isDir(); }
// A remembered folder that is empty or no longer exists is replaced by the program folder, so a
// dialog is not pointed at a missing directory.
std::string FolderOr(const std::string& folder) { return IsFolder(folder) ? folder : g_szProgramDir; }
std::string FolderOf(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}
std::string NameOf(const std::string& path) { return CDatei::FileNamePart(path); }

// Asks and reports in one step: when it returns true the operator has already seen the message,
// and the caller only has to leave.
bool RunActive() {
  if (g_bMessungRunning != 1) return false;
  platform::MessageBoxId(IDS_RUN_ACTIVE);
  return true;
}

// ---- dialogs of the commands ----

FileDialogRequest MeasurementDialog(bool open) {
  FileDialogRequest r;
  r.open = open;
  r.title = Text(open ? IDS_OPEN_MEASUREMENT : IDS_SAVE_MEASUREMENT_AS);
  r.filter = kMeasurementFilter;
  r.patterns = kMeasurementPatterns;
  r.defaultExt = "nos";
  r.folder = FolderOr(g_szLastMeasPath);
  // Only a save suggests a name, the bare file name of the current measurement; its folder part is
  // left out because the dialog starts in the last used folder instead.
  if (!open) r.fileName = NameOf(g_szMessFile);
  return r;
}

FileDialogRequest PatternDialog(UINT title, bool open) {
  FileDialogRequest r;
  r.open = open;
  r.title = Text(title);
  r.filter = kPatternFilter;
  r.patterns = kPatternPatterns;
  r.defaultExt = "mus";
  r.folder = FolderOr(g_szLastMusterPath);
  if (!open) r.fileName = NameOf(g_szMusterFile);
  return r;
}

FileDialogRequest PlainDialog(bool open, UINT title, const char* filter, const char* patterns, const char* ext) {
  FileDialogRequest r;
  r.open = open;
  // Makes RunFileDialog hide the comment box, since these files are handled without a comment.
  r.plain = true;
  r.title = Text(title);
  r.filter = filter;
  r.patterns = patterns;
  r.defaultExt = ext;
  r.folder = FolderOr(g_szLastMusterPath);
  return r;
}

// ---- refreshing ----

// The main title from both file names; the frame and the diagram windows repaint.
void RefreshTitle(CMainFrame& frame, bool allWindows) {
  g_szMainTitle = MeasurementTitle(frame.font());
  frame.setWindowTitle(QString::fromStdString(g_szMainTitle));
  frame.update();
  if (QMdiArea* mdi = frame.MdiArea()) {
    const auto windows = mdi->subWindowList();
    for (QMdiSubWindow* w : windows) {
      // With allWindows false just the active window is repainted; when no window is active,
      // nothing but the frame is.
      if (allWindows || w == mdi->activeSubWindow()) platform::qt::Repaint(w, true);
    }
  }
}

void RepaintActiveDiagram(CMainFrame& frame) {
  if (QMdiArea* mdi = frame.MdiArea()) {
    if (QMdiSubWindow* w = mdi->activeSubWindow()) platform::qt::Repaint(w, true);
  }
}

// After a file was loaded: the analysis runs again when one is shown and, when
// it ran and classified, the result window takes the new results of the
// current measurement file.
void RefreshFileStatus(CMainFrame& frame) {
  if (g_nAnalyseView != 1) return;
  frame.ExecuteCommand(ID_RUN_ZIRADEZI);
  // The view is tested a second time because the command just run may have changed it; the rows
  // are removed only if the analysis is still shown.
  if (g_nAnalyseView == 1 && (g_MethodFlags & kFileResultMethods) != 0) Services().ResultRemoveFileRows();
}

void CheckMessButton(CMainFrame& frame) {
  if (frame.m_bMessOpen) frame.CheckButton(ID_VIEW_MESS, true);
}

void ShowPane0(CMainFrame& frame, const std::string& text) {
  if (frame.StatusBar()) frame.StatusBar()->SetPaneText(0, QString::fromStdString(text));
}

// ---- unsaved documents ----

// The measurement is given up only after a save that succeeded or an
// explicit No; false ends the command.
bool OfferToSaveMeasurement(CMainFrame& frame) {
  // A measurement without unsaved changes needs no question, so callers can run this
  // unconditionally.
  if (g_bMessSaved != 0) return true;
  const int answer = platform::MessageBoxId(IDS_SAVE_MEASUREMENT, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return true;
  // Cancel lands here, as does any other answer that is neither Yes nor No; the calling command
  // then stops before it has changed anything.
  if (answer != IDYES) return false;
  OnDateiSpeichern(frame);
  // The save command returns nothing, so the mark tells how it went: a save-as dialog that was
  // cancelled leaves it at 0 and the caller gives up.
  return g_bMessSaved != 0;
}

// Keep ends the calling command with the set untouched. SavedOrClean and GiveUp both let it go on;
// they differ in whether the changes are on disk or were declined by the operator.
enum class PatternAnswer { Keep, SavedOrClean, GiveUp };

// The same for the pattern set; No gives the set up only once the caller
// has read the new one.
PatternAnswer OfferToSavePatterns(CMainFrame& frame) {
  if (g_bMusterSaved != 0) return PatternAnswer::SavedOrClean;
  const int answer = platform::MessageBoxId(IDS_SAVE_PATTERNS, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return PatternAnswer::GiveUp;
  if (answer != IDYES) return PatternAnswer::Keep;
  OnMusterdateiSpeichern(frame);
  // As with the measurement, the mark is read back after the save, so a cancelled or failed save
  // counts as Keep and the set is not replaced.
  return g_bMusterSaved != 0 ? PatternAnswer::SavedOrClean : PatternAnswer::Keep;
}

// The default measurement name, also with the time stamp a run puts in front
// of its extension ("noname_260712_143005.nos"): no name the operator chose,
// so saving it asks for one.
bool IsDefaultName(const std::string& name) {
  const std::string& def = g_szDefaultMessName;
  if (strcasecmp(name.c_str(), def.c_str()) == 0) return true;
  const std::size_t dot = def.rfind('.');
  // Without a dot, rfind gives npos, so the stem is the whole name and the extension stays empty.
  const std::string stem = def.substr(0, dot), ext = dot == std::string::npos ? std::string() : def.substr(dot);
  constexpr std::size_t kStamp = 14;  // "_yyddmm_HHMMSS"
  // With the default "noname.nos" the stem has 6 characters and the extension 4, so a stamped name
  // must have 6 + 14 + 4 = 24. This test also keeps the offsets used below inside the string, so
  // it has to come first.
  if (name.size() != stem.size() + kStamp + ext.size()) return false;
  if (strncasecmp(name.c_str(), stem.c_str(), stem.size()) != 0) return false;
  if (strcasecmp(name.c_str() + stem.size() + kStamp, ext.c_str()) != 0) return false;
  for (std::size_t i = 0; i < kStamp; ++i) {
    const char c = name[stem.size() + i];
    // Positions 0 and 7 of the stamp are the underscores, the other twelve are digits: in
    // "_260712_143005" the date fills 1 to 6 and the time 8 to 13. The cast is needed because
    // isdigit is undefined for negative char values.
    if ((i == 0 || i == 7) ? c != '_' : !std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Asks whether an existing file may be replaced; No runs save-as.
bool MayOverwrite(const std::string& path) {
  // A path that does not exist yet needs no question.
  if (!CDatei::FileExists(path.c_str())) return true;
  return platform::MessageBoxId(IDS_OVERWRITE, FormatString(IDS_OVERWRITE, path.c_str()), MB_YESNO | MB_ICONQUESTION) ==
         IDYES;
}

// ---- readers ----

// The new reader, then the older one when the file is not in the new format
// (its warnings are the new reader's: the file counts as loaded).
int ReadMeasurement(const std::string& path) { return CDatei::ReadAnyMeasurementFile(path.c_str()); }

// After a measurement file was read (or a warning left it loaded).
void MeasurementLoaded(CMainFrame& frame, const std::string& path) {
  // The measurement's file name is not set here, unlike the pattern set's in PatternSetLoaded; the
  // title is built from what the reader left in the globals.
  g_szLastMeasPath = FolderOf(path);
  RefreshFileStatus(frame);
  RefreshTitle(frame, true);
  CheckMessButton(frame);
}

// Reads a pattern file into an emptied set; true when it counts as loaded.
bool ReadPatternSet(const std::string& path, const char* operation) {
  // The method part is read into a local record, so g_Method stays as it is unless the reader
  // returns nonzero. Nonzero means success for this reader, while the pattern readers below return
  // 0 for it.
  CMethodParams method;
  method.m_nSections = kPatternMethod;
  if (CDatei::ReadMethodFile(&method, path.c_str(), nullptr) != 0) g_Method = method;
  // ReadPatternFile adds to the patterns already present, which OnMusterdateiAnhaengen relies on;
  // to replace the set it must be emptied first, and the results that belong to it go as well.
  CDatei::ClearPatterns();
  Services().ResultClear();
  int rc = CDatei::ReadPatternFile(path.c_str());
  // Only the code for a foreign format brings in the older reader. Other errors come from a file
  // the new reader did recognise and are reported as they are.
  if (rc == FILE_ERR_NOT_PATTERN_FILE) rc = CDatei::ReadOldPatternFile(path.c_str());
  if (rc == FILE_ERR_PLS_MISMATCH) {
    platform::MessageBoxId(IDS_PLS_MISMATCH, MB_OK | MB_ICONEXCLAMATION);
    // A PLS mismatch is a warning: after the message the patterns count as loaded, so the code is
    // turned into success before the error check.
    rc = 0;
  }
  if (rc != 0) {
    ShowError(Text(IDS_READING).c_str(), rc, operation);
    return false;
  }
  return true;
}

// Called only after ReadPatternSet returned true. The file name has to be stored before
// RefreshTitle, which builds the title from it.
void PatternSetLoaded(CMainFrame& frame, const std::string& path) {
  g_szLastMusterPath = FolderOf(path);
  g_szMusterFile = path;
  RefreshTitle(frame, true);
  HandDescriptorsToTrainingBar();
  RefreshFileStatus(frame);
}

// Called last by the commands that replace, clear or append to the pattern set, so that the class
// list is refilled from the new contents.
void FillClassCombo() { platform::PostFrameMessage(platform::WM_FILLCLASSCOMBO, 0, 0); }

// ---- registry of the standard files ----

std::string SysConfigKey() {
  const std::string key = Text(IDS_SYSCONFIG_KEY);
  // The key comes from the text resources; the built-in default steps in when that text is
  // missing, so reading and writing use the same key.
  return key.empty() ? kDefaultSysConfigKey : key;
}

// Stores the path of a standard file for the current user. An empty value switches the standard
// off, since StandardFileReadable rejects an empty path. A given name replaces the one from
// kStandardValues, and "which" is used directly as an index, so it must be 0 or 1. If the key
// cannot be opened, the setting silently stays as it was.
void WriteStandard(int which, const std::string& value, const char* name) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, SysConfigKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return;
  CDatei::SetRegValue(key, name ? name : kStandardValues[which], value, 1);
  RegCloseKey(key);
}

// Runs the text dialog on a document's comment. The saved mark is cleared only when the dialog
// reports a real change, so OK on an untouched text does not make the document unsaved. Returns
// false on cancel.
bool EditComment(std::string& text, UINT title, BYTE* savedMark, bool withParent) {
  bool changed = false;
  if (!GetFileUi().EditText(text, Text(title), savedMark ? &changed : nullptr, withParent)) return false;
  if (savedMark && changed) *savedMark = 0;
  return true;
}

// ---- recent pattern files in the pattern menu ----

void FillRecentPatternFiles(CMainFrame& frame, QMenu* menu) {
  // Entries of the previous fill are recognised by their property and taken out first. The loop
  // runs over a copy of the action list, so removing while iterating is harmless, and deleteLater
  // keeps an action alive until control is back in the event loop.
  for (QAction* a : menu->actions()) {
    if (a->property("recentPatternFile").isValid()) {
      menu->removeAction(a);
      a->deleteLater();
    }
  }
  CRecentFileList* list = g_pRecentPatternFiles;
  // Leaving after the removal means an empty list shows no entries and no lone separator.
  if (!list || list->GetSize() == 0) return;
  auto mark = [](QAction* a, int i) { a->setProperty("recentPatternFile", i); };
  // The separator carries 0, which is still a valid property value, so the next fill removes it
  // together with the files numbered from 1.
  mark(menu->addSeparator(), 0);
  QPointer<CMainFrame> target(&frame);
  for (int i = 0; i < list->GetSize(); ++i) {
    const std::string path = (*list)[i];
    QFontMetrics fm(menu->font());
    // Long paths are cut in the middle to about 30 average characters, which keeps the start of
    // the path and the file name readable. Only the label is shortened; the action keeps the full
    // path.
    const QString shown = fm.elidedText(QString::fromStdString(path), Qt::ElideMiddle, fm.averageCharWidth() * 30);
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    mark(a, i + 1);
    // The path is captured by value because opening a file may reorder the recent list, after
    // which an index or reference could mean another file. The guarded pointer covers a frame that
    // is gone by then.
    QObject::connect(a, &QAction::triggered, &frame, [target, path] {
      if (!target) return;
      OnMusterdateiOpen(*target, &path);
      target->UpdateCommandStates();
    });
  }
}

}  // namespace

void RefreshMainTitle(CMainFrame& frame) { RefreshTitle(frame, false); }

// ---- installation ----

FileUi& GetFileUi() {
  // The standard dialogs are created on first use, so no installation is needed unless they are to
  // be replaced.
  if (!g_fileUi) g_fileUi = std::make_shared<FileUi>();
  return *g_fileUi;
}
// Installing null brings the standard dialogs back at the next GetFileUi. References obtained
// earlier must not be kept across this call, as the old object may be destroyed.
void InstallFileUi(std::shared_ptr<FileUi> ui) { g_fileUi = std::move(ui); }

// The dialog works on the caller's comment text through r.comment, so save commands pass a local
// copy and store it only after OK. On cancel neither path nor optionChecked is written.
bool FileUi::RunFileDialog(FileDialogRequest& r) {
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  dataui::CFileDlgComment dlg(r.open, r.comment, q(r.defaultExt), q(r.fileName), q(r.filter), q(r.patterns),
                              MainFrame());
  if (r.plain) {
    // Without the comment box.
    if (QWidget* box = dlg.Item(1051)) box->parentWidget()->hide();
  }
  dlg.m_bShowOption = r.showOption;
  dlg.setWindowTitle(q(r.title));
  dlg.setDirectory(q(r.folder));
  if (dlg.DoModal() != IDOK) return false;
  r.path = dlg.GetPathName().toStdString();
  r.optionChecked = dlg.m_bOptionChecked;
  // OK without a path is treated like a cancel, so callers can use the path without checking it.
  return !r.path.empty();
}

// The dialog edits a copy; the caller's text is replaced only after OK. The changed flag may be
// null and is meaningful only when this returns true.
bool FileUi::EditText(std::string& text, const std::string& title, bool* changed, bool withParent) {
  QString value = QString::fromStdString(text);
  controls::CDlgTextInput dlg(&value, QString::fromStdString(title), changed, withParent ? MainFrame() : nullptr);
  if (dlg.DoModal() != IDOK) return false;
  text = value.toStdString();
  return true;
}

// The record is both input and output: it fills the dialog and takes the edited values back only
// when the dialog was confirmed.
bool FileUi::RunMeasurementList(int mode, CMethodParams& record) {
  dataui::CDlgMeasurementList dlg(&g_MeasListNames, &g_MeasListComments, mode, MainFrame());
  dlg.SetMethod(record);
  if (dlg.DoModal() != IDOK) return false;
  dlg.GetMethod(record);
  return true;
}

void FileUi::ShowDataDialog(int which) {
  if (which == 0) {
    recui::CDlgMeasurementData dlg(nullptr);
    dlg.DoModal();
  } else {
    recui::CDlgPatternData dlg(nullptr);
    dlg.DoModal();
  }
}

// The flag must not be null; it is written on both outcomes and is false after a cancel, even if
// names were edited in the dialog.
bool FileUi::RunTrainingDialog(bool* descriptorsChanged) {
  recui::CDlgMusterLern dlg(g_pPlsReference, g_pDescriptorNames, nullptr);
  const bool ok = dlg.DoModal() == IDOK;
  *descriptorsChanged = ok && dlg.DescriptorsChanged();
  return ok;
}

// ---- measurement ----

void OnDateiNeu(CMainFrame& frame) {
  // Both checks come before the first change, so a running measurement or a cancelled question
  // leaves the current document as it is.
  if (RunActive()) return;
  if (!OfferToSaveMeasurement(frame)) return;
  g_Method.m_Correction.Clear();
  CMessung().WriteFileHeader(nullptr, 0);
  RefreshTitle(frame, true);
  frame.m_szMessdatenTitle = QString::fromStdString(Text(IDS_MEASUREMENT_TITLE));
  frame.CheckButton(ID_VIEW_MESS, true);
}

void OnDateiOpen(CMainFrame& frame) {
  if (RunActive()) return;
  if (!OfferToSaveMeasurement(frame)) return;
  FileDialogRequest dialog = MeasurementDialog(true);
  if (GetFileUi().RunFileDialog(dialog)) {
    const int rc = ReadMeasurement(dialog.path);
    if (rc != 0) ShowError(Text(IDS_READING).c_str(), rc, "OnDateiOpen");
    // A warning (the sample limit) still loaded the file. After a failure the
    // title shows what the reader left, never the file that failed.
    if (rc == 0 || rc == MEAS_ERR_ROW_LIMIT) {
      MeasurementLoaded(frame, dialog.path);
      return;
    }
    // The folder is remembered even after most read errors, so the next dialog opens there again;
    // a file that is no measurement at all does not move it.
    if (rc != MEAS_ERR_NOT_MEAS_FILE) g_szLastMeasPath = FolderOf(dialog.path);
  }
  // Reached after a cancelled dialog as well as after a failed read, which may already have
  // changed the measurement data.
  RefreshFileStatus(frame);
  RefreshTitle(frame, true);
  CheckMessButton(frame);
}

void OnDateiSpeichern(CMainFrame& frame) {
  if (RunActive()) return;
  const std::string path = g_szMessFile;
  // The order matters: the overwrite question comes last and is asked only for a name the operator
  // really chose. Each of the three cases leads to save-as.
  if (path.empty() || IsDefaultName(NameOf(path)) || !MayOverwrite(path)) {
    OnDateiSpeichernunter(frame);
    return;
  }
  // Selects the sections to be written. The field belongs to the shared method record and pattern
  // reading uses it with another mask, so it is set right before the write.
  g_Method.m_nSections = kMeasurementSave;
  const int rc = CDatei::WriteMeasurementFile(path.c_str(), false);
  // The writer may also hand back the section mask itself, 0x71, which counts as success just like
  // 0.
  if (rc != 0 && rc != kMeasurementSave) ShowError(Text(IDS_WRITING).c_str(), rc, "OnDateiSpeichern");
}

void OnDateiSpeichernunter(CMainFrame& frame) {
  // Stricter than RunActive: save-as is also refused while g_bRunMode is 1.
  if (g_bMessungRunning == 1 || g_bRunMode == 1) {
    platform::MessageBoxId(IDS_RUN_ACTIVE);
    return;
  }
  std::string comment = g_Method.m_strComment;
  FileDialogRequest dialog = MeasurementDialog(false);
  dialog.comment = &comment;
  if (!GetFileUi().RunFileDialog(dialog)) return;
  // The writer gets only the path and a flag, so section mask and comment have to be in g_Method
  // before the call.
  g_Method.m_nSections = kMeasurementSave;
  g_Method.m_strComment = comment;
  const int rc = CDatei::WriteMeasurementFile(dialog.path.c_str(), false);
  if (rc == 0 || rc == kMeasurementSave) {
    // Mark, folder and file name move to the new file only after a successful write; after an
    // error the document keeps its old name and stays unsaved if it was.
    g_bMessSaved = 1;
    g_szLastMeasPath = FolderOf(dialog.path);
    g_szMessFile = dialog.path;
  } else {
    ShowError(Text(IDS_WRITING).c_str(), rc, "OnDateiSpeichernunter");
  }
  RefreshTitle(frame, false);
}

// ---- pattern set ----

void OnMusterdateiNeu(CMainFrame& frame) {
  // A No to the save question goes on and discards the set; only Keep stops here.
  if (OfferToSavePatterns(frame) == PatternAnswer::Keep) return;
  CDatei::ClearPatterns();
  Services().ResultClear();
  HandDescriptorsToTrainingBar();
  RefreshTitle(frame, false);
  FillClassCombo();
}

void OnMusterdateiOpen(CMainFrame& frame, const std::string* chosen) {
  if (OfferToSavePatterns(frame) == PatternAnswer::Keep) return;
  std::string path;
  if (chosen) {
    path = *chosen;
  } else {
    FileDialogRequest dialog = PatternDialog(IDS_OPEN_PATTERNS, true);
    if (GetFileUi().RunFileDialog(dialog)) path = dialog.path;
  }
  // Until a new file was chosen and read, the old set keeps its unsaved mark.
  if (!path.empty() && ReadPatternSet(path, "OnMusterdateiOpen")) PatternSetLoaded(frame, path);
  // Runs after a cancel or a failed read too, so button and class list match whatever set is now
  // in memory.
  CheckMessButton(frame);
  FillClassCombo();
}

void OnMusterdateiAnhaengen(CMainFrame& frame) {
  FileDialogRequest dialog = PatternDialog(IDS_APPEND_PATTERNS, true);
  if (!GetFileUi().RunFileDialog(dialog)) return;
  // Reading overwrites the set's comment and file name with those of the appended file. Both are
  // kept here and put back after the read, whether it worked or not, because the set remains the
  // old document with more patterns in it.
  const std::string comment = g_strMusterComment;
  const std::string file = g_szMusterFile;
  bool appended = false;
  // No clearing beforehand: that is what makes this an append.
  int rc = CDatei::ReadPatternFile(dialog.path.c_str());
  if (rc == 0 || rc == FILE_ERR_PLS_MISMATCH) {
    if (rc != 0) platform::MessageBoxId(IDS_PLS_MISMATCH, MB_OK | MB_ICONEXCLAMATION);
    appended = true;
  } else if (rc == FILE_ERR_PATTERN_LIMIT) {
    ShowError(Text(IDS_READING).c_str(), rc, "OnMusterdateiOpen");
  } else {
    rc = CDatei::ReadOldPatternFile(dialog.path.c_str());
    appended = rc == 0;
    if (!appended) ShowError(Text(IDS_READING).c_str(), rc, "OnMusterdateiOpen");
  }
  g_strMusterComment = comment;
  g_szMusterFile = file;
  if (appended) {
    g_szLastMusterPath = FolderOf(dialog.path);
    // The set in memory now holds more than the file it is named after, so it has to count as
    // unsaved.
    g_bMusterSaved = 0;
    g_bMusterChanged = 0;
    if (g_nAnalyseView == 1) frame.ExecuteCommand(ID_RUN_ZIRADEZI);
    RefreshTitle(frame, true);
  }
  RepaintActiveDiagram(frame);
  FillClassCombo();
}

void OnMusterdateiSpeichern(CMainFrame& frame) {
  const std::string path = g_szMusterFile;
  if (path.empty() || !MayOverwrite(path)) {
    OnMusterdateiSpeichernunter(frame);
    return;
  }
  // The command's text has parts separated by line breaks; only the first is shown, so "A\nB"
  // gives "A".
  ShowPane0(frame, QString::fromStdString(Text(ID_SAVE_PATTERNS)).section('\n', 0, 0).toStdString());
  const int rc = CDatei::WritePatternFile(path.c_str(), kPatternFileVersion);
  if (rc == 0) g_bMusterSaved = 1;
  else ShowError(Text(IDS_WRITING).c_str(), rc, "OnMusterdateiSpeichern");
}

void OnMusterdateiSpeichernunter(CMainFrame& frame) {
  std::string comment = g_strMusterComment;
  FileDialogRequest dialog = PatternDialog(IDS_SAVE_PATTERNS_AS, false);
  dialog.comment = &comment;
  dialog.showOption = true;
  if (!GetFileUi().RunFileDialog(dialog)) return;
  g_strMusterComment = comment;
  const int rc = CDatei::WritePatternFile(dialog.path.c_str(), kPatternFileVersion);
  if (rc == 0) {
    g_bMusterSaved = 1;
    g_szLastMusterPath = FolderOf(dialog.path);
    g_szMusterFile = dialog.path;
    // The file becomes the standard set only after it was written, so the registry does not name a
    // file whose save failed.
    if (dialog.optionChecked) WriteStandard(0, dialog.path, nullptr);
  } else {
    ShowError(Text(IDS_WRITING).c_str(), rc, "OnMusterdateiSpeichernunter");
  }
  RefreshTitle(frame, false);
}

// An export only: the pattern set's name, saved mark and last folder stay as they are.
void OnMusterdateiNormierenSpeichernunter(CMainFrame&) {
  FileDialogRequest dialog = PlainDialog(false, IDS_SAVE_NORM, "NormDateien (*.nrm)", "*.nrm", "nrm");
  if (!GetFileUi().RunFileDialog(dialog)) return;
  const int rc = CDatei::WriteNormFile(dialog.path.c_str());
  if (rc != 0) ShowError(Text(IDS_WRITING).c_str(), rc, "OnMusterdateiNormierenSpeichernunter");
}

void OnMusterdateiKohonenNetzLaden(CMainFrame& frame) {
  FileDialogRequest dialog = PlainDialog(true, IDS_LOAD_NET, "Netzdateien (*.svq)", "*.svq", "svq");
  if (GetFileUi().RunFileDialog(dialog)) {
    const int rc = CNeuro::LoadNet(dialog.path.c_str());
    // The command follows the result of this load: a failed one disables it, while a cancelled
    // dialog leaves it as it was.
    frame.EnableMenuItem(ID_NEURONAL, rc == 0);
    if (rc != 0) ShowError(Text(IDS_READING).c_str(), rc, "OnMusterdateiKohonenNetzLaden");
    else ShowPane0(frame, Text(IDS_LOAD_NET));
  }
  RepaintActiveDiagram(frame);
}

// ---- standard pattern set and method ----

std::string StandardFile(int which) {
  std::string value;
  CRegLookup lookup(SysConfigKey());
  lookup.Find(kStandardValues[which == 0 ? 0 : 1], value);
  return value;
}

bool StandardFileReadable(int which) {
  const std::string path = StandardFile(which);
  // The folder test is needed because access with R_OK also succeeds for a readable directory.
  return !path.empty() && ::access(path.c_str(), R_OK) == 0 && !IsFolder(path);
}

// Works as a switch: with a readable standard set it clears the entry, otherwise it asks for a
// file. A registered file that was since deleted counts as not set, so the operator gets the
// dialog.
void OnStandardmuster(CMainFrame&) {
  if (StandardFileReadable(0)) {
    WriteStandard(0, "", nullptr);
    return;
  }
  FileDialogRequest dialog = PatternDialog(IDS_STANDARD_PATTERNS, true);
  if (GetFileUi().RunFileDialog(dialog)) WriteStandard(0, dialog.path, nullptr);
}

void OnStandardMethode(CMainFrame&) {
  if (StandardFileReadable(1)) {
    WriteStandard(1, "", "Standardmethode");
    return;
  }
  // The request's defaults make this an open dialog. It starts in the current directory, not in
  // the folder of the last pattern file.
  FileDialogRequest dialog;
  dialog.title = Text(IDS_STANDARD_METHOD);
  dialog.filter = "Method (*.mtd)";
  dialog.patterns = "*.mtd";
  dialog.defaultExt = "mtd";
  dialog.folder = QDir::currentPath().toStdString();
  if (GetFileUi().RunFileDialog(dialog)) WriteStandard(1, dialog.path, nullptr);
}

// ---- comments ----

void OnMessungKommentar(CMainFrame&) { EditComment(g_Method.m_strComment, IDS_MEASUREMENT_COMMENT, &g_bMessSaved, true); }
void OnMusterKommentar(CMainFrame&) { EditComment(g_strMusterComment, IDS_PATTERN_COMMENT, &g_bMusterSaved, true); }
void OnMessungKommentarZeigen(CMainFrame&) { EditComment(g_Method.m_strComment, IDS_SHOW_COMMENT, nullptr, false); }

void OnMessdaten(CMainFrame&) { GetFileUi().ShowDataDialog(0); }
void OnMusterdaten(CMainFrame&) { GetFileUi().ShowDataDialog(1); }

// ---- dropped files ----

void OnDropFiles(CMainFrame& frame, const std::vector<std::string>& files) {
  // Only the first of several dropped files is looked at; the rest are ignored.
  if (files.empty() || !CDatei::FileExists(files.front().c_str())) return;
  const std::string& path = files.front();
  // Holds for pattern files too, since the check comes before the type is known.
  if (RunActive()) return;
  // The type is the part after the last dot in lower case, so "Run.1.NOS" gives "nos". Other types
  // are ignored without a message.
  const std::string ext = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
  if (ext == "nos") {
    // As the menu's open: an unsaved measurement is offered for saving first.
    if (!OfferToSaveMeasurement(frame)) return;
    const int rc = ReadMeasurement(path);
    if (rc != 0) ShowError(Text(IDS_READING).c_str(), rc, "MessungLaden");
    if (rc == MEAS_ERR_NOT_MEAS_FILE || rc == MEAS_ERR_TOO_MANY_CHANNELS) return;
    MeasurementLoaded(frame, path);
  } else if (ext == "mus") {
    if (OfferToSavePatterns(frame) == PatternAnswer::Keep) return;
    if (ReadPatternSet(path, "OnMusterdateiLaden")) PatternSetLoaded(frame, path);
    CheckMessButton(frame);
    FillClassCombo();
  }
}

void RegisterFileCommands(CMainFrame& frame) {
  GetFileLayerPorts().prepareTrainingSet = [](DWORD code, int& rows) {
    // The prepared set and its statistics are the analysis's, which a run
    // may be using on its own thread.
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    const int rc = CAnalyse::PrepareTrainingSet(code);
    // The count is a global that the next preparation overwrites, so it is read while the lock is
    // still held and belongs to this call's set.
    rows = g_nDataPrepState;
    return rc;
  };
  frame.SetDropHandler([&frame](const std::vector<std::string>& files) { OnDropFiles(frame, files); });
  if (QAction* open = frame.Action(ID_OPEN_PATTERNS)) {
    // The pattern menu is found through its open command. The action may also sit in other widgets
    // such as a tool bar, so only owners that are menus are filled.
    for (QObject* owner : open->associatedObjects()) {
      if (auto* menu = qobject_cast<QMenu*>(owner)) {
        // Refilling each time the menu is about to show keeps it in step with files opened
        // meanwhile; the call below provides the first fill.
        QObject::connect(menu, &QMenu::aboutToShow, &frame, [&frame, menu] { FillRecentPatternFiles(frame, menu); });
        FillRecentPatternFiles(frame, menu);
      }
    }
  }
}

}  // namespace velmora::app
