#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>

#include "platform/c_locale.h"
#include "platform/file_read.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

std::atomic<FileWriteFault> g_fault{FileWriteFault::None};

bool TakeFault(FileWriteFault f) {
  FileWriteFault expected = f;
  return g_fault.compare_exchange_strong(expected, FileWriteFault::None);
}

std::string AddCarriageReturns(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Saving through a symbolic link replaces the file it points to, not the link.
std::string ResolveTarget(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string r = real;
      std::free(real);
      return r;
    }
  }
  return path;
}

// A target the user may not change: no write permission, or none of the
// write bits set (the read-only mark, which holds even for the administrator).
bool IsReadOnlyTarget(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;  // a new file
  if (!S_ISREG(st.st_mode)) return false;           // the rename refuses folders itself
  return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

// Names of the writer's temporary files: "." + target name + "." + six
// characters + ".tmp".
constexpr char kTempSuffix[] = ".tmp";

bool IsTempName(const std::string& name) {
  const std::size_t suffix = sizeof kTempSuffix - 1;
  if (name.size() < 1 + 1 + 1 + 6 + suffix || name[0] != '.') return false;
  if (name.compare(name.size() - suffix, suffix, kTempSuffix) != 0) return false;
  const std::size_t dot = name.size() - suffix - 7;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 7; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes what interrupted saves (a killed program) left in dir: temporary
// files of the writer's naming that are ours and that no writer holds locked.
void RemoveStaleTempFiles(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!IsTempName(name)) continue;
    std::string full = dir + "/" + name;
    int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held{}, now{};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(full.c_str(), &now) == 0 && now.st_ino == held.st_ino &&
        now.st_dev == held.st_dev)
      unlink(full.c_str());
    close(fd);
  }
  closedir(d);
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

void SetFileWriteFaultForTesting(FileWriteFault fault) { g_fault = fault; }

std::string ToFileText(std::string_view utf8) { return AddCarriageReturns(Utf8ToCp1252(utf8)); }

std::string FromFileText(std::string_view bytes) {
  std::string lf;
  lf.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    lf += bytes[i];
  }
  return Cp1252ToUtf8(lf);
}

bool ReadTextFile(const std::string& path, std::string& utf8) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes)) return false;
  utf8 = FromFileText(bytes);
  return true;
}

bool SaveFileAtomic(const std::string& path, std::string_view bytes) {
  TextFileWriter w;
  return w.Open(path) && w.WriteBytes(bytes) && w.Commit();
}

bool SaveTextFileAtomic(const std::string& path, std::string_view utf8) {
  TextFileWriter w;
  return w.Open(path) && w.Write(utf8) && w.Commit();
}

// ---- TextLineReader ----

TextLineReader::TextLineReader(std::size_t limit) : limit_(limit) {}

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& path) {
  Close();
  file_ = OpenRegularFileStream(path);
  return file_ != nullptr;
}

void TextLineReader::OpenBytes(std::string bytes) {
  Close();
  buffer_ = std::move(bytes);
  memory_ = true;
}

void TextLineReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_ = false;
  buffer_.clear();
  pos_ = 0;
  truncated_ = false;
  lineNumber_ = 0;
}

int TextLineReader::NextByte() {
  if (pos_ >= buffer_.size()) {
    if (!file_) return EOF;
    buffer_.resize(65536);
    std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.resize(n);
    pos_ = 0;
    if (n == 0) return EOF;
  }
  return static_cast<unsigned char>(buffer_[pos_++]);
}

bool TextLineReader::ReadLine(std::string& line) {
  line.clear();
  truncated_ = false;
  if (!is_open()) return false;
  const std::size_t keep = limit_ > 1 ? limit_ - 1 : 0;
  std::string raw;
  bool any = false;
  bool pendingCr = false;
  auto store = [&](char c) {
    if (raw.size() < keep)
      raw += c;
    else
      truncated_ = true;
  };
  for (;;) {
    int c = NextByte();
    if (c == EOF) break;
    any = true;
    if (c == '\n') {
      pendingCr = false;
      break;
    }
    if (pendingCr) store('\r');
    pendingCr = c == '\r';
    if (!pendingCr) store(static_cast<char>(c));
  }
  if (pendingCr) store('\r');
  if (!any) return false;
  ++lineNumber_;
  line = Cp1252ToUtf8(raw);
  return true;
}

