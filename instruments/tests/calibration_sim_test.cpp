// The calibration against the instrument simulator on a pseudo-terminal:
// the instrument's values read, factors computed and found in the instrument,
// the former settings restored, the start and end of a calibration run, and
// factors that are refused before anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/tests/measurement_globals.h"
#include "instrument_peer.h"
#include "instruments/acquisition_ports.h"
#include "instruments/calibration.h"
#include "instruments/calibration_device.h"
#include "instruments/calibration_procedure.h"
#include "instruments/instrument.h"
#include "instruments/messung.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

constexpr int kPort = 13;

// Three channels; channel 2 is not calibrated. A run of 20 samples of 0.5 s,
// averaged over samples 2 to 4.
const char* kRunCalibration =
    "[Calibration1]\n"
    "CalibrationType = 1\n"
    "ReferenceValue1 = 0.5\n"
    "ReferenceValue2 = 0\n"
    "ReferenceValue3 = 3\n"
    "SampleInterval = 0.5\n"
    "MeasurementTime = 20\n"
    "ZeroPointCount = 2\n"
    "First = 2\n"
    "Last = 4\n";

// Factors the instrument holds before the calibration.
const std::vector<float> kFormer = {2.0f, 0.5f, 1.5f, 1.25f};

NEWMAT::Matrix Column(const std::vector<double>& v) {
  NEWMAT::Matrix m(static_cast<int>(v.size()), 1);
  for (std::size_t i = 0; i < v.size(); ++i) m(static_cast<int>(i) + 1, 1) = v[i];
  return m;
}

bool Accept(NEWMAT::Matrix&, const NEWMAT::Matrix&) { return true; }
bool Cancel(NEWMAT::Matrix& factors, const NEWMAT::Matrix&) {
  factors = 99.0;
  return false;
}

// Factors as the instrument holds them, to single precision.
::testing::AssertionResult SameFactors(const std::vector<float>& held, const std::vector<float>& expected) {
  bool same = held.size() == expected.size();
  for (std::size_t i = 0; same && i < held.size(); ++i) same = std::fabs(held[i] - expected[i]) <= 1e-5f;
  if (same) return ::testing::AssertionSuccess();
  auto text = [](const std::vector<float>& v) {
    std::string t;
    for (float f : v) t += " " + std::to_string(f);
    return t;
  };
  return ::testing::AssertionFailure() << "held" << text(held) << ", expected" << text(expected);
}

bool IsFactorWrite(const std::string& frame) {
  return frame.size() >= 5 && frame[1] == 'A' && (static_cast<unsigned char>(frame[4]) & 0x80);
}

class CalibrationSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    g_nCalibrationRestoreWaitMs = 0;
    std::string error;
    ASSERT_TRUE(runner.Start(&error)) << error;
    ASSERT_TRUE(instrument_test::MapComPort(kPort, runner.SlavePath()));
    CDataBlock port(DATA_INT, 0);
    port.SetInt(kPort);
    ASSERT_EQ(instrument.SetParameter(PROPERTY_PORT, port), 0);
    ASSERT_EQ(instrument.Open(), 0);
  }
  void TearDown() override {
    g_nCalibrationRestoreWaitMs = 200;
    GetAcquisitionPorts().editCalibrationValues = nullptr;
    g_bCalibrationRun = 0;
  }

  std::vector<float> SimFactors(int type) {
    return runner.WithEngine([&](auto& e) { return e.Factors(type); });
  }
  int SimParam(int code) {
    return runner.WithEngine([&](auto& e) { return static_cast<int>(e.Parameter(code)); });
  }
  std::deque<std::string> Commands() {
    return runner.WithEngine([](auto& e) { return e.Received(); });
  }
  int FactorWrites() {
    int n = 0;
    for (const std::string& f : Commands()) n += IsFactorWrite(f) ? 1 : 0;
    return n;
  }
  // Gives the instrument factors of a type through the calibration's own send.
  void GiveFactors(int type, const std::vector<float>& factors) {
    CCalibration c;
    c.m_nType = type;
    c.m_Factors = Column(std::vector<double>(factors.begin(), factors.end()));
    ASSERT_EQ(c.SendToDevice(instrument), 0);
    ASSERT_EQ(SimFactors(type), factors);
  }
  CCalibration Loaded() {
    CCalibration c;
    EXPECT_TRUE(c.LoadText(1, kRunCalibration));
    return c;
  }

  velmora::testing::RecordingUiServices ui;
  instrument_sim::PtyRunner runner;  // outlives the instrument
  CInstrument instrument;
};

