/*
 * Runs the unit's commands as a send, wait and judge sequence over slots shared by two threads.
 * SendAndWait empties the slots on the caller's thread, sends the line and waits; ParseReply, on
 * the monitor thread, decodes the answer into the slots and signals the reply event. Judge then
 * compares the slots with the reply code the command expects. Since there is one set of slots, a
 * command started during another's wait clears what the first one would judge. StartTest goes
 * further and counts reply lines after its acknowledgement.
 */
#include "instruments/kdx_protocol.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/frame_messages.h"

namespace {

// How long the monitor thread waits for the owner window to handle a code it
// sends; a code that times out is still handled later.
constexpr DWORD kSendTimeoutMs = 1000;

// Length of the complete line at the start of the queue, with its CR LF
// (0 when the queue holds no complete line).
int LineLength(const CReceiveQueue& q) {
  const int end = q.FindString("\r\n");
  return end < 0 ? 0 : end + 2;
}

// The decimal field of the line (read only inside it).
int IntField(CReceiveQueue& q, int pos, int len) {
  // A missing or non-numeric field reads as 0.
  const char* t = q.Extract(pos, len);
  return t ? std::atoi(t) : 0;
}

}  // namespace

bool WaitForReply(DWORD timeoutMs, platform::Event& event) {
  if (timeoutMs == 0) return true;
  return platform::WaitPumping(event, timeoutMs) == WAIT_OBJECT_0;
}

// Each selected bit of a demands its own mask in d, and unselected sections are not checked. With
// a = 0x50, d must contain 0x40 and 0x18; d = 0x50 fails because 0x08 is missing. Bits 0 and 1 of
// a play no part.
bool KdxSectionsInOrder(BYTE a, BYTE d) {
  auto sel = [a](int bit) { return (a & (1 << bit)) != 0; };
  auto ok = [d](int mask) { return (d & mask) == mask; };
  return (!sel(7) || ok(0x80)) && (!sel(6) || ok(0x40)) && (!sel(5) || ok(0x20)) &&
         (!sel(4) || ok(0x18)) && (!sel(3) || ok(0x06)) && (!sel(2) || ok(0x01));
}

CKdxProtocol::CKdxProtocol(platform::WindowId owner) { SetOwnerWindow(owner); }

CKdxProtocol::~CKdxProtocol() = default;

void CKdxProtocol::SetOwnerWindow(platform::WindowId owner) {
  m_hOwner = owner;
  m_bPosting = owner != platform::kNoWindow;
}

// The owner window is not passed on here; m_hOwner only decides in ParseReply whether a code is
// reported at all.
void CKdxProtocol::Post(LPARAM code) const {
  platform::PostFrameMessage(platform::WM_MESSUNGSTATUS, platform::kStatusKdxUnit, code);
}

void CKdxProtocol::SendToOwner(LPARAM code) const {
  platform::SendFrameMessage(platform::WM_MESSUNGSTATUS, platform::kStatusKdxUnit, code, kSendTimeoutMs);
}

void CKdxProtocol::SignalReply() {
  // Counted before the event is set, so a waiter woken by it already sees the new number.
  ++m_nLines;
  m_replyEvent.Set();
}

