/*
 * Builds the terminal's main window and turns its commands into work for the unit's link, the
 * settings and the document. Menus, tool bar, accelerators, the log's context menu and the first
 * showing all lead to OnCommand, which picks the handler. Handlers talk to the unit through m_link
 * and pass outcomes to m_doc as notification codes. Menu and tool bar actions are kept by command
 * id in m_actions, where one id may have several; a timer and the end of most commands bring their
 * states up to date. The link is created before the bars and panes, since their callbacks use it.
 */
#include "kdx-terminal/main_frame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <chrono>
#include <cstdio>
#include <thread>

#include "controls/progress.h"
#include "controls/small_controls.h"
#include "kdx-terminal/kdx_dialogs.h"
#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"

namespace kdx {
namespace {

constexpr const char* kMakerSite = "http://www.quorvel.example";
constexpr const char* kMakerMail = "mailto:info@quorvel.example";
// MakeAboutBox reads this as four numbers with dots between them; in another form the box keeps
// its template text.
constexpr const char* kProgramVersion = "1.6.2.22";
// The terminal's page in the help folder.
constexpr const char* kHelpTopic = "kdx_terminal.html";

QString Text(UINT id) { return QString::fromStdString(LoadString(id)); }

// The search's progress in the terminal's own dialog template.
class SearchProgressDialog : public ISearchProgress {
 public:
  // The control ids are those of this template and are set before the window is created.
  explicit SearchProgressDialog(QWidget* owner) : m_dlg(IDS_SEARCH_CAPTION, IDD_SEARCH_PROGRESS) {
    m_dlg.SetControlIds(1004, 1003, 1005);
    m_dlg.Create(owner);
  }
  // The window lasts as long as this object, so whoever holds the progress ends the display by
  // letting go of it.
  ~SearchProgressDialog() override { m_dlg.DestroyWindow(); }
  void SetRange(int lower, int upper) override {
    // Kept for SetPos, which holds positions to it: with a range up to 10, position 12 is shown as
    // 10.
    m_upper = upper;
    m_dlg.SetRange(lower, upper);
  }
  void SetStep(int step) override { m_dlg.SetStep(step); }
  void SetStatus(const std::string& text) override { m_dlg.SetStatus(QString::fromStdString(text)); }
  void StepIt() override { m_dlg.StepIt(); }
  void SetPos(int pos) override { m_dlg.SetPos(std::min(pos, m_upper)); }
  bool CheckCancelButton() override { return m_dlg.CheckCancelButton(); }

 private:
  velmora::controls::CProgressDlg m_dlg;
  int m_upper = 100;
};

}  // namespace

CMainFrame::CMainFrame(const std::string& ringPath) {
  setObjectName(QStringLiteral("kdxMainFrame"));
  m_link = std::make_unique<CKdxLink>(true);
  // The link asks for a new dialog through this factory, with the frame as its owner.
  m_link->SetProgressFactory([this] { return std::make_unique<SearchProgressDialog>(this); });
  CreateBars();
  CreatePanes(ringPath);
  m_doc.SetUpdateViews([this] {
    UpdateCommandStates();
    // The scheme shows every temperature report at once.
    if (m_schemeView) m_schemeView->repaint();
  });
  // Lets the document pause and resume the watchdog without knowing the link.
  m_doc.SetWatchdog([this](bool resume) {
    if (resume)
      m_link->ResumeWatchdog();
    else
      m_link->SuspendWatchdog();
  });
  // Command states follow the unit while the program is idle.
  m_idleTimer = new QTimer(this);
  // Four times a second is enough for the eye; besides the commands, the cycle pane and the list
  // view are refreshed by it too.
  m_idleTimer->setInterval(250);
  connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
  m_idleTimer->start();
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
  // The timer stops first, because its handler reaches the link through UpdateCommandStates. The
  // link then goes while the document and the panes still exist.
  m_idleTimer->stop();
  m_link.reset();
}

// Gives one action of the id, or null when there is none. Code that has to reach all of them must
// walk equal_range or the whole map.
QAction* CMainFrame::Action(UINT id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second.data();
}

void CMainFrame::CreateBars() {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  // Without the resource library the window has no bars, which is why later code tests the tool
  // bar and the status panes for null.
  if (!lib) return;
  platform::FillMenuBar(menuBar(), lib->LoadMenu(IDR_MAINFRAME));
  // Every command action, and the placeholder's submenu for the ports.
  std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
    for (QAction* a : actions) {
      // An action that opens a submenu is not a command itself; only the actions inside it are
      // registered.
      if (QMenu* sub = a->menu()) {
        for (QAction* child : sub->actions())
          if (child->data().toUInt() == ID_PORT_PLACEHOLDER) m_portMenu = sub;
        // The port list is made when its menu is first opened, and the states are refreshed just
        // before any submenu shows.
        connect(sub, &QMenu::aboutToShow, this, [this, sub] {
          if (sub == m_portMenu) BuildPortMenu();
          UpdateCommandStates();
        });
        collect(sub->actions());
        continue;
      }
      const UINT id = a->data().toUInt();
      // Items without a command id, such as separators, read as 0.
      if (!id) continue;
      m_actions.emplace(id, a);
      connect(a, &QAction::triggered, this, [this, a] { OnCommand(a->data().toUInt()); });
    }
  };
  collect(menuBar()->actions());

