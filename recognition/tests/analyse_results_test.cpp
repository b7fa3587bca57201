/*
 * Checks the lifetime of the five global analysis arrays: allocation, release, and clearing
 * through data events. The fixture sets small limits and connects the analysis to the data events,
 * so that a test can change the pattern set or the measurement and look at the arrays afterwards.
 * Limits and arrays are globals, so each test must put them back.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "recognition/analyse_results.h"

namespace {

class AnalyseResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    // Same order as the indices that TearDown restores from.
    saved_ = {g_nMaxDataVectors, g_nMaxPatterns, g_nChannels};
    g_nMaxDataVectors = 50;
    g_nMaxPatterns = 7;
    g_nChannels = 9;
    ConnectAnalysisToDataEvents();
  }
  void TearDown() override {
    DisconnectAnalysisFromDataEvents();
    // AllocResults keeps existing arrays, so any left here would carry their size and marks into
    // the next test.
    CAnalyseResults::FreeResults();
    g_nMaxDataVectors = saved_[0];
    g_nMaxPatterns = saved_[1];
    g_nChannels = saved_[2];
  }
  std::array<int, 3> saved_{};
};

// A mix of null and non-null pointers gives false for either argument.
bool AllPointers(bool set) {
  return (g_pPatternPoints != nullptr) == set && (g_pLoadingPoints != nullptr) == set &&
         (g_pMeasPoints != nullptr) == set && (g_pClassChanges != nullptr) == set && (g_pMethodDone != nullptr) == set;
}

TEST_F(AnalyseResultsTest, AllocatesZeroFilledAndKeepsExistingArrays) {
  ASSERT_EQ(CAnalyseResults::AllocResults(), 0);
  ASSERT_TRUE(AllPointers(true));
  // From the limits 50, 7 and 9: 51 is 50 + 1, 58 is 7 + 51, and 255 is 5 * 51.
  EXPECT_EQ(PatternPointCount(), 58);
  EXPECT_EQ(LoadingPointCount(), 9);
  EXPECT_EQ(MeasPointCount(), 51);
  EXPECT_EQ(ClassChangeCount(), 255);
  for (int i = 0; i < PatternPointCount(); ++i) EXPECT_EQ(g_pPatternPoints[i].valid, 0);
  for (int i = 0; i < MeasPointCount(); ++i) EXPECT_EQ(g_pMeasPoints[i].valid, 0);
  for (int i = 0; i < ClassChangeCount(); ++i) EXPECT_EQ(g_pClassChanges[i].valid, 0);
  for (int i = 0; i < MethodDoneCount(); ++i) EXPECT_EQ(g_pMethodDone[i], 0);

  // The mark tells kept contents from an array cleared in place, which the pointer comparison
  // alone would miss.
  g_pPatternPoints[3].valid = 1;
  PlotPoint* points = g_pPatternPoints;
  CAnalyseResults::AllocResults();
  EXPECT_EQ(g_pPatternPoints, points);
  EXPECT_EQ(g_pPatternPoints[3].valid, 1);
}

TEST_F(AnalyseResultsTest, FreeClearsArraysAndClassStatistics) {
  CAnalyseResults::AllocResults();
  g_ClassCovInverse.push_back(new CDoubleMatrix(1, 2, 1, 2));
  // Both flags start opposite to the values expected after the release.
  g_bDiscrPowerDone = 1;
  g_bRebuildMahalanobis = 0;
  EXPECT_EQ(CAnalyseResults::FreeResults(), 0);
  EXPECT_TRUE(AllPointers(false));
  EXPECT_TRUE(g_ClassCovInverse.empty());
  EXPECT_EQ(g_bDiscrPowerDone, 0);
  EXPECT_EQ(g_bRebuildMahalanobis, 1);
  EXPECT_EQ(CAnalyseResults::FreeResults(), 0);  // twice is harmless
}

TEST_F(AnalyseResultsTest, EmptyingThePatternSetStartsFreshArrays) {
  CAnalyseResults::AllocResults();
  g_pMethodDone[5] = 3;
  g_bDiscrPowerDone = 1;
  // No direct call to CAnalyseResults here: the connection made in SetUp carries the change to the
  // arrays.
  CDateiFiles::ClearPatterns();
  ASSERT_TRUE(AllPointers(true));
  EXPECT_EQ(g_pMethodDone[5], 0);
  EXPECT_EQ(g_bDiscrPowerDone, 0);
}

// The limits may change while the arrays live: clearing the measurement
// clears every byte allocated, the last one too, and writes none beyond.
TEST_F(AnalyseResultsTest, ClearingTheMeasurementClearsEveryMarkAllocated) {
  CAnalyseResults::AllocResults();
  const int allocated = MethodDoneCount();
  // Limits 40 and 60 against arrays made for 50: a clear sized by the current limit would stop
  // short or overrun.
  for (int limit : {g_nMaxDataVectors - 10, g_nMaxDataVectors + 10}) {
    SCOPED_TRACE(limit);
    std::fill(g_pMethodDone, g_pMethodDone + allocated, BYTE{0x7});
    // The last entry, 5 * 51 - 1 = 254.
    g_pClassChanges[5 * allocated - 1].prevSample = 9;
    const int saved = g_nMaxDataVectors;
    g_nMaxDataVectors = limit;
    ClearMeasurementData();
    g_nMaxDataVectors = saved;
    EXPECT_EQ(std::count(g_pMethodDone, g_pMethodDone + allocated, BYTE{0}), allocated);
    EXPECT_EQ(g_pClassChanges[5 * allocated - 1].prevSample, 0);
  }
}

}  // namespace
