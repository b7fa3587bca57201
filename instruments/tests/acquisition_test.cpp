// The worker thread base, the measurement clock and the acquisition thread
// with a scripted instrument and the simulated A/D converter.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>

#include "acquisition_fixture.h"
#include "instruments/measure_clock.h"
#include "platform/port_io.h"

namespace {

struct CountingThread : CWorkerThread {
  std::atomic<int> runs{0};
  ~CountingThread() override { Stop(); }
  void Run() override {
    ++runs;
    while (Gate() && StopEvent()->Wait(10) == WAIT_TIMEOUT) {
    }
  }
};

TEST(WorkerThread, StartOnceSuspendResumeAndStop) {
  CountingThread t;
  EXPECT_EQ(t.GetState(), CWorkerThread::STATE_NEVER_STARTED);
  t.Start(CWorkerThread::CREATE_SUSPENDED);
  EXPECT_TRUE(t.IsSuspended());
  t.Start(0);  // a thread exists: nothing changes
  EXPECT_TRUE(t.IsSuspended());
  t.Resume();
  EXPECT_TRUE(t.IsRunning());
  for (int i = 0; i < 500 && t.runs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(t.runs, 1);
  t.Suspend();
  EXPECT_TRUE(t.IsSuspended());
  // A suspended thread still ends through its stop event, well within the second.
  const auto begin = std::chrono::steady_clock::now();
  t.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  EXPECT_FALSE(t.HasThread());
  EXPECT_TRUE(t.IsSuspended());  // the state stays as it was
}

class Acquisition : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    instrument.SetValues({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 0, 0, 0, 0});
    clock.Start(CWorkerThread::CREATE_SUSPENDED);
    SetMeasureClock(&clock);
  }
  void TearDown() override {
    CMessung().EndMessung();
    AcquisitionTest::TearDown();
    SetMeasureClock(nullptr);
    clock.Stop();
  }
  bool WaitEnded() { return WaitForAcquisitionThreads(30000); }
  CMeasureClock clock;
};

TEST_F(Acquisition, StoppedInMonitoringSendsStoppedAndWritesNoFile) {
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitUntil([] { return Samples() >= 3; }));
  CMessung().EndMessung();
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Statuses(), (std::vector<LPARAM>{IDS_ST_MAIN_PREPARED, IDS_ST_MONITORING_BEGINS, IDS_ST_RUN_STOPPED,
                                             IDS_ST_FILE_STATUS}));
  EXPECT_FALSE(std::filesystem::exists(g_szMessFile));
  EXPECT_FALSE(clock.IsRunning());
  EXPECT_EQ(g_bMessungRunning, 0);
  EXPECT_EQ(g_nPhase, PHASE_NULLGAS);
  // The rows hold zero value over value, averaged.
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 1), 0.001f);
}

TEST_F(Acquisition, TheFirstSampleOfARunTakesNothingOfAnEarlierStoppedRun) {
  // What a run stopped between two samples left: five sub-samples of other values.
  g_bInputsStarted = 1;  // not the program's first tick
  for (int c = 1; c <= g_nChannels; ++c) g_pSubSampleSum->SetAt(5.0f, c);
  g_nSubSamples = 5;
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitUntil([] { return Samples() >= 1; }));
  CMessung().EndMessung();
  ASSERT_TRUE(WaitEnded());
  for (int c = 1; c <= 10; ++c) EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, c), 0.001f) << c;
}

TEST_F(Acquisition, NoTimeBudgetEndsAtTheFirstPhase) {
  g_Method.m_fLongTimeInterval = 0.0f;
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Statuses(), std::vector<LPARAM>{IDS_ST_RUN_ENDED});
  EXPECT_EQ(g_nSamples, 0);
  EXPECT_FALSE(std::filesystem::exists(g_szMessFile));
}

TEST_F(Acquisition, ASecondStartWhileRunningChangesNothing) {
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitUntil(Running));
  EXPECT_EQ(AcquisitionThreadProc(nullptr), 0);
  CMessung().EndMessung();
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Count(1, IDS_ST_RUN_STOPPED), 1);
}

