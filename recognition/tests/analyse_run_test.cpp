#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "instruments/acquisition_state.h"
#include "platform/frame_messages.h"
#include "platform/testing/recording_frame_sink.h"
#include "recognition/analysis_ports.h"
#include "projections_fixture.h"

namespace {

using AnalyseRunTest = ProjectionsTest;

TEST_F(AnalyseRunTest, EarlyResultCodes) {
  g_MethodFlags = 0;
  EXPECT_EQ(CAnalyse::Analyse(1), 16);  // no patterns comes first
  UseReference(false);
  EXPECT_EQ(CAnalyse::Analyse(1), 1);  // no method
  g_MethodFlags = ALGO_NEURONAL;
  EXPECT_EQ(CAnalyse::Analyse(1), 7);  // no net loaded
  // A classifier without a measurement fails even after a projection worked.
  g_MethodFlags = ALGO_PCA | ALGO_EUKLID;
  EXPECT_EQ(CAnalyse::Analyse(1), 1);
  EXPECT_EQ(g_pPatternPoints[0].valid, 1);
}

TEST_F(AnalyseRunTest, VisibleWindowMovesByHalfItsWidth) {
  UseReference(false);
  struct Step {
    int sample, first, last;
  };
  const Step steps[] = {{100, 0, 100}, {120, 50, 150}, {151, 100, 200}};
  for (const auto& s : steps) {
    CAnalyse::Analyse(s.sample);
    EXPECT_EQ(g_nViewFirstSample, s.first) << s.sample;
    EXPECT_EQ(g_nViewLastSample, s.last) << s.sample;
  }
  g_nWerteZahl = 0;  // a width of 0 keeps the window where it is
  CAnalyse::Analyse(1000);
  EXPECT_EQ(g_nViewFirstSample, 100);
}

TEST_F(AnalyseRunTest, AllProjectionsAndClassifiersRun) {
  UseReference();
  g_Method.NormCode[8] = g_Method.NormCode[9] = 0x01000000;
  // Every method but the net, and Mahalanobis, whose classes of four patterns
  // in four channels have singular covariances.
  g_MethodFlags = 0x1F13;
  ASSERT_EQ(CAnalyse::Analyse(ref::kSamples), 0);
  EXPECT_EQ(g_nPlotState, 1);
  for (int p = 0; p < ref::kPatterns; ++p) EXPECT_EQ(g_pPatternPoints[p].valid, 1);
  // The prediction refits the model that LDA marked stale, and the refit
  // leaves its own pattern points and no trajectory.
  EXPECT_EQ(g_pMeasPoints[0].valid, 0);
  EXPECT_EQ(g_bPlsModelValid, 1);
  EXPECT_EQ(g_pPlsPrediction->Nrows(), ref::kSamples);
  EXPECT_EQ(g_bDiscrPowerDone, 1);
  for (int s = 1; s <= ref::kSamples; ++s) EXPECT_NE(g_pClassIndex->GetAt(1, s), 0) << s;
}

TEST_F(AnalyseRunTest, PlsScoresWithOneFactorShowMessage) {
  UseReference();
  g_Method.NormCode[8] = 0x01000000;
  g_Method.NormCode[9] = 0;  // unscaled references: the model is cut to one factor
  g_MethodFlags = ALGO_PLS_SCORES;
  EXPECT_EQ(CAnalyse::Analyse(1), 0);
  ASSERT_EQ(g_PlsModel.XLoadings.Nrows(), 1);
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_EQ(ui_.last().stringId, 293u);
  EXPECT_EQ(g_pMeasPoints[0].valid, 0);  // no trajectory
}

TEST_F(AnalyseRunTest, PatternNoticeWhenTheLastPatternSampleIsAnalysed) {
  UseReference();
  velmora::testing::ScopedRecordingFrameSink sink;
  auto& locate = GetAnalysisPorts().locatePatternWindow;
  auto* saved = locate.load();
  locate = [](int& first, int& last) {
    first = 2;
    last = 4;
    return true;
  };
  g_MethodFlags = ALGO_PLS_PREDICTION;
  g_Method.NormCode[9] = 0x01000000;
  ASSERT_EQ(CAnalyse::Analyse(3), 0);
  EXPECT_EQ(sink->count(), 0u);
  ASSERT_EQ(CAnalyse::Analyse(4), 0);
  locate = saved;
  ASSERT_EQ(sink->count(), 1u);
  EXPECT_EQ(sink->messages()[0].msg, platform::WM_MESSUNGSTATUS);
  EXPECT_EQ(sink->messages()[0].wParam, 1u);
  EXPECT_EQ(sink->messages()[0].lParam, 187);
}

// Whether another thread could take MeasurementLock right now.
bool MeasurementLockFree() {
  bool free = false;
  std::thread([&] {
    if (MeasurementLock().try_lock()) {
      free = true;
      MeasurementLock().unlock();
    }
  }).join();
  return free;
}

// The analysis of the operator's commands and of the time cursor waits for
// the sample that the clock or the reader thread processes (and analyses)
// under MeasurementLock: two analyses never run at once.
TEST_F(AnalyseRunTest, AnAnalysisWaitsForTheOneOfTheSampleBeingProcessed) {
  UseReference(false);
  g_MethodFlags = ALGO_PCA;
  static std::atomic<bool> ran;
  ran = false;
  auto& invalidate = GetAnalysisPorts().invalidateMessFrame;
  auto* saved = invalidate.load();
  invalidate = [] { ran = true; };  // the analysis scrolls the window and repaints
  std::unique_lock<platform::CriticalSection> sampleBeingProcessed(MeasurementLock());
  int rc = -1;
  std::thread operatorThread([&] { rc = CAnalyse::Analyse(500); });
  for (int i = 0; i < 30 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ran.load()) << "an analysis ran while another thread held the measurement";
  sampleBeingProcessed.unlock();
  operatorThread.join();
  invalidate = saved;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ran.load());
}

