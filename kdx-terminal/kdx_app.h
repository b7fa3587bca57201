#pragma once
// The terminal's application: its language bundle, the registry defaults,
// the single running instance, the main window and the frame messages.
#include <QLocalServer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace platform::qt {
class FrameMessagePump;
}

namespace kdx {

class CMainFrame;

// The one running instance: a lock file in the user's private folder
// (created exclusively there, mode 0600) held while the program runs, and a
// local socket beside it through which a second start asks the first to come
// to the front.
class SingleInstance {
 public:
  explicit SingleInstance(std::string folder = {});
  ~SingleInstance();
  // True when this is the first instance; false after asking the first one
  // to come forward (or when the lock cannot be had at all).
  bool Acquire(std::function<void()> onActivate);
  void Release();

 private:
  std::string m_folder;
  int m_fd = -1;
  std::unique_ptr<QLocalServer> m_server;
};

// "kdxd" for German, "kdxe" for any other language.
std::string KdxBundleName(WORD language);

class CKDXApp {
 public:
  CKDXApp();
  ~CKDXApp();

  // Test seams: the folder of the bundles, the language and the log's ring file.
  void SetBundleFolder(const QString& folder) { m_bundleFolder = folder; }
  void SetLanguage(WORD language) { m_language = language; }
  void SetRingPath(const std::string& path) { m_ringPath = path; }
  void SetShowMaximised(bool on) { m_bMaximised = on; }

  bool InitInstance();
  int ExitInstance();
  CMainFrame* MainFrame() const { return m_frame.get(); }

 private:
  QString m_bundleFolder;
  WORD m_language = 0;
  std::string m_ringPath;
  bool m_bMaximised = true;
  SingleInstance m_instance;
  std::shared_ptr<CMainFrame> m_frame;
  std::unique_ptr<platform::qt::FrameMessagePump> m_pump;
};

}  // namespace kdx
