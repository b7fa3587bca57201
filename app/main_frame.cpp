#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QWindowStateChangeEvent>
#include <mutex>

#include "app/shell_services.h"
#include "app/splash.h"
#include "app/view_commands.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"
#include "recognition/training.h"

namespace velmora::app {
namespace {

CMainFrame* g_frame = nullptr;

// Status bar panes: id, style, width.
struct PaneSpec {
  int id;
  unsigned style;
  int width;
};
constexpr PaneSpec kPanes[5] = {
    {0, controls::SBPS_STRETCH | controls::SBPS_NOBORDERS, 150},
    {1, controls::SBPS_NORMAL, 150},
    {2, controls::SBPS_NORMAL, 200},
    {3, controls::SBPS_NORMAL, 150},
    {4, controls::SBPS_DISABLED | controls::SBPS_NOBORDERS, 150},
};

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

// Commands the frame's keys run (their handlers come with the measurement commands).

class FrameSink : public platform::FrameMessageSink {
 public:
  explicit FrameSink(CMainFrame* frame) : m_frame(frame) {}
  LRESULT HandleFrameMessage(const platform::FrameMessage& message) override {
    return m_frame ? m_frame->HandleFrameMessage(message) : 0;
  }
  QPointer<CMainFrame> m_frame;
};

}  // namespace

CMainFrame* MainFrame() { return g_frame; }

CMainFrame::CMainFrame() {
  g_frame = this;
  setObjectName(QStringLiteral("MainFrame"));
  m_mdi = new QMdiArea(this);
  setCentralWidget(m_mdi);
}

CMainFrame::~CMainFrame() {
  platform::InstallFrameMessageSink(nullptr);
  // The instrument and the unit link live as long as the frame.
  Instrument().Release();
  Kdx().Release();
  if (g_frame == this) g_frame = nullptr;
}

QToolBar* CMainFrame::CreateToolBar(UINT id, UINT titleId) {
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  if (!library) return nullptr;
  const platform::ToolBarTemplate tmpl = library->LoadToolBar(id);
  if (tmpl.IsNull()) return nullptr;
  auto* bar = new QToolBar(Str(titleId), this);
  bar->setObjectName(QStringLiteral("toolbar_%1").arg(id));
  bar->setIconSize(tmpl.buttonSize);
  int button = 0;
  for (UINT cmd : tmpl.items) {
    if (cmd == 0) {
      bar->addSeparator();
      continue;
    }
    QAction* action = Action(cmd);
    if (!action) {
      action = new QAction(this);
      action->setData(cmd);
      connect(action, &QAction::triggered, this, [this, cmd] { ExecuteCommand(cmd); });
      m_actions[cmd] = action;
    }
    const QImage image = tmpl.ButtonImage(button++);
    // The desktop's icon where the action is a standard one, else the bundle's image.
    const QIcon drawn = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    const char* theme = ThemeIconName(cmd);
    action->setIcon(theme ? QIcon::fromTheme(QString::fromLatin1(theme), drawn) : drawn);
    // The tool tip is the part after the line break of the command's prompt.
    const QString prompt = Str(cmd);
    const qsizetype nl = prompt.indexOf(QLatin1Char('\n'));
    action->setToolTip(nl >= 0 ? prompt.mid(nl + 1) : prompt);
    action->setStatusTip(nl >= 0 ? prompt.left(nl) : prompt);
    bar->addAction(action);
  }
  return bar;
}

void CMainFrame::BuildMenu() {
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  if (!library) return;
  platform::FillMenuBar(menuBar(), library->LoadMenu(IDR_MAINFRAME));
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        collect(a->menu());
      } else if (!a->isSeparator()) {
        const UINT id = a->data().toUInt();
        m_actions[id] = a;
        const QString prompt = Str(id);
        a->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
        connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
      }
    }
  };
  for (QAction* top : menuBar()->actions()) {
    if (top->menu()) collect(top->menu());
  }
  // Accelerators on the same actions; keys of commands that have no menu item get an action of their own.
  std::map<UINT, QList<QKeySequence>> keys;
  for (const platform::Accelerator& acc : library->LoadAccelerators(IDR_MAINFRAME)) keys[acc.id].append(acc.keys);
  for (auto& [id, list] : keys) {
    QAction* a = Action(id);
    if (!a) {
      a = new QAction(this);
      a->setData(id);
      const UINT cmd = id;
      connect(a, &QAction::triggered, this, [this, cmd] { ExecuteCommand(cmd); });
      m_actions[id] = a;
    }
    a->setShortcuts(list);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
}

