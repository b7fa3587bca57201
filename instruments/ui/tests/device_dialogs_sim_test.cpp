// The device dialogs against the instrument and KDX unit simulators on
// pseudo-terminals: identity, stored-record directory, transfer and deletion,
// the clock, the unit's parameter gate and its self test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/device_identity.h"
#include "data/globals.h"
#include "instruments/instrument.h"
#include "instruments/kdx_link.h"
#include "instruments/messung.h"
#include "instruments/tests/kdx_test_support.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/kdx_check_dialog.h"
#include "instruments/ui/kdx_parameter_dialog.h"
#include "instruments/ui/set_clock_dialog.h"
#include "platform/qt/language_library.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "tools/instrument-sim/pty_runner.h"
#include "tools/kdx-sim/unit_runner.h"

namespace {

// These numbers are mapped to the simulators' pseudo-terminals by MapComPort; instrument and unit
// have one each.
constexpr int kInstrumentPort = 21;
constexpr int kUnitPort = 22;

// Starts a simulated instrument and opens a CInstrument on it. The order in SetUp matters: the
// slave path exists only once the runner has started, and the port must be mapped and set before
// Open.
class InstrumentDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(runner.Start(&error)) << error;
    ASSERT_TRUE(kdxtest::MapComPort(kInstrumentPort, runner.SlavePath()));
    CDataBlock port(DATA_INT, 0);
    port.SetInt(kInstrumentPort);
    ASSERT_EQ(instrument.SetParameter(PROPERTY_PORT, port), 0);
    ASSERT_EQ(instrument.Open(), 0);
    // Transferred records are written to this global folder, so it is pointed at the test
    // directory.
    g_szMeasDir = velmora::testing::TestDir();
  }
  void AddRecords(int n) {
    runner.WithEngine([n](instrument_sim::Engine& e) {
      // The fourth field runs from 10 to 27 and then starts over, so k = 18 gives 10 again.
      for (int k = 0; k < n; ++k) e.AddRecord({2024, 4, 2, 10 + k % 18, 8, 30, 0}, 3);
      return 0;
    });
  }
  int SimRecords() {
    return runner.WithEngine([](instrument_sim::Engine& e) { return static_cast<int>(e.Records().size()); });
  }
  velmora::testing::RecordingUiServices ui;
  instrument_sim::PtyRunner runner;
  CInstrument instrument;
};

// Follows one session through identity, directory, transfer and deletion on the same model. Each
// step builds on the state the one before it left, so the order cannot be changed.
TEST_F(InstrumentDialogs, LogListsTransfersAndDeletesTheStoredRecords) {
  AddRecords(4);
  DeviceLogModel m(&instrument);
  ASSERT_TRUE(m.ReadIdentity());
  EXPECT_EQ(g_DeviceInfo.GetSerial(), 33017);
  EXPECT_LE(g_szDeviceInfo.size(), 84u);
  EXPECT_EQ(g_szDeviceInfo.find_first_of("\t\r\n"), std::string::npos) << g_szDeviceInfo;
  ASSERT_EQ(m.ReadDirectory(), 0);
  ASSERT_EQ(m.records.size(), 4u);
  EXPECT_EQ(m.records[0].id, 1);
  EXPECT_EQ(m.records[0].time.wYear, 2024);

  // Two records transferred: each is requested, then unselected on the next tick.
  m.stopPauseMs = 0;
  m.selected[1] = m.selected[2] = true;
  // The callback answers the question put to the operator; restart tells the caller to let the
  // timer tick again.
  ASSERT_TRUE(m.Transfer([] { return true; }).restart);
  DeviceLogModel::Step step;
  // Ten ticks are more than two records need, and the bound keeps a transfer that never finishes
  // from hanging the test.
  for (int tick = 0; tick < 10; ++tick) {
    step = m.TimerStep();
    if (!step.restart) break;
    // The event sink marks a running transfer; here the record has arrived.
    runner.WithEngine([](instrument_sim::Engine& e) {
      e.Advance(5000);
      return 0;
    });
  }
  // The last step brings the closing message, and by then each transferred record has lost its
  // selection.
  EXPECT_EQ(step.message, 344u) << step.message << " " << step.text;
  EXPECT_EQ(m.selected, (std::vector<bool>{false, false, false, false}));

  // Deleting from record 3 on removes it and the one after it.
  m.selected[2] = true;
  step = m.Delete([] { return true; });
  EXPECT_EQ(step.message, 0u) << step.text;
  // Of four records two must be gone both in the simulator and in the model's own list.
  EXPECT_EQ(SimRecords(), 2);
  EXPECT_EQ(m.records.size(), 2u);
}

