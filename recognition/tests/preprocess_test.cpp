/*
 * Checks how raw patterns and samples become the numbers that the recognition methods compare. A
 * code carries up to four steps, one per byte, applied from the highest byte to the lowest.
 * PrepareTrainingSet picks the used channels, packs them to the left, runs the steps and leaves
 * its statistics in g_pNormStats; PrepareMeasurement then treats one sample with these same
 * statistics, so it has to follow a preparation with the same code. The last test makes sure that
 * reusing an earlier preparation never hides a changed input.
 */
#include <cmath>
#include <vector>

#include "recognition_fixture.h"

namespace {

class PreprocessTest : public RecognitionTest {};

TEST_F(PreprocessTest, CentreThenAutoscaleKeepsThreeStatisticsRowsForTheSample) {
  UseChannels(2);
  AddPattern(1, {1, 10});
  AddPattern(1, {3, 20});
  AddPattern(2, {5, 60});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0x01080000), 0);
  // Counts the filled rows of statistics: centring leaves one, the means, and autoscaling two
  // more, means and deviations.
  EXPECT_EQ(g_nDataPrepState, 3);
  EXPECT_EQ(g_nUsedSensors, 2);
  EXPECT_EQ(g_bDataChanged, 1);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, 1), 3.0f);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, 2), 30.0f);
  // The second step sees data that are already centred, so its own mean is 0.
  EXPECT_NEAR(g_pNormStats->GetAt(2, 1), 0.0f, 1e-6);
  // Deviations divide by n - 1: for 1, 3, 5 this is sqrt((4 + 0 + 4) / 2) = 2, and for 10, 20, 60
  // it is sqrt(1400 / 2).
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(3, 1), 2.0f);
  EXPECT_NEAR(g_pNormStats->GetAt(3, 2), std::sqrt(700.0f), 1e-4);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 1), -1.0f);

  SetSample(7, {7, 30});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(7, 0x01080000), 0);
  // The sample passes through the rows in the same order: (7 - 3 - 0) / 2 = 2, and 30 lies exactly
  // on the mean of channel 2.
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(1), 2.0f);
  EXPECT_NEAR(g_pPreparedSample->GetAt(2), 0.0f, 1e-6);
}

TEST_F(PreprocessTest, UnitLengthInTheLowestByteRunsLast) {
  UseChannels(2);
  AddPattern(1, {2, 5});
  AddPattern(1, {4, 9});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0x00000102), 0);
  // Centred: (-1, -2) and (1, 2); folded below 1: 1/x - 1 = (-2, -1.5); x >= 1: x - 1 = (0, 1).
  EXPECT_NEAR(g_pTrainingData->GetAt(1, 1), -0.8f, 1e-6);
  // Length of (-2, -1.5) is sqrt(4 + 2.25) = 2.5, which gives -0.8 and -0.6; (0, 1) already has
  // length 1.
  EXPECT_NEAR(g_pTrainingData->GetAt(1, 2), -0.6f, 1e-6);
  EXPECT_NEAR(g_pTrainingData->GetAt(2, 1), 0.0f, 1e-6);
  EXPECT_NEAR(g_pTrainingData->GetAt(2, 2), 1.0f, 1e-6);
}

TEST_F(PreprocessTest, ChannelSelectionAndReciprocalRule) {
  g_Method.m_bChannels[0] = 1;
  g_Method.m_bChannels[1] = 0;
  g_Method.m_bChannels[2] = 1;
  g_Method.m_bChannels[3] = 2;  // not exactly 1: not used
  g_Method.m_bG_G0 = 1;
  // The flag arrays count from 0 and the data columns from 1, so index 2 is channel 3.
  g_Method.m_G_G0Channels[2] = 1;
  AddPattern(1, {1, 2, 0.5f, 4, 5});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 2);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 1), 1.0f);
  // Channel 3 moves up to column 2 because channel 2 is off, and holds 1 / 0.5 = 2. Columns behind
  // the used ones are 0.
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 2), 2.0f);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 3), 0.0f);
  SetSample(0, {3, 9, 0.25f});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(0, 0), 0);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(1), 3.0f);
  // The sample follows the same selection and reciprocal rule: the 9 is skipped and 0.25 becomes
  // 4.
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(2), 4.0f);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(3), 0.0f);
}