// ---- TextFileWriter ----

TextFileWriter::~TextFileWriter() {
  if (mode_ == Mode::Replace)
    Abandon();
  else if (fd_ >= 0)
    Commit();
}

void TextFileWriter::Fail(int err) {
  if (error_ == 0) error_ = err ? err : EIO;
}

bool TextFileWriter::Open(const std::string& path, Mode mode) {
  Abandon();
  error_ = 0;
  mode_ = mode;
  target_ = ResolveTarget(path);
  if (IsReadOnlyTarget(target_)) {
    Fail(EACCES);
    return false;
  }
  if (mode == Mode::Append) {
    fd_ = open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      Fail(errno);
      return false;
    }
    // The length before the append, to which a failed append is cut back.
    struct stat st{};
    if (fstat(fd_, &st) != 0) {
      Fail(errno);
      close(fd_);
      fd_ = -1;
      return false;
    }
    appendStart_ = st.st_size;
    return true;
  }
  const std::string dir = DirectoryOf(target_);
  RemoveStaleTempFiles(dir);
  // The temporary file is locked while it is written, so that no other
  // writer takes it for the remains of an interrupted save. One that such a
  // writer removed between its creation and the lock is made again.
  for (int attempt = 0;; ++attempt) {
    fd_ = CreateUniqueFile(dir, "." + BaseNameOf(target_) + ".", kTempSuffix, 0666, &tempPath_);
    if (fd_ < 0) {
      Fail(errno);
      tempPath_.clear();
      return false;
    }
    struct stat st{};
    if (flock(fd_, LOCK_EX) == 0 && fstat(fd_, &st) == 0 && st.st_nlink > 0) break;
    close(fd_);
    fd_ = -1;
    if (attempt == 10) {
      Fail(EAGAIN);
      tempPath_.clear();
      return false;
    }
  }
  // A replaced file keeps its permissions.
  struct stat st{};
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool TextFileWriter::Write(std::string_view utf8) { return WriteBytes(ToFileText(utf8)); }

bool TextFileWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = CFormatV(format, args);
  va_end(args);
  return Write(text);
}

bool TextFileWriter::WriteBytes(std::string_view bytes) {
  if (fd_ < 0) {
    Fail(EBADF);
    return false;
  }
  if (error_) return false;
  // A large block goes out as it is, after what is buffered, without a copy
  // through the buffer.
  if (bytes.size() >= 65536) return (buffer_.empty() || FlushBuffer()) && WriteOut(bytes);
  buffer_.append(bytes);
  if (buffer_.size() >= 65536) return FlushBuffer();
  return true;
}

bool TextFileWriter::FlushBuffer() {
  if (!WriteOut(buffer_)) return false;
  buffer_.clear();
  return true;
}

bool TextFileWriter::WriteOut(std::string_view bytes) {
  if (error_) return false;
  if (TakeFault(FileWriteFault::Write)) {
    Fail(ENOSPC);
    return false;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TextFileWriter::Commit() {
  if (fd_ < 0) {
    Fail(EBADF);
    return false;
  }
  FlushBuffer();
  if (!error_) {
    if (TakeFault(FileWriteFault::Sync))
      Fail(EIO);
    else if (fsync(fd_) != 0)
      Fail(errno);
  }
  if (mode_ == Mode::Append) {
    // A failed append leaves the file as it was before it, not a part of the
    // text (a full disk or the file-size limit cuts a write anywhere).
    if (error_ && ftruncate(fd_, appendStart_) == 0) fsync(fd_);
    if (close(fd_) != 0) Fail(errno);
    fd_ = -1;
    return error_ == 0;
  }
  // Renamed while still open and locked; the text is on disk already.
  if (!error_) {
    if (TakeFault(FileWriteFault::Rename))
      Fail(EIO);
    else if (rename(tempPath_.c_str(), target_.c_str()) != 0)
      Fail(errno);
  }
  close(fd_);
  fd_ = -1;
  if (error_) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  SyncDirectory(DirectoryOf(target_));
  return true;
}

void TextFileWriter::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
  buffer_.clear();
}

}  // namespace platform