TEST_F(InstrumentDialogs, LogDialogOpensOnTheInstrument) {
  AddRecords(997);
  CDlgDeviceLog dlg(&instrument);
  dlg.Start();
  EXPECT_EQ(dlg.List()->count(), 997);
  // No message may have come up: a long directory is read without complaint.
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(InstrumentDialogs, AnInstrumentThatDoesNotAnswerLeavesTheLogEmpty) {
  // The fault is in place before the dialog starts, so its very first request already goes
  // unanswered.
  runner.WithEngine([](instrument_sim::Engine& e) {
    instrument_sim::Misbehaviour m;
    std::string error;
    instrument_sim::ParseMisbehaviour("drop,count=-1", &m, &error);
    e.AddMisbehaviour(m);
    return 0;
  });
  CDlgDeviceLog dlg(&instrument);
  dlg.Start();
  EXPECT_EQ(dlg.List()->count(), 0);
  EXPECT_EQ(ui.last().stringId, 338u);
}

TEST_F(InstrumentDialogs, SetClockSendsTheShownTime) {
  CDlgSetClock dlg(&instrument, nullptr, QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
  // OnSet is called directly, without the timer, so the time sent is the one the dialog was built
  // with.
  dlg.OnSet();
  EXPECT_EQ(ui.last().stringId, 469u);
  const auto clock = runner.WithEngine([](instrument_sim::Engine& e) { return e.Clock(); });
  EXPECT_EQ(clock.year, 2026);
  EXPECT_EQ(clock.month, 3);
  EXPECT_EQ(clock.day, 14);
  EXPECT_EQ(clock.hour, 9);
  EXPECT_EQ(clock.minute, 26);
  // With the port closed the same dialog must report that instead of success.
  instrument.Close();
  dlg.OnSet();
  EXPECT_EQ(ui.last().stringId, 214u);
}

// Opens a link to a simulated unit and checks its version before each test. The model's pause
// function is static and shared by all models, so SetUp replaces it with one that returns at once
// and TearDown takes the replacement out again.
class UnitDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    KdxParameterModel::SetPause([](int) {});
    ASSERT_EQ(unit.Start(), ERROR_SUCCESS);
    ASSERT_TRUE(kdxtest::MapComPort(kUnitPort, unit.SlavePath()));
    ASSERT_EQ(link.Open(kUnitPort, 19200, 'N', 8, 1, EV_RXCHAR, 512), 1);
    ASSERT_EQ(link.CheckVersion(), KDX_VERSION_OK);
  }
  void TearDown() override { KdxParameterModel::SetPause(nullptr); }
  // Called while the members are still being initialised, so it is static and uses none of them.
  static kdxsim::UnitConfig Config() {
    kdxsim::UnitConfig c;
    c.sectionMs = 20;
    c.parameterLinesMs = 50;
    return c;
  }
  velmora::testing::RecordingUiServices ui;
  kdxsim::UnitRunner unit{Config()};
  CKdxLink link{1};
};

