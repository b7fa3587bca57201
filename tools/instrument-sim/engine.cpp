/*
 * Simulates a measuring instrument on a byte line, in memory and on a millisecond clock of its
 * own. Feed collects bytes, Parse cuts them into commands, and Handle carries each one out and
 * queues the answer through Reply and Emit. Time moves only in Advance, which works off phase
 * ends, samples and record transfers in order of time. A driver therefore feeds input, takes what
 * is due with TakeOutput, asks MsUntilNextEvent how long to wait and then advances. Planned faults
 * are chosen per command in Handle and take effect in Reply; a hang-up ends all traffic.
 */
#include "tools/instrument-sim/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace instrument_sim {

using namespace wire;

namespace {

// An upload can be very long, so only this much of each command is kept in the list of received
// frames.
constexpr std::size_t kReceivedFrameBytes = 256;
constexpr int kFirstLogBlock = 16;
constexpr std::size_t kMaxRecordSamples = 20000;    // per record
constexpr std::size_t kMaxLogSamples = 200000;      // in the whole log
// Holds a zero byte, so its length has to come from sizeof; strlen would stop after the first
// byte.
constexpr char kGarbage[] = "\xFF\x00!P\r#~\x13";  // no frame can start in it
constexpr int kMinIntervalMs = 100;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Position of the first line that ends an uploaded text, searched from 'from'.
std::size_t FindUsedLine(const std::string& s, std::size_t from) {
  // npos is the largest value of its type, so min picks the line that was found, and gives npos
  // only when both are missing.
  const std::size_t a = s.find(kUsedLine0, from);
  const std::size_t b = s.find(kUsedLine1, from);
  return std::min(a, b);
}

// Codes outside this set read as 0 and refuse a write, see HandleParameter.
bool KnownCode(int code) {
  return (code >= 1 && code <= 9) || (code >= 16 && code <= 18) || code == 21 ||
         (code >= 33 && code <= 37) || code == 48 || (code >= 64 && code <= 81);
}

// strchr also matches the terminating zero of its string, so a zero byte has to be excluded by
// itself.
bool ValidStepLetter(std::uint8_t c) { return std::strchr("0TNLSA", c) != nullptr && c != 0; }

}  // namespace

// --- calendar -------------------------------------------------------------

namespace {
// Days since 1970-01-01, counted in years that begin in March, so that a leap day is the last day
// of its year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
// 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero; the shift by 399 makes it round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * mp + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
  // April, 61 for May.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// The month must be 1..12, as it indexes the table. 2000 is a leap year, 2100 is not.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}
}  // namespace

