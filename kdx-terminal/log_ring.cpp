/*
 * Stores log entries in a fixed-size binary file used as a ring: a 4-byte head index, then
 * kLogSlots records, with numbers lowest byte first. Append moves the head one slot on and
 * overwrites what is there, so the oldest entry goes first; ReadAll starts one past the head and
 * returns oldest to newest. Open and Load do not take the head from the file. ReadAll does, so it
 * has to run before the first Append to a file that already holds entries.
 */
#include "kdx-terminal/log_ring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "platform/file_read.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"

namespace kdx {
namespace {

// The byte order does not depend on the host: 258 (0x102) is stored as 02 01 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
  // p[3] is widened before the shift because, as an int, a byte of 0x80 or more would be shifted
  // into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A zero-terminated text of a fixed field; one without its terminator is cut
// so that it would fit the field with one.
std::string FieldText(const std::uint8_t* p, std::size_t size) {
  // Callers pass one byte less than the field holds, 255 of 256 or 31 of 32.
  std::size_t n = 0;
  while (n < size && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Moves all SIZE bytes at OFFSET with pread or pwrite, across short transfers.
template <typename Buffer, typename Io>
bool Transfer(int fd, Buffer* p, std::size_t size, off_t offset, Io io) {
  while (size) {
    const ssize_t n = io(fd, p, size, offset);
    // An interrupted call moved nothing, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero from pread means the end of the file; without this test the loop would never finish.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// pwrite and pread take their offset as an argument, so no call here depends on a file position
// left by another.
bool WriteAll(int fd, const void* data, std::size_t size, off_t offset) {
  return Transfer(fd, static_cast<const std::uint8_t*>(data), size, offset,
                  [](int f, const std::uint8_t* b, std::size_t n, off_t o) { return ::pwrite(f, b, n, o); });
}

bool ReadAllAt(int fd, void* data, std::size_t size, off_t offset) {
  return Transfer(fd, static_cast<std::uint8_t*>(data), size, offset,
                  [](int f, std::uint8_t* b, std::size_t n, off_t o) { return ::pread(f, b, n, o); });
}

// The -1 of a failed fstat differs from the ring's size, so callers refuse it with the same
// comparison.
std::int64_t FileSize(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// The index is the bit number in the level, so 0x8 is FATAL. LogLevelName starts the user names at
// bit 10 and must change along with this table.
const char* const kLevelNames[10] = {"INFO",   "WARNING", "ERROR",  "FATAL",  "SYSTEM",
                                     "DEBUG1", "DEBUG2",  "DEBUG3", "DEBUG4", "TRACE"};

}  // namespace

// Offsets: 0 new mark, 4 three columns of 16 bytes, 52 level, 56 text (256 bytes), 312 time, 328
// font numbers, 348 font bytes, 356 face (32 bytes, up to 388). DecodeLogRecord repeats them, so
// both change together. The array starts zeroed, which supplies padding and terminators.
std::array<std::uint8_t, kLogRecordSize> EncodeLogRecord(const LogRecord& r) {
  std::array<std::uint8_t, kLogRecordSize> b{};
  Put32(&b[0], r.newEntry);
  for (int c = 0; c < 3; ++c) {
    std::uint8_t* p = &b[4 + 16 * c];
    Put32(p, r.columns[c].ownText);
    Put32(p + 4, r.columns[c].text);
    Put32(p + 8, r.columns[c].ownBack);
    Put32(p + 12, r.columns[c].back);
  }
  Put32(&b[52], r.level);
  const std::string text = platform::Utf8ToCp1252(r.text);
  // At most 255 of the 256 bytes are filled, so the last stays zero. The limit applies after
  // conversion, to single-byte characters.
  std::memcpy(&b[56], text.data(), std::min<std::size_t>(text.size(), 255));
  const std::uint16_t t[8] = {r.time.year, r.time.month,  r.time.dayOfWeek, r.time.day,
                              r.time.hour, r.time.minute, r.time.second,    r.time.ms};
  for (int i = 0; i < 8; ++i) Put16(&b[312 + 2 * i], t[i]);
  const LogFontDesc& f = r.font;
  const std::int32_t longs[5] = {f.height, f.width, f.escapement, f.orientation, f.weight};
  for (int i = 0; i < 5; ++i) Put32(&b[328 + 4 * i], static_cast<std::uint32_t>(longs[i]));
  const std::uint8_t bytes[8] = {f.italic,       f.underline,     f.strikeOut, f.charSet,
                                 f.outPrecision, f.clipPrecision, f.quality,   f.pitchAndFamily};
  std::memcpy(&b[348], bytes, 8);
  std::memcpy(&b[356], f.face.data(), std::min<std::size_t>(f.face.size(), 31));
  return b;
}

// Checks no length: the caller must supply a whole record of kLogRecordSize bytes.
LogRecord DecodeLogRecord(const std::uint8_t* b) {
  LogRecord r;
  r.newEntry = Get32(b);
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t* p = b + 4 + 16 * c;
    r.columns[c] = {Get32(p), Get32(p + 4), Get32(p + 8), Get32(p + 12)};
  }
  r.level = Get32(b + 52);
  r.text = platform::Cp1252ToUtf8(FieldText(b + 56, 255));
  std::uint16_t t[8];
  for (int i = 0; i < 8; ++i) t[i] = Get16(b + 312 + 2 * i);
  r.time = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
  LogFontDesc& f = r.font;
  // The cast restores the sign: a height of -12 is stored as 0xFFFFFFF4 and comes back as -12.
  f.height = static_cast<std::int32_t>(Get32(b + 328));
  f.width = static_cast<std::int32_t>(Get32(b + 332));
  f.escapement = static_cast<std::int32_t>(Get32(b + 336));
  f.orientation = static_cast<std::int32_t>(Get32(b + 340));
  f.weight = static_cast<std::int32_t>(Get32(b + 344));
  f.italic = b[348];
  f.underline = b[349];
  f.strikeOut = b[350];
  f.charSet = b[351];
  f.outPrecision = b[352];
  f.clipPrecision = b[353];
  f.quality = b[354];
  f.pitchAndFamily = b[355];
  f.face = platform::Cp1252ToUtf8(FieldText(b + 356, 31));
  return r;
}

// The lowest set bit below 23 decides: 0x6 gives WARNING, not ERROR. Bit 12 is userNames[2]; a
// user bit without a name gives an empty text, and higher bits are not looked at.
std::string LogLevelName(std::uint32_t level, const std::vector<std::string>& userNames) {
  for (int bit = 0; bit < 23; ++bit) {
    if (!(level & (1u << bit))) continue;
    if (bit < 10) return kLevelNames[bit];
    const std::size_t user = static_cast<std::size_t>(bit - 10);
    return user < userNames.size() ? userNames[user] : std::string();
  }
  return {};
}

LogTime LocalLogTime() {
  struct timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  // Seconds and milliseconds come from one clock reading, so they belong together.
  const std::time_t s = tv.tv_sec;
  ::localtime_r(&s, &tm);
  LogTime t;
  t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
  t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
  t.day = static_cast<std::uint16_t>(tm.tm_mday);
  t.hour = static_cast<std::uint16_t>(tm.tm_hour);
  t.minute = static_cast<std::uint16_t>(tm.tm_min);
  t.second = static_cast<std::uint16_t>(tm.tm_sec);
  t.ms = static_cast<std::uint16_t>(tv.tv_usec / 1000);
  return t;
}

LogRingFile::~LogRingFile() { Close(); }

std::string LogRingFile::DefaultPath() {
  // The temporary-file name of prefix "KDX" and number 0xCD15: the same file every run.
  const std::string dir = platform::PrivateTempDir();
  // Open refuses the empty path that results when there is no directory.
  return dir.empty() ? std::string() : dir + "/KDXCD15.tmp";
}

bool LogRingFile::CreateFresh() {
  Close();
  ::unlink(m_path.c_str());
  // O_EXCL makes the open fail if anything still stands at the path after the unlink, so the file
  // written is a new one, readable by its owner only.
  m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_fd < 0) return false;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kRingFileSize), 0);
  if (!WriteAll(m_fd, zeros.data(), zeros.size(), 0)) {
    Close();
    return false;
  }
  // The zeroed file has head 0 as well. The first Append therefore goes to slot 1, and slot 0 is
  // filled last.
  m_head = 0;
  return true;
}

bool LogRingFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  m_path = path;
  m_fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  // Only a missing file is created here; after any other error, such as a symbolic link refused by
  // O_NOFOLLOW, what is at the path is left alone.
  if (m_fd < 0) return errno == ENOENT && CreateFresh();
  struct stat st{};
  // Only a regular file of the ring's size is the ring; anything else is made anew.
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size != kRingFileSize)
    return CreateFresh();
  return true;
}

void LogRingFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// m_path is kept, so Clear can create the file again afterwards.
void LogRingFile::Remove() {
  Close();
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

// Returns one record per slot, including slots not yet written, which decode from zeros. New marks
// are cleared both in the result and in the file, so an entry counts as new for one reading only.
bool LogRingFile::ReadAll(std::vector<LogRecord>* records) {
  records->clear();
  if (m_fd < 0 || FileSize(m_fd) != kRingFileSize) return false;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(kRingFileSize));
  if (!ReadAllAt(m_fd, data.data(), data.size(), 0)) return false;
  const std::uint32_t head = Get32(data.data());
  // A head outside the slots would put the next Append beyond the ring, so it falls back to 0.
  m_head = head < static_cast<std::uint32_t>(kLogSlots) ? static_cast<int>(head) : 0;
  for (int i = 1; i <= kLogSlots; ++i) {
    // With head 2 the order is slot 3 up to the last, then 0, 1, 2: the slot after the head is the
    // next to be overwritten and so holds the oldest entry.
    const int slot = (m_head + i) % kLogSlots;
    std::uint8_t* p = data.data() + 4 + static_cast<std::size_t>(slot) * kLogRecordSize;
    LogRecord r = DecodeLogRecord(p);
    if (r.newEntry != 0) {
      r.newEntry = 0;
      const std::uint8_t zero[4] = {0, 0, 0, 0};
      if (!WriteAll(m_fd, zero, 4, 4 + static_cast<off_t>(slot) * kLogRecordSize)) return false;
    }
    records->push_back(std::move(r));
  }
  return true;
}

