#pragma once
// The method browser: a modal dialog that lists the methods of a store
// (method files in a folder, or subkeys of a registry key) with their
// comments, shows the selected one in a read-only parameter tree, and lets
// the operator pick one to load or name one to save, switch stores, choose
// another folder, delete a method and export the listed files as a table.
// It never reads or writes the chosen method itself: the caller asks for
// the chosen path and comment after OK.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/method_store.h"
#include "data/method_params.h"
#include "platform/win_types.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora::controls {
class CButtonVE_Image;
}

// Which groups of the browser's parameter tree open expanded (bits 1 .. 64),
// for the run of the program.
extern BYTE g_nBrowserExpanded;

namespace velmora::app {

constexpr int BROWSE_LOAD = 0;
constexpr int BROWSE_SAVE = 1;

// String ids of the browser.
constexpr UINT IDS_BROWSE_LOAD_CAPTION = 255;
constexpr UINT IDS_BROWSE_SAVE_CAPTION = 258;
constexpr UINT IDS_FOLDER_MISSING = 122;
constexpr UINT IDS_NAME_EMPTY = 354;
constexpr UINT IDS_NAME_EXISTS = 355;
constexpr UINT IDS_CHOOSE_FOLDER = 356;
constexpr UINT IDS_DELETE_METHOD = 357;
constexpr UINT IDS_NAME_NOT_PLAIN = 4330;
constexpr UINT IDS_STORE_NOT_AVAILABLE = 4331;
constexpr UINT IDS_EXPORT_FAILED = 4332;
constexpr UINT IDS_NOTHING_TO_EXPORT = 4333;
constexpr UINT IDS_EXPORTED = 4334;

// ---- The values the parameter tree shows for a record ----
struct MethodTreeValues {
  // Measurement group (empty texts without the section)
  std::string sampleInterval, zeroPointTime, preSamplingTime, measurementTime, flushTime;
  bool autosample = false;
  std::string chamberFlow, injectionFlow;
  bool dilution = false;
  std::string dilutionChannel, dilutionMax;
  // Pattern group
  std::string range, first, last;
  // Result section
  int typeItem = 0;
  std::string k, maxDistance;
  int stepItem = 0;
  bool channels[10] = {};
  std::string channelList;
  bool g0Channels[10] = {};
  std::string g0List;
};
MethodTreeValues MethodTreeFromRecord(const CMethodParams& record);

// ---- The browser's rules, without widgets ----
class CMethodBrowserModel {
 public:
  CMethodBrowserModel(int mode, int store);

  int m_nMode;
  int m_nStore;
  BYTE m_bRegistryBrowsing = 0;
  BYTE m_bFolderBrowsing = 1;
  std::string m_strKey;
  std::string m_strFolder;
  std::string m_strExtension = ".mtd";
  std::vector<StoredMethod> m_entries;
  std::string m_strName;
  std::string m_strComment;

  // The store now chosen.
  std::unique_ptr<CMethodStore> Store() const;
  // Refills the entries from the store; their number.
  int Fill();
  bool BrowseVisible() const;
  // The path or key of NAME in the current store.
  std::string Selection(const std::string& name) const;
  // Index of the entry named NAME (case ignored), -1 when none.
  int Find(const std::string& name) const;

  enum class NameCheck { Accept, Empty, NotPlain, AskOverwrite };
  NameCheck CheckName(const std::string& name) const;

  // Reads the method NAME into RECORD with every section; true when any
  // section was found.
  bool ReadPreview(const std::string& name, CMethodParams& record) const;

  // The store choice of the profile ("Dialogs\BrowseMethods"/"Location").
  static bool ReadLocation(int* store);
  static void WriteLocation(int store);
};

// ---- The dialog ----
class CDlgMethodBrowser : public QObject {
  Q_OBJECT

 public:
  CDlgMethodBrowser(int mode, int store, QWidget* parent);
  ~CDlgMethodBrowser() override;

  void SetRegistryKey(const std::string& key, bool browsing);
  void SetFolder(const std::string& folder, bool browsing);
  void SetCaption(const QString& caption) { m_caption = caption; }
  void SetStore(int store);

  // Builds and initialises the dialog without running it (tests).
  void Create();
  int DoModal();

  // Result: the store (1 registry, 0 files).
  int GetSelection(std::string* path) const;
  // Result: the folder-browsing flag.
  int GetFolder(std::string* folder, std::string* extension = nullptr) const;
  std::string GetComment() const { return m_model.m_strComment; }
  std::string GetName() const { return m_model.m_strName; }
  // The store the operator chose.
  std::unique_ptr<CMethodStore> ChosenStore() const { return m_model.Store(); }

  // Operator steps (also driven by tests).
  void OnSelectLine(int line);
  void OnOK();
  void OnSave();
  void OnLoad();
  void OnCancel();
  void OnBrowse();
  void OnDelete();
  void OnExport();
  void OnStoreRegistry();
  void OnStoreFiles();

  QDialog* Dialog() const { return m_dialog; }
  const CMethodBrowserModel& Model() const { return m_model; }
  QTreeWidget* Tree() const { return m_tree; }
  int Result() const { return m_result; }
  QString Title() const;

  // The shell's folder selection and the save-file dialog (tests replace them).
  using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
  using SaveFileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
  static void SetFolderChooser(FolderChooser chooser);
  static void SetSaveFileChooser(SaveFileChooser chooser);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void SwitchStore(int store);
  void FillList();
  void ShowRecord(const CMethodParams& record);
  void UpdateTitle();
  void UpdateButtons();
  void Finish(int result);
  void SaveExpansion();

  CMethodBrowserModel m_model;
  QString m_caption;
  QPointer<QWidget> m_parent;
  QPointer<QDialog> m_dialog;
  QComboBox* m_list = nullptr;
  QPlainTextEdit* m_comment = nullptr;
  QTreeWidget* m_tree = nullptr;
  QRadioButton* m_registry = nullptr;
  QRadioButton* m_files = nullptr;
  controls::CButtonVE_Image* m_export = nullptr;
  controls::CButtonVE_Image* m_browse = nullptr;
  controls::CButtonVE_Image* m_cancel = nullptr;
  controls::CButtonVE_Image* m_save = nullptr;
  controls::CButtonVE_Image* m_load = nullptr;
  controls::CButtonVE_Image* m_delete = nullptr;
  std::vector<QTreeWidgetItem*> m_groups;
  std::vector<QTreeWidgetItem*> m_items;
  int m_result = 0;
  bool m_created = false;
};

}  // namespace velmora::app
