#include "kdx-terminal/kdx_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <clocale>

#include "kdx-terminal/kdx_method.h"
#include "kdx-terminal/main_frame.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_frame_messages.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/temp_file.h"

namespace kdx {

std::string KdxBundleName(WORD language) { return language == LANG_GERMAN ? "kdxd" : "kdxe"; }

// ---- SingleInstance ----

SingleInstance::SingleInstance(std::string folder) : m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(std::function<void()> onActivate) {
  const std::string dir = m_folder.empty() ? platform::PrivateTempDir() : m_folder;
  if (dir.empty()) return false;
  const std::string lock = dir + "/kdx.lock";
  const QString socket = QString::fromStdString(dir + "/kdx.socket");
  // Created exclusively when missing; an existing entry must be our own regular file.
  m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_fd < 0 && errno == EEXIST) m_fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    Release();
    return false;
  }
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(m_fd);
    m_fd = -1;
    QLocalSocket peer;
    peer.connectToServer(socket);
    if (peer.waitForConnected(1000)) {
      peer.write("activate\n");
      peer.waitForBytesWritten(1000);
      peer.disconnectFromServer();
    }
    return false;
  }
  QLocalServer::removeServer(socket);
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (m_server->listen(socket)) {
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this, onActivate] {
      while (QLocalSocket* c = m_server->nextPendingConnection()) {
        QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        if (onActivate) onActivate();
      }
    });
  }
  return true;
}

void SingleInstance::Release() {
  m_server.reset();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// ---- CKDXApp ----

CKDXApp::CKDXApp() = default;

CKDXApp::~CKDXApp() { ExitInstance(); }

bool CKDXApp::InitInstance() {
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QCoreApplication::setApplicationName(QStringLiteral("KDX"));
  // The program's texts come from its own bundle in the program folder.
  const WORD language = m_language ? m_language : platform::GetUserDefaultPrimaryLanguage();
  const QString folder = m_bundleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_bundleFolder;
  auto loaded = platform::LanguageLibrary::Load(KdxBundleName(language), folder);
  if (!loaded.library) {
    QMessageBox::critical(nullptr, QStringLiteral("KDX"), QString::fromStdString(loaded.message));
    return false;
  }
  platform::SetResourceLibrary(std::move(loaded.library));
  platform::SetStringLoader([](UINT id) { return LoadString(id); });

  // 1. Defaults of the registry tree.
  { CKdxSettings settings; }
  // 2. The program runs once: a second start brings the first to the front.
  if (!m_instance.Acquire([this] {
        if (!m_frame) return;
        m_frame->showNormal();
        m_frame->showMaximized();
        m_frame->raise();
        m_frame->activateWindow();
      }))
    return false;
  // What the registry store had to report on opening (a damaged store moved
  // aside, one that cannot be written), once; a second start shows nothing.
  platform::ShowRegistryStoreMessages();

  platform::SetMessagePumpHook(&platform::qt::ProcessUiEvents);
  m_frame = std::make_shared<CMainFrame>(m_ringPath);
  m_frame->setWindowTitle(QString::fromStdString(LoadString(IDS_APP_TITLE)));
  platform::InstallFrameMessageSink(std::shared_ptr<platform::FrameMessageSink>(m_frame, m_frame.get()));
  m_pump = std::make_unique<platform::qt::FrameMessagePump>();
  // 7. Shown maximised; no port is opened before the first showing.
  if (m_bMaximised)
    m_frame->showMaximized();
  else
    m_frame->show();
  // 8. and 9. The active method names the window.
  m_frame->UpdateTitle();
  return true;
}

int CKDXApp::ExitInstance() {
  if (m_frame) {
    m_pump.reset();
    platform::InstallFrameMessageSink(nullptr);
    m_frame->hide();
    m_frame.reset();
    platform::SetMessagePumpHook(nullptr);
  }
  m_instance.Release();
  platform::SetResourceLibrary(nullptr);
  return 0;
}

}  // namespace kdx