TEST_F(PreprocessTest, FailingStepsGiveTheirCodes) {
  struct Case {
    DWORD code;
    std::vector<std::vector<float>> patterns;
    int expected;
  } cases[] = {
      {0x08000000, {{1, 2}}, PREP_ERR_AUTOSCALE},           // one pattern: deviation 0/0
      {0x08000000, {{1, 2}, {1, 3}}, PREP_ERR_AUTOSCALE},   // constant channel
      {0x04000000, {{1, 2}, {1, 3}}, PREP_ERR_MIN_MAX},     // constant channel
      {0x10000000, {{1, 2}, {0, 3}}, PREP_ERR_LOGARITHM},   // value 0
      {0x10000000, {{1, 1}, {2, 3}}, PREP_ERR_LOGARITHM},   // sum of logarithms 0
      {0x03000000, {{1, 2}, {1, 3}}, 0},                    // 3 is no step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    UseChannels(2);
    // Starts the pattern set afresh, so that AddPattern does not append to the patterns of the
    // case before.
    g_nPatterns = 0;
    for (const auto& p : c.patterns) AddPattern(1, {p[0], p[1]});
    EXPECT_EQ(CAnalyse::PrepareTrainingSet(c.code), c.expected);
  }
  // An empty set is refused even with code 0, where no step could fail.
  g_nPatterns = 0;
  EXPECT_EQ(CAnalyse::PrepareTrainingSet(0), PREP_ERR_NO_PATTERNS);
}

TEST_F(PreprocessTest, LogarithmOfASampleWithZeroFails) {
  UseChannels(2);
  AddPattern(1, {2, 3});
  // 0x10 is the logarithm step in the lowest byte, the same step that 0x10000000 asks for in the
  // highest.
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0x10), 0);
  SetSample(1, {0, 3});
  EXPECT_EQ(CAnalyse::PrepareMeasurement(1, 0x10), 2);
  SetSample(1, {2, 4});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(1, 0x10), 0);
  // Each logarithm is divided by the sum over the sample: ln 2 / (ln 2 + ln 4) = 1/3. This is why
  // a sum of 0 is an error too.
  double s = std::log(2.0) + std::log(4.0);
  EXPECT_NEAR(g_pPreparedSample->GetAt(1), std::log(2.0) / s, 1e-6);
}

TEST_F(PreprocessTest, OnlyChannelsBothMeasurementAndPatternsHaveAreCompared) {
  UseChannels(4);
  AddPattern(1, {1, 2, 3, 4});
  // Fewer measurement channels: the training columns behind them are not used.
  g_nMeasChannels = 2;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 2);
  // More measurement channels than the pattern set: no zero training columns.
  g_nMeasChannels = 4;
  // The smaller of both counts decides: 4 measured channels against 3 in the patterns leave 3.
  g_nPatternChannels = 3;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 3);
  SetSample(1, {1, 2, 3, 99});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(1, 0), 0);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(3), 3.0f);
  // The 99 in channel 4 has no counterpart in the patterns and must not reach the prepared sample.
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(4), 0.0f);
}

