// The KDX unit's search and set-up from the frame, against the unit simulator.
#include <QCoreApplication>

#include "app/tests/frame_fixture.h"
#include "instruments/kdx_link.h"
#include "instruments/tests/kdx_test_support.h"
#include "tools/kdx-sim/unit_runner.h"

using namespace velmora::app;

namespace {

constexpr int kSimPort = 7;

// The real services, searching only the simulator's port.
struct SimServices : FrameServices {
  std::vector<int> ListComPorts() override { return {kSimPort}; }
  int RememberedMessageBox(const std::string& text, const std::string&, UINT, UINT) override {
    shown.push_back(text);
    return IDOK;
  }
  std::vector<std::string> shown;
};

class KdxSearchSim : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    sim = std::make_shared<SimServices>();
    InstallFrameServices(sim);
    InstallHooks(std::make_shared<DataHooks>(), nullptr, nullptr);
  }
  std::shared_ptr<SimServices> sim;
};

}  // namespace

TEST_F(KdxSearchSim, SearchFindsTheUnitAndTheFrameThenSendsItToIdle) {
  kdxsim::UnitRunner unit;
  ASSERT_EQ(unit.Start(), 0);
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort, unit.SlavePath()));

  frame->ExecuteCommand(32832);
  ASSERT_EQ(frame->m_bKdxPresent, 1);
  // The search then sends the unit to idle through the frame's queue.
  for (int i = 0; i < 100 && sim->shown.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(sim->shown, std::vector<std::string>{LoadString(460)});
  EXPECT_EQ(g_nKdxPort, kSimPort);
  EXPECT_EQ(g_szKdxBaudrate, "19200");
  EXPECT_TRUE(frame->Progress()->isVisibleTo(frame));

  // The unit idles (status 17): the idle command writes its record with
  // autostart modulo 10 and no cyclic operation.
  g_Method.m_nUnitParam2 = 115;
  g_Method.m_nUnitParam4 = 1;
  frame->OnKdxIdle();
  EXPECT_EQ(g_Method.m_nUnitParam2, 5);
  EXPECT_NE(unit.Received().find("!Z\r\n"), std::string::npos);
  EXPECT_EQ(unit.WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().autoStart; }), 5u);
  EXPECT_EQ(unit.WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().cyclicOperation; }), 0u);
  EXPECT_EQ(sim->shown, (std::vector<std::string>{LoadString(460), LoadString(460)}));
}

TEST_F(KdxSearchSim, OldFirmwareIsNamedAndNoUnitCountsAsPresent) {
  kdxsim::UnitConfig config;
  config.firmware = 2.2f;
  kdxsim::UnitRunner unit(config);
  ASSERT_EQ(unit.Start(), 0);
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort, unit.SlavePath()));
  frame->ExecuteCommand(32832);
  EXPECT_EQ(frame->m_bKdxPresent, 0);
  ASSERT_GE(ui.count(), 1u);
  EXPECT_NE(ui.last().text.find("2.20"), std::string::npos) << ui.last().text;
}
