#pragma once
// The application object of Velmora: start-up in its documented order with
// every failure path, the idle step (the long-term sensor log), the exit
// command, the end of the program, and the about box.
#include <QObject>
#include <QString>
#include <QStringList>
#include <ctime>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "instruments/measure_clock.h"
#include "platform/qt/qt_frame_messages.h"
#include "platform/win_types.h"

class QTimer;

namespace velmora::app {

// The command line: the "lang:" switch. 0 none, 7 German, 9 English.
class CVelmoraCommandLineInfo {
 public:
  // One parameter as the framework hands it over: a switch without its
  // leading '/' or '-' (IS_SWITCH), or a plain parameter.
  void ParseParam(const std::string& param, bool isSwitch, bool isLast);
  // Parses every argument after the program name.
  void Parse(const QStringList& args);
  WORD m_nLanguage = 0;
  bool m_bShowSplash = true;
};

// One document template: resource 138 with its view kind.
struct CDocTemplate {
  enum View { MessView, BalkenView, TextView };
  UINT resourceId;
  View view;
};

class CVelmoraApp : public QObject {
  Q_OBJECT

 public:
  CVelmoraApp();
  ~CVelmoraApp() override;

  // Where the language libraries lie (the program folder unless set).
  void SetLanguageFolder(const QString& folder) { m_languageFolder = folder; }
  // The splash window is off for this run (tests).
  void SetSplashEnabled(bool enabled) { m_bSplashOverride = enabled ? 1 : 0; }

  bool InitInstance(const QStringList& args);
  int ExitInstance();
  // Idle: the long-term log when due; NOW is the current time.
  void OnIdle(std::time_t now);
  void OnAppExit();
  void OnAppAbout();
  void OnFilePrintSetup();

  CMainFrame* Frame() const { return m_pMainWnd.get(); }

  std::string m_szResDllName;
  std::time_t m_tLastLongTermSave = 0;
  CMeasureClock m_clock;
  std::vector<CDocTemplate> m_templates;
  QStringList m_recentFiles;  // the framework's recent files, four entries

 protected:
  // Every event of the program passes here first: the splash takes key and
  // button presses.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Stops the measurement clock after the run state has ended (once).
  void StopClock();
  void OpenDevices();
  void AttachToRun();

  QString m_languageFolder;
  int m_bSplashOverride = -1;
  std::unique_ptr<CMainFrame> m_pMainWnd;
  std::unique_ptr<platform::qt::FrameMessagePump> m_pump;
  QTimer* m_idleTimer = nullptr;
};

// Display size class from the desktop width: above 1000 gives 3, above 700 gives 2, else 1.
int DisplayClassOfWidth(int width);

// The about box (template 100): version and build date, memory, disk space
// and the maker's two links. Returns the dialog's result.
class CAboutDlg;
int RunAboutBox(QWidget* parent, bool modal = true, QWidget** shown = nullptr);

}  // namespace velmora::app
