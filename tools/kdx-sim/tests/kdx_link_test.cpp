// The program's KDX unit classes against the simulated unit on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instruments/kdx_link.h"
#include "instruments/kdx_settings.h"
#include "instruments/tests/kdx_test_support.h"
#include "platform/frame_messages.h"
#include "platform/pty.h"
#include "platform/testing/recording_frame_sink.h"
#include "tools/kdx-sim/unit_runner.h"

using kdxsim::UnitEngine;
using kdxsim::UnitRunner;
using kdxtest::MapComPort;
using kdxtest::WaitUntil;
using velmora::testing::ScopedRecordingFrameSink;

namespace {

// Picks the unit's codes out of all recorded messages and keeps their order, which the self-check
// test relies on when it counts back from the end.
std::vector<LPARAM> UnitCodes(const ScopedRecordingFrameSink& sink) {
  std::vector<LPARAM> codes;
  for (const auto& m : sink->messages())
    if (m.msg == platform::WM_MESSUNGSTATUS && m.wParam == platform::kStatusKdxUnit) codes.push_back(m.lParam);
  return codes;
}

bool Contains(const std::vector<LPARAM>& v, LPARAM x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Members are destroyed in reverse order, so the simulated units go before the sink, and a link
// made in a test body goes before both. The units are held by pointer so that a reference from
// unit() stays good when StartUnit adds another.
class KdxLinkTest : public ::testing::Test {
 protected:
  void StartUnit(int com, const kdxsim::UnitConfig& cfg = {}) {
    units.push_back(std::make_unique<UnitRunner>(cfg));
    ASSERT_EQ(units.back()->Start(), ERROR_SUCCESS);
    ASSERT_TRUE(MapComPort(com, units.back()->SlavePath()));
  }
  UnitRunner& unit(int i = 0) { return *units[i]; }
  std::unique_ptr<CKdxLink> MakeLink() { return std::make_unique<CKdxLink>(1); }

  ScopedRecordingFrameSink sink;
  std::vector<std::unique_ptr<UnitRunner>> units;
};

}  // namespace

TEST_F(KdxLinkTest, CommandsRoundTripThroughTheUnit) {
  StartUnit(2);
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  EXPECT_EQ(link->CheckVersion(), KDX_VERSION_OK);
  EXPECT_FLOAT_EQ(link->GetVersion(), 2.40f);
  EXPECT_TRUE(link->UnitAnswered());
  EXPECT_EQ(link->SetFlags(0, 1), KDX_DONE);
  EXPECT_EQ(unit().WithEngine([](UnitEngine& e) { return e.flags(); }), 2);
  EXPECT_EQ(link->SetFlags(0, 0), KDX_DONE);  // the bare command: the unit waits, then takes 0
  EXPECT_EQ(unit().WithEngine([](UnitEngine& e) { return e.flags(); }), 0);
  EXPECT_EQ(link->SendCommandB(), KDX_DONE);
  EXPECT_EQ(link->GetStatus(0), kdxsim::kStatusIdle);
  EXPECT_TRUE(Contains(UnitCodes(sink), kdxsim::kStatusIdle));

  // Six different values, so two fields exchanged on the way out or back would show up.
  CMethodParams m;
  m.m_nUnitSamplingTime = 1200;
  m.m_nUnitPostSamplingTime = 31;
  m.m_nUnitDesorptionTemperature = 205;
  m.m_nUnitInjectionTemperature = 195;
  m.m_nUnitParam3 = 2;
  m.m_nUnitParam2 = 7;
  EXPECT_EQ(link->WriteParameters(m), KDX_DONE);
  EXPECT_TRUE(Contains(UnitCodes(sink), KDX_CODE_PARAMETERS_WRITTEN));
  CMethodParams back;
  EXPECT_EQ(link->ReadParameters(back), KDX_DONE);
  EXPECT_EQ(back.m_nSections & METHOD_KDX, METHOD_KDX);
  EXPECT_EQ(back.m_nUnitSamplingTime, 1200);
  EXPECT_EQ(back.m_nUnitPostSamplingTime, 31);
  EXPECT_EQ(back.m_nUnitDesorptionTemperature, 205);
  EXPECT_EQ(back.m_nUnitInjectionTemperature, 195);
  EXPECT_EQ(back.m_nUnitParam3, 2);
  EXPECT_EQ(back.m_nUnitParam2, 7);
  EXPECT_EQ(link->SetMode(2), KDX_OUT_OF_RANGE);
}

TEST_F(KdxLinkTest, CycleStatusAndProgressReachTheFrame) {
  kdxsim::UnitConfig cfg;
  cfg.cycleSpeed = 20;
  StartUnit(2, cfg);
  unit().WithEngine([](UnitEngine& e) {
    // Sampling takes 40 * 1000 / 20 = 2000 ms, and a phase with time 1 takes 1000 / 20 = 50 ms.
    // Progress is reported every 1000 ms, so sampling is the phase long enough for a report, which
    // reads 50 percent at its middle.
    e.parameters() = {};
    e.parameters().samplingTime = 40;  // 2 s at speed 20
    e.parameters().postSamplingTime = 1;
    e.parameters().desorptionTime = 1;
    e.parameters().injectionTime = 1;
    e.parameters().cleaningTime = 1;
    e.parameters().coolingTime = 1;
    return 0;
  });
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  EXPECT_EQ(link->SetMode(1), KDX_DONE);
  // Stand-by serves as the sign that the cycle is over. That holds because the unit by default
  // skips the stand-by phase before injection; with it switched on, the wait could end before
  // cooling.
  ASSERT_TRUE(WaitUntil([&] { return Contains(UnitCodes(sink), kdxsim::kStatusReady); }));
  const auto codes = UnitCodes(sink);
  EXPECT_TRUE(Contains(codes, kdxsim::kStatusSampling));
  EXPECT_TRUE(Contains(codes, kdxsim::kStatusCooling)) << "the cycle ends in stand-by";
  EXPECT_TRUE(link->ProgressSeen());
  bool progress = false;
  for (LPARAM c : codes) progress |= (c & 0xFFFF) == KDX_CODE_PROGRESS && (c >> 16) <= 100;
  EXPECT_TRUE(progress);
}

TEST_F(KdxLinkTest, SelfCheckWaitsForEachSectionAndReportsTheVerdict) {
  kdxsim::UnitConfig cfg;
  cfg.sectionMs = 50;
  cfg.equilibrationMs = 50;
  StartUnit(2, cfg);
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  for (BYTE failing : {0x00, 0x10}) {
    unit().WithEngine([failing](UnitEngine& e) { return e.faults().failingSections = failing; });
    link->SetState(1, 0x14);
    link->SetState(3, 0);
    // Codes from the earlier round are still in the sink, so the wait below counts only what comes
    // after this point.
    const std::size_t before = UnitCodes(sink).size();
    EXPECT_EQ(link->StartTest(true), KDX_DONE);
    // Both verdict lines have come when the call returns.
    EXPECT_EQ(link->GetState(1), 0x14);
    // The unit's second state byte lists the sections done, passed or not, so it is 0x14 in both
    // rounds.
    EXPECT_EQ(link->GetState(2), 0x14);
    // The verdict; after a passed check equilibration and stand-by.
    const std::size_t follow = failing ? 0 : 2;
    ASSERT_TRUE(WaitUntil([&] {
      const auto c = UnitCodes(sink);
      return c.size() >= before + 1 + follow && (failing || c.back() == kdxsim::kStatusReady);
    }));
    // After a passed check the verdict is followed by equilibration and stand-by, so it is third
    // from the end (follow = 2). After a failed one it is the last code (follow = 0).
    const auto codes = UnitCodes(sink);
    EXPECT_EQ(codes[codes.size() - 1 - follow], failing ? KDX_CODE_SECTION_FAULT : KDX_CODE_SECTIONS_OK);
    if (!failing) EXPECT_EQ(codes[codes.size() - 2], kdxsim::kStatusEquilibration);
    EXPECT_EQ(link->ReadState(), KDX_DONE);
    EXPECT_TRUE(link->IsStateValid());
  }
}

namespace {
CKdxLink* g_stopLink = nullptr;
UnitRunner* g_stopUnit = nullptr;
bool g_stopped = false;
// The operator presses Stop while the self check waits: the press arrives
// through the user interface's events, inside the waiting call.
void PressStopWhenTesting() {
  if (g_stopped || !g_stopLink) return;
  // Busy means that the unit has taken the test bytes and started the check; a press before that
  // would not meet a waiting check.
  if (g_stopUnit->WithEngine([](UnitEngine& e) { return e.status() != kdxsim::kStatusBusy; })) return;
  // Set before Stop, so that a further call of the hook while Stop runs returns at the top instead
  // of stopping again.
  g_stopped = true;
  EXPECT_EQ(g_stopLink->Stop(), KDX_DONE);
}
}  // namespace

TEST_F(KdxLinkTest, StopEndsTheSelfCheckAtOnce) {
  kdxsim::UnitConfig cfg;
  cfg.sectionMs = 600000;  // the sections would take ten minutes each
  StartUnit(2, cfg);
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  // 0xFC selects all six sections, which at this section time would take an hour, so no verdict
  // can come before the stop.
  link->SetState(1, 0xFC);
  g_stopLink = link.get();
  g_stopUnit = &unit();
  g_stopped = false;
  platform::SetMessagePumpHook(PressStopWhenTesting);
  EXPECT_EQ(link->StartTest(true), KDX_DONE);
  // The hook is taken out and the pointer cleared while the link still exists, so no later call of
  // the hook can reach a destroyed link.
  platform::SetMessagePumpHook(nullptr);
  g_stopLink = nullptr;
  EXPECT_TRUE(g_stopped);
  EXPECT_EQ(unit().WithEngine([](UnitEngine& e) { return e.lastCommand(); }), "!X");
  EXPECT_TRUE(Contains(UnitCodes(sink), KDX_CODE_STOPPED));
}

TEST_F(KdxLinkTest, MisbehavingUnitGivesTheCodesWithinTheTimeOuts) {
  StartUnit(2);
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  CMethodParams m;
  struct Case {
    const char* name;
    std::function<void(kdxsim::Faults&)> set;
  } cases[] = {
      {"silent", [](auto& f) { f.dropReplies = true; }},
      {"late", [](auto& f) { f.lateMs = 1500; }},
      {"garbage", [](auto& f) { f.garbage = true; }},
      {"truncated", [](auto& f) { f.truncate = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit().WithEngine([&](UnitEngine& e) {
      e.faults() = {};
      c.set(e.faults());
      return 0;
    });
    // With the truncate switch the unit cuts lines to three characters: !V2.40 arrives as !V2 and
    // the parameter line as !P and a space, and both must count as no reply.
    EXPECT_EQ(link->CheckVersion(), KDX_NO_REPLY);
    EXPECT_EQ(link->ReadParameters(m), KDX_NO_REPLY);
    EXPECT_EQ(m.m_nSections & METHOD_KDX, 0);
    const int b = link->SendCommandB();
    if (std::string(c.name) == "truncated")
      EXPECT_EQ(b, KDX_DONE);  // "!B" survives the cut
    else if (std::string(c.name) == "late")
      EXPECT_TRUE(b == KDX_NONE || b == KDX_NO_REPLY) << b;  // an earlier late reply may come now
    else
      EXPECT_EQ(b, KDX_NO_REPLY);
    // Clearing the switch does not recall replies already queued. Each keeps the due time it got,
    // up to 1500 ms ahead, and the engine gives lines out in queue order, so in the late case the
    // test sleeps 1600 ms before the good exchange.
    unit().WithEngine([](UnitEngine& e) { return e.faults() = {}; });
    // A good exchange afterwards: late replies still in flight are discarded
    // by the next write or taken as another reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.name == std::string("late") ? 1600 : 0));
    EXPECT_EQ(link->CheckVersion(), KDX_VERSION_OK);
  }
}

TEST_F(KdxLinkTest, HangUpEndsTheWaitAndTheLinkStillCloses) {
  StartUnit(2);
  auto link = MakeLink();
  ASSERT_EQ(link->Open(2, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  EXPECT_EQ(link->CheckVersion(), KDX_VERSION_OK);
  unit().HangUp();
  EXPECT_EQ(link->ReadParameters(*std::make_unique<CMethodParams>()), KDX_NO_REPLY);
  EXPECT_TRUE(WaitUntil([&] { return unit().HungUp(); }));
  EXPECT_EQ(link->GetStatus(1), KDX_NO_REPLY);
  link.reset();  // returns: nothing waits on the dead line
}

TEST_F(KdxLinkTest, SearchFindsTheUnitAmongSeveralPorts) {
  platform::PseudoTerminal silent;  // COM3: a line on which nobody answers
  ASSERT_EQ(silent.Open(), ERROR_SUCCESS);
  ASSERT_TRUE(MapComPort(3, silent.SlavePath()));
  StartUnit(5);
  auto link = MakeLink();
  // Port 3 opens but stays silent, so the search has to give up on it and go on to port 5.
  EXPECT_EQ(link->SearchPorts({3, 5}), 5);
  EXPECT_EQ(link->GetPortName(), "\\\\.\\COM5");
  EXPECT_EQ(link->m_nBaudRate, 19200);
  const std::string got = unit().Received();
  EXPECT_NE(got.find("!M\r\n\x02"), std::string::npos);
  EXPECT_NE(got.find("!D\r\n"), std::string::npos);  // the status asked for after the search
  std::string probe;
  silent.ReadAvailable(&probe, 20, 200);
  // The silent port saw the version query once and nothing more, so the search sends no other
  // command there before a unit has answered.
  EXPECT_EQ(probe, "!V\r\n");
}

TEST_F(KdxLinkTest, SearchOutcomes) {
  kdxsim::UnitConfig old;
  old.firmware = 2.10f;
  StartUnit(3, old);
  StartUnit(5);
  {
    auto link = MakeLink();
    // Old firmware ends the search at port 3 with an error, although a good unit sits on port 5.
    // The port name stays on the old unit.
    EXPECT_EQ(link->SearchPorts({3, 5}), KDX_OLD_FIRMWARE);
    EXPECT_FALSE(link->UnitAnswered());
    EXPECT_EQ(link->GetPortName(), "\\\\.\\COM3");
    EXPECT_EQ(unit(1).Received(), "");  // port 5 was not probed
  }
  auto link = MakeLink();
  EXPECT_EQ(link->SearchPorts({}), 0);
  EXPECT_EQ(link->SearchPorts({40, 41}), 0);  // no port opens
  unit(1).WithEngine([](UnitEngine& e) { return e.faults().dropReplies = true; });
  // The results differ: 0 when no port could be opened, KDX_NO_REPLY when one opened but nobody
  // answered, and then the port name is emptied.
  EXPECT_EQ(link->SearchPorts({5}), KDX_NO_REPLY);
  EXPECT_EQ(link->GetPortName(), "");
}

TEST_F(KdxLinkTest, EndingTheLinkSavesItsPortInTheSharedKey) {
  StartUnit(4);
  {
    // The link lives only in this block, since ending it is what writes the port and the rate to
    // the key.
    auto link = MakeLink();
    ASSERT_EQ(link->Open(4, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
  }
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKdxSharedKey));
  std::string port, baud;
  EXPECT_TRUE(key.ReadString("ComPort", port));
  EXPECT_TRUE(key.ReadString("Baudrate", baud));
  EXPECT_EQ(port, "COM4");
  EXPECT_EQ(baud, "19200");
  key.Close();
  { auto unopened = MakeLink(); }
  // A link that was never opened writes an empty port and rate 0 over the COM4 saved before.
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKdxSharedKey));
  EXPECT_TRUE(key.ReadString("ComPort", port));
  EXPECT_TRUE(key.ReadString("Baudrate", baud));
  EXPECT_EQ(port, "");
  EXPECT_EQ(baud, "0");
}

TEST_F(KdxLinkTest, PortListShowsBusyPortsWithoutRates) {
  StartUnit(2);
  StartUnit(6);
  platform::SerialLine busy;
  ASSERT_EQ(busy.Open(unit(1).SlavePath()), ERROR_SUCCESS);
  std::vector<int> ports;
  std::vector<DWORD> bauds;
  EXPECT_EQ(EnumComPorts(ports, &bauds), 1);
  // The result -1 stands for a port missing from the list, which keeps that case apart from 0, the
  // mask of a busy port that is listed.
  auto at = [&](int n) -> long {
    for (std::size_t i = 0; i < ports.size(); ++i)
      if (ports[i] == n) return static_cast<long>(bauds[i]);
    return -1;
  };
  EXPECT_EQ(at(2), static_cast<long>(kSettableBaudMask));
  EXPECT_EQ(at(6), 0);
}
