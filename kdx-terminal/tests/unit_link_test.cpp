// The terminal's unit protocol and link: parameter lines, the reply parser
// against scripted bytes on a pseudo-terminal, and the search against the
// unit simulator among silent lines.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "instruments/tests/kdx_test_support.h"
#include "kdx-terminal/unit_link.h"
#include "platform/language.h"
#include "platform/pty.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "tools/kdx-sim/unit_runner.h"

namespace kdx {
namespace {

using kdxtest::MapComPort;
using kdxtest::WaitUntil;
using velmora::testing::RecordingUiServices;
using velmora::testing::ScopedRecordingFrameSink;

// Keeps only the unit's notifications, in the order they were recorded, so front() is the earliest
// one.
std::vector<LPARAM> Codes(const ScopedRecordingFrameSink& sink) {
  std::vector<LPARAM> codes;
  for (const auto& m : sink->messages())
    if (m.msg == WM_DEVICE_MESSAGE && m.wParam == kUnitNotification) codes.push_back(m.lParam);
  return codes;
}

// Compares the text made for the unit with the forms each firmware takes. A refused method gives
// the field at fault and no text at all, so nothing can be sent by half.
TEST(KdxParameterLines, LimitsAndFormsFollowTheFirmware) {
  struct Case {
    const char* what;
    float firmware;
    int samplingTime;
    int autoStart;
    int result;
    const char* firstLine;
    const char* lastLine;
  };
  // The sampling time has four digits from 2.1 on and three below, so 1000 s is refused on 2.0. An
  // autostart of 12 goes out as 012 on 3.1 but as 002 on 3.0.
  const Case cases[] = {
      {"1000 s on 2.0", 2.0f, 1000, 0, kOutOfRange, "", ""},
      {"1000 s on 2.1", 2.1f, 1000, 0, kDone, "1000\n", "000\n"},
      {"three digits below 2.1", 2.0f, 30, 0, kDone, "030\n", "000\n"},
      {"autostart 12 on 3.0", 3.0f, 30, 12, kDone, "0030\n", "002\n"},
      {"autostart 12 on 3.1", 3.1f, 30, 12, kDone, "0030\n", "012\n"},
      {"negative", 3.1f, -1, 0, kOutOfRange, "", ""},
  };
  for (const Case& c : cases) {
    CKdxMethodParams m;
    m.samplingTime = c.samplingTime;
    m.autoStart = c.autoStart;
    m.cycleTime = 5;
    const ParameterLines lines = FormatParameterLines(m, c.firmware);
    EXPECT_EQ(lines.result, c.result) << c.what;
    if (c.result != kDone) {
      EXPECT_EQ(lines.field, UnitField::SamplingTime) << c.what;
      EXPECT_TRUE(lines.text.empty());
      continue;
    }
    ASSERT_EQ(lines.text.compare(0, 4, "!Z\r\n"), 0);
    // The command line !Z accounts for one of the 20 line feeds, which leaves 19 lines of values.
    EXPECT_EQ(std::count(lines.text.begin(), lines.text.end(), '\n'), 20) << c.what;
    EXPECT_EQ(lines.text.substr(4, std::strlen(c.firstLine)), c.firstLine) << c.what;
    // The last line is the autostart: three digits and a line feed make the four characters.
    EXPECT_EQ(lines.text.substr(lines.text.size() - 4), c.lastLine) << c.what;
    // A cycle time of 5 becomes 5 * 60 = 300, written with four digits on each firmware of the
    // table. The line feeds on both sides make sure that a whole line matches.
    EXPECT_NE(lines.text.find("\n0300\n"), std::string::npos) << "cycle time in seconds, " << c.what;
  }
  CKdxMethodParams hot;
  hot.cleaningTemperature = 1000;
  const ParameterLines r = FormatParameterLines(hot, 3.1f);
  EXPECT_EQ(r.field, UnitField::CleaningTemperature);
  EXPECT_EQ(r.limit, 999u);
}

// A pass needs each selected bit in the result and the bit 0x02 as well: 0x1E has both for the
// selection 0x18, while 0x1C lacks 0x02 and fails. The bit 0x01 in the selection means that the
// check is still running.
TEST(KdxSelfCheck, VerdictOfSelectionAndResult) {
  EXPECT_EQ(SelfCheckVerdict(0x18, 0x1E), kCodeSelfCheckPassed);
  EXPECT_EQ(SelfCheckVerdict(0x18, 0x1C), kCodeSelfCheckFailed);
  EXPECT_EQ(SelfCheckVerdict(0x19, 0x00), kCodeSelfCheckRunning);
  EXPECT_EQ(SelfCheckVerdict(0xFC, 0xFF), kCodeSelfCheckPassed);
  EXPECT_EQ(SelfCheckVerdict(0x20, 0x00), kCodeSelfCheckFailed);
}

// A unit that answers each command line with the bytes a script gives.
class ScriptedUnit {
 public:
  // A constructor cannot use gtest's fatal assertions, so the outcome is kept in ok for the
  // fixture to assert.
  explicit ScriptedUnit(int com) {
    ok = pty.Open() == ERROR_SUCCESS && MapComPort(com, pty.SlavePath());
  }
  // Destroying a thread that is still joinable would end the whole program.
  ~ScriptedUnit() { Join(); }
  // Answers the next command with the replies, each after its delay.
  void Answer(std::vector<std::pair<int, std::string>> replies) {
    Join();
    thread = std::thread([this, replies] {
      std::string line;
      pty.ReadUntil(&line, "\r\n", 3000);
      received = line;
      for (const auto& [delayMs, bytes] : replies) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        pty.Write(bytes, 1000);
      }
    });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  platform::PseudoTerminal pty;
  std::thread thread;
  std::string received;
  bool ok = false;
};

class KdxProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit.ok);
    link = std::make_unique<CKdxLink>(true);
    ASSERT_TRUE(link->Open(4, 19200, 'N', 8, 1, EV_RXCHAR, 512));
  }
  // The script must be finished before the link goes, so that the unit's thread is not writing to
  // a line that is being closed.
  void TearDown() override {
    unit.Join();
    link.reset();
  }
  ScopedRecordingFrameSink sink;
  ScriptedUnit unit{4};
  std::unique_ptr<CKdxLink> link;
};