bool LogRingFile::Append(const LogRecord& record) {
  if (m_fd < 0) return false;
  const int next = m_head + 1 >= kLogSlots ? 0 : m_head + 1;
  std::uint8_t head[4];
  Put32(head, static_cast<std::uint32_t>(next));
  if (!WriteAll(m_fd, head, 4, 0)) return false;
  // Set only after the head is on disk; if that write fails, the next call tries the same slot
  // again.
  m_head = next;
  const auto bytes = EncodeLogRecord(record);
  return WriteAll(m_fd, bytes.data(), bytes.size(), 4 + static_cast<off_t>(next) * kLogRecordSize);
}

// Needs a path from an earlier Open, but not an open file.
bool LogRingFile::Clear() { return !m_path.empty() && CreateFresh(); }

bool LogRingFile::SaveCopy(const std::string& path) const {
  if (m_fd < 0) return false;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(kRingFileSize));
  if (FileSize(m_fd) != kRingFileSize || !ReadAllAt(m_fd, data.data(), data.size(), 0)) return false;
  // Through a temporary file of its own beside the target, renamed over it;
  // a read-only target is refused and a failed save leaves it as it was.
  return platform::SaveFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool LogRingFile::Load(const std::string& path) {
  // Only a regular file of the ring's size; a FIFO or a device is refused
  // without blocking.
  std::string data;
  if (!platform::ReadRegularFile(path, data, static_cast<std::size_t>(kRingFileSize)) ||
      data.size() != static_cast<std::size_t>(kRingFileSize))
    return false;  // the ring keeps its entries
  // The data is already in memory, so the old ring can go, even if path names the ring itself. The
  // head that arrives with the data takes effect at the next ReadAll.
  if (!CreateFresh()) return false;
  return WriteAll(m_fd, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0);
}

}  // namespace kdx