bool ValidDate(const TimeStamp& t) {
  // The month is tested before DaysInMonth is called, which relies on it. The weekday is not
  // looked at.
  return t.year >= 2000 && t.year <= 2099 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
         t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Makes no check of its own and ignores the weekday; out-of-range fields are simply added up.
std::int64_t SecondsFromTimeStamp(const TimeStamp& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

TimeStamp TimeStampFromSeconds(std::int64_t seconds) {
  // Rounds down before 1970 too: second -1 gives day -1 and second 86399 of that day.
  std::int64_t z = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secOfDay = seconds - z * 86400;
  const std::int64_t days = z;
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before the division by 365. Day 1460 of an era is the leap
  // day that ends year 3: (1460 - 1) / 365 = 3, where the plain division would give 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Turns the month counted from March back: 0 is March, 9 December, 10 January. The line after it
  // adds the year that January and February had lost.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  // The remainder may be negative (-6..6), so 11 is added before the second one. Day 0 gives 4,
  // Thursday with Sunday as 0; day -1 gives 3.
  const int dow = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return TimeStamp{y,
                   m,
                   dow,
                   d,
                   static_cast<int>(secOfDay / 3600),
                   static_cast<int>(secOfDay / 60 % 60),
                   static_cast<int>(secOfDay % 60)};
}

// --- misbehaviour ---------------------------------------------------------

bool ParseMisbehaviour(const std::string& text, Misbehaviour* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Filled locally and copied to *out at the very end, so a failed parse leaves the caller's value
  // as it was.
  Misbehaviour m;
  std::size_t pos = 0;
  bool first = true;
  bool haveMs = false;
  // With <= an empty last item is still seen, so "drop," is refused. "late,ms=250" gives "late",
  // then "ms=250", and pos = 12 ends the loop.
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (first) {
      first = false;
      if (item == "drop") m.kind = Misbehaviour::Kind::kDrop;
      else if (item == "late") m.kind = Misbehaviour::Kind::kLate;
      else if (item == "garbage") m.kind = Misbehaviour::Kind::kGarbage;
      else if (item == "truncate") m.kind = Misbehaviour::Kind::kTruncate;
      else if (item == "hangup") m.kind = Misbehaviour::Kind::kHangUp;
      else return fail("unknown misbehaviour \"" + item + "\"");
      continue;
    }
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return fail("expected key=value, got \"" + item + "\"");
    const std::string key = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    if (key == "letter") {
      if (value.size() != 1) return fail("letter takes one character");
      m.letter = value[0];
      continue;
    }
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // -1 passes here for the sake of count, where it means without limit; for the other keys it
    // falls through to the last branch and is refused. The upper bound keeps the value inside an
    // int and also catches what strtol clamps on overflow.
    if (value.empty() || *end != '\0' || n < -1 || n > 100000000L)
      return fail("bad number \"" + value + "\"");
    if (key == "skip" && n >= 0) m.skip = static_cast<int>(n);
    else if (key == "count") m.count = static_cast<int>(n);
    else if ((key == "ms" || key == "after") && n >= 0) {
      m.delayMs = static_cast<int>(n);
      haveMs = true;
    } else return fail("unknown key \"" + key + "\"");
  }
  // haveMs tells a delay left out from one given as 0, which stays 0.
  if (m.kind == Misbehaviour::Kind::kLate && !haveMs) m.delayMs = 1000;
  *out = m;
  return true;
}

// --- engine ---------------------------------------------------------------

std::string ModelOfSerial(int serial) {
  static const struct {
    int first, last;
    const char* model;
  } kRanges[] = {{1, 999, "LMX3 Master"},
                 {31000, 31999, "HVK"},
                 {33000, 33999, "VXN3"},
                 {45000, 45999, "Quenra"},
                 {12000, 12999, "VXN2"}};
  // The ranges do not overlap, so their order has no effect. A serial outside all of them gives
  // "?".
  for (const auto& r : kRanges)
    if (serial >= r.first && serial <= r.last) return r.model;
  return "?";
}

// model_ is built from config_, so the class has to declare config_ first. Settings are clamped
// rather than refused, and the sensor count the model ended up with is written back, so that
// config_ and model_ agree.
Engine::Engine(Config config)
    : config_(std::move(config)),
      model_(std::clamp(config_.sensors, 1, kMaxCount - 3), config_.noiseSeed, config_.substance) {
  config_.sensors = model_.Sensors();
  if (config_.model.empty()) config_.model = ModelOfSerial(config_.serial);
  // Record ids have three digits on the line, hence 999.
  config_.maxRecords = std::clamp(config_.maxRecords, 0, 999);
  // At least 1, because Advance divides by it to pace a transfer.
  config_.lineBytesPerSecond = std::max(config_.lineBytesPerSecond, 1);
  for (int c = 0; c < 128; ++c) known_[c] = KnownCode(c);
  // One bit per sensor: 10 sensors give 0x3FF, 16 or more give 0xFFFF.
  const std::uint32_t channelMask = config_.sensors >= 16 ? 0xFFFFu : (1u << config_.sensors) - 1;
  // As the run reads them: 1 is the measurement time, 3 the flush time, 4 the pre-sampling time
  // and 7 the sample interval, all in ms; 6 is the number of cycles, and 8 chooses whether cycles
  // follow each other directly. These values give 60 samples while measuring and 30 while
  // flushing, so 90 per record.
  struct { int code; std::uint32_t value; } defaults[] = {
      {1, 60000}, {2, 0},       {3, 30000}, {4, 10000}, {5, 86400000}, {6, 1}, {7, 1000}, {8, 1},
      {16, 400},  {17, 200},    {34, 1},    {35, FloatBits(10.0f)},    {64, 1}, {65, 60},
      {67, 5},    {68, 1},      {69, 1},    {70, channelMask},         {71, channelMask},
      {72, FloatBits(1.0f)},    {79, 1},    {81, 3},
  };
  for (const auto& d : defaults) params_[d.code] = d.value;
  for (int c = 74; c <= 78; ++c) params_[c] = 0x30303030u;  // "0000"
  clockBaseSeconds_ = SecondsFromTimeStamp(config_.clockStart);
}

std::uint32_t Engine::Parameter(int code) const { return params_[code & kParameterCodeMask]; }
// Stores the value without the range checks that a write over the line goes through in
// HandleParameter.
void Engine::SetParameterValue(int code, std::uint32_t value) { params_[code & kParameterCodeMask] = value; }

// Counts on from the moment the clock was last set; a started second is dropped by the division.
TimeStamp Engine::Clock() const {
  return TimeStampFromSeconds(clockBaseSeconds_ + (now_ - clockBaseMs_) / 1000);
}

std::string Engine::IdentityText() const {
  return IdentityLine(config_.model, config_.serial, config_.firmware, config_.firmwareDate);
}

const std::string& Engine::StoredText(char letter) const {
  return letter == kPatternSet ? pattern_ : letter == kPlsModel ? pls_ : stored_;
}

// Takes the text as it is, without the test for '[' and the size limit of an upload. Any letter
// other than the two sets the stored file.
void Engine::SetStoredText(char letter, std::string text) {
  (letter == kPatternSet ? pattern_ : letter == kPlsModel ? pls_ : stored_) = std::move(text);
}

// Only types 1 and 2 exist; the test keeps other numbers from indexing the array.
std::vector<float> Engine::Factors(int type) const {
  return (type == 1 || type == 2) ? factors_[type] : std::vector<float>{};
}

// Both counters start at 0. The order of adding matters: Handle applies the first fault that fits
// a command.
void Engine::AddMisbehaviour(const Misbehaviour& m) { misbehaviours_.push_back({m, 0, 0}); }

// --- input ----------------------------------------------------------------

void Engine::Feed(const void* data, std::size_t n) {
  // Chunks may cut a command anywhere; the remainder waits in in_ for the next call. After a
  // hang-up input is ignored.
  if (hungUp_ || n == 0) return;
  in_.append(static_cast<const char*>(data), n);
  Parse();
}

void Engine::Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }

