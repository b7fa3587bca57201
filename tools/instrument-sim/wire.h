#pragma once
// The instrument's query protocol on the wire, as the simulator speaks it: the
// frame layout, the numbers in payloads and the builders of every frame. All
// byte-level knowledge of the simulator is here, so that it can be compared
// line by line with the program's own reading of the same protocol.
//
// A frame is: lead byte, letter, CR LF, payload. The program sends '?' frames
// (commands); the instrument answers with '!' frames (replies) and pushes '?'
// frames of its own (notifications). Numbers are little-endian (int32, IEEE
// float); time stamps are 9 bytes of packed BCD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace instrument_sim::wire {

// Byte strings: frames may hold any byte, including 0.
using Bytes = std::string;

constexpr char kCommandLead = '?';
constexpr char kReplyLead = '!';
constexpr char kNotificationLead = '?';
constexpr std::size_t kHeaderSize = 4;  // lead, letter, CR, LF

// Letters.
constexpr char kParameter = 'P';     // ?P code value / !P code value
constexpr char kFactors = 'A';       // calibration factors, write status
constexpr char kFactorTypes = 'a';   // correction types that hold factors
constexpr char kPatternSet = 'M';
constexpr char kStoredFile = 'K';
constexpr char kPlsModel = 'Y';
constexpr char kClock = 'Z';
constexpr char kIdentity = 'V';
constexpr char kState = 'C';
constexpr char kMark = 'S';          // time stamp and class, no reply
constexpr char kZeroValues = 'G';
constexpr char kCurrentValues = 'E';
constexpr char kDeviceText = 'D';
constexpr char kSample = 'F';
constexpr char kLog = 'L';
constexpr char kResults = 'R';

// "?P": the write flag in the code byte.
constexpr std::uint8_t kParameterWrite = 0x80;
constexpr std::uint8_t kParameterCodeMask = 0x7F;

// "?A": sub bytes of writes (0x80 | type) and reads (type).
constexpr std::uint8_t kFactorWriteFlag = 0x80;

// "?C": the command byte. Bit 7 set = execute (set), clear = query; bits 5..6
// the register group; the low bits the value. Replies and notifications carry
// the state byte group << 5 | value.
constexpr std::uint8_t kExecuteFlag = 0x80;
constexpr int kGroupShift = 5;
constexpr int kGroupOutputs = 0;  // 16 switched outputs: value bits 0..3 index, bit 4 on
constexpr int kGroupMode = 1;     // operating mode 0, 1, 3 or 4 (sent as 0..3)
constexpr int kGroupPhase = 2;    // phase state 0..4
constexpr int kGroupRun = 3;      // 0 stopped, 1 measuring
constexpr std::uint8_t kOutputOnFlag = 0x10;

// Phase states of the instrument's cycle (notification group 2).
constexpr int kPhaseFlush = 0;       // zero gas flushes the sensors
constexpr int kPhaseAutosampler = 1; // the autosampler moves to the next sample
constexpr int kPhaseStandby = 2;     // the run has ended
constexpr int kPhaseMeasure = 3;     // a measurement begins: baseline, then sample gas
constexpr int kPhaseCalibrate = 4;   // set by command only

// "?M", "?Y", "?K" sub bytes.
constexpr char kUpload = 'n';
constexpr char kDelete = 'd';
constexpr char kDownload = 'i';
constexpr char kRebuild = 'r';  // "?K": make the stored file anew
constexpr char kRead = 'r';     // "?V", "?a"

// Status bytes of "!M", "!Y", "!K", "!A" and answer words of "!P".
constexpr std::uint8_t kStatusDone = 0;
constexpr std::uint8_t kStatusBadText = 240;      // upload not starting with '['
constexpr std::uint8_t kStatusNothingStored = 241;
constexpr std::uint8_t kStatusTooLarge = 242;     // upload beyond the instrument's memory
constexpr std::uint8_t kStatusBadFactors = 243;   // factor count outside 1..127
constexpr std::int32_t kAnswerDone = 0;
constexpr std::int32_t kAnswerRejected = 1;  // unknown code or value out of range

// Texts sent with 'n' end with (and are stored up to and including) this line.
inline constexpr char kUsedLine0[] = "Used = 0\r\n";
inline constexpr char kUsedLine1[] = "Used = 1\r\n";
constexpr std::size_t kMaxStoredText = 60000;  // fits the program's 65535-byte buffer

// "?L" sub bytes.
constexpr char kLogDelete = 'd';     // 'd' + "%03d": delete record and all after it
constexpr char kLogRequest = 'i';    // 'i' + "%03d": transfer one record
constexpr char kLogBreak = 'b';      // stop a transfer, no reply
constexpr char kLogDirectory = 'y';
constexpr char kLogRecordStart = 's';  // notification: record begins, time stamp
constexpr char kLogRecordEnd = 'e';    // notification: transfer ends
constexpr std::uint8_t kRecordOk = 0;
constexpr std::uint8_t kRecordNotFound = 1;
constexpr std::uint8_t kRecordBusy = 2;

// Directory record: 39 characters, "%03X %02d.%02d.%04d %02d:%02d:%02d %06X %06X" CR LF.
constexpr std::size_t kDirectoryRecordSize = 39;
constexpr int kLogBlockSize = 512;
constexpr int kMaxDirectoryCount = 997;  // a larger log is announced as "998"

