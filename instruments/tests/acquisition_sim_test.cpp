// A measurement run clocked by the PC against the instrument simulator on a
// pseudo-terminal, and the clock's schedule over a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "acquisition_fixture.h"
#include "data/measurement_file.h"
#include "instruments/instrument.h"
#include "instruments/measure_clock.h"
#include "kdx_test_support.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

constexpr int kSimPort = 11;

class SimulatedRun : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    clock.Start(CWorkerThread::CREATE_SUSPENDED);
    SetMeasureClock(&clock);
  }
  void TearDown() override {
    CMessung().EndMessung();
    AcquisitionTest::TearDown();
    SetMeasureClock(nullptr);
    clock.Stop();
  }
  CMeasureClock clock;
};

CDataBlock Int(int v) {
  CDataBlock b(DATA_INT, 0);
  b.SetInt(v);
  return b;
}

TEST_F(SimulatedRun, FillsTheMatrixWithTheCurvesAndWritesTheFile) {
  instrument_sim::PtyRunner sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort, sim.SlavePath()));
  CInstrument link;
  CDataBlock port = Int(kSimPort);
  ASSERT_EQ(link.SetParameter(PROPERTY_PORT, port), 0);
  ASSERT_EQ(link.Open(), 0);
  SetAcquisitionInstrument(&link);

  // The instrument's zero values become the run's, and its sample gas flows.
  CDataBlock zeros = Int(0);
  ASSERT_EQ(link.Query(4, zeros), 0);
  ASSERT_EQ(zeros.GetCount(), 10u);
  for (int c = 1; c <= 10; ++c) g_pDNull->SetAt(zeros.Ints()[c - 1], c);
  sim.WithEngine([](instrument_sim::Engine& e) {
    e.SetParameterValue(1, 60000);  // measurement time, ms
    e.SetParameterValue(4, 0);      // no baseline part: sample gas at once
    e.SetParameterValue(7, 100);    // the instrument's own sampling, ms
    return 0;
  });
  CDataBlock start = Int(1);
  ASSERT_EQ(link.Execute(3, start), 0);

  g_nMaxDataVectors = 30;  // three seconds at 0.1 s
  g_nSensors = 10;
  g_bInputsStarted = 1;  // not the program's first tick
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitForAcquisitionThreads(30000));
  SetAcquisitionInstrument(nullptr);
  CDataBlock stop = Int(0);
  link.Execute(3, stop);
  link.Close();

  EXPECT_EQ(Statuses(), (std::vector<LPARAM>{IDS_ST_MAIN_PREPARED, IDS_ST_MONITORING_BEGINS, IDS_ST_FILE_WRITTEN,
                                             IDS_ST_FILE_STATUS, IDS_ST_RUN_ENDED}));
  ASSERT_EQ(g_nSamples, 30);
  // Zero value over value: 1 at the baseline, falling as the response rises
  // towards baseline x (1 + sensitivity).
  // The strongest sensor of the model rises by 44 %.
  const double floor = 1.0 / 1.45;
  for (int c = 1; c <= 10; ++c) {
    float prev = 1.0001f;
    for (int s = 1; s <= 30; ++s) {
      const float v = g_pMessDaten->GetAt(s, c);
      EXPECT_LE(v, prev + 1e-6f) << c << " " << s;
      EXPECT_GT(v, floor) << c << " " << s;
      prev = v;
    }
    EXPECT_LT(g_pMessDaten->GetAt(30, c), g_pMessDaten->GetAt(1, c)) << c;
    EXPECT_EQ(g_pPhase->GetAt(1), 1);  // Monitoring begins at sample 1
  }
  for (int s = 1; s <= 30; ++s) EXPECT_EQ(g_pSampleTime->GetAt(s), s - 1);

  // The run's file reads back as the measurement it was written from.
  ASSERT_TRUE(std::filesystem::exists(g_szMessFile)) << g_szMessFile;
  std::vector<float> written;
  for (int s = 1; s <= 30; ++s)
    for (int c = 1; c <= g_nChannels; ++c) written.push_back(g_pMessDaten->GetAt(s, c));
  const std::string file = g_szMessFile;
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(file.c_str()), 0);
  ASSERT_EQ(g_nSamples, 30);
  std::size_t i = 0;
  for (int s = 1; s <= 30; ++s)
    for (int c = 1; c <= g_nChannels; ++c, ++i) EXPECT_NEAR(g_pMessDaten->GetAt(s, c), written[i], 5e-5) << s;
}

TEST_F(SimulatedRun, SampleTimesKeepTheScheduleOverAMinute) {
  instrument.SetValues({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
  RecordingViews views;
  SetSampleViews(&views);
  g_Method.m_fSampleInterval = 1.0f;
  g_nMaxDataVectors = 60;
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitForAcquisitionThreads(120000));
  SetSampleViews(nullptr);
  std::vector<std::chrono::steady_clock::time_point> times = views.drawTimes;
  ASSERT_GE(times.size(), 50u);
  // Sample k after the first falls due k seconds later. A busy machine may
  // delay single ticks (the first among them), but no tick is lost or taken
  // twice, and late ticks do not add up: the on-time ones of the last ten
  // still sit on the schedule.
  std::vector<double> off;
  for (std::size_t k = 0; k < times.size(); ++k)
    off.push_back(std::chrono::duration<double>(times[k] - times[0]).count() - static_cast<double>(k));
  const double onTime = *std::min_element(off.begin(), off.end());
  for (std::size_t k = 1; k < off.size(); ++k) EXPECT_LT(off[k] - onTime, 0.9) << k;
  EXPECT_LT(*std::min_element(off.end() - 10, off.end()) - onTime, 0.2);
}

}  // namespace
