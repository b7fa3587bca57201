/*
 * Turns values into protocol frames and reads numbers and time stamps back from bytes. A frame
 * builder starts with Header, directly or through another builder, and appends its payload with
 * the little-endian Append functions or as fixed-width text. The functions share no state and
 * return new strings, except for the Append functions, which extend the caller's. Most input that
 * does not fit is cut, clamped or replaced by zeros rather than reported, so a builder still gives
 * a frame of the expected shape.
 */
#include "tools/instrument-sim/wire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace instrument_sim::wire {

// Peels decimal digits off the low end and places each four bits higher: 2024 gives 4, then 0x24,
// 0x024 and 0x2024. The limit of four digits keeps the result within two bytes.
int IntToBcd(int value) {
  if (value < 0 || value >= 10000) return -1;
  int bcd = 0;
  for (int shift = 0; value > 0; shift += 4, value /= 10) bcd |= (value % 10) << shift;
  return bcd;
}

// The reverse walk: 0x59 gives 9 * 1 + 5 * 10 = 59. A half byte above 9, as in 0x1A, makes the
// whole number invalid.
int BcdToInt(int bcd) {
  if (bcd < 0 || bcd > 0x9999) return -1;
  int value = 0;
  for (int scale = 1; bcd > 0; scale *= 10, bcd >>= 4) {
    const int digit = bcd & 0xF;
    if (digit > 9) return -1;
    value += digit * scale;
  }
  return value;
}

// Works in two passes: every field is checked and converted before the first byte is written.
// Callers depend on this, because after a false they append nine zero bytes to the same string.
// Only the number of digits is checked, not the calendar.
bool AppendTimeStamp(Bytes& out, const TimeStamp& t) {
  // This is the wire order, which starts with the day of week and so differs from the order in
  // TimeStamp.
  const int fields[] = {t.dayOfWeek, t.year, t.month, t.day, t.hour, t.minute, t.second};
  int bcd[7];
  for (int i = 0; i < 7; ++i) {
    const int limit = (i <= 1) ? 10000 : 100;  // two-byte fields: day of week, year
    if (fields[i] < 0 || fields[i] >= limit) return false;
    bcd[i] = IntToBcd(fields[i]);
  }
  // The low byte goes first: year 0x2024 is sent as 0x24, 0x20.
  for (int i = 0; i < 2; ++i) {
    out.push_back(static_cast<char>(bcd[i] & 0xFF));
    out.push_back(static_cast<char>((bcd[i] >> 8) & 0xFF));
  }
  for (int i = 2; i < 7; ++i) out.push_back(static_cast<char>(bcd[i]));
  return true;
}

// The caller must provide nine readable bytes. Everything is decoded into locals first, so *t
// keeps its old value when the result is false.
bool ReadTimeStamp(const std::uint8_t* p, TimeStamp* t) {
  const int dow = BcdToInt(p[0] | (p[1] << 8));
  const int year = BcdToInt(p[2] | (p[3] << 8));
  int rest[5];
  // These are month, day, hour, minute and second, one byte each.
  for (int i = 0; i < 5; ++i) rest[i] = BcdToInt(p[4 + i]);
  if (dow < 0 || year < 0 || std::any_of(rest, rest + 5, [](int v) { return v < 0; })) return false;
  *t = TimeStamp{year, rest[0], dow, rest[1], rest[2], rest[3], rest[4]};
  return true;
}

// Shifting instead of copying memory makes the byte order independent of the host: 0x01020304 is
// sent as 04 03 02 01.
void AppendUint32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void AppendInt32(Bytes& out, std::int32_t v) { AppendUint32(out, static_cast<std::uint32_t>(v)); }
void AppendFloat(Bytes& out, float v) { AppendUint32(out, FloatBits(v)); }

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would reach the sign bit.
std::uint32_t ReadUint32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t ReadInt32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadUint32(p)); }
float ReadFloat(const std::uint8_t* p) { return BitsFloat(ReadUint32(p)); }

