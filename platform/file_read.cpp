/*
 * Opens files in two stages, first the descriptor with its type check and then the size check, and
 * all three functions go through OpenRegularFile. Whoever receives a descriptor or stream must
 * close it; on failure it is closed here.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO without writer from waiting.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  // Asking the open descriptor, not the path, means that the file checked is the file read, even
  // if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, std::size_t limit) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    errno = EFBIG;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  // On success the stream owns the descriptor and fclose releases it; on failure it is still ours.
  if (!f) ::close(fd);
  return f;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit, std::time_t* mtime) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    return false;
  }
  if (mtime) *mtime = st.st_mtime;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read is no error; the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A file that grows while it is read is still bounded.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      ok = false;
      break;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A partly read file is never handed out.
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace platform