int CMainFrame::OnCreate() {
  BuildMenu();
  // 2. The first tool bar (required).
  m_wndToolBar = CreateToolBar(IDR_MAINFRAME, AFX_IDS_APP_TITLE);
  if (!m_wndToolBar) return -1;
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);
  for (UINT id : {32793u, 32805u}) {
    if (QAction* a = Action(id)) a->setCheckable(true);
  }
  CheckButton(ID_VIEW_MESSDATENDIAGRAMM, true);
  m_bMessOpen = 1;
  CheckButton(ID_KREISDIAGRAMM, true);
  CheckButton(ID_BALKENDIAGRAMM, false);
  CheckButton(ID_MESSUNG_STOP, true);
  CheckButton(ID_MESSUNG_START, false);
  EnableButton(ID_MESSUNG_STOP, true);
  m_bTextOpen = 0;
  m_bBalkenOpen = 0;

  // 4. The training bar (its combos and value table are filled by the training commands).
  m_wndTrainingBar = CreateToolBar(IDR_TRAININGBAR, ID_TRAINING_MODE);
  if (!m_wndTrainingBar) return -1;

  // 5. The second tool bar is optional; it docks beside the first.
  m_wndToolBar2 = CreateToolBar(IDR_TOOLBAR2, 311);
  if (m_wndToolBar2) addToolBar(Qt::TopToolBarArea, m_wndToolBar2);

  // 6. The training bar floats 50 right and 100 below the frame's corner, hidden.
  addToolBar(Qt::TopToolBarArea, m_wndTrainingBar);
  m_wndTrainingBar->setFloatable(true);
  // A small window of its own with a title bar to move it and a close box.
  m_wndTrainingBar->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  m_wndTrainingBar->setWindowTitle(Str(ID_TRAINING_MODE).section(QLatin1Char('\n'), 0, 0));
  m_wndTrainingBar->installEventFilter(this);
  m_wndTrainingBar->move(geometry().topLeft() + QPoint(50, 100));
  m_wndTrainingBar->hide();

  // 7. The status bar with its five panes.
  m_wndStatusBar = new controls::CPaneStatusBar(this);
  m_wndStatusBar->SetIndicators(5);
  for (int i = 0; i < 5; ++i) m_wndStatusBar->SetPaneInfo(i, kPanes[i].id, kPanes[i].style, kPanes[i].width);
  setStatusBar(m_wndStatusBar);
  ShowIdlePrompt();

  // 8. Window titles.
  m_szMessdatenTitle = Str(4075);
  m_szKreisTitle = Str(4090);
  m_szBalkenTitle = Str(4098);
  m_szAnalyseTitle = Str(4160);

  // 9. The worker reports arrive here.
  platform::InstallFrameMessageSink(std::make_shared<FrameSink>(this));

  // 10. The splash window.
  CSplashWnd::ShowSplashScreen(this);
  return 0;
}

// ---- command map ----

QAction* CMainFrame::Action(UINT id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::SetCommandHandler(UINT id, Handler handler) {
  if (handler) m_handlers[id] = std::move(handler);
  else m_handlers.erase(id);
}

void CMainFrame::SetStateRule(UINT id, StateRule rule) {
  if (rule) m_rules[id] = std::move(rule);
  else m_rules.erase(id);
}

bool CMainFrame::ExecuteCommand(UINT id) {
  auto it = m_handlers.find(id);
  if (it == m_handlers.end()) return false;
  Handler handler = it->second;  // a handler may replace itself
  handler();
  return true;
}

void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : m_actions) {
    // Commands without a handler are not greyed: without a state rule a
    // command is always enabled.
    auto rule = m_rules.find(id);
    if (rule == m_rules.end()) {
      action->setEnabled(true);
      continue;
    }
    CommandState state{action->isEnabled(), action->isChecked(), action->isCheckable()};
    rule->second(state);
    action->setEnabled(state.enabled);
    if (state.checkable || state.checked) action->setCheckable(true);
    action->setChecked(state.checked);
  }
}

void CMainFrame::CheckButton(UINT id, bool check) {
  if (QAction* a = Action(id)) {
    a->setCheckable(true);
    a->setChecked(check);
  }
}

void CMainFrame::EnableButton(UINT id, bool enable) {
  if (QAction* a = Action(id)) a->setEnabled(enable);
}