// Length of the command at the front of in_, 0 when more bytes are needed, -1 when no command can
// begin like this. Each byte is judged as soon as it is there, so false starts do not wait for a
// full header. in_ must not be empty.
long Engine::CommandLength() {
  const auto* p = reinterpret_cast<const std::uint8_t*>(in_.data());
  const std::size_t n = in_.size();
  if (p[0] != static_cast<std::uint8_t>(kCommandLead)) return -1;
  // A zero byte would match the end of the letter list, so it is replaced by '#', which is not in
  // it.
  if (n > 1 && !std::strchr("PCGEDZSVaKAMYL", p[1] ? p[1] : '#')) return -1;
  if ((n > 2 && p[2] != '\r') || (n > 3 && p[3] != '\n')) return -1;
  if (n < kHeaderSize) return 0;
  auto need = [n](std::size_t len) { return n >= len ? static_cast<long>(len) : 0L; };
  const char letter = static_cast<char>(p[1]);
  switch (letter) {
    // A read has the four value bytes too, so both directions are 9 bytes long.
    case kParameter: return need(9);
    case kState: return need(5);
    case kZeroValues:
    case kCurrentValues:
    case kDeviceText: return 4;
    case kClock: return need(13);
    case kMark: return need(14);
    default: break;
  }
  // From here on the length depends on the fifth byte.
  if (n < 5) return 0;
  const char sub = static_cast<char>(p[4]);
  switch (letter) {
    case kIdentity:
    case kFactorTypes: return sub == kRead ? 5 : -1;
    case kStoredFile: return (sub == kRebuild || sub == kDownload) ? 5 : -1;
    case kFactors:
      // A read ends with the type byte. A write goes on with a count and four bytes per factor: 8
      // factors make 6 + 32 = 38 bytes. A bad count is still consumed whole and refused later by
      // HandleFactors.
      if (!(p[4] & kFactorWriteFlag)) return 5;
      if (n < 6) return 0;
      return need(6 + 4 * static_cast<std::size_t>(p[5]));
    case kPatternSet:
    case kPlsModel:
      if (sub == kDelete || sub == kDownload) return 5;
      if (sub != kUpload) return -1;
      {
        // An upload has no length field and runs up to its end line. uploadScan_ remembers how far
        // the search got, so a long text is not searched anew with every chunk. Both end lines
        // must be equally long, and at most 10 bytes, for the 9 kept back to suffice.
        const std::size_t at = FindUsedLine(in_, std::max<std::size_t>(5, uploadScan_));
        if (at != std::string::npos) return static_cast<long>(at + std::strlen(kUsedLine0));
        uploadScan_ = n > 9 ? n - 9 : 5;  // the end line may be cut across chunks
        return 0;
      }
    case kLog:
      if (sub == kLogBreak || sub == kLogDirectory) return 5;
      if (sub != kLogDelete && sub != kLogRequest) return -1;
      // The record id is three digits; a wrong one is refused without waiting for the rest.
      for (std::size_t i = 5; i < std::min<std::size_t>(n, 8); ++i)
        if (!IsDigit(p[i])) return -1;
      return need(8);
    default: return -1;
  }
}

// Every pass either removes bytes from in_ or returns to wait for more, so the loop ends. skipped_
// counts the bytes that became part of no command.
void Engine::Parse() {
  while (!hungUp_ && !in_.empty()) {
    if (discardUpload_) {
      // The rest of a refused upload: dropped up to its end line.
      const std::size_t at = FindUsedLine(in_, 0);
      if (at == std::string::npos) {
        // The last 9 bytes stay, since they may be the beginning of the end line.
        const std::size_t keep = std::min<std::size_t>(in_.size(), 9);
        skipped_ += in_.size() - keep;
        in_.erase(0, in_.size() - keep);
        return;
      }
      const std::size_t end = at + std::strlen(kUsedLine0);
      skipped_ += end;
      in_.erase(0, end);
      discardUpload_ = false;
      continue;
    }
    // Skip garbage up to the next lead byte in one step.
    if (in_[0] != kCommandLead) {
      std::size_t lead = in_.find(kCommandLead);
      if (lead == std::string::npos) lead = in_.size();
      skipped_ += lead;
      in_.erase(0, lead);
      // uploadScan_ is a position in in_ and loses its meaning whenever bytes are removed from the
      // front.
      uploadScan_ = 0;
      continue;
    }
    const long len = CommandLength();
    if (len < 0) {
      // Only one byte goes, because a real command may begin right behind a false lead byte.
      in_.erase(0, 1);
      ++skipped_;
      uploadScan_ = 0;
      continue;
    }
    if (len == 0) {
      // The refusal goes out through Emit and not through Handle, so it is not listed in received_
      // and no planned fault counts or alters it.
      if (in_.size() > kMaxInput) {
        // Only an upload can grow this far: refuse it and drop its text.
        const char letter = in_[1];
        skipped_ += in_.size();
        in_.clear();
        uploadScan_ = 0;
        discardUpload_ = true;
        Emit(StatusFrame(letter, kUpload, kStatusTooLarge));
      }
      return;
    }
    // The command is taken out of in_ before it is handled, as a hang-up in Handle clears in_.
    std::string frame = in_.substr(0, static_cast<std::size_t>(len));
    in_.erase(0, static_cast<std::size_t>(len));
    uploadScan_ = 0;
    Handle(frame);
  }
}