  const platform::ToolBarTemplate bar = lib->LoadToolBar(IDR_MAINFRAME);
  m_toolBar = addToolBar(QStringLiteral("KDX"));
  m_toolBar->setObjectName(QStringLiteral("id_59392"));
  m_toolBar->setIconSize(bar.buttonSize.isEmpty() ? QSize(19, 19) : bar.buttonSize);
  int button = 0;
  for (UINT id : bar.items) {
    // Separators have no picture, so only real buttons advance the image index: for items A, 0, B
    // the images are 0 and 1.
    if (id == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* a = m_toolBar->addAction(QIcon(QPixmap::fromImage(bar.ButtonImage(button++))), QString());
    a->setData(id);
    // Looked up before the button itself is entered, so the tip comes from the menu's action and
    // not from the button, whose text is empty.
    if (QAction* menuAction = Action(id)) a->setToolTip(menuAction->text().remove(QLatin1Char('&')));
    m_actions.emplace(id, a);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  for (const platform::Accelerator& acc : lib->LoadAccelerators(IDR_MAINFRAME)) {
    auto* sc = new QShortcut(acc.keys, this);
    // Copied out of the loop's element, because the shortcut's handler runs long after the loop
    // has ended.
    const UINT id = acc.id;
    connect(sc, &QShortcut::activated, this, [this, id] { OnCommand(id); });
  }
  for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
    for (auto [it, end] = m_actions.equal_range(id); it != end; ++it) {
      // Both the menu item and the tool bar button of an id get the check mark, hence equal_range.
      it->second->setCheckable(true);
      it->second->setChecked(true);
    }

  m_messagePane = new QLabel(Text(IDS_IDLE_MESSAGE));
  m_cyclePane = new QLabel;
  m_cyclePane->setObjectName(QStringLiteral("pane_113"));
  // Room for the text with a one-digit value plus 8 pixels; a longer text can still widen the
  // pane.
  m_cyclePane->setMinimumWidth(
      fontMetrics().horizontalAdvance(QString::fromStdString(FormatString(IDS_CYCLE_PANE, 0))) + 8);
  statusBar()->setObjectName(QStringLiteral("id_59393"));
  statusBar()->addWidget(m_messagePane, 1);
  statusBar()->addPermanentWidget(m_cyclePane);
  // The lock-key panes show their text while the key is on.
  for (auto [pane, id] : {std::pair{&m_capsPane, 59137u}, {&m_numPane, 59138u}}) {
    *pane = new QLabel;
    (*pane)->setObjectName(QStringLiteral("pane_%1").arg(id));
    (*pane)->setMinimumWidth(fontMetrics().horizontalAdvance(Text(id)) + 8);
    statusBar()->addPermanentWidget(*pane);
  }
  // Installed on the application, so key events for any of its widgets are seen, whichever has the
  // focus.
  qApp->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // The X11 state of the key event: Lock is Caps Lock, Mod2 Num Lock.
    constexpr quint32 kLockMask = 0x02, kNumLockMask = 0x10;
    const quint32 state = static_cast<QKeyEvent*>(event)->nativeModifiers();
    if (m_capsPane) m_capsPane->setText(state & kLockMask ? Text(59137) : QString());
    if (m_numPane) m_numPane->setText(state & kNumLockMask ? Text(59138) : QString());
  }
  // Keys are only looked at here; the event goes on to the base class in every case.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::CreatePanes(const std::string& ringPath) {
  m_outer = new CRatioSplitterWnd(Qt::Vertical, this);
  m_outer->setObjectName(QStringLiteral("outerSplitter"));
  m_inner = new CRatioSplitterWnd(Qt::Horizontal, m_outer);
  m_inner->setObjectName(QStringLiteral("innerSplitter"));
  m_listView = new CTheListView(&m_doc, m_inner);
  m_schemeView = new CKDXView(&m_doc, m_inner);
  m_logView = new CLogView(m_outer, ringPath);
  // The log's context menu takes the same way as the main menu.
  m_logView->SetCommandHandler([this](UINT id) { OnCommand(id); });
  m_inner->addWidget(m_listView);
  m_inner->addWidget(m_schemeView);
  m_outer->addWidget(m_inner);
  m_outer->addWidget(m_logView);
  setCentralWidget(m_outer);
  // The document receives the log pane only now that it exists; log commands then go through the
  // document.
  m_doc.AddLogView(m_logView);
  m_doc.SetRefreshRows([this] {
    if (m_listView) m_listView->RefreshRows();
  });
}

void CMainFrame::LayOutPanes() {
  // The upper row takes its share of the height, the left column its share of the width.
  m_outer->SetRatios({m_fRowRatio, 1.0 - m_fRowRatio});
  // The two shares add up to 1: a column ratio of 0.25 leaves 0.75 for the scheme. The outer
  // splitter is laid out first, as it sets the height the inner one has to work with.
  m_inner->SetRatios({m_fColRatio, 1.0 - m_fColRatio});
  m_outer->RecalcLayout();
  m_inner->RecalcLayout();
}

// A window can be shown more than once, so one flag guards the layout and another the start-up
// steps.
void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_bLaidOut) {
    LayOutPanes();
    m_bLaidOut = true;
  }
  if (m_bFirstShow) {
    m_bFirstShow = false;
    std::atomic<std::uint8_t>* s = m_link->StateBytes();
    // The document gets pointers to the link's own atomic bytes, not copies, so it sees changes
    // without being told.
    m_doc.SetStateBytes(&s[CKdxProtocol::kSelection], &s[CKdxProtocol::kResult], &s[CKdxProtocol::kDoneByte]);
    // Posted behind the showing, so the window is visible during the search.
    QTimer::singleShot(0, this, [this] { OnCommand(ID_AUTO_CONNECT); });
  }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Before the first showing the splitters have no ratios yet.
  if (!m_bLaidOut) return;
  m_outer->RecalcLayout();
  m_inner->RecalcLayout();
}

