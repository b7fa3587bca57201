#pragma once
// Velmora's multiple-document main window: the menu and accelerators of the
// language library, the two tool bars, the floating training bar, the
// five-pane status bar with its progress control, placement tracking, the
// frame's own keys, the view-flag filter, and both closing steps.
//
// Commands are routed through a table of command id -> handler and state
// rule that the command registrations fill; a command without a handler stays greyed.
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/progress.h"
#include "controls/status_bar.h"
#include "platform/frame_messages.h"
#include "platform/win_types.h"
#include "resources/resource_ids.h"

class QAction;
class QMdiArea;
class QToolBar;

namespace velmora::app {

// The state a command's rule gives it.
struct CommandState {
  bool enabled = true;
  bool checked = false;
  bool checkable = false;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  using Handler = std::function<void()>;
  using StateRule = std::function<void(CommandState&)>;

  CMainFrame();
  ~CMainFrame() override;

  // The creation steps; -1 when a required bar cannot be made.
  int OnCreate();

  // ---- command map ----
  void SetCommandHandler(UINT id, Handler handler);
  void SetStateRule(UINT id, StateRule rule);
  bool HasHandler(UINT id) const { return m_handlers.count(id) != 0; }
  // Runs the command's handler; false when it has none.
  bool ExecuteCommand(UINT id);
  // Applies every state rule to the actions (before a menu shows, on idle).
  void UpdateCommandStates();
  QAction* Action(UINT id) const;

  // ---- small wrappers used by the commands ----
  void CheckButton(UINT id, bool check);
  void EnableButton(UINT id, bool enable);
  void CheckMenuItem(UINT id, bool check) { CheckButton(id, check); }
  void EnableMenuItem(UINT id, bool enable) { EnableButton(id, enable); }
  bool IsChecked(UINT id) const;
  bool IsEnabled(UINT id) const;

  // ---- keys ----
  void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void OnKeyUp(int key);

  // ---- message filter: view flags brought in line with the windows ----
  void SyncViewFlags();
  // The diagram windows' frames while they exist (set by the views).
  bool m_hMessFrame = false, m_hBalkenFrame = false, m_hTextFrame = false;

  // ---- closing ----
  // The close road; true when the frame may close.
  bool OnClose();
  // Asks about the unsaved measurement and pattern set with BUTTONS (Yes and
  // No, or with Cancel); false when the program is to stay open.
  bool OfferToSaveDocuments(UINT buttons);
  // Releases the data (once; a second call does nothing) and posts the quit.
  void OnDestroy();
  // Closes the instrument (removing its listener) and the unit's port; safe
  // to call twice.
  void CloseDevices();
  // Closes the window as the exit command does, after its own questions and
  // saves: the close road does not run again, the destruction frees the data.
  void CloseApproved();

  // One worker message box at a time: a second request while one is shown,
  // from any thread or nested on the same one, is dropped (-1).
  int ShowWorkerMessageBox(const std::string& text, UINT style);

  // Files dropped on the window go to HANDLER (local paths, in drop order).
  void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
    m_dropHandler = std::move(handler);
  }

  // Stores the window's placement (moves and size changes call it).
  void StorePlacement();

  // ---- frame messages ----
  LRESULT HandleFrameMessage(const platform::FrameMessage& message);
  using MessageHandler = std::function<LRESULT(const platform::FrameMessage&)>;
  void SetMessageHandler(UINT msg, MessageHandler handler);

  controls::CPaneStatusBar* StatusBar() const { return m_wndStatusBar; }
  QToolBar* ToolBar() const { return m_wndToolBar; }
  QToolBar* ToolBar2() const { return m_wndToolBar2; }
  QToolBar* TrainingBar() const { return m_wndTrainingBar; }
  controls::CStatusBarProgress* Progress() const { return m_wndProgress; }
  QMdiArea* MdiArea() const { return m_mdi; }

  // Window titles of the diagram windows.
  QString m_szMessdatenTitle, m_szKreisTitle, m_szBalkenTitle, m_szAnalyseTitle;
  // The status-bar progress control (created by start-up).
  void SetProgress(controls::CStatusBarProgress* progress) { m_wndProgress = progress; }
  // Releases the data once (both shut-down roads call it).
  void ReleaseData();

  BYTE m_bCtrlDown = 0;
  BYTE m_bShiftDown = 0;
  BYTE m_bCountdownWait = 0;
  BYTE m_bTextOpen = 0;
  BYTE m_bBalkenOpen = 0;
  BYTE m_bMessOpen = 0;
  BYTE m_bKdxPresent = 0;
  BYTE m_bInstrumentPresent = 0;
  int m_nWaitSeconds = 180;

  // ==== The frame at work: measurement commands (measurement_commands.cpp),
  // ==== the worker reports (frame_message_handlers.cpp), the command map
  // ==== (command_map.cpp, RegisterFrameCommands).
  void OnMessungStart();
  void OnNullpunktMessung();
  void OnMessreiheStart(bool autosample);
  void OnKdxMessreiheStart();
  void OnMessungStop();
  void SetPhase(int phase);
  void OnVerduennung();
  void OnKdxSearch();
  void OnKdxParameters();
  void OnKdxCheck();
  void OnConnectionSettings();
  void OnKdxIdle();
  LRESULT OnStopMessage();
  LRESULT OnMessungStatus(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowMessageBox(const std::string& text);
  // The unit's code C in the progress control of pane 4.
  void ShowUnitCode(int c);
  // Held while a worker's message box is shown.
  std::atomic<bool> m_csMessageBox{false};
  // The heater sections' state at the unit's previous code 2.
  BYTE m_nPrevSectionState = 0;

 private:
  // Steps shared by the start commands; false ends the command.
  bool RunIsActive();
  bool OfferToSaveMeasurement();
  void FreshMeasurement();
  bool InstrumentRunCheck();
  bool UnitReady();
  void ShowStatusPane(int pane, const QString& text);
  // ==== end of the frame-at-work block

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QToolBar* CreateToolBar(UINT id, UINT titleId);
  void BuildMenu();
  // The flow text in PANE and in pane 3.
  void ShowFlowText(int pane);
  // Pane 0's idle text.
  void ShowIdlePrompt();
  void ScorePlotKey(int key, Qt::KeyboardModifiers modifiers);

  QMdiArea* m_mdi = nullptr;
  controls::CPaneStatusBar* m_wndStatusBar = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndToolBar2 = nullptr;
  QToolBar* m_wndTrainingBar = nullptr;
  controls::CStatusBarProgress* m_wndProgress = nullptr;
  std::map<UINT, QAction*> m_actions;
  std::map<UINT, Handler> m_handlers;
  std::map<UINT, StateRule> m_rules;
  std::map<UINT, MessageHandler> m_messageHandlers;
  std::function<void(const std::vector<std::string>&)> m_dropHandler;
  std::atomic<bool> m_bMessageBoxShown{false};
  bool m_bReleased = false;
  bool m_bDevicesClosed = false;
  bool m_bWasMaximized = false;
  bool m_bCloseApproved = false;
  bool m_bResultAppendFailed = false;  // the last append to the result file failed (and was reported)
};

// The frame while it exists (the worker messages go to it).
CMainFrame* MainFrame();

}  // namespace velmora::app