// memcpy takes over the bit pattern unchanged, without the undefined behaviour of reading a float
// through an integer pointer.
std::uint32_t FloatBits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}
float BitsFloat(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

Bytes Header(char lead, char letter) { return Bytes{lead, letter, '\r', '\n'}; }

Bytes ParameterFrame(char lead, std::uint8_t codeByte, std::uint32_t value) {
  Bytes f = Header(lead, kParameter);
  f.push_back(static_cast<char>(codeByte));
  AppendUint32(f, value);
  return f;
}

// The masks keep the group in bits 5 and 6 and the value below them, so bit 7, the execute flag of
// commands, stays clear here.
Bytes StateFrame(char lead, int group, int value) {
  Bytes f = Header(lead, kState);
  f.push_back(static_cast<char>(((group & 3) << kGroupShift) | (value & 0x1F)));
  return f;
}

Bytes WordsFrame(char lead, char letter, const std::vector<std::uint32_t>& words) {
  // The count is taken after the cut, so the count byte agrees with the number of words that
  // follow.
  const std::size_t n = std::min<std::size_t>(words.size(), kMaxCount);
  Bytes f = Header(lead, letter);
  f.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) AppendUint32(f, words[i]);
  return f;
}

// Both kinds of word travel as 32-bit patterns, so WordsFrame need not know which is which. Adding
// 0.5 before the conversion to int rounds 99.6 to 100, where plain truncation would give 99.
Bytes ZeroValuesFrame(char lead, const std::vector<double>& values) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (static_cast<int>(i) < kIntZeroWords)
      words.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(values[i] + 0.5)));
    else
      words.push_back(FloatBits(static_cast<float>(values[i])));
  }
  return WordsFrame(lead, kZeroValues, words);
}

Bytes SampleFrame(char lead, const std::vector<float>& values) {
  // n + 3 floats with n <= 127.
  const std::size_t m = std::min<std::size_t>(values.size(), kMaxCount + 3);
  // The count leaves out the three trailing floats: 13 values give n = 10. With fewer than three
  // values n is 0.
  const std::size_t n = m >= 3 ? m - 3 : 0;
  Bytes f = Header(lead, kSample);
  f.push_back(static_cast<char>(n));
  // Missing values are filled with 0, so the frame has at least three floats and 17 bytes.
  for (std::size_t i = 0; i < n + 3; ++i) AppendFloat(f, i < m ? values[i] : 0.0f);
  return f;
}

Bytes ResultsFrame(char lead, std::uint8_t flag, const std::vector<ResultRecord>& records) {
  // This count may use the whole byte, up to 255, unlike the frames limited by kMaxCount.
  const std::size_t n = std::min<std::size_t>(records.size(), 255);
  Bytes f = Header(lead, kResults);
  f.push_back(static_cast<char>(flag));
  f.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) {
    f.push_back(static_cast<char>(records[i].number));
    AppendFloat(f, records[i].value);
  }
  return f;
}

namespace {
// Overwrites blanks in place with as many characters as it takes out, so the line keeps its length
// and later columns do not move. The column must lie within the line, or the subtraction wraps
// around.
void PutText(std::string& line, std::size_t column, const std::string& text, std::size_t width) {
  const std::string cut = text.substr(0, std::min(width, line.size() - column));
  line.replace(column, cut.size(), cut);
}
}  // namespace

std::string IdentityLine(const std::string& model, int serial, const std::string& firmware,
                         const TimeStamp& date) {
  std::string line(kIdentityLength, ' ');
  char buf[32];
  // One column less than the room before the serial, so that a long model name still ends with a
  // blank at column 13.
  PutText(line, 0, model, kIdentitySerialColumn - 1);
  std::snprintf(buf, sizeof buf, "%d", serial);
  PutText(line, kIdentitySerialColumn, buf, 10);
  PutText(line, 26, "Firmware", 8);
  PutText(line, kIdentityVersionColumn, firmware, 10);
  PutText(line, 52, "Date", 4);
  // The remainders hold each field to its digits: two for day, month and time, four for the year.
  // The result has 19 characters and leaves three blanks at the end of the line.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", date.day % 100, date.month % 100,
                date.year % 10000, date.hour % 100, date.minute % 100, date.second % 100);
  PutText(line, kIdentityDateColumn, buf, kIdentityLength - kIdentityDateColumn);
  return line;
}

