#include <cmath>

#include "recognition_fixture.h"

namespace {

class PreprocessTest : public RecognitionTest {};

TEST_F(PreprocessTest, CentreThenAutoscaleKeepsThreeStatisticsRowsForTheSample) {
  UseChannels(2);
  AddPattern(1, {1, 10});
  AddPattern(1, {3, 20});
  AddPattern(2, {5, 60});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0x01080000), 0);
  EXPECT_EQ(g_nDataPrepState, 3);
  EXPECT_EQ(g_nUsedSensors, 2);
  EXPECT_EQ(g_bDataChanged, 1);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, 1), 3.0f);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(1, 2), 30.0f);
  EXPECT_NEAR(g_pNormStats->GetAt(2, 1), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(g_pNormStats->GetAt(3, 1), 2.0f);
  EXPECT_NEAR(g_pNormStats->GetAt(3, 2), std::sqrt(700.0f), 1e-4);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 1), -1.0f);

  SetSample(7, {7, 30});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(7, 0x01080000), 0);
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
  g_Method.m_G_G0Channels[2] = 1;
  AddPattern(1, {1, 2, 0.5f, 4, 5});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 2);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 2), 2.0f);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(1, 3), 0.0f);
  SetSample(0, {3, 9, 0.25f});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(0, 0), 0);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(1), 3.0f);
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
    g_nPatterns = 0;
    for (const auto& p : c.patterns) AddPattern(1, {p[0], p[1]});
    EXPECT_EQ(CAnalyse::PrepareTrainingSet(c.code), c.expected);
  }
  g_nPatterns = 0;
  EXPECT_EQ(CAnalyse::PrepareTrainingSet(0), PREP_ERR_NO_PATTERNS);
}

TEST_F(PreprocessTest, LogarithmOfASampleWithZeroFails) {
  UseChannels(2);
  AddPattern(1, {2, 3});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0x10), 0);
  SetSample(1, {0, 3});
  EXPECT_EQ(CAnalyse::PrepareMeasurement(1, 0x10), 2);
  SetSample(1, {2, 4});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(1, 0x10), 0);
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
  g_nPatternChannels = 3;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 3);
  SetSample(1, {1, 2, 3, 99});
  ASSERT_EQ(CAnalyse::PrepareMeasurement(1, 0), 0);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(3), 3.0f);
  EXPECT_FLOAT_EQ(g_pPreparedSample->GetAt(4), 0.0f);
}

}  // namespace