// Preparations are reused between calls; every input they depend on must
// still show in the result.
TEST_F(PreprocessTest, RepeatedPreparationFollowsThePatternsAndTheSettings) {
  UseChannels(3);
  AddPattern(1, {1, 10, 100});
  AddPattern(2, {3, 20, 300});
  AddPattern(2, {5, 60, 200});
  const DWORD centre = 0x01000000, minMax = 0x04000000;
  // The used channels of every pattern (reciprocal where asked) minus their
  // column means, computed straight from the raw patterns.
  auto expectCentred = [](std::vector<int> channels, const char* what) {
    // Names the step in failure messages; the ASSERTs below leave only this lambda, so the later
    // steps still run.
    SCOPED_TRACE(what);
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(centre), 0);
    ASSERT_EQ(g_nUsedSensors, static_cast<int>(channels.size()));
    EXPECT_EQ(g_nDataPrepState, 1);
    for (int u = 1; u <= static_cast<int>(channels.size()); ++u) {
      // Maps the packed column u back to its raw channel; for {1, 3}, column 2 is channel 3.
      int c = channels[static_cast<std::size_t>(u - 1)];
      auto raw = [c](int i) {
        float v = g_pMusterDaten->GetAt(i, c);
        return g_Method.m_bG_G0 && g_Method.m_G_G0Channels[c - 1] ? 1.0f / v : v;
      };
      double sum = 0;
      for (int i = 1; i <= g_nPatterns; ++i) sum += raw(i);
      float mean = static_cast<float>(sum / g_nPatterns);
      EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, u), mean) << "column " << u;
      for (int i = 1; i <= g_nPatterns; ++i) EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(i, u), raw(i) - mean) << i << "," << u;
    }
    // Columns behind the used ones must be 0, or values from a preparation with more channels
    // would remain.
    for (int i = 1; i <= g_nPatterns; ++i)
      for (int u = static_cast<int>(channels.size()) + 1; u <= kChannels; ++u) EXPECT_EQ(g_pTrainingData->GetAt(i, u), 0.0f);
  };
  expectCentred({1, 2, 3}, "first preparation");

  // Consumers that overwrite the prepared set or the statistics in between
  // (the discriminant analysis works in place) get the preparation back.
  for (int i = 1; i <= kPatterns; ++i)
    for (int j = 1; j <= kChannels; ++j) g_pTrainingData->SetAt(99.0f, i, j);
  // Row 1 holds the means that centring uses, so a restored training set alone would not pass.
  for (int j = 1; j <= kChannels; ++j) g_pNormStats->SetAt(99.0f, 1, j);
  expectCentred({1, 2, 3}, "prepared set overwritten");

  ASSERT_EQ(CAnalyse::PrepareTrainingSet(minMax), 0);
  EXPECT_EQ(g_nDataPrepState, 2);
  // For 100, 300, 200 the first row keeps the minimum 100 and the second the range 300 - 100 =
  // 200.
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, 3), 100.0f);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(2, 3), 200.0f);
  expectCentred({1, 2, 3}, "another code in between");

  // Neither the pattern count nor a setting changes here, so only a look at the values themselves
  // can reveal it; the mean moves from 3 to 13/3.
  g_pMusterDaten->SetAt(7.0f, 2, 1);  // replaced in place, as the drift compensation does
  expectCentred({1, 2, 3}, "pattern value changed in place");
  g_Method.m_bChannels[1] = 0;
  expectCentred({1, 3}, "channel 2 no longer used");
  // The channel mark has no effect until m_bG_G0 is set, so the expected values stay the same at
  // first.
  g_Method.m_G_G0Channels[2] = 1;
  expectCentred({1, 3}, "channel 3 marked reciprocal, rule off");
  g_Method.m_bG_G0 = 1;
  expectCentred({1, 3}, "channel 3 reciprocal");
  AddPattern(1, {2, 30, 400});
  expectCentred({1, 3}, "pattern added");
  // Channel 3 now lies beyond the measured channels and channel 2 is off, which leaves channel 1.
  g_nMeasChannels = 2;
  expectCentred({1}, "measurement of two channels");

  // A sample is prepared with the statistics of the code asked for last.
  g_nMeasChannels = kChannels;
  // Both codes were prepared before; the second call must also bring back its own statistics, or
  // the sample would be centred with a minimum.
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(minMax), 0);
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(centre), 0);
  SetSample(1, {4, 0, 0.5f});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(1, centre), 0);
  // Channel 1 now holds 1, 7, 5 and 2 with mean 3.75, so the sample gives 0.25.
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(1), 4.0f - (1 + 7 + 5 + 2) / 4.0f);
  // Column 2 is channel 3 with the reciprocal taken before centring: 1 / 0.5 = 2, minus the mean
  // of 1/100, 1/300, 1/200 and 1/400.
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(2), 2.0f - (0.01f + 1 / 300.0f + 0.005f + 0.0025f) / 4.0f);
}

}  // namespace
