// The processing after each stored sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "acquisition_fixture.h"
#include "data/measurement_file.h"
#include "platform/text_file.h"

namespace {

// A class wins only with more than half of the whole window, counting entries that are out of
// range as part of the window. Without a winner, or with an empty window, the result is 0.
TEST(Majority, BestIndexNeedsMoreThanHalfTheWindow) {
  struct Case {
    std::vector<int> classes;
    int best;
  } cases[] = {
      {{2, 3, 3, 2, 2}, 2},  // 3 of 5
      {{1, 1, 2, 2}, 0},     // 2 is not above 4 / 2
      {{4}, 4},
      {{3, 3, 1}, 3},
      {{9, 9, 9}, 0},        // beyond the substances: not counted
      {{}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MajorityClass(c.classes.data(), static_cast<int>(c.classes.size()), 5), c.best);
}

class SampleProcessing : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    SetSampleViews(&views);
    g_bMessungRunning = 1;
    g_nPhase = PHASE_MONITORING;
  }
  // Writes rows straight into the matrices without StoreSample, so the tests call SaveRun
  // themselves. Sample s holds 100 * s + c in channel c: sample 3 has 301 in channel 1, which
  // tells later where a value came from.
  void AddSamples(int n, int cls = 0, int method = 1) {
    for (int i = 0; i < n; ++i) {
      const int s = ++g_nSamples;
      for (int c = 1; c <= g_nChannels; ++c) g_pMessDaten->SetAt(static_cast<float>(100 * s + c), s, c);
      g_pClassIndex->SetAt(static_cast<char>(cls), method, s);
    }
    // Set once at the end, after all n rows are in place.
    g_nCurSample = g_nSamples;
  }
  // The analysis view with recognition by classifier 1 (Euklid).
  void Recognition() {
    g_nAnalyseView = 1;
    g_Method.m_nZiradeziType = 0;
    g_MethodFlags = ALGO_EUKLID;
    g_bRunMode = 0;
    g_nSubstances = 5;
  }
  RecordingViews views;
};

TEST_F(SampleProcessing, LiveDrawingRedrawsEveryHalfWidthAndStatusesFollow) {
  for (int s = 1; s <= 150; ++s) {
    AddSamples(1);
    CMessung().SaveRun(s);
  }
  // A full redraw comes every 50 samples. The other 150 - 3 = 147 samples are drawn live, so a
  // sample is drawn one way or the other.
  EXPECT_EQ(views.full, (std::vector<int>{50, 100, 150}));
  EXPECT_EQ(views.live.size(), 147u);
  EXPECT_EQ(Count(2, IDS_ST_SAMPLE_STORED), 150);
  EXPECT_EQ(Count(3, IDS_ST_DILUTION_OFF), 150);
  // A window width of 0 redraws the whole diagram on every sample.
  g_nWerteZahl = 0;
  AddSamples(1);
  CMessung().SaveRun(g_nSamples);
  EXPECT_EQ(views.full.back(), 151);
  // The bar diagram, and the polar chart instead when it is chosen.
  views.balken = true;
  CMessung().SaveRun(151);
  g_nKreis = 1;
  // The same sample is processed again; bars keeps its single entry, so the polar chart replaces
  // the bars and is not drawn besides them.
  CMessung().SaveRun(151);
  g_nKreis = 0;
  EXPECT_EQ(views.bars, std::vector<int>{151});
  EXPECT_EQ(views.kreis, 1);
}

TEST_F(SampleProcessing, MeasuringTimeUpIsNoticedAfterEverySample) {
  g_Method.m_fMeasurementTime = 5;
  g_Method.m_fPreSamplingTime = 1;
  // Sample 3 gives 5 - 3 - 1 - 1 = 0, which is not yet below zero; sample 4 gives -1 and the first
  // notice.
  for (int s = 1; s <= 5; ++s) {
    AddSamples(1);
    CMessung().SaveRun(s);
  }
  EXPECT_EQ(Count(1, IDS_ST_TIME_UP), 2);  // samples 4 and 5: 5 - s - 1 - 1 < 0
}

TEST_F(SampleProcessing, AutosaveEveryIntervalIntoTheCurrentFolderKeepsTheFileName) {
  // The autosave name is relative and lands in the current folder, so the test moves there and
  // must move back at the end.
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(velmora::testing::TestDir());
  g_nAutoSaveInterval = 10;
  g_szAutoSaveFile = "run";
  g_szMessFile = "/somewhere/else.nos";
  const std::string saved = velmora::testing::TestDir() + "/run.nos";
  for (int s = 1; s <= 15; ++s) {
    AddSamples(1);
    CMessung().SaveRun(s);
    EXPECT_EQ(std::filesystem::exists(saved), s == 10) << s;
    // Removed at once, so that the checks for samples 11 to 15 would see a file written again.
    if (s == 10) std::filesystem::remove(saved);
  }
  EXPECT_FALSE(std::filesystem::exists(saved));  // 15 is no multiple of 10
  EXPECT_EQ(g_szMessFile, "/somewhere/else.nos");
  std::filesystem::current_path(oldCwd);
}