bool CMainFrame::IsChecked(UINT id) const {
  QAction* a = Action(id);
  return a && a->isChecked();
}

bool CMainFrame::IsEnabled(UINT id) const {
  QAction* a = Action(id);
  return a && a->isEnabled();
}

// ---- keys ----

void CMainFrame::ShowFlowText(int pane) {
  const QString text = QString::fromStdString(
      FormatString(g_Method.m_bDilution == 1 ? 4177 : 4178, static_cast<double>(g_fFlowSetpoint)));
  m_wndStatusBar->SetPaneText(pane, text);
  // Pane 3 always shows the flow in force, so that two panes never differ.
  if (pane != 3) m_wndStatusBar->SetPaneText(3, text);
}

void CMainFrame::ShowIdlePrompt() { m_wndStatusBar->SetPaneText(0, Str(AFX_IDS_IDLEMESSAGE)); }

void CMainFrame::OnKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  const bool keypadPlus = keypad && key == Qt::Key_Plus;
  const bool keypadMinus = keypad && key == Qt::Key_Minus;
  // The modifiers held with this key: a Ctrl or Shift whose release went to a
  // dialog (Ctrl+O, then Escape) does not stay held.
  const bool ctrl = key == Qt::Key_Control || (modifiers & Qt::ControlModifier);
  if (m_bCtrlDown && !ctrl) ShowIdlePrompt();
  m_bCtrlDown = ctrl ? 1 : 0;
  m_bShiftDown = key == Qt::Key_Shift || (modifiers & Qt::ShiftModifier) ? 1 : 0;

  // 1. Modifier and command keys.
  if (key == Qt::Key_Control) {
    m_wndStatusBar->SetPaneText(0, Str(g_Method.m_bDilution == 1 ? 4204 : 4205));
    ShowFlowText(1);
  } else if (key == Qt::Key_Escape) {
    ExecuteCommand(ID_MESSUNG_STOP);
  } else if (m_bCtrlDown) {
    if (keypadPlus || keypadMinus) {
      if (g_Method.m_bDilution != 1) {
        if (keypadPlus) g_fFlowSetpoint += 1.0f;
        else if (g_fFlowSetpoint >= 1.0f) g_fFlowSetpoint -= 1.0f;
      }
      ShowFlowText(1);
    } else if (key == Qt::Key_V) {
      ExecuteCommand(ID_VERDUENNUNG);
    } else if (key == Qt::Key_A) {
      ExecuteCommand(ID_PHASE_SAMMELN);
    } else if (key == Qt::Key_I) {
      ExecuteCommand(ID_PHASE_INJIZIEREN);
    } else if (key == Qt::Key_G) {
      ExecuteCommand(ID_PHASE_NULLGAS);
    } else if (key == Qt::Key_T) {
      ExecuteCommand(ID_PHASE_MONITORING);
    }
  }

  // 2. Score-plot navigation, or the time cursor.
  const bool projection = (g_MethodFlags & 0x40F00u) != 0;
  if (g_nAnalyseView == 1 && projection && !(m_bCtrlDown && (keypadPlus || keypadMinus))) {
    ScorePlotKey(key, modifiers);
    return;
  }
  // The cursor moves from the current sample of the moment it moves (a run
  // moves it with every sample it stores); Home and End are steps to the
  // first and the last sample.
  int step = 0;
  switch (key) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = 30; break;
    case Qt::Key_Down: step = -30; break;
    default: break;
  }
  if (key == Qt::Key_Home) {
    Data().MoveTimeCursor([](int current, int) { return 1 - current; });
  } else if (key == Qt::Key_End) {
    Data().MoveTimeCursor([](int current, int samples) { return samples - current; });
  } else if (step != 0) {
    Data().MoveTimeCursor([step](int, int) { return step; });
  }
  platform::PostFrameMessage(platform::WM_FILLVALUECOMBO, 0, 0);
}