TEST_F(CalibrationSim, ReadsTheInstrumentsValuesAndSendsComputedFactors) {
  GiveFactors(1, kFormer);
  CCalibration cal = Loaded();
  ASSERT_TRUE(cal.ReadDeviceValues(instrument));
  ASSERT_EQ(cal.m_DeviceValues.Nrows(), 4);
  ASSERT_EQ(cal.m_DeviceValues.Ncols(), 1);
  for (int r = 1; r <= 4; ++r) EXPECT_FLOAT_EQ(static_cast<float>(cal.m_DeviceValues(r, 1)), kFormer[r - 1]);
  // The instrument's configuration came along: 1 s interval, window 1..60.
  EXPECT_EQ(cal.m_DeviceMethod.m_nSections, 0x67);
  EXPECT_FLOAT_EQ(cal.m_DeviceMethod.m_fSampleInterval, 1.0f);
  EXPECT_EQ(cal.m_DeviceMethod.m_nLast, 60);

  CFloatMatrix data(0, 10, 1, 3);
  for (int s = 0; s <= 10; ++s) {
    data.SetAt(0.8f, s, 1);
    data.SetAt(7.0f, s, 2);
    data.SetAt(2.0f, s, 3);
  }
  ASSERT_TRUE(cal.ComputeFactors(data));
  EXPECT_EQ(cal.SendToDevice(instrument), 0);
  EXPECT_TRUE(SameFactors(SimFactors(1), {4.0f, 0.0f, 2.0f}));

  // A closed port is opened for the send.
  ASSERT_EQ(instrument.Close(), 0);
  cal.m_Factors(1, 1) = 3.0;
  EXPECT_EQ(cal.SendToDevice(instrument), 0);
  EXPECT_TRUE(instrument.IsOpen());
  EXPECT_EQ(SimFactors(1), (std::vector<float>{3.0f, 0.0f, 2.0f}));
}