int CKdxProtocol::ParseReply(CReceiveQueue& q) {
  const int line = LineLength(q);
  if (line == 0) return KDX_DONE;
  const bool owner = m_hOwner.load() != platform::kNoWindow;
  int result = KDX_DONE;
  // Malformed and progress lines leave this false: they neither wake a waiting command nor count
  // as reply lines.
  bool signal = true;
  auto drop = [&] {
    result = KDX_MALFORMED;
    signal = false;
  };
  if (q.GetAt(0) == '!') {
    switch (q.GetAt(1)) {
      case 'A': m_nReplyCode = 22; break;
      case 'B': m_nReplyCode = 21; break;
      case 'D': {
        // A short status line is read again once more bytes have arrived.
        if (q.GetSize() < 5) return KDX_DONE;
        const BYTE s = q.GetAt(2);
        // Status and error bytes go to separate slots and no reply code is set, so GetStatus
        // cannot judge by an expected code.
        if ((s >= 1 && s <= 5) || (s >= 10 && s <= 17) || s == 19)
          m_nStatus = s;
        else if (s >= 128 && s <= 133)
          m_nErrorCode = s;
        else
          drop();
        if (owner && m_bPosting) Post(s);
        break;
      }
      case 'K': m_nReplyCode = 30; break;
      case 'L': {
        // Fields at fixed columns: a line too short for them is malformed.
        const bool old = m_fVersion.load() < 2.4f;
        // The limits are the ends of the last columns, without CR LF: 48 + 8 = 56 for the old
        // layout, 3 + 70 + 9 = 82 for the newer one.
        if (line - 2 < (old ? 56 : 82)) {
          drop();
          break;
        }
        m_nReplyCode = 29;
        if (old) {
          const int cols[6] = {3, 12, 21, 30, 39, 48};
          // Slot numbers count from 1, so the old layout fills indexes 0 and 4 to 8 and leaves 1
          // to 3 as they were.
          const int slots[6] = {1, 5, 6, 7, 8, 9};
          for (int i = 0; i < 6; ++i) {
            const char* t = q.Extract(cols[i], 8);
            m_Values[slots[i] - 1] = t ? std::atof(t) : 0.0;
          }
        } else {
          // The newer layout fills indexes 1 to 8; index 0 keeps its earlier value.
          for (int i = 0; i < 8; ++i) {
            const char* t = q.Extract(3 + 10 * i, 9);
            m_Values[i + 1] = t ? std::atof(t) : 0.0;
          }
        }
        break;
      }
      case 'M': m_nReplyCode = 20; break;
      case 'P': {
        // The last field starts at column 77 and is 3 wide, hence 80.
        if (line - 2 < 80) {
          drop();
          break;
        }
        CMethodParams& p = m_Params;
        p.m_nUnitSamplingTime = IntField(q, 3, 4);
        p.m_nUnitPostSamplingTime = IntField(q, 8, 3);
        p.m_nUnitDesorptionTime = IntField(q, 12, 3);
        p.m_nUnitInjectionTime = IntField(q, 16, 3);
        p.m_nUnitCleaningTime = IntField(q, 20, 3);
        p.m_nUnitCoolingTime = IntField(q, 24, 3);
        p.m_nUnitSamplingTemperature = IntField(q, 28, 3);
        p.m_nUnitSamplingTemperature = IntField(q, 32, 3);
        p.m_nUnitDesorptionTemperature = IntField(q, 36, 3);
        p.m_nUnitInjectionTemperature = IntField(q, 40, 3);
        p.m_nUnitCleaningTemperature = IntField(q, 44, 3);
        p.m_nSammelFluss = IntField(q, 48, 3);
        p.m_nUnitTransfer1Temperature = IntField(q, 52, 3);
        p.m_nUnitTransfer2Temperature = IntField(q, 56, 3);
        p.m_nVentilConfig = IntField(q, 60, 3);
        p.m_nUnitParam4 = IntField(q, 64, 3);
        // Divides by 60 and rounds to the nearest whole number: 100 gives 1.67 + 0.5, cut to 2.
        // WriteParameters multiplies by 60 again, so that value would go back as 120.
        p.m_nUnitParam3 = static_cast<int>(IntField(q, 68, 4) * 0.016666668f + 0.5f);
        p.m_nUnitParam1 = IntField(q, 73, 3);
        p.m_nUnitParam2 = IntField(q, 77, 3);
        // Stored after all the fields, so a command that finds 31 in the slot also finds the
        // complete record.
        m_nReplyCode = 31;
        break;
      }
      case 'S': m_nReplyCode = 23; break;
      case 'T':
        m_nReplyCode = 24;
        m_nStatus = KDX_CODE_BUSY;
        // SignalReply has not counted this line yet, hence the + 1: with 7 lines so far the base
        // is 8, the count once this reply is signalled.
        m_nLinesAtTest = m_nLines.load() + 1;
        break;
      case 'U': {
        // The state bytes are binary and may themselves be 13, 10, which looks like a line end
        // after four bytes. The full eight bytes are therefore required, whatever line says.
        if (q.GetSize() < 8) return KDX_DONE;
        m_nReplyCode = 25;
        // The bytes arrive in the order 1, 2, 0, 3.
        m_State[1] = q.GetAt(2);
        m_State[2] = q.GetAt(3);
        m_State[0] = q.GetAt(4);
        m_State[3] = q.GetAt(5);
        const BYTE a = m_State[1];
        if (a & 0x01) m_nStatus = KDX_CODE_BUSY;
        // The owner is told before the reply is signalled, so the waiting command resumes only
        // after the message was handled or timed out.
        if (owner) {
          SendToOwner((a & 0x01) ? KDX_CODE_BUSY
                                 : KdxSectionsInOrder(a, m_State[0]) ? KDX_CODE_SECTIONS_OK
                                                                     : KDX_CODE_SECTION_FAULT);
        }
        break;
      }
      case 'V':
        // The shortest accepted form is seven bytes, such as "!V2.4" with CR LF. Anything else is
        // removed without a signal, and CheckVersion runs into its time-out.
        if (line < 7 || q.GetAt(3) != '.') {
          q.RemoveAt(0, line);
          return KDX_DONE;
        }
        if (const char* t = q.Extract(2, 4)) m_fVersion = static_cast<float>(std::atof(t));
        m_nReplyCode = 28;
        break;
      case 'X':
        m_nReplyCode = 26;
        if (owner) SendToOwner(KDX_CODE_STOPPED);
        break;
      case 'Y': {
        if (line - 2 < 5) {
          drop();
          break;
        }
        const int n = IntField(q, 2, 3);
        m_bProgress = 1;
        // The number sits above the low 16 bits: 50 is posted as 50 x 65536 + 18 = 3276818.
        if (owner) Post(static_cast<LPARAM>(n) * 65536 + KDX_CODE_PROGRESS);
        signal = false;
        break;
      }
      case 'Z':
        m_nReplyCode = 27;
        if (owner) SendToOwner(KDX_CODE_PARAMETERS_WRITTEN);
        break;
      default: drop(); break;
    }
  } else {
    // No reply line: the rest of a state line whose bytes held CR LF, say.
    drop();
  }
  if (signal) SignalReply();
  q.RemoveAt(0, line);
  return result;
}

