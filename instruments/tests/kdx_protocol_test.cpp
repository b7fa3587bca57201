/*
 * Tests the KDX unit's protocol class without a serial port. A scripted subclass records each send
 * and feeds a canned reply to the parser inside that same call, so a command's reply is already in
 * when its wait begins. The parser tests feed lines directly and check the result, the slots, the
 * reply event, the receive queue and the codes posted to the main frame. The command tests check
 * the return code against the exact bytes sent. Firmware-dependent cases must feed a version line
 * first, since the protocol object remembers it.
 */
#include "instruments/kdx_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/frame_messages.h"
#include "platform/testing/recording_frame_sink.h"

namespace {

// A protocol whose transport records what is sent and answers from a script
// at once, on the sending thread.
class ScriptedProtocol : public CKdxProtocol {
 public:
  ScriptedProtocol() : CKdxProtocol(1) {}
  void Send(const char* data, int length) override {
    // A positive length keeps zero bytes inside a command; otherwise the data is taken as a string
    // that ends at its first zero byte.
    sent.push_back(length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string(data));
    // Each send uses up one script entry. With the script empty nothing is fed, which is how a
    // silent unit is played.
    if (!replies.empty()) {
      Feed(replies.front());
      replies.pop_front();
    }
  }
  // Hands bytes to the parser as the link does: from the first "!" on, each
  // complete line.
  void Feed(const std::string& bytes) {
    for (char c : bytes) {
      // Bytes ahead of the first "!" are dropped, but once a "!" is queued everything is kept,
      // because binary status bytes may hold any value.
      if (c != '!' && queue.FindByte('!') < 0) continue;
      queue.Add(static_cast<BYTE>(c));
      // The parser runs again on every added byte for as long as a CR LF stays queued, so a line
      // it left as too short is retried when more arrives. The result kept is that of the latest
      // parse.
      if (queue.FindString("\r\n") >= 0) last = ParseReply(queue);
    }
  }
  std::vector<std::string> sent;
  std::deque<std::string> replies;
  CReceiveQueue queue;
  int last = 0;
};

// Takes numbers because status lines carry zero bytes and values above 127; appending them one at
// a time keeps a zero from ending the string.
std::string Line(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s + "\r\n";
}

std::string ParamLine(int samplingTime) {
  char buf[128];
  // The sampling time is padded to four digits, 45 becoming 0045, so that the columns after it
  // stay where the parser reads them. It must lie within 0 to 9999.
  std::snprintf(buf, sizeof buf,
                "!P %04d 031 112 061 062 313 024 026 201 191 221 302 101 099 003 001 0150 004 012\r\n", samplingTime);
  return buf;
}

using velmora::testing::ScopedRecordingFrameSink;

// Codes come back in the order they were posted; other frame messages are left out, so they cannot
// disturb a comparison.
std::vector<LPARAM> UnitCodes(const ScopedRecordingFrameSink& sink) {
  std::vector<LPARAM> codes;
  for (const auto& m : sink->messages())
    if (m.msg == platform::WM_MESSUNGSTATUS && m.wParam == platform::kStatusKdxUnit) codes.push_back(m.lParam);
  return codes;
}

}  // namespace

