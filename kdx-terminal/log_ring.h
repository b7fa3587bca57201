#pragma once
// The log's records and its ring file: 100 records of 388 bytes behind a
// 32-bit head (the slot of the newest entry), 38804 bytes in all, in the
// user's private temporary folder. A .kdx log file is a byte copy of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

constexpr int kLogRecordSize = 388;
constexpr int kLogSlots = 100;
constexpr std::int64_t kRingFileSize = 4 + static_cast<std::int64_t>(kLogSlots) * kLogRecordSize;

// Level bits of a record.
constexpr std::uint32_t kLevelInfo = 1;
constexpr std::uint32_t kLevelWarning = 2;
constexpr std::uint32_t kLevelError = 4;
constexpr std::uint32_t kLevelFatal = 8;
constexpr std::uint32_t kLevelSystem = 16;
constexpr std::uint32_t kLevelDebug1 = 32;
constexpr std::uint32_t kLevelTrace = 512;
constexpr std::uint32_t kLevelSeparatorMask = 0x1F800000;
constexpr std::uint32_t kLevelHideTime = 0x20000000;
constexpr std::uint32_t kLevelHideLevel = 0x40000000;

struct LogColumn {
  std::uint32_t ownText = 0;
  std::uint32_t text = 0;  // COLORREF 0x00BBGGRR
  std::uint32_t ownBack = 0;
  std::uint32_t back = 0;
  bool operator==(const LogColumn&) const = default;
};

struct LogTime {  // the local time, as the record stores it
  std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  bool operator==(const LogTime&) const = default;
};

struct LogFontDesc {
  std::int32_t height = 0;  // 0: the list's own font
  std::int32_t width = 0, escapement = 0, orientation = 0, weight = 0;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
               quality = 0, pitchAndFamily = 0;
  std::string face;  // at most 31 characters
  bool operator==(const LogFontDesc&) const = default;
};

struct LogRecord {
  std::uint32_t newEntry = 0;
  LogColumn columns[3];  // time, level, message
  std::uint32_t level = 0;  // 0: an empty slot
  std::string text;         // UTF-8 inside the program; at most 255 bytes in the file
  LogTime time;
  LogFontDesc font;

  bool operator==(const LogRecord&) const = default;
};

// The 388 bytes of a record (text in Windows-1252) and back. Texts read are
// cut at their terminator or at the field's end.
std::array<std::uint8_t, kLogRecordSize> EncodeLogRecord(const LogRecord& r);
LogRecord DecodeLogRecord(const std::uint8_t* bytes);

// Name of the level word's first set level bit ("INFO" ...; user levels from names).
std::string LogLevelName(std::uint32_t level, const std::vector<std::string>& userNames = {});
LogTime LocalLogTime();

// The ring file.
class LogRingFile {
 public:
  LogRingFile() = default;
  ~LogRingFile();
  LogRingFile(const LogRingFile&) = delete;
  LogRingFile& operator=(const LogRingFile&) = delete;

  // The ring file's path in the private temporary folder; empty when none.
  static std::string DefaultPath();

  // Opens the file at PATH, creating it (exclusively, mode 0600) with empty
  // records when it is missing; one of the wrong size is made anew. False
  // when it cannot be had.
  bool Open(const std::string& path);
  void Close();
  // Closes and deletes the file.
  void Remove();
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& Path() const { return m_path; }

  // The records oldest first, each marked as read back (new-entry flag 0,
  // also written to the file). False when the file cannot be read.
  bool ReadAll(std::vector<LogRecord>* records);
  // Stores a record in the slot after the head and makes it the head.
  bool Append(const LogRecord& record);
  // A fresh file with empty records.
  bool Clear();
  // Copies the file to PATH (written beside it and renamed over it).
  bool SaveCopy(const std::string& path) const;
  // Copies the file at PATH over the ring file; a file of another size is
  // refused before anything is copied.
  bool Load(const std::string& path);
  int Head() const { return m_head; }

 private:
  bool CreateFresh();
  int m_fd = -1;
  std::string m_path;
  int m_head = 0;
};

}  // namespace kdx