Bytes IdentityFrame(const std::string& line) {
  Bytes f = Header(kReplyLead, kIdentity);
  f.push_back(kRead);
  // Cutting and then padding gives exactly 84 characters for a text of whatever length, so the
  // frame has 89 bytes.
  std::string fixed = line.substr(0, kIdentityLength);
  fixed.resize(kIdentityLength, ' ');
  f += fixed;
  return f;
}

Bytes StatusFrame(char letter, char sub, std::uint8_t status) {
  Bytes f = Header(kReplyLead, letter);
  f.push_back(sub);
  f.push_back(static_cast<char>(status));
  return f;
}

// No length is sent with the text, so the receiver has to find the end from the text itself.
Bytes TextFrame(char letter, const std::string& text) {
  Bytes f = StatusFrame(letter, kDownload, kStatusDone);
  f += text;
  return f;
}

// Has one payload byte, while FactorsFrame with the same letter has at least two, type and count.
Bytes FactorStatusFrame(std::uint8_t status) {
  Bytes f = Header(kReplyLead, kFactors);
  f.push_back(static_cast<char>(status));
  return f;
}

Bytes FactorsFrame(std::uint8_t type, const std::vector<float>& factors) {
  const std::size_t n = std::min<std::size_t>(factors.size(), kMaxCount);
  Bytes f = Header(kReplyLead, kFactors);
  f.push_back(static_cast<char>(type));
  f.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) AppendFloat(f, factors[i]);
  return f;
}

Bytes FactorTypesFrame(const std::vector<std::uint8_t>& types) {
  const std::size_t n = std::min<std::size_t>(types.size(), kMaxCount);
  Bytes f = Header(kReplyLead, kFactorTypes);
  f.push_back(kRead);
  f.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(types[i]));
  return f;
}

Bytes ClockFrame(const TimeStamp& t) {
  Bytes f = Header(kReplyLead, kClock);
  // A stamp that does not fit is sent as nine zero bytes, which keeps the frame at 13 bytes.
  if (!AppendTimeStamp(f, t)) f.append(kTimeStampSize, '\0');
  return f;
}

Bytes DeviceTextFrame(const std::vector<long>& values) {
  // Number 0 follows the CR LF of the header (8 characters), the others have
  // 10 characters each; every field keeps a leading blank or the CR LF before
  // it, so that no two numbers run together.
  Bytes f = Header(kReplyLead, kDeviceText);
  char buf[16];
  for (std::size_t i = 0; i < kDeviceTextValues; ++i) {
    long v = i < values.size() ? values[i] : 0;
    // Field 0 is 8 characters wide and may be full, since CR LF stands before it. The others hold
    // at most 9 characters of 10, which leaves the separating blank. A minus sign costs one digit,
    // hence the smaller lower limits.
    const long hi = i == 0 ? 99999999L : 999999999L;
    const long lo = i == 0 ? -9999999L : -99999999L;
    v = std::clamp(v, lo, hi);
    std::snprintf(buf, sizeof buf, i == 0 ? "%8ld" : "%10ld", v);
    f += buf;
  }
  // 4 + 8 + 9 * 10 = 102 characters so far; one blank brings the frame to 103.
  f.resize(kDeviceTextFrameSize, ' ');
  return f;
}

Bytes RecordStartFrame(const TimeStamp& t) {
  Bytes f = Header(kNotificationLead, kLog);
  f.push_back(kLogRecordStart);
  if (!AppendTimeStamp(f, t)) f.append(kTimeStampSize, '\0');
  return f;
}

Bytes ShortLogFrame(char lead, char sub) {
  Bytes f = Header(lead, kLog);
  f.push_back(sub);
  return f;
}