// A box of the analysis (here: too few PLS components) is modal on the
// operator's thread: it comes once the analysis has released the lock, so
// that the clock and the reader go on while it is shown.
TEST_F(AnalyseRunTest, AnAnalysisBoxComesAfterTheLockIsReleased) {
  struct LockProbe : velmora::testing::RecordingUiServices {
    int MessageBox(const platform::MessageBoxRequest& r) override {
      freeAtBox = MeasurementLockFree();
      return RecordingUiServices::MessageBox(r);
    }
    bool freeAtBox = false;
  } probe;
  UseReference();
  g_Method.NormCode[8] = 0x01000000;
  g_Method.NormCode[9] = 0;  // unscaled references: the model is cut to one factor
  g_MethodFlags = ALGO_PLS_SCORES;
  EXPECT_EQ(CAnalyse::Analyse(1), 0);
  ASSERT_EQ(probe.count(), 1u);
  EXPECT_EQ(probe.last().stringId, 293u);
  EXPECT_TRUE(probe.freeAtBox);
}

// On a worker thread the pattern notice is posted once the sample's lock is
// released, so that the worker never waits for the frame while it holds it.
TEST_F(AnalyseRunTest, PatternNoticeOfAWorkerComesAfterTheLockIsReleased) {
  UseReference();
  velmora::testing::ScopedRecordingFrameSink sink;
  std::atomic<int> underLock{0};
  sink->SetHandler([&](const platform::FrameMessage&) -> LRESULT {
    if (!MeasurementLockFree()) ++underLock;
    return 1;
  });
  auto& locate = GetAnalysisPorts().locatePatternWindow;
  auto* saved = locate.load();
  locate = [](int& first, int& last) {
    first = 2;
    last = 4;
    return true;
  };
  g_MethodFlags = ALGO_PLS_PREDICTION;
  g_Method.NormCode[9] = 0x01000000;
  int rc = -1;
  std::thread clock([&] {
    CDeferredStatuses statuses;  // as the clock's sample processing has
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    rc = CAnalyse::Analyse(4);
  });
  clock.join();
  locate = saved;
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(sink->count(), 1u);
  EXPECT_EQ(sink->messages()[0].lParam, 187);
  EXPECT_EQ(underLock.load(), 0);
}

}  // namespace