void Engine::Handle(const std::string& frame) {
  received_.push_back(frame.substr(0, kReceivedFrameBytes));
  if (received_.size() > kReceivedLogSize) received_.pop_front();

  const char letter = frame[1];
  // Which fault, if any, this command meets.
  effect_ = nullptr;
  for (auto& a : misbehaviours_) {
    // A hang-up with a delay and no letter strikes by time, not by command; Advance looks after
    // it.
    if (a.m.kind == Misbehaviour::Kind::kHangUp && a.m.letter == 0 && a.m.delayMs > 0) continue;
    if (a.m.letter != 0 && a.m.letter != letter) continue;
    // The first m.skip fitting commands pass untouched, then m.count of them are hit. With skip 2
    // and count 1 only the third is. The break means that faults further down the list do not
    // count a command hit by an earlier one.
    ++a.seen;
    if (a.seen > a.m.skip && (a.m.count < 0 || a.applied < a.m.count)) {
      ++a.applied;
      effect_ = &a.m;
      break;
    }
  }
  // The line drops before the command is carried out, so it changes no state and gets no answer.
  if (effect_ && effect_->kind == Misbehaviour::Kind::kHangUp) {
    HangUp();
    return;
  }

  // Starting, stopping and transferring are only noted while the command is handled and done after
  // its reply is queued. Otherwise their notifications would be sent ahead of the answer.
  after_ = After::kNone;
  const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
  switch (letter) {
    case kParameter: HandleParameter(frame); break;
    case kState: HandleState(p[4]); break;
    case kFactors: HandleFactors(frame); break;
    case kFactorTypes: {
      std::vector<std::uint8_t> types;
      for (int t = 1; t <= 2; ++t)
        if (!factors_[t].empty()) types.push_back(static_cast<std::uint8_t>(t));
      Reply(letter, FactorTypesFrame(types));
      break;
    }
    case kPatternSet:
    case kPlsModel:
    case kStoredFile: HandleText(letter, frame); break;
    case kClock: {
      TimeStamp t;
      // A stamp that is unreadable or out of range leaves the clock alone, which makes the command
      // a plain query. The skew is added when setting, so the reply already shows it.
      if (ReadTimeStamp(p + 4, &t) && ValidDate(t)) {
        clockBaseSeconds_ = SecondsFromTimeStamp(t) + clockSkewSeconds_;
        clockBaseMs_ = now_;
      }
      Reply(letter, ClockFrame(Clock()));
      break;
    }
    case kIdentity: Reply(letter, IdentityFrame(IdentityText())); break;
    case kMark: {
      markClass_ = p[4];
      TimeStamp t;
      if (ReadTimeStamp(p + 5, &t)) markTime_ = t;
      break;  // no reply
    }
    case kZeroValues: Reply(letter, ZeroValuesFrame(kReplyLead, model_.Baseline())); break;
    case kCurrentValues: {
      FollowPolledRun();
      std::vector<std::uint32_t> words;
      // Through a signed 32-bit value, so that a negative reading keeps its two's complement bits:
      // -1 becomes 0xFFFFFFFF.
      for (double v : model_.Current())
        words.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v))));
      Reply(letter, WordsFrame(kReplyLead, kZeroValues, words));
      break;
    }
    case kDeviceText: {
      FollowPolledRun();
      std::vector<long> values;
      for (double v : model_.Current()) values.push_back(std::lround(v));
      Reply(letter, DeviceTextFrame(values));
      break;
    }
    case kLog: HandleLog(frame); break;
    default: break;
  }

  switch (after_) {
    case After::kStart: StartRun(); break;
    case After::kStop: StopRun(); break;
    case After::kTransfer: StartTransfer(afterRecord_); break;
    case After::kNone: break;
  }
  after_ = After::kNone;
  effect_ = nullptr;
}

void Engine::HandleParameter(const std::string& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(f.data());
  const std::uint8_t codeByte = p[4];
  const int code = codeByte & kParameterCodeMask;
  const std::uint32_t value = ReadUint32(p + 5);
  if (!(codeByte & kParameterWrite)) {
    // The reply repeats the code byte as it came.
    Reply(kParameter, ParameterFrame(kReplyLead, codeByte, known_[code] ? params_[code] : 0));
    return;
  }
  // Read as signed, so a value with the top bit set counts as negative and fails the range tests
  // below.
  const auto v = static_cast<std::int32_t>(value);
  // Most codes have no range and keep this result. Every code with a case below is a known one; a
  // case for an unknown code would overwrite the refusal.
  bool ok = known_[code];
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: ok = v >= 0; break;
    case 7: ok = v >= kMinIntervalMs && v <= 3600000; break;
    case 8: case 21: case 33: case 69: case 80: ok = v == 0 || v == 1; break;
    case 16: case 17: ok = v >= 0 && v <= 100000; break;
    case 35: case 72: ok = std::isfinite(BitsFloat(value)); break;
    case 68: ok = v >= 1 && v <= 4; break;
    case 79: ok = v >= 0 && v <= 6; break;
    case 74: case 75: case 76: case 77: case 78:
      for (int i = 0; i < 4; ++i) ok = ok && ValidStepLetter(p[5 + i]);
      break;
    default: break;
  }
  // A refused value leaves the old one in place. During a run, times 1, 4 and 7 are read again at
  // the next cycle, while 3 and 6 are read when they are needed.
  if (ok) params_[code] = value;
  Reply(kParameter, ParameterFrame(kReplyLead, codeByte,
                                   static_cast<std::uint32_t>(ok ? kAnswerDone : kAnswerRejected)));
}

