/*
 * Turns commands for the unit into lines, sends them through the derived class's Send and waits on
 * m_replyEvent for the answer. ParseReply, called as bytes arrive, fills the reply, error and
 * status slots and sets the event; Judge then turns the slots into a result. The slots and the
 * event are shared by all commands, so one command must finish before the next starts. Layouts of
 * parameters and heater values depend on m_fVersion, so CheckVersion or SetVersion has to come
 * first. Some replies are also passed on to the main frame.
 */
#include "kdx-terminal/unit_protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instruments/kdx_protocol.h"  // WaitForReply, shared with Velmora's build
#include "platform/frame_messages.h"

namespace kdx {
namespace {

constexpr UINT kFirstFieldNameId = 61310;

// Integer of a fixed field; a field the line is too short for counts as 0.
int FieldInt(CReceiveQueue& q, int start, int length, int lineLength) {
  // Without this test a short line would be read on into the bytes of the next one.
  if (start + length > lineLength) return 0;
  const char* t = q.Extract(start, length);
  return t ? std::atoi(t) : 0;
}

double FieldDouble(CReceiveQueue& q, int start, int length, int lineLength) {
  if (start + length > lineLength) return 0.0;
  const char* t = q.Extract(start, length);
  return t ? std::atof(t) : 0.0;
}

// A test that was not selected counts as passed. Some tests need other result bits than their own:
// selection 0x10 needs both bits of 0x18, so a result of 0x10 alone fails.
bool TestPassed(std::uint8_t sel, std::uint8_t res, std::uint8_t bit) {
  if (!(sel & bit)) return true;
  switch (bit) {
    case 0x10: return (res & 0x18) == 0x18;
    case 0x08: return (res & 0x06) == 0x06;
    case 0x04: return (res & 0x01) == 0x01;
    default: return (res & bit) == bit;
  }
}

}  // namespace

// Ids follow the enum order, so CycleTime, at index 15, gives 61325. Reordering UnitField would
// shift the names.
UINT UnitFieldNameId(UnitField field) {
  return field == UnitField::None ? 0 : kFirstFieldNameId + static_cast<UINT>(field);
}

int SelfCheckVerdict(std::uint8_t s, std::uint8_t r) {
  // While this bit is set the result byte is not looked at. Otherwise S 0x0C with R 0x07 passes,
  // and with R 0x05 fails, because test 0x08 needs both bits of 0x06.
  if (s & 0x01) return kCodeSelfCheckRunning;
  for (std::uint8_t bit : {0x80, 0x40, 0x10, 0x08, 0x04, 0x20})
    if (!TestPassed(s, r, bit)) return kCodeSelfCheckFailed;
  return kCodeSelfCheckPassed;
}

ParameterLines FormatParameterLines(const CKdxMethodParams& p, float firmware) {
  struct Line {
    int value;
    unsigned limit;
    UnitField field;
  };
  const bool wideSampling = !(firmware < 2.1f);
  // Firmware below 3.1 gets only the last digit, so 123 is sent as 3. A value outside 0 to 999 is
  // left as it is for the range check to refuse; 1000 % 10 would pass as 0.
  const int autoStart = firmware < 3.1f && p.autoStart >= 0 && p.autoStart <= 999 ? p.autoStart % 10 : p.autoStart;
  // The order of the rows is the order of the lines sent.
  const Line lines[19] = {
      {p.samplingTime, wideSampling ? 9999u : 999u, UnitField::SamplingTime},
      {p.postSamplingTime, 999, UnitField::PostSamplingTime},
      {p.desorptionTime, 999, UnitField::DesorptionTime},
      {p.injectionTime, 999, UnitField::InjectionTime},
      {p.cleaningTime, 999, UnitField::CleaningTime},
      {p.coolingTime, 999, UnitField::CoolingTime},
      {p.samplingTemperature, 999, UnitField::SamplingTemperature},
      {p.samplingTemperature, 999, UnitField::SamplingTemperature},
      {p.desorptionTemperature, 999, UnitField::DesorptionTemperature},
      {p.injectionTemperature, 999, UnitField::InjectionTemperature},
      {p.cleaningTemperature, 999, UnitField::CleaningTemperature},
      {p.samplingFlow, 999, UnitField::SamplingFlow},
      {p.detectorLineTemperature, 999, UnitField::DetectorLineTemperature},
      {p.samplingLineTemperature, 999, UnitField::SamplingLineTemperature},
      {p.valveConfig, 999, UnitField::ValveConfig},
      {p.cyclicOperation, 999, UnitField::CyclicOperation},
      {p.cycleTime * 60, 9999, UnitField::CycleTime},
      {p.shortInjection, 999, UnitField::ShortInjection},
      {autoStart, 999, UnitField::AutoStart},
  };
  ParameterLines out;
  out.text = "!Z\r\n";
  for (int i = 0; i < 19; ++i) {
    const Line& l = lines[i];
    // A negative value has no unsigned form the unit could take.
    const bool overflow = l.field == UnitField::CycleTime && (p.cycleTime < 0 || p.cycleTime > 9999 / 60 + 1);
    if (l.value < 0 || overflow || static_cast<unsigned>(l.value) > l.limit) {
      out.result = kOutOfRange;
      out.field = l.field;
      // The cycle time is kept in minutes and sent in seconds, so its limit is reported in
      // minutes: 9999 / 60 = 166. 166 minutes make 9960 and pass, 167 make 10020 and are refused.
      out.limit = l.field == UnitField::CycleTime ? l.limit / 60 : l.limit;
      out.text.clear();
      return out;
    }
    char buf[16];
    // The limit also sets the width: 45 is written as "0045" under 9999 and as "045" under 999.
    std::snprintf(buf, sizeof buf, l.limit == 9999 ? "%04u\n" : "%03u\n", static_cast<unsigned>(l.value));
    out.text += buf;
  }
  return out;
}

CKdxProtocol::CKdxProtocol(bool hasOwner) : m_bOwner(hasOwner) { m_bPosting = hasOwner; }

CKdxProtocol::~CKdxProtocol() = default;

void CKdxProtocol::Post(LPARAM code) const {
  if (m_bOwner) platform::PostFrameMessage(WM_DEVICE_MESSAGE, kUnitNotification, code);
}

void CKdxProtocol::Notify(LPARAM code) const {
  if (m_bOwner) platform::SendFrameMessage(WM_DEVICE_MESSAGE, kUnitNotification, code, kNotifySendTimeoutMs);
}

// The slots and the event are cleared before sending, because the reply may be parsed on another
// thread before Send returns. A timeout is not returned; it shows as three empty slots in Judge.
void CKdxProtocol::SendAndWait(const char* line, DWORD timeoutMs, int length) {
  m_nReplyCode = kEmpty;
  m_nErrorCode = kEmpty;
  m_nStatus = kEmpty;
  m_replyEvent.Reset();
  Send(line, length);
  WaitForReply(timeoutMs, m_replyEvent);
}

// Tells silence (kNoReply) from an answer other than the expected one (kEmpty). An error byte
// alone fills a slot and so gives kEmpty.
int CKdxProtocol::Judge(int expectedReply) const {
  if (m_nReplyCode.load() == kEmpty && m_nErrorCode.load() == kEmpty && m_nStatus.load() == kEmpty)
    return kNoReply;
  return m_nReplyCode.load() == expectedReply ? kDone : kEmpty;
}

int CKdxProtocol::CheckVersion() {
  // Without a valid reply the version stays 0, and later commands use the layouts for old
  // firmware.
  m_fVersion = 0.0f;
  SendAndWait("!V\r\n", 100);
  const int judged = Judge(28);
  if (judged != kDone) return judged;
  const float v = m_fVersion.load();
  // Versions 2.3 to 4.9 are accepted, both ends included.
  if (v < 2.3f) return kOldFirmware;
  if (v <= 4.9f) return kVersionOk;
  return kEmpty;
}

int CKdxProtocol::SetMode(int mode) {
  if (mode != 0 && mode != 1) return kOutOfRange;
  SendAndWait(mode == 0 ? "!A\r\n" : "!S\r\n", 1000);
  return Judge(mode == 0 ? 22 : 23);
}

int CKdxProtocol::GetStatus(int quiet) {
  // A nonzero quiet keeps the status byte from being posted to the frame during this command; the
  // former setting is restored afterwards.
  const bool posting = m_bPosting.exchange(quiet == 0);
  SendAndWait("!D\r\n", 1000);
  m_bPosting = posting;
  // No reply has code -1, so this only detects silence. If an error byte came instead of a status,
  // the return value is kEmpty.
  if (Judge(-1) == kNoReply) return kNoReply;
  return m_nStatus.load();
}

int CKdxProtocol::SetFlags(int a, int b) {
  // The unit takes a missing flag byte as 0, so the line may end at a zero byte.
  char line[6] = {'!', 'M', '\r', '\n', static_cast<char>((a != 0 ? 1 : 0) | (b > 0 ? 2 : 0)), 0};
  SendAndWait(line, 1000);
  return Judge(20);
}

int CKdxProtocol::ReadState() {
  m_state[kResult] = 0;
  m_state[kSelection] = 0;
  // The state counts as invalid until a "!U" reply has refilled all four bytes.
  m_bStateValid = 0;
  SendAndWait("!U\r\n", 1000);
  const int r = Judge(25);
  if (r == kDone) m_bStateValid = 1;
  return r;
}

int CKdxProtocol::Stop() {
  SendAndWait("!X\r\n", 1000);
  return Judge(26);
}

int CKdxProtocol::StartTest(bool wait) {
  m_state[kDoneByte] = 0;
  // The other selection bits are those already in the state bytes, so callers set them there
  // first.
  m_state[kSelection] |= 2;
  // Sent with its length: a power-on selection of 0 is a byte the unit needs.
  const char line[6] = {'!', 'T', '\r', '\n', static_cast<char>(m_state[kSelection]),
                        static_cast<char>(m_state[kPowerOn])};
  SendAndWait(line, 1000, 6);
  const int r = Judge(24);
  if (r == kDone && wait) WaitForReply(INFINITE, m_replyEvent);
  return r;
}

int CKdxProtocol::WriteParameters(const CKdxMethodParams& record) {
  const ParameterLines lines = FormatParameterLines(record, m_fVersion.load());
  // Stored on success too, as None and 0, so an earlier refusal does not linger. A refused record
  // is not sent at all.
  m_rangeField = lines.field;
  m_rangeLimit = lines.limit;
  if (lines.result != kDone) return lines.result;
  SendAndWait(lines.text.c_str(), 1000);
  return Judge(27);
}

int CKdxProtocol::ReadHeaterParams() {
  SendAndWait("!L\r\n", 2000);
  return Judge(29);
}

int CKdxProtocol::WriteHeaterParams() {
  // Older firmware takes six decimal texts of eight characters, such as "0100.000" for 100. From
  // 2.4 on it takes eight binary floats, from kCurveA to kD, without kR0.
  if (m_fVersion.load() < 2.4f) {
    char text[128];
    std::snprintf(text, sizeof text, "!K\r\n%08.3f\n%08.3f\n%08.3f\n%08.3f\n%08.3f\n%08.3f\n", m_heater[kR0],
                  m_heater[kPT1a], m_heater[kPT1b], m_heater[kP], m_heater[kI], m_heater[kD]);
    SendAndWait(text, 1000);
  } else {
    char frame[36] = {'!', 'K', '\r', '\n'};
    for (int i = 0; i < 8; ++i) {
      const float f = static_cast<float>(m_heater[kCurveA + i]);
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      // Lowest byte first, whatever the host's byte order: 1.0f (0x3F800000) goes out as 00 00 80
      // 3F.
      for (int b = 0; b < 4; ++b) frame[4 + 4 * i + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    // The length is 4 + 8 * 4; it is given because the floats may contain zero bytes.
    SendAndWait(frame, 1000, 36);
  }
  return Judge(30);
}

int CKdxProtocol::ReadParameters(CKdxMethodParams& record) {
  SendAndWait("!P\r\n", 1000);
  const int r = Judge(31);
  if (r == kDone) {
    // The receiving thread replaces m_unit under the same lock, so the copy cannot mix two
    // replies.
    std::lock_guard<std::mutex> lock(m_unitLock);
    record.AssignMasked(m_unit);
  }
  return r;
}

void CKdxProtocol::ParseReply(CReceiveQueue& q) {
  for (;;) {
    const int end = q.FindString("\r\n");
    if (end < 0) return;
    // Replies of fixed length may carry CR LF among their bytes: such a line
    // ends at its fixed place. One that is too short is dropped once enough
    // bytes are there to tell, never read with the next line's bytes.
    if (q.GetSize() >= 2 && q.GetAt(0) == '!' && (q.GetAt(1) == 'D' || q.GetAt(1) == 'U')) {
      // Lengths without the closing CR LF. In "!U" 0D 0A 01 02 0D 0A the first CR LF is found at
      // 2, but the line ends at 6; with only four bytes received, the parser waits.
      const int length = q.GetAt(1) == 'D' ? 3 : 6;
      if (q.GetSize() < length + 2) {
        if (length == 3 && end == 2) {
          q.RemoveRange(0, end + 2);  // "!D" alone: no status byte can follow
          continue;
        }
        return;  // wait for the rest
      }
      if (q.GetAt(length) == '\r' && q.GetAt(length + 1) == '\n') {
        ParseLine(q, length);
        q.RemoveRange(0, length + 2);
      } else {
        q.RemoveRange(0, end + 2);
      }
      continue;
    }
    ParseLine(q, end);
    q.RemoveRange(0, end + 2);
  }
}

void CKdxProtocol::ParseLine(CReceiveQueue& q, int n) {
  if (n < 1 || q.GetAt(0) != '!') {
    // Ends the wait without filling a slot, so if nothing else came Judge returns kNoReply without
    // the full timeout.
    m_replyEvent.Set();
    return;
  }
  const char letter = n >= 2 ? static_cast<char>(q.GetAt(1)) : 0;
  auto reply = [this](int code) {
    // The code is stored before the event is set, so the woken command finds it.
    m_nReplyCode = code;
    m_replyEvent.Set();
  };
  switch (letter) {
    case 'A': reply(22); break;
    case 'B': reply(21); break;
    case 'D': {
      const int b = q.GetAt(2);
      bool good = true;
      if ((b >= 1 && b <= 5) || (b >= 10 && b <= 17) || b == 19)
        m_nStatus = b;
      else if (b >= 128 && b <= 133)
        m_nErrorCode = b;
      else
        good = false;
      // A byte outside the known ranges sets no event, and the command goes on waiting.
      if (!good) break;
      if (m_bPosting.load()) Post(b);
      m_replyEvent.Set();
      break;
    }
    case 'K': reply(30); break;
    case 'L': {
      m_nReplyCode = 29;
      if (m_fVersion.load() < 2.4f) {
        // Eight characters every nine columns here, nine every ten from 2.4 on. Columns beyond the
        // end of the line give 0.
        const int cols[6] = {3, 12, 21, 30, 39, 48};
        const int slots[6] = {kR0, kPT1a, kPT1b, kP, kI, kD};
        for (int i = 0; i < 6; ++i) m_heater[slots[i]] = FieldDouble(q, cols[i], 8, n);
      } else {
        for (int i = 0; i < 8; ++i) m_heater[kCurveA + i] = FieldDouble(q, 3 + 10 * i, 9, n);
      }
      m_replyEvent.Set();
      break;
    }
    case 'M': reply(20); break;
    case 'P': {
      CKdxMethodParams u;
      u.sections = CKdxMethodParams::kSectionUnit;
      u.samplingTime = FieldInt(q, 3, 4, n);
      u.postSamplingTime = FieldInt(q, 8, 3, n);
      u.desorptionTime = FieldInt(q, 12, 3, n);
      u.injectionTime = FieldInt(q, 16, 3, n);
      u.cleaningTime = FieldInt(q, 20, 3, n);
      u.coolingTime = FieldInt(q, 24, 3, n);
      u.samplingTemperature = FieldInt(q, 28, 3, n);
      u.samplingTemperature = FieldInt(q, 32, 3, n);
      u.desorptionTemperature = FieldInt(q, 36, 3, n);
      u.injectionTemperature = FieldInt(q, 40, 3, n);
      u.cleaningTemperature = FieldInt(q, 44, 3, n);
      u.samplingFlow = FieldInt(q, 48, 3, n);
      u.detectorLineTemperature = FieldInt(q, 52, 3, n);
      u.samplingLineTemperature = FieldInt(q, 56, 3, n);
      u.valveConfig = FieldInt(q, 60, 3, n);
      u.cyclicOperation = FieldInt(q, 64, 3, n);
      // Seconds back to minutes, rounded to the nearest: 89 gives 1, 90 gives 2 and 9960 gives
      // 166.
      u.cycleTime = static_cast<int>(FieldInt(q, 68, 4, n) * 0.016666668f + 0.5f);
      u.shortInjection = FieldInt(q, 73, 3, n);
      u.autoStart = FieldInt(q, 77, 3, n);
      {
        std::lock_guard<std::mutex> lock(m_unitLock);
        m_unit = u;
      }
      reply(31);
      break;
    }
    case 'S': reply(23); break;
    case 'T':
      m_nStatus = 2;
      reply(24);
      break;
    case 'U': {
      m_nReplyCode = 25;
      m_state[kSelection] = q.GetAt(2);
      m_state[kDoneByte] = q.GetAt(3);
      m_state[kResult] = q.GetAt(4);
      m_state[kPowerOn] = q.GetAt(5);
      const int verdict = SelfCheckVerdict(m_state[kSelection], m_state[kResult]);
      if (verdict == kCodeSelfCheckRunning) m_nStatus = 2;
      // Sent before the event is set, so the frame gets the verdict, or its timeout passes, before
      // the waiting command goes on.
      Notify(verdict);
      m_replyEvent.Set();
      break;
    }
    case 'V':
      // The line needs at least five characters, as in "!V2.4". Anything else sets no event, so
      // CheckVersion times out.
      if (n + 2 >= 7 && q.GetAt(3) == '.') {
        m_fVersion = static_cast<float>(FieldDouble(q, 2, 3, n));
        reply(28);
      }
      break;
    case 'X':
      m_nReplyCode = 26;
      Notify(kCodeCancelled);
      m_replyEvent.Set();
      break;
    case 'Y': {
      // A temperature report: no reply to any command, so no command's wait ends here.
      const int value = FieldInt(q, 2, 3, n);
      // This is what keeps the watchdog quiet; replies to commands do not count as activity.
      m_bActivity = 1;
      // The value goes in the high word: 120 gives 120 * 65536 + 18 = 7864338.
      Post(static_cast<LPARAM>((static_cast<unsigned>(value) & 0xFFFFu) << 16) + kCodeTemperature);
      break;
    }
    case 'Z':
      m_nReplyCode = 27;
      Notify(kCodeParametersReceived);
      m_replyEvent.Set();
      break;
    default: break;  // malformed: no event
  }
}

}  // namespace kdx
