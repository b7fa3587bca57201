#include "app/velmora_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>

#include "app/command_map.h"
#include "controls/app_profile.h"
#include "app/device_commands.h"
#include "controls/small_controls.h"
#include "app/shell_services.h"
#include "app/splash.h"
#include "app/view_commands.h"
#include "app/wiring.h"
#include "data/device_identity.h"
#include "data/containers.h"
#include "data/error_report.h"
#include "data/globals.h"
#include "data/sensor_log.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "diagrams/sample_views.h"
#include "instruments/sample_processing.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/registry.h"
#include "platform/temp_file.h"
#include "platform/ui_services.h"
#include "resources/resource_ids.h"

namespace velmora::app {
namespace {

constexpr char kProgramVersion[] = "1.6.2.22";
constexpr char kMakerSite[] = "https://www.quorvel.example";
constexpr char kMakerMail[] = "mailto:info@quorvel.example";
constexpr int kRecentFiles = 4;

int StopBox(const std::string& text) {
  return platform::MessageBoxText(text, MB_OK | MB_ICONSTOP, controls::AppProfileName());
}

}  // namespace

int DisplayClassOfWidth(int width) { return width > 1000 ? 3 : width > 700 ? 2 : 1; }

// ---- command line ----

void CVelmoraCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool /*isLast*/) {
  if (isSwitch && param.size() == 6) {
    std::string head = param.substr(0, 5);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "lang:") {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(param[5])));
      if (l == 'd') m_nLanguage = LANG_GERMAN;
      else if (l == 'e') m_nLanguage = LANG_ENGLISH;
    }
  }
  // The framework's own handling: only the splash switches matter here; no
  // file named on the command line is ever opened.
  if (isSwitch && (param == "Embedding" || param == "Automation")) m_bShowSplash = false;
}

void CVelmoraCommandLineInfo::Parse(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const std::string a = args[i].toStdString();
    const bool isSwitch = !a.empty() && (a[0] == '/' || a[0] == '-');
    ParseParam(isSwitch ? a.substr(1) : a, isSwitch, i + 1 == args.size());
  }
}

// ---- the application ----

CVelmoraApp::CVelmoraApp() {
  // The measurement clock lives as long as the application; it runs only
  // while the acquisition lets a phase run.
  m_clock.Start(CWorkerThread::CREATE_SUSPENDED);
  SetMeasureClock(&m_clock);
}

CVelmoraApp::~CVelmoraApp() {
  StopClock();
  m_pMainWnd.reset();
  platform::SetResourceLibrary(nullptr);
}

