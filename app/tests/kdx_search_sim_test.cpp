// The KDX unit's search and set-up from the frame, against the unit simulator.
#include <pty.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "app/tests/frame_fixture.h"
#include "instruments/kdx_link.h"
#include "instruments/tests/kdx_test_support.h"
#include "platform/qt/language_library.h"
#include "tools/kdx-sim/unit_runner.h"

using namespace velmora::app;

namespace {

constexpr int kSimPort = 7;

// The real services, searching only the simulator's port.
struct SimServices : FrameServices {
  std::vector<int> ListComPorts() override { return ports; }
  std::vector<int> ports{kSimPort};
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
  // Pane 4 keeps its id, so that the unit's progress control sits in it.
  ASSERT_EQ(frame->StatusBar()->CommandToIndex(4), 4);
  EXPECT_EQ(frame->Progress()->geometry(), frame->StatusBar()->GetItemRect(4));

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

TEST_F(KdxSearchSim, TheSearchShowsItsProgressDialogOverTheFrameAndCancelEndsIt) {
  // A port where nothing answers, then the unit: Cancel during the first
  // port's probe ends the search before the unit is asked.
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort - 1, name));
  kdxsim::UnitRunner unit;
  ASSERT_EQ(unit.Start(), 0);
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort, unit.SlavePath()));
  sim->ports = {kSimPort - 1, kSimPort};

  std::string status;
  bool ownerDisabled = false;
  QTimer cancel;
  cancel.setInterval(5);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      QWidget* text = dialog && dialog->isVisible() ? platform::DialogItem(dialog, 1003) : nullptr;
      auto* button = dialog ? qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, IDCANCEL)) : nullptr;
      if (!text || !button || !status.empty()) continue;
      if (auto* label = qobject_cast<QLabel*>(text)) status = label->text().toStdString();
      ownerDisabled = !frame->isEnabled();
      button->click();
    }
  });
  cancel.start();
  frame->ExecuteCommand(32832);
  cancel.stop();
  EXPECT_EQ(status, platform::StringFormat("%s COM%i %i Baud", LoadString(4077).c_str(), kSimPort - 1, 19200));
  EXPECT_TRUE(ownerDisabled) << "the frame is disabled while the dialog is shown";
  EXPECT_TRUE(frame->isEnabled());
  EXPECT_EQ(frame->m_bKdxPresent, 0);
  EXPECT_EQ(unit.Received().find("!V"), std::string::npos) << "the unit's port was not probed";
  close(master);
  close(slave);
}