// The byte holds an execute flag, two bits for the group and five for the value. Without the flag
// it only asks for the group's state.
void Engine::HandleState(std::uint8_t b) {
  const int group = (b >> kGroupShift) & 3;
  const int low = b & 0x1F;
  if (b & kExecuteFlag) {
    switch (group) {
      case kGroupOutputs:
        // The low four bits pick the output, a flag beside them switches it.
        outputs_[low & 15] = (low & kOutputOnFlag) ? 1 : 0;
        Reply(kState, StateFrame(kReplyLead, group, outputs_[low & 15]));
        return;
      case kGroupMode: {
        // Values 0..3 stand for modes 0, 1, 3 and 4. A larger one changes nothing and is answered
        // with the present mode.
        static const int kModes[] = {0, 1, 3, 4};
        if (low < 4) mode_ = kModes[low];
        Reply(kState, StateFrame(kReplyLead, group, mode_));
        return;
      }
      case kGroupPhase:
        // The run owns the phases; a phase is set by hand only while stopped.
        if (low <= kPhaseCalibrate && !run_.active) phase_ = low;
        Reply(kState, StateFrame(kReplyLead, group, phase_));
        return;
      default:
        // A start during a run and a stop without one do nothing. The reply gives the state that
        // will hold once after_ is carried out; values other than 0 and 1 just report the present
        // one.
        if (low == 1) after_ = run_.active ? After::kNone : After::kStart;
        if (low == 0) after_ = run_.active ? After::kStop : After::kNone;
        Reply(kState, StateFrame(kReplyLead, group,
                                 (low == 1 || (run_.active && low != 0)) ? 1 : 0));
        return;
    }
  }
  switch (group) {
    case kGroupOutputs: Reply(kState, StateFrame(kReplyLead, group, outputs_[low & 15])); return;
    case kGroupMode: Reply(kState, StateFrame(kReplyLead, group, mode_)); return;
    case kGroupPhase: Reply(kState, StateFrame(kReplyLead, group, phase_)); return;
    default: Reply(kState, StateFrame(kReplyLead, group, run_.active ? 1 : 0)); return;
  }
}

void Engine::HandleFactors(const std::string& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(f.data());
  const int type = p[4] & 0x7F;
  if (p[4] & kFactorWriteFlag) {
    const int n = p[5];
    // The count agrees with the frame length, which CommandLength worked out from the same byte,
    // so the loop reads inside the frame.
    if ((type != 1 && type != 2) || n < 1 || n > kMaxCount) {
      Reply(kFactors, FactorStatusFrame(kStatusBadFactors));
      return;
    }
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(ReadFloat(p + 6 + 4 * i));
    factors_[type] = std::move(values);
    Reply(kFactors, FactorStatusFrame(kStatusDone));
    return;
  }
  if ((type == 1 || type == 2) && !factors_[type].empty())
    Reply(kFactors, FactorsFrame(static_cast<std::uint8_t>(type), factors_[type]));
  else
    Reply(kFactors, FactorStatusFrame(kStatusNothingStored));
}

void Engine::HandleText(char letter, const std::string& f) {
  const char sub = f[4];
  std::string& text = letter == kPatternSet ? pattern_ : letter == kPlsModel ? pls_ : stored_;
  // Download comes first because it is the same for all three texts. After it the stored file can
  // only be rebuilt, as CommandLength lets no other request through.
  if (sub == kDownload) {
    Reply(letter, text.empty() ? StatusFrame(letter, sub, kStatusNothingStored) : TextFrame(letter, text));
    return;
  }
  if (letter == kStoredFile) {
    // "?K" 'r': the stored file is made anew from the pattern set held.
    stored_ = pattern_;
    Reply(letter, StatusFrame(letter, sub, stored_.empty() ? kStatusNothingStored : kStatusDone));
    return;
  }
  if (sub == kDelete) {
    // Deleting an empty text is answered as done as well.
    text.clear();
    Reply(letter, StatusFrame(letter, sub, kStatusDone));
    return;
  }
  std::string body = f.substr(5);
  std::uint8_t status = kStatusDone;
  // A refusal set for this letter is used up by one upload. On any status but done the text held
  // before stays.
  const auto refusal = refusals_.find(letter);
  if (refusal != refusals_.end()) {
    status = refusal->second;
    refusals_.erase(refusal);
  } else if (body.empty() || body[0] != '[') status = kStatusBadText;
  else if (body.size() > kMaxStoredText) status = kStatusTooLarge;
  else text = std::move(body);
  Reply(letter, StatusFrame(letter, sub, status));
}

