// A whole measurement classified on every core gives the classes, records
// and view steps of a sample-by-sample run, in sample order.
#include <algorithm>
#include <random>
#include <vector>

#include "recognition/parallel_samples.h"
#include "recognition_fixture.h"

namespace {

constexpr int kMany = 6000;

// Swaps in matrices for 6000 samples and fills them from a generator with a fixed seed, so a
// failure can be repeated with the same patterns and samples.
class ParallelClassifyTest : public RecognitionTest {
 protected:
  void TearDown() override {
    // The port still points at a RecordingDrawing local to the test body, which is gone by now, so
    // it is cleared before the base class tears down.
    GetAnalysisPorts().liveDrawing = nullptr;
    RecognitionTest::TearDown();
  }
  void SetUp() override {
    RecognitionTest::SetUp();
    // Results are freed before g_nMaxDataVectors changes and allocated again after it, because the
    // test reads 5 * kMany change records.
    CAnalyse::FreeResults();
    delete g_pMessDaten;
    delete g_pPhase;
    delete g_pClassResult;
    delete g_pClassIndex;
    g_nMaxDataVectors = kMany;
    g_pMessDaten = new CFloatMatrix(0, kMany, 1, kChannels);
    g_pPhase = new CIntVector(0, kMany);
    g_pClassResult = new CFloatMatrix(0, 4, 0, kMany);
    g_pClassIndex = new CCharMatrix(1, 5, 0, kMany);
    g_nViewLastSample = kMany;
    CAnalyse::AllocResults();

    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    const float centres[3][kChannels] = {{1, 2, 3, 4, 1, 2, 3, 4}, {4, 3, 2, 1, 4, 3, 2, 1}, {2, 2, 2, 2, 3, 3, 3, 3}};
    SetClasses(3);
    UseChannels(kChannels);
    for (int p = 0; p < kPatterns; ++p) {
      const int k = p % 3;
      AddPattern(k + 1, {});
      // AddPattern has already raised g_nPatterns, so it is the index of the row just added.
      for (int c = 1; c <= kChannels; ++c) g_pMusterDaten->SetAt(centres[k][c - 1] + noise(rng), g_nPatterns, c);
    }
    g_nSamples = kMany;
    // The centre changes in blocks of 50: samples 0 to 49 lie around the first, 50 to 99 around
    // the second, and 150 is back at the first. Their noise is twice that of the patterns.
    for (int s = 0; s <= kMany; ++s)
      for (int c = 1; c <= kChannels; ++c) g_pMessDaten->SetAt(centres[(s / 50) % 3][c - 1] + 2 * noise(rng), s, c);
    for (DWORD& code : g_Method.NormCode) code = 0x08000000;  // autoscaling
    g_Method.m_nKnn = 3;
    g_Method.m_fMaxEuklidDist = 3.0f;  // some samples are of no class
    g_MethodFlags = ALGO_EUKLID | ALGO_KORRELATION | ALGO_MAHALANOBIS;
  }
};

}  // namespace

TEST_F(ParallelClassifyTest, WholeMeasurementMatchesTheSampleBySampleRun) {
  RecordingDrawing whole;
  GetAnalysisPorts().liveDrawing = &whole;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  std::vector<int> classes;
  // Copied, since the second run writes into the same g_pClassChanges array.
  std::vector<ClassChangeRecord> records(g_pClassChanges, g_pClassChanges + 5 * kMany);
  for (int m = 1; m <= 3; ++m)
    for (int s = 1; s <= kMany; ++s) classes.push_back(ClassIndex(m, s));

  // As an acquisition runs it: one new sample a run, on this thread alone.
  RecordingDrawing single;
  GetAnalysisPorts().liveDrawing = &single;
  // Done marks and class rows are reset so that results left by the first run cannot pass for
  // those of the second.
  std::fill(g_pMethodDone, g_pMethodDone + MethodDoneCount(), BYTE{0});
  for (int m = 1; m <= 5; ++m)
    for (int s = 0; s <= kMany; ++s) g_pClassIndex->SetAt(0, m, s);
  g_bRebuildMahalanobis = 1;
  for (int n = 1; n <= kMany; ++n) {
    g_nSamples = n;
    ASSERT_EQ(CAnalyse::Classify(), 0) << n;
  }
  std::size_t i = 0, differing = 0;
  // Same loop order as the push_back above, so i simply counts on; one total replaces up to 18000
  // separate failure messages.
  for (int m = 1; m <= 3; ++m)
    for (int s = 1; s <= kMany; ++s) differing += ClassIndex(m, s) != classes[i++];
  EXPECT_EQ(differing, 0u);
  for (int r = 0; r < 5 * kMany; ++r) {
    const ClassChangeRecord& a = records[static_cast<std::size_t>(r)];
    const ClassChangeRecord& b = g_pClassChanges[r];
    ASSERT_TRUE(a.prevSample == b.prevSample && a.prevClass == b.prevClass && a.sample == b.sample &&
                a.nClass == b.nClass && a.method == b.method)
        << r;
  }
  // Every class occurs, and the steps came per method in sample order.
  for (int c = 0; c <= 3; ++c) EXPECT_NE(std::count(classes.begin(), classes.end(), c), 0) << c;
  // The first sample of a method has no predecessor to step from: 3 * 5999 = 17997 steps.
  ASSERT_EQ(whole.steps.size(), 3u * (kMany - 1));
  for (std::size_t k = 1; k < whole.steps.size(); ++k) {
    // The sample number starts over where the method changes, so only neighbours of one method are
    // compared.
    if (whole.steps[k].method == whole.steps[k - 1].method) {
      ASSERT_EQ(whole.steps[k].sample, whole.steps[k - 1].sample + 1) << k;
    }
  }
  EXPECT_GE(SamplePoolThreads(), 1);
}