std::string DirectoryRecord(const DirectoryEntry& e) {
  char buf[64];
  // Masks and remainders keep each field at its printed width, since one extra character would
  // shift the columns after it. An id of 0x102A is written as 02A.
  std::snprintf(buf, sizeof buf, "%03X %02d.%02d.%04d %02d:%02d:%02d %06X %06X\r\n", e.id & 0xFFF,
                e.start.day % 100, e.start.month % 100, e.start.year % 10000, e.start.hour % 100,
                e.start.minute % 100, e.start.second % 100, e.firstBlock & 0xFFFFFF,
                e.lastBlock & 0xFFFFFF);
  return std::string(buf, kDirectoryRecordSize);
}

std::string DirectoryCountText(std::size_t records) {
  char buf[8];
  // Every count above 997 becomes 998, so the text stays at three digits.
  const int n = records > static_cast<std::size_t>(kMaxDirectoryCount) ? kMaxDirectoryCount + 1
                                                                         : static_cast<int>(records);
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

Bytes GetParameterCommand(int code) {
  Bytes f = Header(kCommandLead, kParameter);
  // Masking clears the write flag, which is what marks a read. Four zero value bytes make it as
  // long as the set command.
  f.push_back(static_cast<char>(code & kParameterCodeMask));
  AppendUint32(f, 0);
  return f;
}

Bytes SetParameterCommand(int code, std::uint32_t value) {
  // The code is masked before the flag is set, so code 7 gives 0x87.
  return ParameterFrame(kCommandLead, static_cast<std::uint8_t>((code & kParameterCodeMask) | kParameterWrite),
                        value);
}

Bytes SimpleCommand(char letter) { return Header(kCommandLead, letter); }

Bytes SubCommand(char letter, char sub) {
  Bytes f = Header(kCommandLead, letter);
  f.push_back(sub);
  return f;
}

// The byte is sent unchanged; the caller combines execute flag, group and value.
Bytes StateCommand(std::uint8_t commandByte) {
  Bytes f = Header(kCommandLead, kState);
  f.push_back(static_cast<char>(commandByte));
  return f;
}

Bytes UploadCommand(char letter, const std::string& text) {
  Bytes f = SubCommand(letter, kUpload);
  f += text;
  return f;
}

Bytes FactorWriteCommand(int type, const std::vector<float>& factors) {
  Bytes f = Header(kCommandLead, kFactors);
  // Type 2 is sent as 0x82 for a write; FactorReadCommand sends 0x02.
  f.push_back(static_cast<char>(kFactorWriteFlag | (type & 0x7F)));
  f.push_back(static_cast<char>(factors.size() & 0xFF));
  // The list is not cut to kMaxCount as in FactorsFrame, so 128 factors go out with a count byte
  // of 128, outside the range 1..127.
  for (float v : factors) AppendFloat(f, v);
  return f;
}

Bytes FactorReadCommand(int type) {
  Bytes f = Header(kCommandLead, kFactors);
  f.push_back(static_cast<char>(type & 0x7F));
  return f;
}

Bytes ClockCommand(const TimeStamp& t) {
  Bytes f = Header(kCommandLead, kClock);
  if (!AppendTimeStamp(f, t)) f.append(kTimeStampSize, '\0');
  return f;
}

Bytes MarkCommand(std::uint8_t classByte, const TimeStamp& t) {
  Bytes f = Header(kCommandLead, kMark);
  f.push_back(static_cast<char>(classByte));
  if (!AppendTimeStamp(f, t)) f.append(kTimeStampSize, '\0');
  return f;
}

Bytes LogCommand(char sub, int record) {
  Bytes f = SubCommand(kLog, sub);
  char buf[8];
  // Clamping holds the number to three digits: 7 becomes "007", 1200 becomes "999" and a negative
  // record "000".
  std::snprintf(buf, sizeof buf, "%03d", std::clamp(record, 0, 999));
  f += buf;
  return f;
}

}  // namespace instrument_sim::wire