// Identity line: 84 characters, fixed columns.
constexpr std::size_t kIdentityLength = 84;
constexpr std::size_t kIdentitySerialColumn = 14;
constexpr std::size_t kIdentityVersionColumn = 40;
constexpr std::size_t kIdentityDateColumn = 62;

// "!D": ten decimal numbers; number i starts at frame offset 2 + 10 i.
constexpr std::size_t kDeviceTextValues = 10;
constexpr std::size_t kDeviceTextFrameSize = 103;

// Count bytes are signed on the program's side: at most 127 elements.
constexpr int kMaxCount = 127;
// Zero-value words 1..10 are ints, later words floats.
constexpr int kIntZeroWords = 10;

constexpr std::size_t kTimeStampSize = 9;

struct TimeStamp {
  int year = 0;
  int month = 0;
  int dayOfWeek = 0;  // 0 = Sunday
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const TimeStamp&) const = default;
};

// Packed BCD, the lowest digit in the lowest bits; -1 when it does not fit.
int IntToBcd(int value);
int BcdToInt(int bcd);

// Appends the 9 BCD bytes; false (nothing appended) when a field does not fit.
bool AppendTimeStamp(Bytes& out, const TimeStamp& t);
// Reads 9 BCD bytes; false when a byte is not packed BCD.
bool ReadTimeStamp(const std::uint8_t* p, TimeStamp* t);

void AppendInt32(Bytes& out, std::int32_t v);
void AppendUint32(Bytes& out, std::uint32_t v);
void AppendFloat(Bytes& out, float v);
std::int32_t ReadInt32(const std::uint8_t* p);
std::uint32_t ReadUint32(const std::uint8_t* p);
float ReadFloat(const std::uint8_t* p);
std::uint32_t FloatBits(float v);
float BitsFloat(std::uint32_t bits);

Bytes Header(char lead, char letter);

// --- Frames the instrument sends -------------------------------------------

// "!P"/"?P": code byte, 4 value bytes.
Bytes ParameterFrame(char lead, std::uint8_t codeByte, std::uint32_t value);
// "!C"/"?C": state byte.
Bytes StateFrame(char lead, int group, int value);
// "!G"/"?G": count, then ints (words from 11 on as given: the caller passes bits).
Bytes WordsFrame(char lead, char letter, const std::vector<std::uint32_t>& words);
// Zero values: words 1..10 as ints, later ones as floats.
Bytes ZeroValuesFrame(char lead, const std::vector<double>& values);
// "?F": count n, then n + 3 floats (n sensors, a temperature, two analog readings).
Bytes SampleFrame(char lead, const std::vector<float>& values);
// "R": a flag byte, n records of 5 bytes (result number, float value).
struct ResultRecord {
  std::uint8_t number = 1;
  float value = 0;
};
Bytes ResultsFrame(char lead, std::uint8_t flag, const std::vector<ResultRecord>& records);
// "!V": 'r', then the 84-character identity line.
Bytes IdentityFrame(const std::string& line);
// The identity line: model at 0, serial at 14, firmware at 40, date at 62.
std::string IdentityLine(const std::string& model, int serial, const std::string& firmware,
                         const TimeStamp& date);
// "!M"/"!Y"/"!K"/"!L": sub byte and status (or record) byte.
Bytes StatusFrame(char letter, char sub, std::uint8_t status);
// "!M"/"!Y"/"!K" 'i' 0 and the stored text.
Bytes TextFrame(char letter, const std::string& text);
// "!A" status of a factor write.
Bytes FactorStatusFrame(std::uint8_t status);
// "!A" type, n, n floats.
Bytes FactorsFrame(std::uint8_t type, const std::vector<float>& factors);
// "!a" 'r', n, n bytes.
Bytes FactorTypesFrame(const std::vector<std::uint8_t>& types);
// "!Z" time stamp (the caller's clock must fit BCD).
Bytes ClockFrame(const TimeStamp& t);
// "!D" ten numbers as text.
Bytes DeviceTextFrame(const std::vector<long>& values);
// "?L" 's' and the record's time stamp.
Bytes RecordStartFrame(const TimeStamp& t);
// "?L"/"!L" with one sub byte and nothing else (5 bytes).
Bytes ShortLogFrame(char lead, char sub);

struct DirectoryEntry {
  int id = 0;
  TimeStamp start;
  int firstBlock = 0;
  int lastBlock = 0;
};
// One 39-character directory record.
std::string DirectoryRecord(const DirectoryEntry& e);
// The count text: "%03d", or "998" for more than 997 records.
std::string DirectoryCountText(std::size_t records);

// --- Frames the program sends (for tests and the trace) --------------------

Bytes GetParameterCommand(int code);
Bytes SetParameterCommand(int code, std::uint32_t value);
Bytes SimpleCommand(char letter);                 // "?G", "?E", "?D"
Bytes SubCommand(char letter, char sub);          // "?V" 'r', "?M" 'i', ...
Bytes StateCommand(std::uint8_t commandByte);     // "?C" b
Bytes UploadCommand(char letter, const std::string& text);
Bytes FactorWriteCommand(int type, const std::vector<float>& factors);
Bytes FactorReadCommand(int type);
Bytes ClockCommand(const TimeStamp& t);
Bytes MarkCommand(std::uint8_t classByte, const TimeStamp& t);
Bytes LogCommand(char sub, int record);           // 'd' / 'i' + "%03d"

}  // namespace instrument_sim::wire
