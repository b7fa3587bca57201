#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>

#include "platform/c_locale.h"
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
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string bytes;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) utf8 = FromFileText(bytes);
  return ok;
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
  file_ = std::fopen(path.c_str(), "rb");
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
  if (mode == Mode::Append) {
    fd_ = open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(errno);
    return fd_ >= 0;
  }
  fd_ = CreateUniqueFile(DirectoryOf(target_), "." + BaseNameOf(target_) + ".", ".tmp", 0666,
                         &tempPath_);
  if (fd_ < 0) {
    Fail(errno);
    tempPath_.clear();
    return false;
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
  buffer_.append(bytes);
  if (buffer_.size() >= 65536) return FlushBuffer();
  return true;
}

bool TextFileWriter::FlushBuffer() {
  if (error_) return false;
  if (TakeFault(FileWriteFault::Write)) {
    Fail(ENOSPC);
    return false;
  }
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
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
  buffer_.clear();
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
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (mode_ == Mode::Append) return error_ == 0;
  if (!error_) {
    if (TakeFault(FileWriteFault::Rename))
      Fail(EIO);
    else if (rename(tempPath_.c_str(), target_.c_str()) != 0)
      Fail(errno);
  }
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