TEST_F(Acquisition, ZeroPointRunTakesTheMeanRawValues) {
  g_Method.m_maxDurchlauf = 20;
  g_pDNull->SetAt(1e31, 14);
  g_pDNull->SetAt(7.0, 11);
  instrument.SetValues({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 11, 12, 13, 14});
  g_Method.m_fChamberFlow = 400;
  g_bInputsStarted = 1;  // not the program's first tick
  ASSERT_EQ(CMessung().StartZeroPointRun(), 1);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Statuses(), (std::vector<LPARAM>{IDS_ST_ZERO_BEGINS, IDS_ST_ZERO_TAKEN, IDS_ST_RUN_ENDED}));
  EXPECT_EQ(g_nSamples, 20);
  for (int c = 1; c <= 10; ++c) EXPECT_NEAR(g_pDNull->GetAt(c), 100.0 * c, 1e-3) << c;
  EXPECT_EQ(g_pDNull->GetAt(11), 0.0);
  EXPECT_NEAR(g_pDNull->GetAt(12), 0.269882, 1e-5);  // the auxiliary inputs' value without readings
  EXPECT_EQ(g_pDNull->GetAt(14), 1.0);                // kept, but 1e31 is no zero value
  // A count beyond the matrix refuses the run.
  g_Method.m_maxDurchlauf = g_nMaxDataVectors + 1;
  EXPECT_EQ(CMessung().StartZeroPointRun(), 0);
}

TEST_F(Acquisition, AutosamplerWithoutZeroPhaseWaitsForItsSignal) {
  auto adc = std::make_shared<platform::SimulatedAdc>(0x378);
  platform::InstallPortIo(adc);
  g_nDeviceType = 0;
  g_nAdcPort = 0x378;
  for (int c = 1; c <= 10; ++c) g_pSensorValue->SetAt(1000.0f, c);
  for (int i = 1; i <= 8; ++i) adc->SetInput(0, i, 2048);
  adc->SetInput(1, 6, 4000);  // the autosampler input: no sample yet
  g_Method.m_bAutosample = 1;
  g_nMaxDataVectors = 5;
  ASSERT_EQ(CMessung().StartThread(), 1);
  ASSERT_TRUE(WaitUntil([&] { return Count(1, IDS_ST_AUTOSAMPLER_WAIT) == 1; }));
  const int conversions = adc->Conversions();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Waiting, not spinning: the converter is read once a tick, no faster.
  EXPECT_LE(adc->Conversions() - conversions, 8 * 12);
  EXPECT_TRUE(Running());
  EXPECT_EQ(Samples(), 0);
  adc->SetInput(1, 6, 40);
  ASSERT_TRUE(WaitEnded());
  platform::InstallPortIo(nullptr);
  EXPECT_EQ(Statuses(), (std::vector<LPARAM>{IDS_ST_AUTOSAMPLER_WAIT, IDS_ST_MAIN_PREPARED,
                                             IDS_ST_MONITORING_BEGINS, IDS_ST_FILE_WRITTEN, IDS_ST_FILE_STATUS,
                                             IDS_ST_RUN_ENDED}));
  EXPECT_EQ(g_nSamples, 5);
  EXPECT_TRUE(std::filesystem::exists(g_szMessFile));
}

TEST(RunBudget, RemainingTimeIsClampedAndEndsAtZero) {
  EXPECT_EQ(RemainingRunMs(1.0f, 0), 3600000);
  EXPECT_EQ(RemainingRunMs(1.0f, 3599), 1000);
  EXPECT_EQ(RemainingRunMs(1.0f, 3600), 0);
  EXPECT_EQ(RemainingRunMs(0.0f, 0), 0);
  EXPECT_EQ(RemainingRunMs(1e6f, 0), 2147483520);
  EXPECT_EQ(RemainingRunMs(NAN, 0), 0);
}

}  // namespace
