/*
 * Creates, names and removes temporary files in a folder that only the current user can enter.
 * CreateUniqueFile does the work for a given folder; TempFile applies it to the folder from
 * PrivateTempDir and owns both descriptor and path until Remove, its destructor or a move. The
 * chosen folder is kept in statics under a mutex and checked again on each call; ProcessTempDir
 * and RemovePrivateTempFiles build on it too.
 */
#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <utility>

namespace platform {
namespace {

// lstat looks at a symbolic link itself, so a link to a good folder fails too. Any permission for
// group or others also fails: 0700 passes, 0750 does not.
bool IsPrivateDir(const std::string& dir) {
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string BaseTempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string base = t && *t ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

std::string MakePrivateDir() {
  std::string base = BaseTempDir();
  std::string dir = base + "/velmora-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateDir(dir)) return dir;
  }
  // The usual name is taken by something we cannot trust: use a fresh folder.
  std::string templ = base + "/velmora-" + std::to_string(geteuid()) + "-XXXXXX";
  if (mkdtemp(templ.data())) return templ;
  return {};
}

}  // namespace

std::string PrivateTempDir() {
  static std::mutex mutex;
  static std::string dir;
  static std::string forBase;
  std::lock_guard lock(mutex);
  // Made again when TMPDIR changes or the folder has gone.
  std::string base = BaseTempDir();
  if (dir.empty() || forBase != base || !IsPrivateDir(dir)) {
    dir = MakePrivateDir();
    forBase = base;
  }
  return dir;
}

std::string ProcessTempDir() {
  const std::string base = PrivateTempDir();
  if (base.empty()) return {};
  std::string dir = base + "/p" + std::to_string(getpid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateDir(dir) ? dir : std::string();
}

int CreateUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     unsigned mode, std::string* path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  if (dir.empty()) {
    errno = ENOENT;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    // sizeof counts the closing null character, so 1 is taken off to draw from the 62 letters and
    // digits only.
    for (int k = 0; k < 6; ++k) name += kChars[rng() % (sizeof kChars - 1)];
    std::string full = dir + "/" + name + suffix;
    int fd = open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      if (path) *path = full;
      return fd;
    }
    // Only a name already taken is worth another try; any other error ends the search with the
    // errno that open set.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int RemovePrivateTempFiles(const std::string& prefix, const std::string& suffix) {
  std::string dir = PrivateTempDir();
  if (dir.empty()) return 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Keeps prefix and suffix from overlapping: with "ab" and "bc" the name "abc" has 3 characters
    // against 4 and is passed over.
    if (name.size() < prefix.size() + suffix.size()) continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    if (unlink((dir + "/" + name).c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

TempFile::TempFile(const std::string& prefix, const std::string& suffix) {
  std::string path;
  fd_ = CreateUniqueFile(PrivateTempDir(), prefix, suffix, 0600, &path);
  if (fd_ >= 0) path_ = std::move(path);
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted first, as its path is about to be lost; the test above keeps
    // a self-move from deleting its own file.
    Remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TempFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TempFile::Remove() {
  Close();
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

}  // namespace platform
