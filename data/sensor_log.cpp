#include "data/sensor_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "data/error_report.h"
#include "data/globals.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kHeaderStart = "TT.MM.Jahr  h: m: s ";
constexpr std::size_t kTimeColumns = 20;
constexpr std::size_t kValueWidth = 21;

std::string HeaderLine() {
  std::string line = kHeaderStart;
  for (int c = 1; c <= g_nMeasChannels; ++c) {
    const std::string name = g_pSensorName ? g_pSensorName->GetString(c) : std::string();
    line += platform::CFormat("%21s", name.c_str());
  }
  return line + "\n";
}

// Longest last line looked at: a header or an entry of far more channels
// than any configuration has.
constexpr off_t kTailBytes = 16384;

// Channel columns of a log line (header or entry: the time columns, then 21
// characters per channel; a longer name widens its field). The file's 8-bit
// text has one byte per character.
int LineColumns(std::size_t len) {
  return len <= kTimeColumns ? 0 : static_cast<int>((len - kTimeColumns + kValueWidth - 1) / kValueWidth);
}

// Channel columns of the log's last line, read from the file's end only, so
// that an entry costs the same on a log of any length; -1 when the last line
// cannot be read or is longer than kTailBytes.
int LastLineColumns(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  struct stat st{};
  std::string tail;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t from = st.st_size > kTailBytes ? st.st_size - kTailBytes : 0;
    tail.resize(static_cast<std::size_t>(st.st_size - from));
    std::size_t got = 0;
    while (got < tail.size()) {
      const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    tail.resize(got);
  }
  ::close(fd);
  std::size_t end = tail.size();
  while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r')) --end;
  const std::size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
  if (end == 0 || (start == std::string::npos && tail.size() >= static_cast<std::size_t>(kTailBytes))) return -1;
  const std::size_t first = start == std::string::npos ? 0 : start + 1;
  return LineColumns(end - first);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string CDateiSensorLog::SensorLogPath(short kind) {
  const char* ext = kind == SENSOR_LOG_LONG_TERM ? ".PRO" : kind == SENSOR_LOG_LOAD ? ".BEL" : nullptr;
  if (!ext) return {};
  std::string folder = !g_szDataRoot.empty() ? g_szDataRoot : g_szProgramDir;
  if (folder.empty()) return {};
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + g_szLangZeitName + ext;
}

int CDateiSensorLog::SensorWerteSpeichern(short kind) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const std::string path = SensorLogPath(kind);
  if (path.empty()) return SENSOR_LOG_ERR;

  std::string head;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // A new file: created exclusively, so that a file that appeared meanwhile is kept.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno != EEXIST) return SENSOR_LOG_ERR;
    if (fd >= 0) {
      std::string title = g_szDeviceName;
      title += kind == SENSOR_LOG_LONG_TERM ? ";  Langzeitverhalten der Sensoren in gefilterter Luft\n"
                                            : ";  Belastungsprotokoll der Sensoren\n";
      const bool ok = WriteAll(fd, platform::ToFileText(title + HeaderLine()));
      if (::close(fd) != 0 || !ok) return SENSOR_LOG_ERR;
    }
  } else if (const int columns = LastLineColumns(path); columns >= 0 && columns != g_nMeasChannels) {
    // The last line, header or entry, has another channel count: a fresh
    // header goes before the entry, appended with it.
    head = HeaderLine();
  }
  // An existing file whose end cannot be read is appended to as it is.

  std::string line = head;
  line += platform::CFormat("%2d.%2d.%4d %2d:%2d:%2d ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                            t.tm_min, t.tm_sec);
  const CFloatVector* values = kind == SENSOR_LOG_LONG_TERM ? g_pChannelWork : g_pChannelWork2;
  for (int c = 1; c <= g_nMeasChannels; ++c)
    line += platform::CFormat("%21.13g", values ? static_cast<double>(values->GetAt(c)) : 0.0);
  line += "\n";

  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return SENSOR_LOG_ERR;
  const bool ok = WriteAll(fd, platform::ToFileText(line));
  if (::close(fd) != 0 || !ok) return SENSOR_LOG_ERR;
  return 0;
}

int LongTermLogOnIdle(std::time_t now, std::time_t* lastEntry, float intervalHours) {
  if (!lastEntry || !(intervalHours > 0.0f)) return 1;
  const double elapsed = std::difftime(now, *lastEntry);
  if (!(elapsed > static_cast<double>(intervalHours) * 3600.0)) return 1;
  int rc = 1;
  if (g_nLangZeitAuto == 1 && g_nSamples > 0) rc = CDateiSensorLog::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM);
  if (rc != 0 && rc != 1) ShowError("OnIdle", rc, "SensorWerteSpeichern");
  *lastEntry = now;
  return rc;
}