TEST_F(SampleProcessing, RecognitionReportsAndTellsTheInstrument) {
  Recognition();
  int analysed = 0;
  // The callback captures nothing and reaches the local counter through this static pointer, set
  // anew each time the test runs.
  static int* counter = nullptr;
  counter = &analysed;
  GetAcquisitionPorts().analyse = [](int) {
    ++*counter;
    return 0;
  };
  // Bit n of the mask stands for class n: class 3 counts as recognised, class 2 does not.
  g_Method.m_nAutoRecSubstance = 1 << 3;
  g_nDeviceType = 34;
  AddSamples(1, 3);
  CMessung().SaveRun(1);
  EXPECT_EQ(analysed, 1);
  EXPECT_EQ(g_bRecognised, 1);
  EXPECT_EQ(Count(1, IDS_ST_RECOGNISED), 1);
  AddSamples(1, 2);  // not in the mask: reported to the instrument only
  CMessung().SaveRun(2);
  EXPECT_EQ(Count(1, IDS_ST_RECOGNISED), 1);
  // The class goes out in the low bits, and 0x80 is added when it is in the mask: class 3 becomes
  // 0x83, class 2 stays 0x02.
  EXPECT_EQ(instrument.executed(), (std::vector<std::pair<int, int>>{{6, 0x83}, {6, 0x02}}));
  EXPECT_TRUE(views.live.empty());  // the analysis view draws for itself
  // The recognition status is sent before the sample's posted statuses.
  const auto msgs = frames->messages();
  ASSERT_GE(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].lParam, IDS_ST_RECOGNISED);
  EXPECT_EQ(msgs[1].lParam, IDS_ST_SAMPLE_STORED);
}

TEST_F(SampleProcessing, DriftCompensationReplacesPatternsCyclically) {
  Recognition();
  g_Method.m_bDriftCompensation = 1;
  static int rebuilt = 0;
  rebuilt = 0;
  GetAcquisitionPorts().patternsReplaced = [] { ++rebuilt; };
  // Fills the patterns with -1, a value no sample holds, so a replaced pattern can be told from an
  // untouched one.
  auto patterns = [](std::vector<int> classes) {
    g_nPatterns = static_cast<int>(classes.size());
    for (int p = 1; p <= g_nPatterns; ++p) {
      g_pMusterKlasse->SetAt(classes[static_cast<std::size_t>(p - 1)], p);
      for (int c = 1; c <= g_nChannels; ++c) g_pMusterDaten->SetAt(-1.0f, p, c);
    }
  };
  // Three samples of class 2, each its own window (run mode 0).
  patterns({1, 2, 1, 2});
  (*g_pLastReplacedPattern)[2] = 2;
  AddSamples(3, 2);
  // The search starts behind the pattern replaced last and wraps round. After 2 it finds 4, then 2
  // again, then 4, so sample 3 overwrites what sample 1 had put there.
  for (int i = 1; i <= 3; ++i) CMessung().SaveRun(i);
  // Samples 1, 2, 3 went to patterns 4, 2, 4.
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(4, 1), 301.0f);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(2, 1), 201.0f);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(1, 1), -1.0f);
  EXPECT_EQ((*g_pLastReplacedPattern)[2], 4);
  EXPECT_GE(rebuilt, 1);
  EXPECT_EQ(g_bMusterSaved, 0);

  // Back at the pattern replaced last before another of the class: nothing.
  patterns({1, 2, 1, 1});
  (*g_pLastReplacedPattern)[2] = 2;
  g_bRunMode = 0;
  // Pattern 2 is now the only one of class 2 and also the one replaced last, so the search comes
  // round to it and leaves it alone.
  AddSamples(1, 2);
  CMessung().SaveRun(g_nSamples);
  for (int p = 1; p <= 4; ++p) EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(p, 1), -1.0f) << p;
}

TEST_F(SampleProcessing, PlsRowFollowsEachSampleWhileTheFileIsOpen) {
  Recognition();
  g_MethodFlags = ALGO_PLS_PREDICTION;
  g_pDescriptorNames->push_back("conc");
  const std::string path = velmora::testing::TestDir() + "/pls.txt";
  ASSERT_TRUE(g_PlsResultFile.Open(path));
  AddSamples(2);
  g_pPlsPrediction->ReSize(2, 2);
  (*g_pPlsPrediction)(2, 1) = 1.23456;
  (*g_pPlsPrediction)(2, 2) = -0.5;
  CMessung().SaveRun(2);
  // Closed before reading, so that the row is in the file.
  g_PlsResultFile.Close();
  std::string text;
  ASSERT_TRUE(platform::ReadTextFile(path, text));
  // The row starts with the sample number. 1.23456 is rounded to 1.235, and -0.5 gets no trailing
  // zeros.
  EXPECT_EQ(text, "2\t1.235\t-0.5\n");
}

}  // namespace