// Sends the same parameters twice, first to a unit in status 3, then to a ready one, and looks at
// the unit's own values to see what arrived.
TEST_F(UnitDialogs, ParametersGoOnlyToAReadyUnit) {
  CMethodParams record;
  record.m_nSections = 0x01;
  KdxParameterModel m(&record, &link);
  m.SetDefaults();
  m.values[6] = 210;  // desorption temperature
  unit.WithEngine([](kdxsim::UnitEngine& e) {
    e.ForceStatus(3);
    return 0;
  });
  EXPECT_EQ(m.Finish(m.Send()), 218u);
  // A message alone would not show that nothing was sent, so the unit's value is checked too.
  EXPECT_NE(unit.WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().desorptionTemperature; }), 210u);
  unit.WithEngine([](kdxsim::UnitEngine& e) {
    e.ForceStatus(kdxsim::kStatusReady);
    return 0;
  });
  EXPECT_EQ(m.Finish(m.Send()), 0u);
  EXPECT_EQ(unit.WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().desorptionTemperature; }), 210u);
  // The 0x01 set at the start is gone: success replaces the section bits and does not add to them.
  EXPECT_EQ(record.m_nSections, 0x08);
  EXPECT_EQ(record.m_nUnitDesorptionTemperature, 210);
}

TEST_F(UnitDialogs, SelfTestShowsTheFaultySection) {
  unit.WithEngine([](kdxsim::UnitEngine& e) {
    // Index i of the selection stands for section bit 0x80 >> i: index 3 is 0x10, the failing one,
    // and index 5 is 0x04.
    e.faults().failingSections = 0x10;
    return 0;
  });
  // Starts at a value other than the expected 300, so the check below proves that the model called
  // back with the longer time.
  int wait = 180;
  KdxCheckModel m(&link, [&wait](int s) { wait = s; }, false);
  EXPECT_EQ(m.Open(), 0u);
  std::array<bool, 6> selected{};
  selected[3] = true;  // section 0x10
  selected[5] = true;  // section 0x04: the long test
  EXPECT_EQ(m.Start(selected), 0u);
  EXPECT_EQ(wait, 300);
  // Three outcomes in one run: selected and failing, selected and passing, and not selected, whose
  // lamp stays off.
  EXPECT_EQ(m.lamps[3], KdxCheckModel::kFault);
  EXPECT_EQ(m.lamps[5], KdxCheckModel::kInOrder);
  EXPECT_EQ(m.lamps[0], KdxCheckModel::kOff);
}

}  // namespace

namespace {

TEST_F(UnitDialogs, CheckDialogRunsTheTestFromItsButton) {
  unit.WithEngine([](kdxsim::UnitEngine& e) {
    e.faults().failingSections = 0x80;
    return 0;
  });
  CDlgKdxCheck dlg(&link, nullptr);
  dlg.Start();
  auto* box = qobject_cast<QCheckBox*>(platform::DialogItem(&dlg, 1381));
  ASSERT_TRUE(box);
  box->setChecked(true);
  // The test has run to its end when this returns, so the lamp can be read at once and the
  // controls must be back in their idle state.
  dlg.OnStartStop();
  EXPECT_EQ(platform::DialogItem(&dlg, 1382)->property("lamp").toUInt(), static_cast<uint>(KdxCheckModel::kFault));
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(qobject_cast<QPushButton*>(platform::DialogItem(&dlg, 1528))->text(), "&Start");
  // The command has to show up in what the unit received; a lamp alone could have been set without
  // it.
  EXPECT_NE(unit.Received().find("!T"), std::string::npos);
}

TEST_F(UnitDialogs, ParameterDialogSendsOnOk) {
  unit.WithEngine([](kdxsim::UnitEngine& e) {
    // Standby, like ready in the test above, is a status in which the unit takes parameters.
    e.ForceStatus(kdxsim::kStatusStandby);
    return 0;
  });
  CMethodParams record;
  CDlgKdxParameters dlg(&record, &link);
  dlg.OnDefaults();
  qobject_cast<QLineEdit*>(platform::DialogItem(&dlg, 1148))->setText("450");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(ui.count(), 0u);
  // The typed 450 has travelled from the edit field through the record and the link into the unit.
  EXPECT_EQ(unit.WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().samplingFlow; }), 450u);
}

}  // namespace
