#include <gtest/gtest.h>

#include <memory>

#include "data/globals.h"
#include "data/muster.h"

namespace {

// A measurement of up to 60 samples by 4 channels, all at 1.0, in the globals.
class PatternWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    saved = {g_pMessDaten, g_pPhase, g_nSamples, g_nMeasChannels, g_nSensors};
    data = std::make_unique<CFloatMatrix>(0, 60, 1, 4);
    phase = std::make_unique<CIntVector>(0, 60);
    for (int s = 0; s <= 60; ++s)
      for (int c = 1; c <= 4; ++c) data->SetAt(1.0f, s, c);
    g_pMessDaten = data.get();
    g_pPhase = phase.get();
    g_nMeasChannels = 4;
    g_nSensors = 4;
    Samples(50);
    g_Method.Reset();
    g_Method.m_nFirst = 1;
    g_Method.m_nLast = 50;
    g_Method.m_nOffset = 0;
    g_Method.m_nRange = 1;
  }
  void TearDown() override {
    g_pMessDaten = saved.data;
    g_pPhase = saved.phase;
    g_nSamples = saved.samples;
    g_nMeasChannels = saved.channels;
    g_nSensors = saved.sensors;
    g_Method.Reset();
  }
  void Samples(int n) { g_nSamples = n; }
  void Method(int procedure, int first, int last, int offset, int range) {
    g_Method.m_nProcedure = procedure;
    g_Method.m_nFirst = first;
    g_Method.m_nLast = last;
    g_Method.m_nOffset = offset;
    g_Method.m_nRange = range;
  }
  struct Result {
    bool ok;
    int first, last;
  };
  Result Locate() {
    Result r{};
    r.ok = CMuster::LocatePattern(&r.first, &r.last);
    return r;
  }

  struct {
    CFloatMatrix* data;
    CIntVector* phase;
    int samples, channels, sensors;
  } saved{};
  std::unique_ptr<CFloatMatrix> data;
  std::unique_ptr<CIntVector> phase;
};

TEST_F(PatternWindowTest, TimeRangeEndsAtTheMeasurement) {
  Method(0, 5, 50, 0, 10);
  Samples(12);
  Result r = Locate();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.last, 12);
  Samples(14);
  r = Locate();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.first, 5);
  EXPECT_EQ(r.last, 14);
  // A first sample beyond the measurement is "not found".
  Method(0, 20, 50, 0, 1);
  EXPECT_FALSE(Locate().ok);
}

TEST_F(PatternWindowTest, NoSamplesNoPatternForEveryProcedure) {
  Samples(0);
  for (int p = 0; p <= 4; ++p) {
    Method(p, 1, 50, 0, 3);
    const Result r = Locate();
    EXPECT_FALSE(r.ok) << p;
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, -1);
  }
}

TEST_F(PatternWindowTest, ZeroGasFollowsThePhaseWithinTheMeasurement) {
  Method(1, 1, 50, 5, 3);
  (*phase)[30] = 6;
  Result r = Locate();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.first, 35);
  EXPECT_EQ(r.last, 37);
  // A zero-gas mark left behind the measurement by an earlier one does not count.
  Samples(20);
  Method(1, 1, 60, -10, 3);
  EXPECT_FALSE(Locate().ok);
}

TEST_F(PatternWindowTest, PeakFindsTheLatestOrEarliestPeakOverTheChannels) {
  Method(2, 1, 50, 0, 3);
  EXPECT_FALSE(Locate().ok);  // nothing beyond the factor 2
  data->SetAt(0.2f, 40, 1);  // a G/G0 drop counts by its reciprocal
  data->SetAt(3.0f, 25, 2);
  Result r = Locate();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.first, 40);
  Method(2, 1, 50, -3, 3);
  r = Locate();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.first, 23);
  EXPECT_EQ(r.last, 25);
  data->SetAt(1.0f, 25, 2);
  r = Locate();
  EXPECT_EQ(r.first, 38);
  EXPECT_EQ(r.last, 40);
}

TEST_F(PatternWindowTest, SensorPeakAveragesIntoRowZero) {
  Method(3, 0, 50, 1, 2);
  g_Method.m_bG_G0 = 1;
  g_Method.m_G_G0Channels[0] = 1;  // channel 1 falls, the others rise
  data->SetAt(0.1f, 10, 1);
  data->SetAt(0.3f, 11, 1);
  data->SetAt(0.5f, 12, 1);
  data->SetAt(9.0f, 20, 3);
  data->SetAt(4.0f, 21, 3);
  data->SetAt(6.0f, 22, 3);
  const Result r = Locate();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 0);
  EXPECT_FLOAT_EQ(data->GetAt(0, 1), 0.4f);
  EXPECT_FLOAT_EQ(data->GetAt(0, 2), 1.0f);
  EXPECT_FLOAT_EQ(data->GetAt(0, 3), 5.0f);
  // A window that would run past the measurement gives no pattern, even
  // where the matrix has rows.
  data->SetAt(9.0f, 50, 4);
  EXPECT_FALSE(Locate().ok);
}

TEST_F(PatternWindowTest, ThresholdTakesTheFirstSampleReachingIt) {
  Method(4, 1, 50, 2, 3);
  g_Method.m_fThresholdValue = 0.0f;
  EXPECT_EQ(Locate().first, 3);  // sums of 0 are not negative
  g_Method.m_fThresholdValue = 1.5f;
  for (int c = 1; c <= 4; ++c) g_Method.m_bChannels[c - 1] = 1;
  g_Method.m_bG_G0 = 1;
  g_Method.m_G_G0Channels[1] = 1;
  data->SetAt(1.8f, 15, 1);  // 0.8
  data->SetAt(0.8f, 15, 2);  // ratio channel: 1 / 0.8 - 1 = 0.25
  EXPECT_FALSE(Locate().ok);
  data->SetAt(0.5f, 15, 2);  // 1 / 0.5 - 1 = 1
  const Result r = Locate();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.first, 17);
  EXPECT_EQ(r.last, 19);
}

}  // namespace