// The temperature line arrives while SetMode waits for its own reply and must be passed on without
// ending that wait.
TEST_F(KdxProtocolTest, TemperatureReportDoesNotEndTheWaitAndIsSignExtendable) {
  unit.Answer({{20, "!Y-05\r\n"}, {150, "!S\r\n"}});
  EXPECT_EQ(link->SetMode(1), kDone);
  ASSERT_TRUE(WaitUntil([&] { return !Codes(sink).empty(); }));
  const LPARAM code = Codes(sink).front();
  EXPECT_EQ(code & 0xFFFF, kCodeTemperature);
  // The low 16 bits carry the code and the high 16 the value. -5 travels as 0xFFFB, and only the
  // cast to a signed 16-bit type turns it back from 65531.
  EXPECT_EQ(static_cast<std::int16_t>((code >> 16) & 0xFFFF), -5);
}

// A !D without its status byte must not borrow bytes from the line end or the next reply. The line
// is dropped and the wait goes on to the right answer. Characters in front of the exclamation mark
// are skipped.
TEST_F(KdxProtocolTest, ShortLinesAreDroppedNotReadWithTheNextOne) {
  unit.Answer({{0, "!D\r\n!X\r\n"}});
  EXPECT_EQ(link->Stop(), kDone);
  unit.Answer({{0, "!U\x01\r\n!A\r\n"}});
  EXPECT_EQ(link->SetMode(0), kDone);
  unit.Answer({{0, "noise!D\x0D\r\n"}});  // status 13 is CR itself
  EXPECT_EQ(link->GetStatus(1), 13);
}

TEST_F(KdxProtocolTest, StateReplyMayCarryCrLfAmongItsBytes) {
  // The reply is 2 characters, 4 state bytes and CR LF, 8 bytes in all. As the first two state
  // bytes are CR and LF themselves, the parser has to count bytes and cannot stop at the first
  // line end.
  unit.Answer({{0, std::string("!U\x0D\x0A\x1E\xFF\r\n", 8)}});
  EXPECT_EQ(link->ReadState(), kDone);
  EXPECT_EQ(link->StateBytes()[CKdxProtocol::kSelection].load(), 0x0D);
  EXPECT_EQ(link->StateBytes()[CKdxProtocol::kDoneByte].load(), 0x0A);
  EXPECT_EQ(link->StateBytes()[CKdxProtocol::kResult].load(), 0x1E);
  EXPECT_TRUE(link->IsStateValid());
}

// Versions 2.30 and 4.90 are accepted, 2.20 is too old and 5.00 lies above the window. A reply
// without the decimal point is no version, so it counts as no reply.
TEST_F(KdxProtocolTest, VersionWindow) {
  const std::pair<const char*, int> cases[] = {
      {"!V4.90\r\n", kVersionOk}, {"!V2.30\r\n", kVersionOk}, {"!V5.00\r\n", kEmpty},
      {"!V2.20\r\n", kOldFirmware}, {"!V240\r\n", kNoReply}};
  for (const auto& [reply, result] : cases) {
    unit.Answer({{0, reply}});
    EXPECT_EQ(link->CheckVersion(), result) << reply;
    unit.Join();
  }
}