// Slots and event are cleared before sending, since a fast reply could otherwise be wiped out. The
// result of the wait is ignored: the slots alone tell Judge what came.
void CKdxProtocol::SendAndWait(const char* line, DWORD timeoutMs, int length) {
  m_nReplyCode = KDX_NONE;
  m_nErrorCode = KDX_NONE;
  m_nStatus = KDX_NONE;
  m_replyEvent.Reset();
  Send(line, length);
  WaitForReply(timeoutMs, m_replyEvent);
}

int CKdxProtocol::Judge(int expectedReply) const {
  // No reply means that all three slots are empty; a status byte arriving in place of the expected
  // reply gives KDX_NONE instead.
  if (m_nReplyCode == KDX_NONE && m_nErrorCode == KDX_NONE && m_nStatus == KDX_NONE) return KDX_NO_REPLY;
  return m_nReplyCode == expectedReply ? KDX_DONE : KDX_NONE;
}

int CKdxProtocol::CheckVersion() {
  // Forgets the earlier version, so a silent unit counts as version 0 and the old formats apply
  // until a version is read.
  m_fVersion = 0.0f;
  SendAndWait("!V\r\n", 200);
  const int r = Judge(28);
  if (r != KDX_DONE) return r;
  return m_fVersion.load() >= 2.3f ? KDX_VERSION_OK : KDX_OLD_FIRMWARE;
}

int CKdxProtocol::SetMode(int mode) {
  if (mode != 0 && mode != 1) return KDX_OUT_OF_RANGE;
  SendAndWait(mode == 0 ? "!A\r\n" : "!S\r\n", 1000);
  return Judge(mode == 0 ? 22 : 23);
}

int CKdxProtocol::GetStatus(int quiet) {
  const bool posting = m_bPosting;
  // Quiet only suppresses the posted status code; the former setting returns after the wait.
  m_bPosting = quiet == 0;
  SendAndWait("!D\r\n", 1000);
  m_bPosting = posting;
  // No reply code is -1, so this tests only for silence. If just an error byte came, the result is
  // KDX_NONE and the byte is in m_nErrorCode.
  if (Judge(-1) == KDX_NO_REPLY) return KDX_NO_REPLY;
  return m_nStatus;
}