TEST(KdxProtocolParse, LinesSetSlotsAndReportCodes) {
  // A result of 101 does not mean a usable reply: "!Vxyz" returns it, yet leaves the slots at
  // KDX_NONE and the event unset. A "D" byte of 4 goes to the status slot and 130 to the error
  // slot, while 7 is posted but still returns -102. "!Y045" packs its number into the high word:
  // 45 * 65536 + 18 = 2949138.
  struct Case {
    std::string line;
    int result;
    int reply;
    int status;
    int error;
    bool signalled;
    std::vector<LPARAM> codes;
  } cases[] = {
      {"!A\r\n", 101, 22, KDX_NONE, KDX_NONE, true, {}},
      {"!V2.31\r\n", 101, 28, KDX_NONE, KDX_NONE, true, {}},
      {"!Vxyz\r\n", 101, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
      {"!V2\r\n", 101, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
      {Line({'!', 'D', 4}), 101, KDX_NONE, 4, KDX_NONE, true, {4}},
      {Line({'!', 'D', 130}), 101, KDX_NONE, KDX_NONE, 130, true, {130}},
      {Line({'!', 'D', 7}), -102, KDX_NONE, KDX_NONE, KDX_NONE, false, {7}},
      {"!T\r\n", 101, 24, 2, KDX_NONE, true, {}},
      {"!X\r\n", 101, 26, KDX_NONE, KDX_NONE, true, {8}},
      {"!Z\r\n", 101, 27, KDX_NONE, KDX_NONE, true, {7}},
      {"!Y045\r\n", 101, KDX_NONE, KDX_NONE, KDX_NONE, false, {45 * 65536 + 18}},
      {Line({'!', 'U', 0x44, 0, 0x41, 0}), 101, 25, KDX_NONE, KDX_NONE, true, {134}},
      {Line({'!', 'U', 0x44, 0, 0x40, 0}), 101, 25, KDX_NONE, KDX_NONE, true, {3}},
      {Line({'!', 'U', 0x45, 0, 0xFF, 0}), 101, 25, 2, KDX_NONE, true, {2}},
      {"!Q\r\n", -102, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
      // Fixed-column replies too short for their fields are malformed.
      {"!P 0030 031\r\n", -102, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
      {"!L 1.0\r\n", -102, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
      {"!Y45\r\n", -102, KDX_NONE, KDX_NONE, KDX_NONE, false, {}},
  };
  for (const Case& c : cases) {
    // A new sink for each case, in place before any byte is fed, so that codes from one line are
    // not counted for the next.
    ScopedRecordingFrameSink sink;
    ScriptedProtocol p;
    p.SendAndWait("", 0);  // resets the slots
    p.Feed(c.line);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(p.last, c.result);
    EXPECT_EQ(p.GetReplyCode(), c.reply);
    EXPECT_EQ(p.GetStatusSlot(), c.status);
    EXPECT_EQ(p.GetErrorCode(), c.error);
    EXPECT_EQ(WaitForReply(1, p.replyEvent()), c.signalled);
    // Malformed lines must leave the queue empty too, or their remains would stand in front of the
    // next reply.
    EXPECT_EQ(p.queue.GetSize(), 0);
    EXPECT_EQ(UnitCodes(sink), c.codes);
  }
}

TEST(KdxProtocolParse, ShortStatusLinesWaitForMoreBytes) {
  ScriptedProtocol p;
  // A complete status line has five bytes: "!", "D", the code, CR and LF. This one has four, so
  // the code is absent.
  p.Feed("!D\r\n");
  EXPECT_EQ(p.queue.GetSize(), 4);  // kept: read again with what follows
  p.Feed("!V2.40\r\n");
  EXPECT_EQ(p.queue.GetSize(), 0);
  EXPECT_FLOAT_EQ(p.GetVersion(), 2.40f);

  // The explicit lengths matter: the full line below holds a zero byte, where a plain literal
  // would be cut off.
  p.Feed(std::string("!U\x10\r\n", 5));
  EXPECT_EQ(p.queue.GetSize(), 5);
  p.Feed(std::string("!U\x10\x08\x18\x00\r\n", 8));  // the full line that follows wins
  EXPECT_EQ(p.GetState(1), 0x10);
  EXPECT_EQ(p.GetState(0), 0x18);
  EXPECT_EQ(p.queue.GetSize(), 0);
}

TEST(KdxProtocolParse, StateBytesHoldingCrLfWakeNoLaterCommand) {
  ScriptedProtocol p;
  // The first two state bytes look like a line end after only four bytes, so the parser has to go
  // by the length of a "U" line, eight bytes, and not by the first CR LF.
  p.Feed(Line({'!', 'U', 0x0D, 0x0A, 0x41, 0x00}));
  // The indices do not follow the wire: the first state byte is state 1, the second state 2 and
  // the third state 0.
  EXPECT_EQ(p.GetState(1), 0x0D);
  EXPECT_EQ(p.GetState(2), 0x0A);
  EXPECT_EQ(p.GetState(0), 0x41);
  // What followed the CR LF inside the state bytes is no reply of its own: the
  // next command's wait goes on until its reply line is complete.
  p.replyEvent().Reset();
  p.Feed("!");
  EXPECT_FALSE(WaitForReply(1, p.replyEvent()));
  EXPECT_EQ(p.last, KDX_MALFORMED);
  p.Feed("A\r\n");
  EXPECT_TRUE(WaitForReply(1, p.replyEvent()));
  EXPECT_EQ(p.GetReplyCode(), 22);
  EXPECT_EQ(p.queue.GetSize(), 0);
}

TEST(KdxProtocolParse, FixedColumnReplies) {
  ScriptedProtocol p;
  p.Feed(ParamLine(1200));
  const CMethodParams& r = p.GetParameters();
  EXPECT_EQ(r.m_nUnitSamplingTime, 1200);
  EXPECT_EQ(r.m_nUnitPostSamplingTime, 31);
  EXPECT_EQ(r.m_nUnitSamplingTemperature, 26);  // the later field wins
  EXPECT_EQ(r.m_nVentilConfig, 3);
  EXPECT_EQ(r.m_nUnitParam4, 1);
  // 150 / 60 is 2.5, so this also pins that a half rounds up.
  EXPECT_EQ(r.m_nUnitParam3, 3);  // 150 s in minutes, rounded
  EXPECT_EQ(r.m_nUnitParam1, 4);
  EXPECT_EQ(r.m_nUnitParam2, 12);

  // The version decides how "L" lines are read. With 2.40, eight ten-column values fill 1 to 8;
  // with 2.31, six nine-column values start at index 0 and the last lands in 8.
  p.Feed("!V2.40\r\n");
  p.Feed("!L    1.1000    2.2000    3.3000    4.4000    5.5000    6.6000    7.7000    8.8000\r\n");
  EXPECT_DOUBLE_EQ(p.GetValue(1), 1.1);
  EXPECT_DOUBLE_EQ(p.GetValue(8), 8.8);
  p.Feed("!V2.31\r\n");
  p.Feed("!L    1.100    5.000    6.000    7.000    8.000    9.000\r\n");
  EXPECT_DOUBLE_EQ(p.GetValue(0), 1.1);
  EXPECT_DOUBLE_EQ(p.GetValue(8), 9.0);
}

TEST(KdxProtocolCommands, ResultsByReply) {
  // The flag bytes show how arguments are packed: a nonzero first one sets bit 0 and a nonzero
  // second one bit 1, so (5, 1) sends 3. With both zero no flag byte follows the command.
  struct Case {
    const char* name;
    std::function<int(ScriptedProtocol&)> op;
    std::string reply;  // empty: the unit stays silent
    int result;
    std::string sent;
  } cases[] = {
      {"version", [](auto& p) { return p.CheckVersion(); }, "!V2.31\r\n", 100, "!V\r\n"},
      {"old version", [](auto& p) { return p.CheckVersion(); }, "!V2.20\r\n", -101, "!V\r\n"},
      {"garbled version", [](auto& p) { return p.CheckVersion(); }, "!Vxyz\r\n", -100, "!V\r\n"},
      {"other reply", [](auto& p) { return p.CheckVersion(); }, "!B\r\n", KDX_NONE, "!V\r\n"},
      {"mode 0", [](auto& p) { return p.SetMode(0); }, "!A\r\n", 101, "!A\r\n"},
      {"mode 1", [](auto& p) { return p.SetMode(1); }, "!S\r\n", 101, "!S\r\n"},
      {"mode 2", [](auto& p) { return p.SetMode(2); }, "", -103, ""},
      {"status", [](auto& p) { return p.GetStatus(1); }, Line({'!', 'D', 4}), 4, "!D\r\n"},
      {"error byte", [](auto& p) { return p.GetStatus(1); }, Line({'!', 'D', 130}), KDX_NONE, "!D\r\n"},
      {"silent", [](auto& p) { return p.GetStatus(1); }, "", -100, "!D\r\n"},
      {"flags", [](auto& p) { return p.SetFlags(0, 1); }, "!M\r\n", 101, "!M\r\n\x02"},
      {"zero flags", [](auto& p) { return p.SetFlags(0, 0); }, "!M\r\n", 101, "!M\r\n"},
      {"both flags", [](auto& p) { return p.SetFlags(5, 1); }, "!M\r\n", 101, "!M\r\n\x03"},
      {"B", [](auto& p) { return p.SendCommandB(); }, "!B\r\n", 101, "!B\r\n"},
      {"state", [](auto& p) { return p.ReadState(); }, Line({'!', 'U', 0x10, 0, 0x18, 0}), 101, "!U\r\n"},
      {"stop", [](auto& p) { return p.Stop(); }, "!X\r\n", 101, "!X\r\n"},
      {"test", [](auto& p) { return p.StartTest(false); }, "!T\r\n", 101, "!T\r\n\xFF\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProtocol p;
    if (!c.reply.empty()) p.replies.push_back(c.reply);
    EXPECT_EQ(c.op(p), c.result);
    if (c.sent.empty()) {
      EXPECT_TRUE(p.sent.empty());
    } else {
      // Exactly one send: trailing bytes such as the flags must go out in the same call as their
      // command.
      ASSERT_EQ(p.sent.size(), 1u);
      EXPECT_EQ(p.sent[0], c.sent);
    }
  }
}

TEST(KdxProtocolCommands, GetStatusPostsOnlyWhenNotQuiet) {
  ScopedRecordingFrameSink sink;
  ScriptedProtocol p;
  // One reply for each call. The quiet call comes first because the sink spans both, and the last
  // check allows a single code in total.
  p.replies = {Line({'!', 'D', 5}), Line({'!', 'D', 5})};
  EXPECT_EQ(p.GetStatus(1), 5);
  EXPECT_TRUE(UnitCodes(sink).empty());
  EXPECT_EQ(p.GetStatus(0), 5);
  EXPECT_EQ(UnitCodes(sink), std::vector<LPARAM>{5});
}

TEST(KdxProtocolCommands, WriteParametersChecksRangesByFirmware) {
  CMethodParams m;
  m.m_nUnitSamplingTime = 1200;
  m.m_nUnitPostSamplingTime = 30;
  m.m_nUnitParam3 = 2;
  m.m_nUnitParam2 = 12;
  m.m_nVentilConfig = 2;
  // The same 200 is refused on 2.00 and accepted from 2.50, whereas 1000 and -1 are refused even
  // on 3.10.
  struct Case {
    const char* version;
    int cleaningTemperature;
    int result;
  } cases[] = {{"!V2.00\r\n", 200, -103}, {"!V2.50\r\n", 200, 101}, {"!V3.10\r\n", 1000, -103},
               {"!V3.10\r\n", -1, -103}, {"!V3.10\r\n", 200, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + std::to_string(c.cleaningTemperature));
    ScriptedProtocol p;
    // Fed directly instead of through CheckVersion, which would add a "!V" to the recorded sends.
    p.Feed(c.version);
    m.m_nUnitCleaningTemperature = c.cleaningTemperature;
    p.replies.push_back("!Z\r\n");
    EXPECT_EQ(p.WriteParameters(m), c.result);
    // The range check comes before any output: a refused write sends nothing, not even the command
    // letter, and its scripted reply stays unused.
    if (c.result != 101) {
      EXPECT_TRUE(p.sent.empty());
      continue;
    }
    ASSERT_EQ(p.sent.size(), 1u);
    const std::string& z = p.sent[0];
    const bool v31 = std::string(c.version) == "!V3.10\r\n";
    // The two minutes in m_nUnitParam3 go out as 0120 seconds. The last field carries the 12 of
    // m_nUnitParam2 on 3.10, but is 002 on 2.50.
    EXPECT_EQ(z, std::string("!Z\r\n1200\n030\n000\n000\n000\n000\n000\n000\n000\n000\n200\n000\n000\n000\n002\n000\n0120\n000\n") +
                     (v31 ? "012\n" : "002\n"));
  }
}

TEST(KdxProtocolCommands, ReadParametersFillsTheUnitSection) {
  CMethodParams m;
  m.m_nSections = 0x01;
  ScriptedProtocol p;
  p.replies.push_back(ParamLine(45));
  EXPECT_EQ(p.ReadParameters(m), 101);
  // A successful read adds bit 0x08 to the sections already set: 0x01 becomes 0x09.
  EXPECT_EQ(m.m_nSections, 0x09);
  EXPECT_EQ(m.m_nUnitSamplingTime, 45);
  EXPECT_EQ(m.m_nUnitCoolingTime, 313);
  EXPECT_EQ(m.m_nSammelFluss, 302);

  p.replies.push_back("!P 0030\r\n");  // truncated: dropped, the command gets no reply
  EXPECT_EQ(p.ReadParameters(m), -100);
  // The failed read clears 0x08 again and keeps the other section. The field values remain from
  // the earlier read, so the bit, not the values, tells whether the last read succeeded.
  EXPECT_EQ(m.m_nSections, 0x01);
  EXPECT_EQ(m.m_nUnitSamplingTime, 45);
}