TEST_F(KdxProtocolTest, SelfCheckFrameGoesWithItsLength) {
  link->StateBytes()[CKdxProtocol::kSelection] = 0x18;
  link->StateBytes()[CKdxProtocol::kPowerOn] = 0x00;
  std::string frame;
  // A thread of its own is needed because StartTest waits for the reply. Answer() would not do: it
  // reads up to CR LF and would miss the two bytes behind it.
  std::thread reader([&] {
    unit.pty.Read(&frame, 6, 2000);
    unit.pty.Write("!T\r\n", 1000);
  });
  EXPECT_EQ(link->StartTest(false), kDone);
  reader.join();
  // StartTest adds the bit 0x02 to the selection, so 0x18 goes out as 0x1A. The last byte is zero,
  // so both the frame and this string need their length of 6 given.
  EXPECT_EQ(frame, std::string("!T\r\n\x1A\x00", 6));
}

class KdxLinkSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int com : {1, 2}) {
      silent.push_back(std::make_unique<platform::PseudoTerminal>());
      ASSERT_EQ(silent.back()->Open(), ERROR_SUCCESS);
      ASSERT_TRUE(MapComPort(com, silent.back()->SlavePath()));
    }
  }
  // Separate from SetUp because each test chooses its own unit. It must run before a link searches
  // or connects, as COM3 is not mapped to a unit until then.
  void StartUnit(const kdxsim::UnitConfig& cfg) {
    runner = std::make_unique<kdxsim::UnitRunner>(cfg);
    ASSERT_EQ(runner->Start(), ERROR_SUCCESS);
    ASSERT_TRUE(MapComPort(3, runner->SlavePath()));
  }
  // Reads the value straight from the registry key, independently of the link that saved it.
  std::string Saved(const char* name) {
    CKdxSettings s;
    CKdxRegKey k;
    std::string v;
    k.Open(HKEY_CURRENT_USER, kRootKey);
    k.ReadString(name, &v);
    return v;
  }
  ScopedRecordingFrameSink sink;
  RecordingUiServices ui;
  std::vector<std::unique_ptr<platform::PseudoTerminal>> silent;
  std::unique_ptr<kdxsim::UnitRunner> runner;
};

TEST_F(KdxLinkSearchTest, FindsTheUnitAmongSilentLinesAndSavesOnlyAGoodPort) {
  StartUnit({});
  {
    // Each link lives in a block of its own, so it is gone before the next one opens the same
    // ports.
    CKdxLink link(true);
    link.SetPauses(0, 0, 0);
    EXPECT_EQ(link.SearchPorts(false), 1);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.OpenPortText(), "COM3");
    EXPECT_EQ(ui.last().text, "COM3");
    EXPECT_EQ(ui.last().caption, LoadString(IDS_DEVICE_FOUND));
    EXPECT_EQ(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.flags(); }), 2);
    // Its status byte goes to the frame.
    EXPECT_TRUE(WaitUntil([&] { return !Codes(sink).empty(); }));
    EXPECT_EQ(Codes(sink).front(), 17);
  }
  EXPECT_EQ(Saved("ComPort"), "COM3");
  EXPECT_EQ(Saved("Baudrate"), "19200");

  // Next time the saved port answers at once.
  {
    CKdxLink link(true);
    link.SetPauses(0, 0, 0);
    ui.Clear();
    EXPECT_EQ(link.SearchPorts(true), 1);
    // No message box at all: with the saved port tried first, success is silent. The recorder was
    // cleared above so that the first search does not count.
    EXPECT_EQ(ui.count(), 0u);
  }
  // A search that finds nothing keeps the port that worked.
  runner.reset();
  {
    CKdxLink link(true);
    link.SetPauses(0, 0, 0);
    EXPECT_EQ(link.SearchPorts(false), 0);
    EXPECT_EQ(ui.last().caption, LoadString(IDS_NO_DEVICE_FOUND));
  }
  EXPECT_EQ(Saved("ComPort"), "COM3");
}