void CMainFrame::ScorePlotKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  const double w = g_dPcaRangeWx2 - g_dPcaRangeWx1;
  const double h = g_dPcaRangeWy2 - g_dPcaRangeWy1;
  double dx1 = 0, dx2 = 0, dy1 = 0, dy2 = 0;
  auto zoomOutX = [&] { dx1 = -0.025 * w; dx2 = 0.025 * w; };
  auto zoomOutY = [&] { dy1 = -0.025 * h; dy2 = 0.025 * h; };
  auto zoomInX = [&] { dx1 = w / 42; dx2 = -w / 42; };
  auto zoomInY = [&] { dy1 = h / 42; dy2 = -h / 42; };
  if (keypad && key == Qt::Key_Minus) {
    zoomOutX();
    zoomOutY();
  } else if (keypad && key == Qt::Key_Plus) {
    zoomInX();
    zoomInY();
  } else if (m_bShiftDown && key == Qt::Key_Left) {
    zoomOutX();
  } else if (m_bShiftDown && key == Qt::Key_Right) {
    zoomInX();
  } else if (m_bShiftDown && key == Qt::Key_Down) {
    zoomOutY();
  } else if (m_bShiftDown && key == Qt::Key_Up) {
    zoomInY();
  } else if (m_bCtrlDown && key == Qt::Key_Left) {
    dx1 = dx2 = 0.05 * w;
  } else if (m_bCtrlDown && key == Qt::Key_Right) {
    dx1 = dx2 = -0.05 * w;
  } else if (m_bCtrlDown && key == Qt::Key_Down) {
    dy1 = dy2 = 0.05 * h;
  } else if (m_bCtrlDown && key == Qt::Key_Up) {
    dy1 = dy2 = -0.05 * h;
  } else if (key == Qt::Key_Right || key == Qt::Key_Left) {
    {
      std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
      const int next = g_nCurSample + (key == Qt::Key_Right ? 1 : -1);
      if (next >= 1 && next <= g_nSamples) g_nCurSample = next;
    }
    Data().RepaintViews();
    return;
  } else if (key == Qt::Key_Home) {
    g_nPcaRange = 0;
    Data().RepaintViews();
    return;
  }
  if (dx1 != 0 || dx2 != 0 || dy1 != 0 || dy2 != 0) {
    g_dPcaRangeWx1 += dx1;
    g_dPcaRangeWx2 += dx2;
    g_dPcaRangeWy1 += dy1;
    g_dPcaRangeWy2 += dy2;
    g_nPcaRange = 1;
    Data().RepaintViews();
  }
}

void CMainFrame::OnKeyUp(int key) {
  if (key == Qt::Key_Shift) {
    m_bShiftDown = 0;
  } else if (key == Qt::Key_Control) {
    m_bCtrlDown = 0;
    m_bShiftDown = 0;
    ShowIdlePrompt();  // the Ctrl keys' prompt goes with the key
  }
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
  OnKeyDown(event->key(), event->modifiers());
  QMainWindow::keyPressEvent(event);
}

void CMainFrame::keyReleaseEvent(QKeyEvent* event) {
  OnKeyUp(event->key());
  QMainWindow::keyReleaseEvent(event);
}

// ---- message filter ----

void CMainFrame::SyncViewFlags() {
  if (!m_hMessFrame && m_bMessOpen) {
    CheckButton(ID_VIEW_MESSDATENDIAGRAMM, false);
    m_bMessOpen = 0;
    g_nIsMessDispl = 0;
  }
  if (!m_hBalkenFrame && m_bBalkenOpen) {
    CheckButton(ID_VIEW_BALKENDIAGRAMM, false);
    m_bBalkenOpen = 0;
    g_nIsBalkKreisDispl = 0;
  }
  if (!m_hTextFrame && m_bTextOpen) {
    CheckButton(ID_VIEW_WIDERSTANDWERTE, false);
    m_bTextOpen = 0;
    g_nIsWiederstandWerteDispl = 0;
  }
}