bool CVelmoraApp::InitInstance(const QStringList& args) {
  // Numbers in files and frames are C-locale whatever Qt set up.
  std::setlocale(LC_NUMERIC, "C");
  // The program's name is fixed in code, so settings do not split by language.
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));

  // 1. Command line.
  CVelmoraCommandLineInfo cmdInfo;
  cmdInfo.Parse(args);
  const bool splash = m_bSplashOverride >= 0 ? m_bSplashOverride == 1 : cmdInfo.m_bShowSplash;
  CSplashWnd::EnableSplash(splash);

  // 2. Language.
  WORD language = cmdInfo.m_nLanguage;
  if (language == 0) language = platform::GetUserDefaultPrimaryLanguage();
  const std::string name = platform::LanguageLibraryName(language);
  m_szResDllName = name + platform::kLanguageLibrarySuffix;

  // 3. and 4. Version check, then loading. A library that is not there has no
  // version to read.
  const QString folder = m_languageFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_languageFolder;
  if (!QFileInfo(QDir(folder).filePath(QString::fromStdString(m_szResDllName))).isFile()) {
    StopBox(platform::kTextVersionFailed);
    return false;
  }
  auto loaded = platform::LanguageLibrary::Load(name, folder);
  if (!loaded.library) {
    StopBox(loaded.message);
    return false;
  }
  platform::SetResourceLibrary(std::move(loaded.library));
  LoadQtTranslations(language == LANG_GERMAN);

  // 6. Profile key and the recent files.
  controls::SetAppProfile("Quorvel", "Velmora");
  m_recentFiles.clear();
  for (int i = 1; i <= kRecentFiles; ++i) {
    const std::string file = controls::GetProfileString("Recent File List", "File" + std::to_string(i));
    if (!file.empty()) m_recentFiles << QString::fromStdString(file);
  }

  DataHooks& data = Data();
  // 7. The KDX unit's parameters.
  data.LoadKdxSettings();

  // 8. Document templates.
  m_templates = {{IDR_MAINFRAME, CDocTemplate::MessView},
                 {IDR_MAINFRAME, CDocTemplate::BalkenView},
                 {IDR_MAINFRAME, CDocTemplate::TextView}};

  InstallDeviceDialogs();

  // 9. The main frame.
  m_pMainWnd = std::make_unique<CMainFrame>();
  if (m_pMainWnd->OnCreate() != 0) {
    m_pMainWnd.reset();
    return false;
  }
  CMainFrame* frame = m_pMainWnd.get();
  frame->setAcceptDrops(true);
  // Every layer's ports, the open views the per-sample processing draws into
  // among them.
  WireProgram(*this, *frame);
  frame->SetCommandHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
  frame->SetCommandHandler(ID_APP_EXIT, [this] { OnAppExit(); });
  frame->SetCommandHandler(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  frame->SetCommandHandler(ID_DATEI_BEENDEN, [frame] { frame->close(); });
  RegisterFrameCommands(*frame);

  // 10. Platform and working folder.
  g_nWinVersion = GetOsPlatform();
  g_szProgramDir = QDir::currentPath().toStdString();

  // 11. to 13. Configuration, file layer, measurement layer. Only -1 ends start-up here.
  if (data.LoadSystemConfig() == -1) {
    platform::MessageBoxId(IDS_SETTINGS_UNREADABLE, MB_OK | MB_ICONSTOP);
    return false;
  }
  if (const int rc = data.DateiInit()) ShowError("InitInstance", rc, "Init(Datei)");
  if (const int rc = data.MessungInit()) ShowError("InitInstance", rc, "Init(Messung)");

  // 14. The standard pattern set.
  g_szMainTitle = LoadString(AFX_IDS_APP_TITLE);
  if (data.LoadStandardPattern() == 0) {
    g_szMainTitle = MeasurementTitle(frame->font());
    g_bRebuildMahalanobis = 1;
  }
  frame->setWindowTitle(QString::fromStdString(g_szMainTitle));

  // What the registry store had to report on opening (a damaged store moved
  // aside, one that cannot be written), once, before the settings are read.
  platform::ShowRegistryStoreMessages();

  // 15. and 16. Settings and the data folder (they show their own messages).
  if (data.InitSettings() != 0) return false;
  if (data.CheckDataPath() != 0) return false;

  // 17. Window placement: maximised when none was saved.
  const WindowPlacement wp = g_wpMainWindow;
  if (!NormalRectEmpty(wp)) {
    frame->setGeometry(OnScreenRect(QRect(wp.left, wp.top, wp.right - wp.left, wp.bottom - wp.top)));
    if (wp.showCmd == SW_SHOWMAXIMIZED) frame->showMaximized();
    else frame->showNormal();
  } else {
    frame->showMaximized();
  }

  // 18. to 21.
  data.RestoreDiagramWindows();
  const QScreen* screen = QGuiApplication::primaryScreen();
  g_nAufloesung = DisplayClassOfWidth(screen ? screen->geometry().width() : 0);
  if (const int rc = data.AllocDisplayBuffers()) ShowError("InitInstance", rc, "Init(Graph)");

  // 22. Menu ticks of the analysis methods.
  frame->CheckMenuItem(ID_METHOD_EUKLID, IsMethodSelected(0x1));
  frame->CheckMenuItem(ID_METHOD_NEURONAL, IsMethodSelected(0x8));
  frame->CheckMenuItem(ID_METHOD_KORRELATION, IsMethodSelected(0x2));
  frame->CheckMenuItem(ID_METHOD_MAHALANOBIS, IsMethodSelected(0x4));
  const std::pair<unsigned, UINT> projections[] = {
      {0x100, ID_METHOD_PCA}, {0x200, ID_METHOD_LOADINGS}, {0x400, ID_METHOD_LDA}, {0x800, ID_METHOD_PLS_SCORES}};
  for (const auto& [bit, id] : projections) frame->CheckMenuItem(id, false);
  for (const auto& [bit, id] : projections) {
    if (IsMethodSelected(bit)) {
      frame->CheckMenuItem(id, true);
      break;
    }
  }
  frame->CheckMenuItem(ID_VERDUENNUNG, g_Method.m_bDilution != 0);

  // 23. Status pane 3 and the progress control in pane 4 (shown only with the unit).
  frame->StatusBar()->SetPaneText(
      3, QString::fromStdString(FormatString(g_Method.m_bDilution == 1 ? 4177 : 4178, static_cast<double>(g_fFlowSetpoint))));
  auto* progress = new controls::CStatusBarProgress();
  progress->Create(frame->StatusBar(), 4);
  QFont bold = frame->StatusBar()->font();
  bold.setWeight(QFont::Bold);
  progress->SetFont(bold);
  progress->hide();
  frame->SetProgress(progress);

  // 24.
  m_tLastLongTermSave = std::time(nullptr);

  // Worker threads' frame messages are delivered on the UI thread from here
  // on (the devices' threads start below).
  m_pump = std::make_unique<platform::qt::FrameMessagePump>();

  // 25. to 27. The devices.
  OpenDevices();

  // Idle processing: the long-term log is checked once a second.
  m_idleTimer = new QTimer(this);
  connect(m_idleTimer, &QTimer::timeout, this, [this] { OnIdle(std::time(nullptr)); });
  m_idleTimer->start(1000);
  qApp->installEventFilter(this);
  return true;
}