// 2.2 lies below the lowest accepted version, 2.30. The unit is reported but not taken, so the
// search still ends with 0.
TEST_F(KdxLinkSearchTest, OldFirmwareIsReportedAndTheSearchGoesOn) {
  kdxsim::UnitConfig old;
  old.firmware = 2.2f;
  StartUnit(old);
  CKdxLink link(true);
  link.SetPauses(0, 0, 0);
  EXPECT_EQ(link.SearchPorts(false), 0);
  bool shown = false;
  // The boxes are searched through because the search goes on after this report and may show
  // others later.
  for (const auto& box : ui.boxes())
    if (box.stringId == IDS_OLD_FIRMWARE) {
      shown = true;
      EXPECT_NE(box.text.find("2.200000"), std::string::npos) << box.text;
    }
  EXPECT_TRUE(shown);
}

TEST_F(KdxLinkSearchTest, ParametersAndHeaterValuesRoundTripThroughTheUnit) {
  kdxsim::UnitConfig cfg;
  cfg.firmware = 3.1f;
  StartUnit(cfg);
  CKdxLink link(true);
  link.SetPauses(0, 0, 0);
  ASSERT_EQ(link.ConnectPort("COM3"), 1);
  // The values differ from one another, so two fields swapped on the way would show. 1234 needs
  // the four-digit form and 11 the longer autostart, both of which firmware 3.1 takes.
  CKdxMethodParams m;
  m.samplingTime = 1234;
  m.postSamplingTime = 7;
  m.desorptionTemperature = 250;
  m.samplingFlow = 280;
  m.cycleTime = 30;
  m.valveConfig = 4;
  m.autoStart = 11;
  m.detectorLineTemperature = 90;
  m.samplingLineTemperature = 80;
  EXPECT_EQ(link.WriteParameters(m), kDone);
  CKdxMethodParams back;
  ASSERT_EQ(link.ReadParameters(back), kDone);
  EXPECT_EQ(back.samplingTime, 1234);
  EXPECT_EQ(back.postSamplingTime, 7);
  EXPECT_EQ(back.desorptionTemperature, 250);
  EXPECT_EQ(back.samplingFlow, 280);
  EXPECT_EQ(back.cycleTime, 30);
  EXPECT_EQ(back.valveConfig, 4);
  EXPECT_EQ(back.autoStart, 11);
  EXPECT_EQ(back.detectorLineTemperature, 90);
  EXPECT_EQ(back.samplingLineTemperature, 80);

  ASSERT_EQ(link.ReadHeaterParams(), kDone);
  EXPECT_DOUBLE_EQ(link.HeaterValues()[CKdxProtocol::kCurveA], 1.25);
  EXPECT_DOUBLE_EQ(link.HeaterValues()[CKdxProtocol::kD], 0.25);
  link.HeaterValues()[CKdxProtocol::kP] = 33.5;
  EXPECT_EQ(link.WriteHeaterParams(), kDone);
  // The link's copy is set to 0 first, so the 33.5 read next can only come from the unit.
  link.HeaterValues()[CKdxProtocol::kP] = 0;
  ASSERT_EQ(link.ReadHeaterParams(), kDone);
  EXPECT_DOUBLE_EQ(link.HeaterValues()[CKdxProtocol::kP], 33.5);

  // A value the unit cannot take is refused before anything is sent.
  const int before = runner->WithEngine([](kdxsim::UnitEngine& e) { return e.commandsSeen(); });
  m.injectionTemperature = 1000;
  EXPECT_EQ(link.WriteParameters(m), kOutOfRange);
  EXPECT_EQ(link.RangeField(), UnitField::InjectionTemperature);
  EXPECT_EQ(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.commandsSeen(); }), before);
}

TEST_F(KdxLinkSearchTest, WatchdogReportsSilenceOnceAfterActivity) {
  kdxsim::UnitConfig cfg;
  cfg.temperatureReportMs = 50;
  StartUnit(cfg);
  CKdxLink link(true);
  link.SetPauses(0, 0, 0);
  // With a report each 50 ms and a watchdog period of 150 ms, a talking unit always leaves room
  // for several reports per period. The pause of 500 ms spans more than three periods.
  link.SetWatchdogPeriod(150);
  ASSERT_EQ(link.ConnectPort("COM3"), 1);
  link.ResumeWatchdog();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto lost = [&] {
    const auto c = Codes(sink);
    return std::count(c.begin(), c.end(), static_cast<LPARAM>(kCodeConnectionLost));
  };
  EXPECT_EQ(lost(), 0);  // reports keep coming
  runner->WithEngine([](kdxsim::UnitEngine& e) { e.faults().dropReplies = true; });
  EXPECT_TRUE(WaitUntil([&] { return lost() == 1; }, std::chrono::seconds(3)));
  // More than three further silent periods pass, and still no second report may come.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(lost(), 1);
}

}  // namespace
}  // namespace kdx