void CMainFrame::closeEvent(QCloseEvent* event) { event->accept(); }

LRESULT CMainFrame::HandleFrameMessage(const platform::FrameMessage& message) {
  // Other messages are answered with 0 and do not reach the document; for a unit notification
  // lParam carries the code.
  if (message.msg != WM_DEVICE_MESSAGE || message.wParam != kUnitNotification) return 0;
  return m_doc.OnDeviceNotify(static_cast<int>(message.lParam), 0);
}

void CMainFrame::NotifyDocument(int code, int value) { m_doc.OnDeviceNotify(code, value); }

// The version as a whole number, 3.10 as 310. The added half rounds to the nearest: a product of
// 309.99 still gives 310, where cutting off would give 309.
int CMainFrame::FirmwareValue() const { return static_cast<int>(m_link->GetVersion() * 100.0f + 0.5f); }

void CMainFrame::OnCommand(UINT id) {
  // Port commands leave early; OnPortCommand refreshes the port items itself, and the timer sees
  // to the other states.
  if (id >= ID_FIRST_PORT && id < ID_PORT_END) {
    OnPortCommand(id);
    return;
  }
  switch (id) {
    case ID_AUTO_CONNECT: OnAutoConnect(); break;
    case ID_CONNECTION_TEST: OnConnectionTest(); break;
    case ID_START: OnStart(); break;
    case ID_STOP: OnStop(); break;
    case ID_DOWNLOAD: OnDownload(); break;
    case ID_PARAMETERS: OnParameters(); break;
    case ID_SELF_CHECK_START: OnSelfCheckStart(); break;
    case ID_SELF_CHECK_OPTIONS: OnSelfCheckOptions(); break;
    case ID_HEATER_CONFIG: OnHeaterConfig(); break;
    case ID_LOG_SAVE:
    case ID_LOG_OPEN:
    case ID_LOG_CLEAR: OnLogCommand(id); break;
    case ID_APP_ABOUT: OnAbout(); break;
    case ID_APP_EXIT: close(); break;
    case ID_HELP:
    case ID_HELP_FINDER: platform::qt::ShowHelpTopic(kHelpTopic); break;
    case ID_CONTEXT_HELP: QWhatsThis::enterWhatsThisMode(); break;
    case ID_VIEW_TOOLBAR:
      if (m_toolBar) m_toolBar->setVisible(!m_toolBar->isVisible());
      break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    default: break;
  }
  UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : m_actions) {
    if (!action) continue;
    // Port items are skipped because IsCommandEnabled does not decide about them; UpdatePortItems
    // does.
    if (id >= ID_FIRST_PORT && id < ID_PORT_END) continue;
    switch (id) {
      // isHidden and not isVisible: before the frame is shown its children are not visible, though
      // nobody has hidden them. setChecked does not emit triggered, so no command starts from
      // here.
      case ID_VIEW_TOOLBAR: action->setChecked(m_toolBar && !m_toolBar->isHidden()); break;
      case ID_VIEW_STATUS_BAR: action->setChecked(!statusBar()->isHidden()); break;
      default: action->setEnabled(m_doc.IsCommandEnabled(id)); break;
    }
  }
  // The port items follow the connection, whatever made or lost it.
  if (m_bPortMenuBuilt) UpdatePortItems();
  if (m_cyclePane) m_cyclePane->setText(QString::fromStdString(m_doc.CyclePaneText()));
  if (m_listView) m_listView->OnUpdate();
}