int CKdxProtocol::SetFlags(int a, int b) {
  // A flag byte of 0 ends the text: the unit then gets the bare command.
  const char line[6] = {'!', 'M', '\r', '\n', static_cast<char>((a != 0 ? 1 : 0) | (b > 0 ? 2 : 0)), 0};
  SendAndWait(line, 1000);
  return Judge(20);
}

int CKdxProtocol::SendCommandB() {
  SendAndWait("!B\r\n", 1000);
  return Judge(21);
}

int CKdxProtocol::ReadState() {
  // Cleared first, so a failed read does not leave old selection and result bytes behind; bytes 2
  // and 3 keep their values.
  m_State[0] = 0;
  m_State[1] = 0;
  m_bStateValid = 0;
  SendAndWait("!U\r\n", 1000);
  const int r = Judge(25);
  if (r == KDX_DONE) m_bStateValid = 1;
  return r;
}

void CKdxProtocol::AbortWaits() {
  // The flag is set before the events, so a waiter they wake finds it. A command whose slots are
  // still empty then reports no reply.
  m_bStop = 1;
  m_stopEvent.Set();
  m_replyEvent.Set();
}

int CKdxProtocol::Stop() {
  m_bStop = 1;
  // Stays set until the next StartTest, so the section wait cannot miss it even though the command
  // below resets the reply event.
  m_stopEvent.Set();
  m_replyEvent.Set();
  SendAndWait("!X\r\n", 1000);
  return Judge(26);
}

int CKdxProtocol::StartTest(bool wait) {
  m_State[1] = static_cast<BYTE>(m_State[1] | 0x02);
  m_State[2] = 0;
  // Sent as zero-terminated text. Byte 1 is never 0 because 0x02 was just set; a 0 in byte 3
  // shortens the command to five bytes.
  const char line[7] = {'!', 'T', '\r', '\n', static_cast<char>(m_State[1].load()),
                        static_cast<char>(m_State[3].load()), 0};
  m_bStop = 0;
  m_stopEvent.Reset();
  SendAndWait(line, 1000);
  const int r = Judge(24);
  // A Stop pressed while the unit acknowledged the start ended the check.
  if (wait && m_bStop) return KDX_DONE;
  if (r != KDX_DONE || !wait) return r;
  // One more reply line per selected section. Lines are counted, so that two
  // verdicts in quick succession are not taken for one; Stop (or a lost line)
  // ends the wait at once through the stop event.
  unsigned target = m_nLinesAtTest.load();
  // Copied before the waits, because a state reply may overwrite m_State[1] meanwhile.
  const BYTE selected = m_State[1];
  // Only bits 2 to 7 ask for a line. With 0x16 selected, bits 0x04 and 0x10 count; from a base of
  // 8 the targets are 9 and 10.
  for (int bit = 0x04; bit <= 0x80; bit <<= 1) {
    if (!(selected & bit)) continue;
    ++target;
    for (;;) {
      if (m_bStop) return KDX_DONE;
      // The signed difference keeps working when the unsigned counter wraps: at 0xFFFFFFFF with
      // target 1 it is -2, so the wait goes on.
      if (static_cast<int>(m_nLines.load() - target) >= 0) break;
      platform::Event* events[] = {&m_replyEvent, &m_stopEvent};
      // There is no time limit: the wait lasts until enough lines are counted or the stop flag is
      // set.
      platform::WaitPumping(events, false, INFINITE);
    }
  }
  return KDX_DONE;
}