void Engine::HandleLog(const std::string& f) {
  const char sub = f[4];
  if (sub == kLogBreak) {
    // Frames already handed to Emit still go out; only the remainder of the transfer is dropped.
    transfer_.frames.clear();
    transfer_.active = false;
    return;  // no reply
  }
  if (sub == kLogDirectory) {
    Reply(kLog, Directory());
    return;
  }
  // CommandLength let only three digits through, so "007" gives 7.
  const int id = std::atoi(f.substr(5, 3).c_str());
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [id](const StoredRecord& r) { return r.id == id; });
  std::uint8_t result = kRecordOk;
  // Nothing is deleted or sent during a run or a transfer. Deleting takes the record and all after
  // it: with 1, 2 and 3 held, deleting 2 leaves 1, and the next record becomes 2 again.
  if (run_.active || transfer_.active) result = kRecordBusy;
  else if (it == records_.end()) result = kRecordNotFound;
  else if (sub == kLogDelete) records_.erase(it, records_.end());
  else {
    after_ = After::kTransfer;
    afterRecord_ = id;
  }
  Reply(kLog, StatusFrame(kLog, sub, result));
}

std::string Engine::Directory() const {
  std::string f = Header(kReplyLead, kLog);
  f.push_back(kLogDirectory);
  f += DirectoryCountText(records_.size());
  for (const auto& r : records_) f += DirectoryRecord({r.id, r.start, r.firstBlock, r.lastBlock});
  return f;
}

// --- output ---------------------------------------------------------------

void Engine::Reply(char /*letter*/, const std::string& bytes) {
  using K = Misbehaviour::Kind;
  // The command itself has been carried out whatever the fault; only its answer is lost, delayed
  // or spoilt.
  if (!effect_) return Emit(bytes);
  switch (effect_->kind) {
    case K::kDrop: return;
    case K::kLate: return Emit(bytes, effect_->delayMs);
    case K::kGarbage: return Emit(std::string(kGarbage, sizeof kGarbage - 1) + bytes);
    // Half the frame, rounded down, but at least one byte: 9 bytes become 4.
    case K::kTruncate: return Emit(bytes.substr(0, std::max<std::size_t>(1, bytes.size() / 2)));
    case K::kHangUp: return;
  }
}

void Engine::Emit(const std::string& bytes, std::int64_t delay) {
  if (hungUp_) return;
  // Never due before the output queued ahead of it, so the order on the line is kept. A reply
  // delayed at 500 ms by 1000 is due at 1500, and a sample emitted at 600 then waits until 1500
  // too.
  const std::int64_t due = std::max(now_ + std::max<std::int64_t>(delay, 0), lastDue_);
  lastDue_ = due;
  out_.push_back({due, bytes});
}

std::string Engine::TakeOutput() {
  std::string out;
  // Due times never fall along the queue, so looking at the front is enough.
  while (!out_.empty() && out_.front().due <= now_) {
    out += out_.front().bytes;
    out_.pop_front();
  }
  return out;
}

// Discards output that was queued but not yet taken. hungUp_ then stops Feed, Emit and the events
// in Advance.
void Engine::HangUp() {
  hungUp_ = true;
  out_.clear();
  in_.clear();
  run_.active = false;
  transfer_ = {};
}

// --- time -----------------------------------------------------------------

std::int64_t Engine::NextEventMs() const {
  std::int64_t t = -1;
  auto take = [&t](std::int64_t v) { t = (t < 0 || v < t) ? v : t; };
  if (run_.active) {
    take(run_.phaseEndMs);
    take(run_.nextSampleMs);
  }
  if (transfer_.active) take(transfer_.nextMs);
  // delayMs is compared with now_ itself: it is a point on the engine's time, not a wait from the
  // moment the fault was added.
  for (const auto& a : misbehaviours_)
    if (a.m.kind == Misbehaviour::Kind::kHangUp && a.m.letter == 0 && a.m.delayMs > 0)
      take(a.m.delayMs);
  return t;
}

// Counts waiting output as an event too, so the driver wakes for a delayed reply. 0 means at once,
// -1 that there is nothing to wait for.
std::int64_t Engine::MsUntilNextEvent() const {
  if (hungUp_) return -1;
  std::int64_t t = NextEventMs();
  if (!out_.empty()) t = (t < 0) ? out_.front().due : std::min(t, out_.front().due);
  return t < 0 ? -1 : std::max<std::int64_t>(0, t - now_);
}

// Handles one event per pass with now_ set to its time, so that frames get the time at which they
// arise even when the step is large. Each event moves its own next time forward by at least 1 ms,
// which lets the loop end.
void Engine::Advance(std::int64_t ms) {
  const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
  while (!hungUp_) {
    const std::int64_t t = NextEventMs();
    if (t < 0 || t > target) break;
    // An event that is overdue must not turn the clock back.
    now_ = std::max(now_, t);
    bool hang = false;
    for (const auto& a : misbehaviours_)
      if (a.m.kind == Misbehaviour::Kind::kHangUp && a.m.letter == 0 && a.m.delayMs > 0 &&
          a.m.delayMs <= now_)
        hang = true;
    if (hang) {
      HangUp();
      break;
    }
    // A phase that ends at a sample's time comes first, so that the sample
    // belongs to the new phase.
    if (run_.active && run_.phaseEndMs <= now_) PhaseEnded();
    else if (run_.active && run_.nextSampleMs <= now_) TakeSample();
    else if (transfer_.active && transfer_.nextMs <= now_) {
      const std::string frame = std::move(transfer_.frames.front());
      transfer_.frames.pop_front();
      Emit(frame);
      // The time the frame needs on the line: 96 bytes at 9600 bytes per second are 10 ms.
      const std::int64_t pace = static_cast<std::int64_t>(frame.size()) * 1000 / config_.lineBytesPerSecond;
      transfer_.nextMs = now_ + std::max<std::int64_t>(pace, 1);
      if (transfer_.frames.empty()) transfer_.active = false;
    }
  }
  // Time reaches the target even after the last event or a hang-up.
  now_ = std::max(now_, target);
}

