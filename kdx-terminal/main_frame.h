#pragma once
// The terminal's main window: menus, tool bar and status bar from its
// language bundle, the three panes in two ratio splitters (the log below,
// the phase list and the scheme above), the first-show connection to the
// unit, the COM port submenu, and every command with its unit commands,
// confirmations and messages.
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kdx-terminal/kdx_document.h"
#include "kdx-terminal/log_view.h"
#include "kdx-terminal/unit_link.h"
#include "kdx-terminal/views.h"
#include "platform/frame_messages.h"

#include <QMenu>
#include <QToolBar>

class QTimer;

namespace kdx {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDS_APP_TITLE = 57344;
constexpr UINT IDS_IDLE_MESSAGE = 57345;
constexpr UINT IDS_NO_DEVICE_RESPONDING = 61217;
constexpr UINT IDS_SELF_CHECK_CHANGED = 61218;
constexpr UINT IDS_SEND_METHOD = 61264;
constexpr UINT IDS_CONFIRM_STOP = 61266;
constexpr UINT IDS_NOT_READY_FOR_DOWNLOAD = 61292;
constexpr UINT IDS_VALUE_OUT_OF_RANGE = 61297;
constexpr UINT IDS_HEATER_NOT_SENT = 61277;
constexpr UINT IDS_RESTART_DEVICE = 61278;
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_SEARCH_PROGRESS = 103;

class CMainFrame : public QMainWindow, public platform::FrameMessageSink {
  Q_OBJECT

 public:
  // RING_PATH: the log's ring file (empty: the private temporary folder's).
  explicit CMainFrame(const std::string& ringPath = {});
  ~CMainFrame() override;

  LRESULT HandleFrameMessage(const platform::FrameMessage& message) override;
  // Runs a command as the menu, the tool bar or a key does.
  void OnCommand(UINT id);
  // Refreshes the enabled and checked states of the commands and the panes.
  void UpdateCommandStates();
  // Fills the COM port submenu (once) and updates its items.
  void BuildPortMenu();
  void UpdatePortItems();
  // The main window's title from the active method.
  void UpdateTitle();

  CKdxLink& Link() { return *m_link; }
  CKDXDoc& Document() { return m_doc; }
  CLogView* LogView() const { return m_logView; }
  QMenu* PortMenu() const { return m_portMenu; }
  QAction* Action(UINT id) const;
  QLabel* CyclePane() const { return m_cyclePane; }
  QLabel* CapsPane() const { return m_capsPane; }
  QLabel* NumPane() const { return m_numPane; }
  CRatioSplitterWnd* OuterSplitter() const { return m_outer; }
  CRatioSplitterWnd* InnerSplitter() const { return m_inner; }
  CTheListView* ListView() const { return m_listView; }
  CKDXView* SchemeView() const { return m_schemeView; }
  bool FirstShowDone() const { return !m_bFirstShow; }

  // Seam: the file asked for by the log commands (empty: cancelled).
  void SetLogPathAsker(std::function<std::string(bool save)> f) { m_askLogPath = std::move(f); }

  void OnAutoConnect();
  void OnConnectionTest();
  void OnStart();
  void OnStop();
  void OnDownload();
  void OnParameters();
  void OnSelfCheckStart();
  void OnSelfCheckOptions();
  void OnHeaterConfig();
  void OnPortCommand(UINT id);
  void OnAbout();
  // The about box, filled and not shown.
  std::unique_ptr<QDialog> MakeAboutBox();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Every key event of the program carries the lock keys' state for the panes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateBars();
  void CreatePanes(const std::string& ringPath);
  void LayOutPanes();
  // Runs a search or connection with the watchdog held, then reads the unit's state.
  void Connect(const std::function<int()>& connect);
  int FirmwareValue() const;
  void NotifyDocument(int code, int value = 0);
  // The method of the record to the unit, with a message on failure.
  int SendMethod(const CKdxMethodParams& record);
  // Reads the unit's parameters and stores them as the method "default"; true on success.
  bool StoreUnitDefault(CKdxSettings& settings);
  void OnLogCommand(UINT id);

  std::unique_ptr<CKdxLink> m_link;
  CKDXDoc m_doc;
  QPointer<QToolBar> m_toolBar;
  QPointer<CRatioSplitterWnd> m_outer;
  QPointer<CRatioSplitterWnd> m_inner;
  QPointer<CLogView> m_logView;
  QPointer<CTheListView> m_listView;
  QPointer<CKDXView> m_schemeView;
  QPointer<QLabel> m_messagePane;
  QPointer<QLabel> m_cyclePane;
  QPointer<QLabel> m_capsPane;
  QPointer<QLabel> m_numPane;
  QPointer<QMenu> m_portMenu;
  QTimer* m_idleTimer = nullptr;
  std::multimap<UINT, QPointer<QAction>> m_actions;
  float m_fRowRatio = 0.7f;
  float m_fColRatio = 0.5f;
  bool m_bFirstShow = true;
  bool m_bPortMenuBuilt = false;
  bool m_bLaidOut = false;
 public:
  // How long the unit takes its new heater settings before it is read anew (ms).
  int m_heaterSettleMs = 4000;

 private:
  std::function<std::string(bool)> m_askLogPath;
};

}  // namespace kdx
