#pragma once
// The instrument settings sheet: three pages (measurement configuration,
// analysis, pattern) that edit a method record the caller hands in and takes
// back. Every page can load a stored method, save the pages as one, take the
// program's current method and open the configuration log through the method
// browser; the configuration page also fits the measurement to the KDX
// unit's cycle and opens the instrument clock dialog.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/device_settings_pages.h"
#include "data/method_params.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace velmora::controls {
class CAutoHScrollListBox;
class CPropertySheet;
class CButtonVE_Image;
class CButtonVE_Menu;
}  // namespace velmora::controls

// The page the sheet shows when it opens, for the run of the program.
extern int g_nLastDeviceSettingsPage;

namespace velmora::app {

class CDlgMethodBrowser;
class CDlgVxn3Settings;

// Menu commands of the pages.
constexpr UINT ID_METHOD_LOAD = 122;
constexpr UINT ID_METHOD_SAVE = 124;
constexpr UINT ID_METHOD_TAKE_CURRENT = 126;
constexpr UINT ID_METHOD_FIT_UNIT = 128;
constexpr UINT ID_METHOD_CONFIG_LOG = 903;

constexpr UINT IDS_DEVICE_SETTINGS = 328;
constexpr UINT IDS_METHOD_UNREADABLE = 4186;
constexpr UINT IDS_METHOD_SAVE_FAILED = 4350;
constexpr UINT IDS_METHOD_KEY = 4215;
constexpr UINT IDS_CONFIG_LOG = 175;

class CDeviceSettingsPage : public QWidget {
  Q_OBJECT

 public:
  CDeviceSettingsPage(CDlgVxn3Settings* sheet, UINT templateId, const char* helpTopic, QWidget* parent);

  virtual void LoadFromMethod(const CMethodParams& record) = 0;
  virtual void StoreToMethod(CMethodParams& record) = 0;
  // Reads the controls into the page's record. At OK a false result keeps
  // the sheet open (the page has said why).
  virtual bool ReadControls(bool atOk) = 0;
  virtual void ShowValues() = 0;

  // The menu commands (the button's menu sends them).
  virtual void OnMenuCommand(UINT command);
  void OnLoadMethod();
  void OnSaveMethod();
  void OnTakeCurrentMethod();
  void OnConfigurationLog();

  const char* HelpTopic() const { return m_helpTopic; }
  controls::CButtonVE_Menu* MenuButton() const { return m_menu; }
  QWidget* Item(int id) const;

  CMethodParams m_record;
  CDlgVxn3Settings* m_pSheet;
  bool m_bShown = false;

 protected:
  void AddMenuEntries(bool takeCurrent, bool fit);
  // Loads or stores every page of the sheet (only this page without one).
  void LoadPages(const CMethodParams& record);
  void StorePages(CMethodParams& record);
  // Loads from the store the browser chose; false when the method cannot be read.
  bool LoadChosen(CDlgMethodBrowser& browser);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The help id of a control for F1.
  virtual int HelpId(QWidget* control) const;

  controls::CButtonVE_Menu* m_menu = nullptr;

 private:
  const char* m_helpTopic;
};

class CPropVxn3Config : public CDeviceSettingsPage {
  Q_OBJECT

 public:
  CPropVxn3Config(CDlgVxn3Settings* sheet, bool unitAvailable, QWidget* parent = nullptr);
  void LoadFromMethod(const CMethodParams& record) override;
  void StoreToMethod(CMethodParams& record) override;
  bool ReadControls(bool atOk) override;
  void ShowValues() override;
  void OnMenuCommand(UINT command) override;
  void OnFitToUnit();
  void OnSetClock();

  // The instrument clock dialog on the frame's instrument (installed by the
  // program; without it the button is disabled).
  static void SetClockDialog(std::function<void(QWidget* parent)> dialog);

  BYTE m_bUnitAvailable;

 private:
  ConfigPageValues Values() const;
  controls::CButtonVE_Image* m_clock = nullptr;
};

class CPropVxn3Ziradezi : public CDeviceSettingsPage {
  Q_OBJECT

 public:
  explicit CPropVxn3Ziradezi(CDlgVxn3Settings* sheet, QWidget* parent = nullptr);
  void LoadFromMethod(const CMethodParams& record) override;
  void StoreToMethod(CMethodParams& record) override;
  bool ReadControls(bool atOk) override;
  void ShowValues() override;
  // Combo 1010 changed to ITEM.
  void OnTypeChanged(int item);
  void UpdateTypeControls();

 protected:
  int HelpId(QWidget* control) const override;

 private:
  AnalysisPageValues Values() const;
  QCheckBox* m_checks[20] = {};
  int m_nShownType = 0;
};

class CPropVxn3Pattern : public CDeviceSettingsPage {
  Q_OBJECT

 public:
  explicit CPropVxn3Pattern(CDlgVxn3Settings* sheet, QWidget* parent = nullptr);
  void LoadFromMethod(const CMethodParams& record) override;
  void StoreToMethod(CMethodParams& record) override;
  bool ReadControls(bool atOk) override;
  void ShowValues() override;

 private:
  controls::CAutoHScrollListBox* m_list = nullptr;
};

class CDlgVxn3Settings : public QObject {
  Q_OBJECT

 public:
  CDlgVxn3Settings(QWidget* parent, int page, bool unitAvailable);
  ~CDlgVxn3Settings() override;

  void LoadPages(const CMethodParams& record);
  void StorePages(CMethodParams& record);

  // Builds the sheet and selects the first page (tests drive it from here).
  void Create();
  int DoModal();
  // The OK step: false when a page keeps the sheet open.
  bool OnOK();
  void OnCancel();
  void SetActivePage(int index);
  int ActiveIndex() const;

  QDialog* Dialog() const;
  CPropVxn3Config& ConfigPage() { return *m_config; }
  CPropVxn3Ziradezi& AnalysisPage() { return *m_analysis; }
  CPropVxn3Pattern& PatternPage() { return *m_pattern; }
  int Result() const;

  // How the pages run the method browser (tests replace the modal run).
  using BrowserRunner = std::function<int(CDlgMethodBrowser& browser)>;
  static void SetBrowserRunner(BrowserRunner runner);
  static int RunBrowser(CDlgMethodBrowser& browser);

 private:
  QPointer<QWidget> m_parent;
  std::unique_ptr<controls::CPropertySheet> m_sheet;
  // In the order of their creation: the analysis page, the configuration
  // page, the pattern page; the tabs show configuration, analysis, pattern.
  CPropVxn3Ziradezi* m_analysis;
  CPropVxn3Config* m_config;
  CPropVxn3Pattern* m_pattern;
  int m_nStartPage;
};

// The sheet as the instrument settings command runs it: page 0, the pages
// loaded from RECORD and, after OK, stored back into it. True after OK.
bool EditDeviceSettings(QWidget* parent, CMethodParams& record, bool unitAvailable);

}  // namespace velmora::app