void CVelmoraApp::OpenDevices() {
  CMainFrame* frame = m_pMainWnd.get();
  InstrumentHooks& instrument = Instrument();
  if (g_nInstrumentPort > 0) {
    instrument.Close();
    instrument.SetParameter(4101, g_nInstrumentPort);
    instrument.SetParameter(4097, 57600);  // always this rate at start
    const int rc = instrument.Open();
    if (rc == 0 || rc == -11) {
      if (instrument.GetParameter(89) == 0) frame->m_bInstrumentPresent = 1;
      instrument.ClearReceiveBuffer();
    }
  }
  KdxHooks& kdx = Kdx();
  const int baud = std::atoi(g_szKdxBaudrate.c_str());
  if (kdx.OpenPort(g_nKdxPort, baud) && kdx.CheckVersion() == 100) {
    kdx.SetFlags(0, 1);
    frame->StatusBar()->SetPaneInfo(4, 4, controls::SBPS_NORMAL, 150);
    frame->m_bKdxPresent = 1;
    if (frame->Progress()) {
      frame->Progress()->Reposition();
      frame->Progress()->show();
    }
  } else {
    // The configured port stays: the unit may only be switched off.
    frame->m_bKdxPresent = 0;
  }
  if (frame->m_bInstrumentPresent) AttachToRun();
}

void CVelmoraApp::AttachToRun() {
  platform::WaitCursor wait;
  InstrumentHooks& instrument = Instrument();
  if (!instrument.IsOpen() && instrument.Open() != 0) return;
  int maskRead = 0;
  instrument.ReadConfiguration(0x67, &maskRead);  // copies into the method on success or 0x27
  if (!instrument.ReadIdentity()) return;
  // The connected instrument's identity sets the real device type.
  if (const int type = g_DeviceInfo.GetType(); type != DEVICE_UNKNOWN && type != DEVICE_KDX2 && type != DEVICE_KDX3)
    g_nDeviceType = type;
  int state = 0;
  if (instrument.QueryRunState(&state) != 0 || state != 1) return;
  // The instrument is measuring: show the run as if it had been started here.
  g_nRunFileIndex = 0;
  g_bRunFilePending = 1;
  g_bMessungRunning = 1;
  g_bRunMode = 1;
  Data().MakeFileName(0);
  instrument.SetListener(true);
}

void CVelmoraApp::OnIdle(std::time_t now) {
  LongTermLogOnIdle(now, &m_tLastLongTermSave, g_Method.m_fLongTimeInterval);
}

bool CVelmoraApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched->isWidgetType() && CSplashWnd::PreTranslateAppMessage(event)) return true;
  return QObject::eventFilter(watched, event);
}