TEST_F(CalibrationSim, DivisorValuesAreReadOnlyWhenTheInstrumentHoldsThem) {
  // Each channel has one correction type: the other type's factor is 0 there.
  GiveFactors(1, {2.0f, 0.0f, 1.5f});
  CCalibration cal = Loaded();
  cal.m_nType = 2;
  ASSERT_TRUE(cal.ReadDeviceValues(instrument));
  EXPECT_EQ(cal.m_DeviceValues.Nrows(), 0);  // only ratio factors stored

  GiveFactors(2, {0.0f, 2.5f});
  ASSERT_TRUE(cal.ReadDeviceValues(instrument));
  ASSERT_EQ(cal.m_DeviceValues.Nrows(), 3);
  EXPECT_DOUBLE_EQ(cal.m_DeviceValues(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(cal.m_DeviceValues(2, 1), 2.5);
  EXPECT_EQ(SimFactors(1), (std::vector<float>{2.0f, 0.0f, 1.5f}));  // the divisor write left these alone
}

TEST_F(CalibrationSim, FactorsThatCannotBeSentLeaveTheInstrumentAlone) {
  GiveFactors(1, kFormer);
  const int writes = FactorWrites();
  CCalibration cal = Loaded();
  cal.m_Factors = Column({1.0, INFINITY, 2.0});
  EXPECT_EQ(cal.SendToDevice(instrument), CALIBRATION_ERR_BAD_FACTORS);
  cal.m_Factors(2, 1) = NAN;
  EXPECT_EQ(cal.SendToDevice(instrument), CALIBRATION_ERR_BAD_FACTORS);
  EXPECT_EQ(FactorWrites(), writes);

  // More factors than the instrument takes: it answers with a status that is
  // neither success nor one of the answers the frame reports by name.
  cal.m_Factors = Column(std::vector<double>(130, 1.0));
  EXPECT_EQ(cal.SendToDevice(instrument), CALIBRATION_ERR_ANSWER);
  EXPECT_EQ(SimFactors(1), kFormer);
}

TEST_F(CalibrationSim, RestoreWritesTheFormerConfigurationAndFactorsBack) {
  GiveFactors(1, kFormer);
  CCalibration cal = Loaded();
  ASSERT_TRUE(cal.ReadDeviceValues(instrument));
  // The calibration changes the instrument's method and factors.
  ASSERT_TRUE(instrument.WriteMethod(cal.m_CalMethod));
  GiveFactors(1, {7.0f});
  ASSERT_EQ(SimParam(7), 500);

  ASSERT_TRUE(cal.Restore(instrument, 2));  // configuration only
  EXPECT_EQ(SimParam(7), 1000);
  EXPECT_EQ(SimParam(1), 60000);
  EXPECT_EQ(SimParam(65), 60);
  EXPECT_EQ(SimFactors(1), std::vector<float>{7.0f});

  ASSERT_TRUE(instrument.WriteMethod(cal.m_CalMethod));
  ASSERT_TRUE(cal.Restore(instrument, 3));
  EXPECT_EQ(SimFactors(1), kFormer);
  EXPECT_EQ(SimParam(7), 1000);
  EXPECT_EQ(SimParam(3), 30000);
}

TEST_F(CalibrationSim, CalibrationRunStartsWithNeutralFactorsAndTheCalibrationMethod) {
  velmora::testing::ScopedRecordingFrameSink frame;
  GiveFactors(1, kFormer);
  int started = 0;
  auto startRun = [&] {
    ++started;
    // The instrument is ready for the run when it is started.
    EXPECT_EQ(g_bCalibrationRun, 1);
    EXPECT_EQ(SimParam(7), 500);
  };
  ASSERT_TRUE(StartDeviceCalibration(instrument, Loaded(), startRun));
  EXPECT_EQ(started, 1);
  // Neutral factors over the instrument's channels: 1 where a reference is set.
  EXPECT_EQ(SimFactors(1), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(SimParam(1), 10000);  // 20 samples of 500 ms
  EXPECT_EQ(SimParam(2), 1000);   // 2 zero points
  EXPECT_EQ(SimParam(64), 2);
  EXPECT_EQ(SimParam(65), 4);
  EXPECT_EQ(SimParam(6), 1);

  // Neutral factors first, then the configuration read, then the method.
  const std::deque<std::string> cmds = Commands();
  auto last = [&](auto pred) {
    for (std::size_t i = cmds.size(); i-- > 0;)
      if (pred(cmds[i])) return static_cast<long>(i);
    return -1L;
  };
  const long neutral = last(IsFactorWrite);
  const long readInterval = last([](const std::string& f) { return f[1] == 'P' && f[4] == 7; });
  const long factorRead = last([](const std::string& f) { return f[1] == 'A' && f[4] == 1; });
  const long writeInterval = last([](const std::string& f) { return f[1] == 'P' && f[4] == static_cast<char>(0x87); });
  ASSERT_GE(neutral, 0);
  EXPECT_LT(neutral, readInterval);
  EXPECT_LT(neutral, factorRead);
  EXPECT_LT(readInterval, writeInterval);
  // The configuration saved for the end of the run is the one before it.
  EXPECT_EQ(g_Calibration.m_DeviceMethod.m_nSections, 0x67);
  EXPECT_FLOAT_EQ(g_Calibration.m_DeviceMethod.m_fSampleInterval, 1.0f);
  EXPECT_EQ(g_Calibration.m_DeviceMethod.m_nLast, 60);
}

TEST_F(CalibrationSim, ALostAnswerToTheNeutralFactorsPutsTheFormerOnesBack) {
  velmora::testing::ScopedRecordingFrameSink frame;
  GiveFactors(1, kFormer);
  // The instrument takes the neutral factors, but its answer never comes
  // (the factor read before them passes).
  instrument_sim::Misbehaviour drop;
  drop.kind = instrument_sim::Misbehaviour::Kind::kDrop;
  drop.letter = 'A';
  drop.skip = 1;
  runner.WithEngine([&](auto& e) { e.AddMisbehaviour(drop); });
  int started = 0;
  EXPECT_FALSE(StartDeviceCalibration(instrument, Loaded(), [&] { ++started; }));
  EXPECT_EQ(started, 0);
  EXPECT_EQ(g_bCalibrationRun, 0);
  EXPECT_EQ(SimFactors(1), kFormer);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.last().text, "Failed to reset calibration values");
}

// The start command refuses (a run is active, the operator keeps an unsaved
// measurement): it clears the calibration mark, and the instrument gets its
// factors and method back.
TEST_F(CalibrationSim, ARunThatDoesNotStartPutsTheFormerFactorsAndMethodBack) {
  velmora::testing::ScopedRecordingFrameSink frame;
  GiveFactors(1, kFormer);
  EXPECT_FALSE(StartDeviceCalibration(instrument, Loaded(), [] { g_bCalibrationRun = 0; }));
  EXPECT_EQ(SimFactors(1), kFormer);
  EXPECT_EQ(SimParam(7), 1000);
  EXPECT_EQ(SimParam(1), 60000);
  EXPECT_EQ(SimParam(65), 60);
  EXPECT_EQ(g_bCalibrationRun, 0);
  EXPECT_TRUE(ui.boxes().empty());
  // The browser comes back.
  ASSERT_TRUE(frame->WaitForCount(1));
  EXPECT_EQ(frame->messages().back().wParam, static_cast<WPARAM>(ID_DEVICE_CALIBRATION));
}

TEST_F(CalibrationSim, EndOfTheRunSendsTheNewFactorsOrPutsTheFormerOnesBack) {
  velmora::testing::ScopedRecordingFrameSink frame;
  MeasurementGlobals globals(20, 3);
  struct Case {
    EditCalibrationValuesFn edit;
    std::vector<float> factors;
  };
  const Case cases[] = {
      {Accept, {4.0f, 0.0f, 2.0f}},  // OK: the computed factors, former configuration
      {Cancel, kFormer},             // Cancel: former factors and configuration
  };
  for (const Case& c : cases) {
    GiveFactors(1, kFormer);
    ASSERT_TRUE(StartDeviceCalibration(instrument, Loaded(), nullptr));
    for (int s = 0; s <= 20; ++s) {
      g_pMessDaten->SetAt(0.8f, s, 1);
      g_pMessDaten->SetAt(2.0f, s, 3);
    }
    GetAcquisitionPorts().editCalibrationValues = c.edit;
    FinishCalibrationRun(instrument);
    EXPECT_EQ(g_bCalibrationRun, 0);
    EXPECT_TRUE(SameFactors(SimFactors(1), c.factors));
    EXPECT_EQ(SimParam(7), 1000);
    EXPECT_EQ(SimParam(1), 60000);
    EXPECT_EQ(SimParam(64), 1);
    EXPECT_EQ(SimParam(65), 60);
  }
  EXPECT_TRUE(ui.boxes().empty());
}

}  // namespace