void CMainFrame::UpdateTitle() {
  CKdxSettings settings;
  std::string active;
  settings.GetActiveConfig(&active);
  setWindowTitle(Text(IDS_APP_TITLE) + QStringLiteral(" - ") + QString::fromStdString(active));
}

// ---- connection ----

void CMainFrame::Connect(const std::function<int()>& connect) {
  // Search, test and port choice share this sequence. The watchdog rests while the connection is
  // being made and resumes only after success; on failure this method leaves it suspended.
  m_link->SuspendWatchdog();
  const int connected = connect();
  // The firmware value is reported whether or not the connection was made, and before the
  // no-answer code.
  NotifyDocument(kCodeFirmware, FirmwareValue());
  if (connected) {
    m_link->ReadState();
    m_link->ResumeWatchdog();
  } else {
    NotifyDocument(kCodeNoAnswer);
  }
}

void CMainFrame::OnAutoConnect() {
  Connect([this] { return m_link->SearchPorts(true); });
}
void CMainFrame::OnConnectionTest() {
  Connect([this] { return m_link->SearchPorts(false); });
}

void CMainFrame::BuildPortMenu() {
  // Runs to its end once; later calls return here, so the ports offered are those found at the
  // first opening.
  if (m_bPortMenuBuilt || !m_portMenu) return;
  QAction* placeholder = nullptr;
  for (QAction* a : m_portMenu->actions())
    if (a->data().toUInt() == ID_PORT_PLACEHOLDER) placeholder = a;
  if (!placeholder) return;
  m_portMenu->removeAction(placeholder);
  // The map entry has to go before the action is deleted, or the state updates would still come
  // across it. The deletion waits for the event loop, as this runs while the menu is about to
  // show.
  for (auto it = m_actions.begin(); it != m_actions.end();)
    it = it->first == ID_PORT_PLACEHOLDER ? m_actions.erase(it) : std::next(it);
  placeholder->deleteLater();
  std::vector<std::string> names;
  EnumComPortNames(&names);
  const std::string open = m_link->OpenPortText();
  // The command range holds 20 ports; further ones are not offered.
  for (std::size_t i = 0; i < names.size() && ID_FIRST_PORT + i < ID_PORT_END; ++i) {
    // A leading underscore marks a port in use. It is cut off before the text is made, so _ttyS0
    // is named from ttyS0.
    const bool busy = names[i][0] == '_';
    const std::string text = PortText(busy ? names[i].substr(1) : names[i]);
    QAction* a = m_portMenu->addAction(QString::fromStdString(text));
    const UINT id = ID_FIRST_PORT + static_cast<UINT>(i);
    a->setData(id);
    a->setCheckable(true);
    // A port in use is greyed unless this program's own link holds it. The property keeps that
    // finding, as the enabled state itself is rewritten by UpdatePortItems.
    if (busy && text != open) {
      a->setEnabled(false);
      a->setProperty("greyed", true);
    } else if (busy) {
      a->setChecked(true);
    }
    m_actions.emplace(id, a);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  m_bPortMenuBuilt = true;
  UpdatePortItems();
}

// Finds the open port by comparing texts, so item texts and OpenPortText must have the same form.
void CMainFrame::UpdatePortItems() {
  const bool connected = m_link->IsConnected();
  const QString open = QString::fromStdString(m_link->OpenPortText());
  for (auto& [id, action] : m_actions) {
    if (id < ID_FIRST_PORT || id >= ID_PORT_END || !action) continue;
    // The finding from the menu's building comes first; the open port is then enabled even if it
    // was greyed at that time.
    action->setEnabled(!action->property("greyed").toBool());
    if (connected && action->text() == open) {
      action->setEnabled(true);
      action->setChecked(true);
    } else {
      action->setChecked(false);
    }
  }
}

void CMainFrame::OnPortCommand(UINT id) {
  QAction* a = Action(id);
  if (!a) return;
  // The port is passed on by its text, cut to 20 characters. The lambda may hold a reference to
  // it, because Connect calls it before returning.
  const std::string text = a->text().left(20).toStdString();
  Connect([this, &text] { return m_link->ConnectPort(text); });
  UpdatePortItems();
}

// ---- unit commands ----

void CMainFrame::OnStart() {
  // Any result but kDone counts as a failed start and is shown to the user as well as reported to
  // the document.
  if (m_link->SetMode(1) != kDone) {
    platform::MessageBoxId(IDS_NO_DEVICE_RESPONDING, MB_OK);
    NotifyDocument(kCodeSelfCheckFailed);
  }
}

void CMainFrame::OnStop() {
  // Tested before the question, so no one is asked to confirm a stop without a unit connected.
  if (!m_link->IsConnected()) return;
  if (platform::MessageBoxId(IDS_CONFIRM_STOP, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (m_link->Stop() != kDone) platform::MessageBoxId(IDS_ERROR, MB_OK);
}

// Sends a method and explains an out-of-range value itself. The result is still returned, so
// callers must leave kOutOfRange out of their own messages or the user sees two.
int CMainFrame::SendMethod(const CKdxMethodParams& record) {
  const int r = m_link->WriteParameters(record);
  if (r == kOutOfRange) {
    // Name the value the unit cannot take, instead of blaming the unit.
    const std::string field = LoadString(UnitFieldNameId(m_link->RangeField()));
    platform::MessageBoxId(IDS_VALUE_OUT_OF_RANGE,
                           FormatString(IDS_VALUE_OUT_OF_RANGE, field.c_str(), m_link->RangeLimit()),
                           MB_OK | MB_ICONSTOP);
  }
  return r;
}

void CMainFrame::OnDownload() {
  CKdxSettings settings;
  CKdxMethodParams record;
  record.Reset();
  // The record is read from the settings only when the document is ready; otherwise nothing is
  // sent.
  if (m_doc.IsReady()) {
    settings.ReadMethod(record);
    SendMethod(record);
  } else {
    platform::MessageBoxId(IDS_NOT_READY_FOR_DOWNLOAD, MB_OK);
  }
}

// Stores the unit's present parameters under the default method. The settings are touched only
// after a successful read.
bool CMainFrame::StoreUnitDefault(CKdxSettings& settings) {
  CKdxMethodParams record;
  if (m_link->ReadParameters(record) != kDone) return false;
  std::string active;
  settings.GetActiveConfig(&active);
  settings.SetActiveConfig(kDefaultMethod);
  settings.WriteMethod(record);
  // The active name is borrowed for the write and must be put back, or the user's choice would be
  // left at the default method.
  settings.SetActiveConfig(active);
  return true;
}

void CMainFrame::OnParameters() {
  CKdxSettings settings;
  CKdxMethodParams record;
  // Starts as kDone, so the no-reply message cannot appear when no unit is connected.
  int state = kDone;
  float dialogFirmware = 0.0f;
  if (m_link->IsConnected()) {
    state = m_link->ReadState();
    // From version 3.0 on, the unit's parameters are fetched before the dialog opens. The dialog
    // gets the version only if that worked, and 0 otherwise.
    if (!(m_link->GetVersion() < 3.0f) && StoreUnitDefault(settings)) dialogFirmware = m_link->GetVersion();
  }
  if (state == kNoReply) platform::MessageBoxId(IDS_NO_DEVICE_RESPONDING, MB_OK);
  record.Reset();
  {
    // The inner block ends the dialog's life before the method is read again from the settings.
    CDlgKdxMethods dlg(settings, record, dialogFirmware, this);
    RunDialog(dlg);
  }
  if (!m_doc.IsReady()) {
    platform::MessageBoxId(IDS_NOT_READY_FOR_DOWNLOAD, MB_OK);
    return;
  }
  settings.ReadMethod(record);
  // The question is asked only with a unit connected; the order of the two tests matters.
  if (m_link->IsConnected() && platform::MessageBoxId(IDS_SEND_METHOD, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    const int r = SendMethod(record);
    // After a successful send the default method is read back from the unit, so it matches what
    // the unit now holds.
    if (r == kDone && !(m_link->GetVersion() < 3.0f)) StoreUnitDefault(settings);
    // An out-of-range value has already been explained by SendMethod.
    if (r != kDone && r != kOutOfRange) platform::MessageBoxId(IDS_NO_DEVICE_RESPONDING, MB_OK);
  }
  UpdateTitle();
}

void CMainFrame::OnSelfCheckStart() {
  // Two results are passed on to the document; any other ends here without a message.
  const int r = m_link->StartTest(false);
  if (r == kDone)
    NotifyDocument(kCodeSelfCheckRunning);
  else if (r == kNoReply)
    NotifyDocument(kCodeNoAnswer);
}

void CMainFrame::OnSelfCheckOptions() {
  std::atomic<std::uint8_t>* b = m_link->StateBytes();
  CPropKdxSfc page(b[CKdxProtocol::kResult], b[CKdxProtocol::kSelection], b[CKdxProtocol::kPowerOn], this);
  const int answer = RunDialog(page);
  // Without a change the stored bytes stay as they are and no new check is offered.
  if (answer == IDCANCEL || answer == IDABORT || !page.IsChanged()) return;
  // Written into the link's shared bytes before the question, so a check started from here finds
  // the new choice in place.
  b[CKdxProtocol::kSelection] = page.Selection();
  b[CKdxProtocol::kPowerOn] = page.PowerOn();
  if (m_link->IsConnected() && platform::MessageBoxId(IDS_SELF_CHECK_CHANGED, MB_YESNO | MB_ICONQUESTION) == IDYES)
    OnSelfCheckStart();
}

void CMainFrame::OnHeaterConfig() {
  CDlgKdxHeater dlg(m_link->GetVersion(), this);
  if (!m_link->IsConnected()) {
    platform::MessageBoxId(IDS_NO_DEVICE_FOUND, MB_OK);
    return;
  }
  // The values are read from the unit before the dialog opens, so the user edits what it holds at
  // present.
  if (m_link->ReadHeaterParams() != kDone) {
    platform::MessageBoxId(IDS_NO_DEVICE_RESPONDING, MB_OK);
    return;
  }
  std::copy(m_link->HeaterValues(), m_link->HeaterValues() + CKdxProtocol::kHeaterValues, dlg.values);
  if (RunDialog(dlg) != IDOK) return;
  // Copied back only on OK; after a cancel the link keeps the values just read.
  std::copy(dlg.values, dlg.values + CKdxProtocol::kHeaterValues, m_link->HeaterValues());
  // Asked again, since the connection may have been lost while the dialog was open.
  if (!m_link->IsConnected()) return;
  if (m_link->WriteHeaterParams() != kDone) {
    platform::MessageBoxId(IDS_HEATER_NOT_SENT, MB_OK);
    return;
  }
  // The limit lies just under 3.1, so a version 3.10 held as 3.0999999 still counts as new enough,
  // while 3.09 leads to the restart message.
  if (m_link->GetVersion() < 3.099f) {
    platform::MessageBoxId(IDS_RESTART_DEVICE, MB_OK);
    return;
  }
  platform::WaitCursor wait;
  // The unit takes its new settings; then it is read anew.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_heaterSettleMs);
  while (std::chrono::steady_clock::now() < until) {
    // Events are handled while waiting, so the window goes on painting; the short sleep keeps the
    // loop from using a whole processor core.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_link->SetFlags(0, 1);
  // The version is announced again before the state and status are read.
  NotifyDocument(kCodeFirmware, FirmwareValue());
  m_link->ReadState();
  m_link->GetStatus(0);
}

// ---- log commands ----

void CMainFrame::OnLogCommand(UINT id) {
  if (id == ID_LOG_CLEAR) {
    m_doc.ClearLog();
    return;
  }
  const bool save = id == ID_LOG_SAVE;
  std::string path;
  // A path function that has been set takes the place of the file dialog; it is told whether the
  // path is for saving.
  if (m_askLogPath) {
    path = m_askLogPath(save);
  } else {
    QFileDialog dlg(this);
    dlg.setNameFilter(QStringLiteral("Log-File (*.kdx)"));
    // A name typed without an ending gets this one: trial becomes trial.kdx.
    dlg.setDefaultSuffix(QStringLiteral("kdx"));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
      path = dlg.selectedFiles().front().toStdString();
  }
  // An empty path means that the user cancelled.
  if (path.empty()) return;
  if (save)
    m_doc.SaveLog(path);
  else
    m_doc.OpenLog(path);
}

// ---- about box ----

std::unique_ptr<QDialog> CMainFrame::MakeAboutBox() {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  // Null tells the caller that there is no box to show; OnAbout then does nothing.
  if (!lib) return nullptr;
  std::unique_ptr<QDialog> dialog(qobject_cast<QDialog*>(lib->LoadDialog(IDD_ABOUTBOX, this)));
  if (!dialog) return nullptr;
  if (auto* version = qobject_cast<QLabel*>(platform::DialogItem(dialog.get(), 1061))) {
    int v[4] = {};
    if (std::sscanf(kProgramVersion, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) == 4)
      version->setText(QString::asprintf("%d.%d.%d.%d / %s", v[0], v[1], v[2], v[3], __DATE__));
  }
  // The two links become hyperlink controls in the places of their items.
  const std::pair<int, const char*> links[] = {{1056, kMakerSite}, {1057, kMakerMail}};
  for (const auto& [id, address] : links) {
    auto* label = qobject_cast<QLabel*>(platform::DialogItem(dialog.get(), id));
    // The exchange works through the parent's layout; without one the plain label stays.
    if (!label || !label->parentWidget() || !label->parentWidget()->layout()) continue;
    auto* link = new velmora::controls::CHLinkStatic(label->parentWidget());
    // The link takes over the label's object name and text, so it stands for the same item.
    link->setObjectName(label->objectName());
    link->setText(label->text());
    *link = QString::fromLatin1(address);
    // replaceWidget returns the old layout item, which now belongs to the caller. It does not
    // delete the label, so that is done separately.
    delete label->parentWidget()->layout()->replaceWidget(label, link);
    delete label;
  }
  if (auto* ok = qobject_cast<QAbstractButton*>(platform::DialogItem(dialog.get(), 1)))
    connect(ok, &QAbstractButton::clicked, dialog.get(), &QDialog::accept);
  return dialog;
}

void CMainFrame::OnAbout() {
  if (std::unique_ptr<QDialog> dialog = MakeAboutBox()) dialog->exec();
}

}  // namespace kdx