bool CMainFrame::event(QEvent* event) {
  // Before the frame's own handling of anything: the view flags (the
  // operator may have closed a diagram window with its own close box).
  if (event->type() != QEvent::Paint && event->type() != QEvent::Timer) SyncViewFlags();
  if (event->type() == QEvent::StatusTip) {
    // A menu's or button's prompt goes to pane 0 only (the framework's own
    // message would hide the run's panes); without one pane 0 is idle again.
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (tip.isEmpty())
      ShowIdlePrompt();
    else
      m_wndStatusBar->SetPaneText(0, tip);
    return true;
  }
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Closing the floating training bar ends training mode.
  if (watched == m_wndTrainingBar && event->type() == QEvent::Close && g_bTrainingMode) {
    ExecuteCommand(ID_TRAINING_END);
    UpdateCommandStates();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (m_dropHandler && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  event->acceptProposedAction();
  if (m_dropHandler && !files.empty()) m_dropHandler(files);
  UpdateCommandStates();
}

LRESULT CMainFrame::HandleFrameMessage(const platform::FrameMessage& message) {
  // 103 and 104 refill the training bar's lists when their handlers are set.
  auto it = m_messageHandlers.find(message.msg);
  if (it == m_messageHandlers.end()) return 0;
  const LRESULT result = it->second(message);
  UpdateCommandStates();  // a report may have changed what the commands may do
  return result;
}

void CMainFrame::SetMessageHandler(UINT msg, MessageHandler handler) {
  if (handler) m_messageHandlers[msg] = std::move(handler);
  else m_messageHandlers.erase(msg);
}

int CMainFrame::ShowWorkerMessageBox(const std::string& text, UINT style) {
  // A flag, not a lock: a nested request on the same thread is dropped as well.
  if (m_bMessageBoxShown.exchange(true)) return -1;
  const int answer = platform::MessageBoxText(text, style);
  m_bMessageBoxShown = false;
  return answer;
}

// ---- placement ----

void CMainFrame::StorePlacement() {
  WindowPlacement& wp = g_wpMainWindow;
  wp.length = sizeof(WindowPlacement);
  const QRect normal = (isMaximized() || isMinimized()) && !normalGeometry().isEmpty() ? normalGeometry() : geometry();
  wp.left = normal.left();
  wp.top = normal.top();
  wp.right = normal.right() + 1;
  wp.bottom = normal.bottom() + 1;
  wp.flags = m_bWasMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  if (isMinimized()) {
    // Never start minimised: maximised when it was maximised before, else normal.
    wp.showCmd = (m_bWasMaximized || (windowState() & Qt::WindowMaximized)) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  } else {
    wp.showCmd = isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  }
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  StorePlacement();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StorePlacement();
  if (m_wndProgress) m_wndProgress->Reposition();
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (windowState() & Qt::WindowMinimized) {
      m_bWasMaximized = (old & Qt::WindowMaximized) != 0 || (windowState() & Qt::WindowMaximized);
    } else {
      m_bWasMaximized = false;
    }
    StorePlacement();
  }
  QMainWindow::changeEvent(event);
}

// ---- closing ----

void CMainFrame::CloseDevices() {
  if (m_bDevicesClosed) return;
  m_bDevicesClosed = true;
  Instrument().SetListener(false);
  Instrument().Close();
  Kdx().ClosePort();
}

bool CMainFrame::OfferToSaveDocuments(UINT buttons) {
  // An unsaved document is given up only when it was saved or the operator
  // chose No; Yes runs its save-as.
  const struct {
    UINT question, saveAs;
    const BYTE& saved;
  } documents[] = {{4095, ID_DATEI_SPEICHERNUNTER, g_bMessSaved},
                   {4096, ID_MUSTERDATEI_SPEICHERNUNTER, g_bMusterSaved}};
  for (const auto& d : documents) {
    if (d.saved != 0) continue;
    const int answer = platform::MessageBoxId(d.question, buttons | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
      ExecuteCommand(d.saveAs);
      if (d.saved == 0) return false;
    }
  }
  return true;
}

bool CMainFrame::OnClose() {
  DataHooks& data = Data();
  if (g_bMessungRunning == 1) {
    if (g_nDeviceType == 33) {
      // This instrument goes on measuring by itself: detach and close.
      Instrument().SetListener(false);
      data.SaveSettings();
      data.SaveSystemConfig();
      data.SaveKdxSettings();
      platform::MessageBoxId(4144);
      return true;
    }
    platform::MessageBoxId(4144);
    return false;
  }
  if (!OfferToSaveDocuments(MB_YESNOCANCEL)) return false;
  data.SaveSettings();
  data.SaveSystemConfig();
  data.SaveKdxSettings();
  CloseDevices();
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_bCloseApproved && !OnClose()) {
    event->ignore();
    return;
  }
  m_bCloseApproved = true;
  event->accept();
  OnDestroy();
}

void CMainFrame::CloseApproved() {
  m_bCloseApproved = true;
  if (!close()) OnDestroy();  // a window that does not close still frees the data and quits
}

void CMainFrame::ReleaseData() {
  if (m_bReleased) return;  // the exit command may have released already
  m_bReleased = true;
  DataHooks& data = Data();
  data.MessungExit();
  data.FreeDisplayBuffers();
  data.DateiExit();
  data.FreeResults();
}

void CMainFrame::OnDestroy() {
  ReleaseData();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace velmora::app