int CKdxProtocol::WriteParameters(const CMethodParams& p) {
  struct Field {
    int value;
    int max;
  };
  const float v = m_fVersion.load();
  const bool longSampling = v > 2.1f;
  const int param2 = p.m_nUnitParam2;
  // Calculated in 64 bits so that a large value cannot overflow. The table turns anything above
  // 9999 into 10000, which fails the range check: 166 gives 9960 and passes, 167 gives 10020 and
  // is refused.
  const long long cycle = static_cast<long long>(p.m_nUnitParam3) * 60;
  // The table order is the order of the lines sent, and max also sets the width: 45 becomes 0045
  // under 9999 and 045 under 999.
  const Field fields[19] = {
      {p.m_nUnitSamplingTime, longSampling ? 9999 : 999},
      {p.m_nUnitPostSamplingTime, 999},
      {p.m_nUnitDesorptionTime, 999},
      {p.m_nUnitInjectionTime, 999},
      {p.m_nUnitCleaningTime, 999},
      {p.m_nUnitCoolingTime, 999},
      {p.m_nUnitSamplingTemperature, 999},
      {p.m_nUnitSamplingTemperature, 999},
      {p.m_nUnitDesorptionTemperature, 999},
      {p.m_nUnitInjectionTemperature, 999},
      {p.m_nUnitCleaningTemperature, 999},
      {p.m_nSammelFluss, 999},
      {p.m_nUnitTransfer1Temperature, 999},
      {p.m_nUnitTransfer2Temperature, 999},
      {p.m_nVentilConfig, 999},
      {p.m_nUnitParam4, 999},
      {cycle > 9999 ? 10000 : static_cast<int>(cycle), 9999},
      {p.m_nUnitParam1, 999},
      {param2, 999},
  };
  // Nothing is sent until all 19 values have passed, so a refused record leaves the unit
  // untouched.
  std::string text = "!Z\r\n";
  for (int i = 0; i < 19; ++i) {
    // Negative values would print as huge unsigned numbers: out of range too.
    if (fields[i].value < 0 || fields[i].value > fields[i].max) return KDX_OUT_OF_RANGE;
    int value = fields[i].value;
    // Below version 3.1 only the last digit is sent, 123 as 003; the range check still applies to
    // the full value.
    if (i == 18 && v < 3.1f) value %= 10;
    char buf[16];
    std::snprintf(buf, sizeof buf, fields[i].max == 9999 ? "%04u\n" : "%03u\n", static_cast<unsigned>(value));
    text += buf;
  }
  SendAndWait(text.c_str(), 1500);
  return Judge(27);
}

int CKdxProtocol::ReadParameters(CMethodParams& record) {
  SendAndWait("!P\r\n", 1000);
  const int r = Judge(31);
  if (r == KDX_DONE) {
    // Copied field by field, so the rest of the caller's record stays as it was. METHOD_KDX marks
    // the section as filled; on failure only that bit is cleared and the old values remain.
    const CMethodParams& p = m_Params;
    record.m_nUnitSamplingTime = p.m_nUnitSamplingTime;
    record.m_nUnitPostSamplingTime = p.m_nUnitPostSamplingTime;
    record.m_nUnitDesorptionTime = p.m_nUnitDesorptionTime;
    record.m_nUnitInjectionTime = p.m_nUnitInjectionTime;
    record.m_nUnitCleaningTime = p.m_nUnitCleaningTime;
    record.m_nUnitCoolingTime = p.m_nUnitCoolingTime;
    record.m_nUnitSamplingTemperature = p.m_nUnitSamplingTemperature;
    record.m_nUnitDesorptionTemperature = p.m_nUnitDesorptionTemperature;
    record.m_nUnitInjectionTemperature = p.m_nUnitInjectionTemperature;
    record.m_nUnitCleaningTemperature = p.m_nUnitCleaningTemperature;
    record.m_nSammelFluss = p.m_nSammelFluss;
    record.m_nUnitTransfer1Temperature = p.m_nUnitTransfer1Temperature;
    record.m_nUnitTransfer2Temperature = p.m_nUnitTransfer2Temperature;
    record.m_nVentilConfig = p.m_nVentilConfig;
    record.m_nUnitParam4 = p.m_nUnitParam4;
    record.m_nUnitParam3 = p.m_nUnitParam3;
    record.m_nUnitParam1 = p.m_nUnitParam1;
    record.m_nUnitParam2 = p.m_nUnitParam2;
    record.m_nSections |= METHOD_KDX;
  } else {
    record.m_nSections &= ~METHOD_KDX;
  }
  return r;
}