void CVelmoraApp::OnAppExit() {
  if (g_bMessungRunning == 1) {
    platform::MessageBoxId(IDS_MEASUREMENT_RUNNING);
    return;
  }
  // Yes saves first (the document's save-as); a document still unsaved keeps the program.
  if (m_pMainWnd && !m_pMainWnd->OfferToSaveDocuments(MB_YESNO)) return;
  DataHooks& data = Data();
  data.SaveSettings();
  data.SaveSystemConfig();
  data.SaveKdxSettings();
  if (m_idleTimer) m_idleTimer->stop();  // the data goes now
  if (CMainFrame* frame = m_pMainWnd.get()) {
    // The devices are closed before the data they report into is freed; the
    // window then closes without the close road's questions and saves, and
    // its destruction frees the data and posts the quit.
    frame->CloseDevices();
    frame->CloseApproved();
    return;
  }
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

int CVelmoraApp::ExitInstance() {
  m_pump.reset();  // what the end still reports is handled at once
  if (m_idleTimer) m_idleTimer->stop();
  qApp->removeEventFilter(this);
  platform::RemovePrivateTempFiles("VEZ", ".tmp");
  if (m_pMainWnd) {
    // A start that failed after the frame existed ends here: the frame's end
    // still closes the devices and frees the data (once).
    m_pMainWnd->CloseDevices();
    m_pMainWnd->ReleaseData();
  }
  m_pMainWnd.reset();
  UnwireProgram();
  StopClock();
  LoadQtTranslations(false);
  platform::SetResourceLibrary(nullptr);
  return 0;
}

void CVelmoraApp::StopClock() {
  if (GetMeasureClock() != &m_clock) return;
  SetMeasureClock(nullptr);
  m_clock.Stop();
}

void CVelmoraApp::OnFilePrintSetup() {
  QPrinter printer;
  QPrintDialog dialog(&printer, m_pMainWnd.get());
  dialog.exec();
}

void CVelmoraApp::OnAppAbout() { RunAboutBox(m_pMainWnd.get()); }

// ---- about box ----

int RunAboutBox(QWidget* parent, bool modal, QWidget** shown) {
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  auto* dialog = qobject_cast<QDialog*>(library ? library->LoadDialog(IDD_ABOUTBOX, parent) : nullptr);
  if (!dialog) return -1;
  dialog->setAttribute(Qt::WA_DeleteOnClose, modal);
  if (auto* ok = qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, IDOK))) {
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
  }
  if (auto* version = qobject_cast<QLabel*>(platform::DialogItem(dialog, 1379))) {
    int a = 0, b = 0, c = 0, d = 0;
    std::sscanf(kProgramVersion, "%d.%d.%d.%d", &a, &b, &c, &d);
    version->setText(QString::fromStdString(platform::StringFormat("%d.%d.%d.%d / %s", a, b, c, d, __DATE__)));
  }
  if (auto* memory = qobject_cast<QLabel*>(platform::DialogItem(dialog, 1165))) {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    const unsigned long kb = pages > 0 && size > 0
                                 ? static_cast<unsigned long>((static_cast<unsigned long long>(pages) * size) >> 10)
                                 : 0ul;
    memory->setText(QString::fromStdString(FormatString(111, kb)));
  }
  if (auto* disk = qobject_cast<QLabel*>(platform::DialogItem(dialog, 1164))) {
    struct statvfs fs {};
    const std::string dir = QDir::currentPath().toStdString();
    if (statvfs(dir.c_str(), &fs) == 0) {
      const auto kb = static_cast<unsigned long>(static_cast<double>(fs.f_bavail) * fs.f_frsize / 1024.0);
      disk->setText(QString::fromStdString(FormatString(112, kb, dir.c_str())));
    } else {
      disk->setText(QString::fromStdString(LoadString(113)));
    }
  }
  // The two links become hyperlink controls in the places of their items.
  const std::pair<int, const char*> links[] = {{1009, kMakerSite}, {1008, kMakerMail}};
  for (const auto& [id, address] : links) {
    auto* label = qobject_cast<QLabel*>(platform::DialogItem(dialog, id));
    if (!label || !label->parentWidget() || !label->parentWidget()->layout()) continue;
    auto* link = new controls::CHLinkStatic(label->parentWidget());
    link->setObjectName(label->objectName());
    link->setText(label->text());
    *link = QString::fromLatin1(address);
    delete label->parentWidget()->layout()->replaceWidget(label, link);
    delete label;
  }
  if (shown) *shown = dialog;
  if (!modal) {
    dialog->show();
    return 0;
  }
  return dialog->exec();
}

}  // namespace velmora::app