// --- run ------------------------------------------------------------------

// A program that clocks the run itself asks for the current values every
// tick and tells the instrument nothing of its phases. The queries are taken
// as the run: one that comes after a pause of more than kPollGapMs begins it;
// the sensors see zero gas for the pre-sampling time (at most a quarter of
// the measurement time), sample gas for half of the rest of the measurement
// time, then zero gas again.
void Engine::FollowPolledRun() {
  constexpr std::int64_t kPollGapMs = 2000;
  // During a real run TakeSample moves the sensors; moving them here as well would count the time
  // twice.
  if (run_.active) return;
  if (lastPollMs_ < 0 || now_ - lastPollMs_ > kPollGapMs) {
    if (lastPollMs_ >= 0) model_.Advance((now_ - lastPollMs_) / 1000.0, false);
    pollStartMs_ = now_;
  } else {
    const std::int64_t measure = std::max<std::int64_t>(params_[1], kMinIntervalMs);
    // With 60000 ms of measurement and 10000 ms of pre-sampling, the sample gas is on from just
    // after 10000 up to 35000 ms.
    const std::int64_t pre = std::min<std::int64_t>(params_[4], measure / 4);
    const std::int64_t t = now_ - pollStartMs_;
    model_.Advance((now_ - lastPollMs_) / 1000.0, t > pre && t <= pre + (measure - pre) / 2);
  }
  lastPollMs_ = now_;
}

// Starts a run without a command, so no reply goes out, only the notifications. Does nothing
// during a run or a transfer.
void Engine::StartOwnRun() {
  if (!run_.active && !transfer_.active) StartRun();
}

void Engine::StartRun() {
  run_ = Run{};
  run_.active = true;
  run_.startMs = now_;
  run_.intervalMs = std::max<std::int64_t>(params_[7], kMinIntervalMs);
  // The first sample at the run's start, as each later cycle's measurement
  // phase has its first at its start: every cycle gives the same count.
  run_.nextSampleMs = now_;
  // The order on the line is: run started, zero values, measurement phase, then the first sample.
  Emit(StateFrame(kNotificationLead, kGroupRun, 1));
  BeginCycle();
}

void Engine::BeginCycle() {
  ++run_.cycle;
  // Read again here so that a value written during the run applies from the next cycle.
  run_.intervalMs = std::max<std::int64_t>(params_[7], kMinIntervalMs);
  run_.preSamplingMs = params_[4];
  run_.recording = true;
  run_.record = StoredRecord{};
  run_.record.start = Clock();
  run_.record.zeros = model_.Baseline();
  Emit(ZeroValuesFrame(kNotificationLead, model_.Baseline()));
  // The measurement phase lasts at least one interval.
  EnterPhase(kPhaseMeasure, std::max<std::int64_t>(params_[1], run_.intervalMs));
}

void Engine::EnterPhase(int phase, std::int64_t durationMs) {
  phase_ = phase;
  run_.phaseStartMs = now_;
  // At least 1 ms long, or Advance would meet the same phase end again without time moving.
  run_.phaseEndMs = now_ + std::max<std::int64_t>(durationMs, 1);
  Emit(StateFrame(kNotificationLead, kGroupPhase, phase));
}

void Engine::PhaseEnded() {
  // A flush time of 0 skips the flush phase and ends the cycle at once.
  if (phase_ == kPhaseMeasure && params_[3] > 0) {
    EnterPhase(kPhaseFlush, params_[3]);
    return;
  }
  if (phase_ == kPhaseAutosampler) {
    BeginCycle();
    return;
  }
  // The cycle is complete.
  FinishRecord();
  const std::uint32_t cycles = params_[6];
  // 0 cycles means to go on until a stop command. With 3, the third cycle finds 3 < 3 false and
  // the run stops.
  if (cycles == 0 || static_cast<std::uint32_t>(run_.cycle) < cycles) {
    // While the autosampler changes, samples are still taken and sent, but none is recorded,
    // because FinishRecord has switched recording off.
    if (params_[8] == 0) EnterPhase(kPhaseAutosampler, config_.autosamplerChangeMs);
    else BeginCycle();
    return;
  }
  StopRun();
}

void Engine::StopRun() {
  if (!run_.active) return;
  // A run stopped in mid-cycle keeps what it has recorded so far. After a complete cycle this does
  // nothing, as recording is already off.
  FinishRecord();
  run_.active = false;
  phase_ = kPhaseStandby;
  Emit(StateFrame(kNotificationLead, kGroupPhase, kPhaseStandby));
  Emit(StateFrame(kNotificationLead, kGroupRun, 0));
}

