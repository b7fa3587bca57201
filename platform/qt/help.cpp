/*
 * Turns a topic name into a page file in the help folder and hands its local URL to the installed
 * opener or, without one, to the desktop. Folder and opener are process-wide settings under one
 * mutex, which is held only to copy or replace them.
 */
#include "platform/qt/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "platform/ui_services.h"

namespace platform::qt {
namespace {

std::mutex g_mutex;
std::string g_folder;
std::function<bool(const QUrl&)> g_opener;

// A page name that stays inside the help folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The comparison ignores case, so "PAGE.HTML" gets no second ending.
bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return QString::fromStdString(s.substr(s.size() - tail.size()))
             .compare(QString::fromStdString(tail), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The default is worked out at each call and needs the QCoreApplication to exist.
std::string HelpFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_folder.empty()) return g_folder;
  }
  return (QCoreApplication::applicationDirPath() + "/help").toStdString();
}

void SetHelpFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_folder = folder;
}

void SetHelpUrlOpener(std::function<bool(const QUrl&)> opener) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(opener);
}

bool ShowHelpTopic(const std::string& topic) {
  std::string page = topic;
  if (!EndsWith(page, ".html") && !EndsWith(page, ".htm")) page += ".html";
  QFileInfo file(QDir(QString::fromStdString(HelpFolder())), QString::fromStdString(page));
  // The test is on the topic, not on the page: ".." would have become "...html" and passed as a
  // plain name.
  if (!IsPlainName(topic) || !file.isFile()) {
    platform::MessageBoxText("The help page \"" + page + "\" was not found in " + HelpFolder() + ".",
                             MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The opener runs on a copy outside the lock, since it may itself call a function here that
  // takes the mutex.
  std::function<bool(const QUrl&)> opener;
  {
    std::lock_guard lock(g_mutex);
    opener = g_opener;
  }
  QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
  bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
  // Without a program for HTML pages the desktop opens nothing: the box
  // names the page, so that it can be opened by hand.
  if (!opened)
    platform::MessageBoxText(
        "No program to show the help page is installed. The page is\n" + file.absoluteFilePath().toStdString(),
        MB_OK | MB_ICONEXCLAMATION);
  return opened;
}

}  // namespace platform::qt