void Engine::TakeSample() {
  // Strictly later than the pre-sampling time: with 10000 ms and one sample per second, the first
  // exposed sample is the one at 11000.
  const bool exposed = phase_ == kPhaseMeasure && now_ - run_.phaseStartMs > run_.preSamplingMs;
  const std::vector<float> values =
      model_.Step(run_.intervalMs / 1000.0, exposed, static_cast<std::int32_t>(params_[16]),
                  static_cast<std::int32_t>(params_[17]));
  Emit(SampleFrame(kNotificationLead, values));
  // With a PLS model stored the instrument predicts itself: one result per
  // sample of the measurement phase, the mean of the sensor signals.
  if (!pls_.empty() && phase_ == kPhaseMeasure) {
    double sum = 0;
    // Only the first n values enter the mean, n being the number of sensors.
    const int n = model_.Sensors();
    for (int i = 0; i < n; ++i) sum += values[static_cast<std::size_t>(i)];
    Emit(ResultsFrame(kNotificationLead, 1, {ResultRecord{1, static_cast<float>(sum / n)}}));
  }
  // A record that is full stops growing, while its samples still go out.
  if (run_.recording && run_.record.samples.size() < kMaxRecordSamples)
    run_.record.samples.push_back(values);
  // Added to the planned time and not to now_, so the samples keep an even spacing.
  run_.nextSampleMs += run_.intervalMs;
}

void Engine::FinishRecord() {
  // A record without samples is not stored. When StoreRecord finds no room the record is dropped
  // and the run goes on.
  if (run_.recording && !run_.record.samples.empty()) StoreRecord(std::move(run_.record));
  run_.recording = false;
  run_.record = StoredRecord{};
}

bool Engine::StoreRecord(StoredRecord r) {
  std::size_t held = 0;
  for (const auto& s : records_) held += s.samples.size();
  if (static_cast<int>(records_.size()) >= config_.maxRecords ||
      held + r.samples.size() > kMaxLogSamples)
    return false;
  // One more than the last record's id, so ids rise along the log and those of a deleted tail are
  // given again. Past 999 nothing more is stored, whatever room is left.
  r.id = records_.empty() ? 1 : records_.back().id + 1;
  if (r.id > 999) return false;
  const std::size_t n = static_cast<std::size_t>(model_.Sensors());
  // The record's size as the log counts it: 10 sensors and 90 samples make 14 + 45 + 90 * 57 + 5 =
  // 5194 bytes.
  const std::size_t bytes = 14 + (5 + 4 * n) + r.samples.size() * (17 + 4 * n) + 5;
  r.firstBlock = records_.empty() ? kFirstLogBlock : records_.back().lastBlock + 1;
  // Rounds up to whole blocks; each record begins in the block after the last one's end.
  r.lastBlock = r.firstBlock + static_cast<int>((bytes + kLogBlockSize - 1) / kLogBlockSize) - 1;
  records_.push_back(std::move(r));
  return true;
}

int Engine::AddRecord(const TimeStamp& start, int samples) {
  // A sensor model of its own leaves the live sensors untouched, and the record count in the seed
  // gives successive records different noise.
  SensorModel model(model_.Sensors(), config_.noiseSeed + static_cast<std::uint32_t>(records_.size()) + 7,
                    config_.substance);
  StoredRecord r;
  r.start = start;
  r.zeros = model.Baseline();
  const std::int64_t interval = std::max<std::int64_t>(params_[7], kMinIntervalMs);
  const std::int64_t measure = std::max<std::int64_t>(params_[1], interval);
  const std::int64_t pre = params_[4];
  samples = std::clamp(samples, 1, static_cast<int>(kMaxRecordSamples));
  for (int i = 1; i <= samples; ++i) {
    const std::int64_t t = i * interval;
    // t is the end of the step, so with a 1000 ms interval, 10000 ms pre-sampling and 60000 ms
    // measurement, samples 11 to 60 see the gas.
    r.samples.push_back(model.Step(interval / 1000.0, t > pre && t <= measure,
                                   static_cast<std::int32_t>(params_[16]),
                                   static_cast<std::int32_t>(params_[17])));
  }
  // -1 when the log has no room or no id left.
  if (!StoreRecord(std::move(r))) return -1;
  return records_.back().id;
}

void Engine::StartTransfer(int id) {
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [id](const StoredRecord& r) { return r.id == id; });
  if (it == records_.end()) return;
  transfer_ = Transfer{};
  // The whole record is turned into frames in advance: start, zero values, samples, end mark.
  // Advance then sends them one by one at the speed of the line.
  transfer_.frames.push_back(RecordStartFrame(it->start));
  transfer_.frames.push_back(ZeroValuesFrame(kNotificationLead, it->zeros));
  for (const auto& s : it->samples) transfer_.frames.push_back(SampleFrame(kNotificationLead, s));
  transfer_.frames.push_back(ShortLogFrame(kNotificationLead, kLogRecordEnd));
  transfer_.active = true;
  // The first frame is due at once and goes out with the next Advance, even one of 0 ms.
  transfer_.nextMs = now_;
}

}  // namespace instrument_sim
