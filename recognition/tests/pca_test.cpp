#include <cmath>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "projections_fixture.h"

namespace {

using PcaTest = ProjectionsTest;

std::string ReadBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string bytes;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

std::string Golden(const char* name) { return ReadBytes(velmora::testing::SourceDir() + "/recognition/tests/data/" + name); }

TEST_F(PcaTest, EigenvaluesAndScoresMatchSymmetricEigenDecomposition) {
  struct Case {
    int koVar;
    const double* eigen;
    const double* vectors;
    const double* patternScores;
    const double* sampleScores;
  };
  const Case cases[] = {{0, ref::kEigenCov, ref::kVectorsCov, ref::kPatternScoresCov, ref::kSampleScoresCov},
                        {1, ref::kEigenCorr, ref::kVectorsCorr, ref::kPatternScoresCorr, ref::kSampleScoresCorr}};
  const int n = ref::kChannels;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.koVar);
    UseReference();
    CAnalyse::AllocResults();
    g_nKoVar = c.koVar;
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
    CFloatMatrix E(1, n, 1, n);
    CFloatVector lambda(1, n);
    ASSERT_EQ(CAnalyse::PcaEigen(E, lambda), 0);
    double total = 0.0;
    for (int j = 1; j <= n; ++j) {
      EXPECT_NEAR(lambda[j], c.eigen[j - 1], 1e-5 * c.eigen[0]);
      total += c.eigen[j - 1];
    }
    if (c.koVar == 1) {
      EXPECT_NEAR(total, n, 1e-9);  // a correlation matrix has trace n
    }
    EXPECT_NEAR(g_fExplainedX, c.eigen[0] * 100.0 / total, 1e-3);
    EXPECT_NEAR(g_fExplainedSum, (c.eigen[0] + c.eigen[1]) * 100.0 / total, 1e-3);

    ASSERT_EQ(CAnalyse::Pca(), 0);
    for (int j = 1; j <= n; ++j) {
      // Signs of a component are free: align the program's to the reference's.
      const int k = ComponentLead(c.vectors, n, j - 1);
      const double sign = E.GetAt(k + 1, j) * c.vectors[k * n + j - 1] < 0 ? -1.0 : 1.0;
      EXPECT_NEAR(sign * E.GetAt(k + 1, j), c.vectors[k * n + j - 1], 1e-4);
      for (int p = 1; p <= ref::kPatterns; ++p)
        EXPECT_NEAR(sign * g_pTrainingData->GetAt(p, j), c.patternScores[(p - 1) * n + (j - 1)], 2e-4) << p << "," << j;
      // The last sample's scores stay in the prepared sample.
      EXPECT_NEAR(sign * g_pPreparedSample->GetAt(j), c.sampleScores[(ref::kSamples - 1) * n + (j - 1)], 2e-4) << j;
    }
    // Points of the patterns and the measurement trajectory.
    EXPECT_EQ(g_pPatternPoints[0].valid, 1);
    EXPECT_FLOAT_EQ(g_pPatternPoints[4].x, g_pTrainingData->GetAt(5, 1));
    EXPECT_EQ(g_pPatternPoints[4].nClass, 2);
    EXPECT_EQ(g_pMeasPoints[ref::kSamples - 2].valid, 1);
    EXPECT_EQ(g_pMeasPoints[ref::kSamples - 1].valid, 0);
    EXPECT_EQ(g_nPlotState, 1);
    CAnalyse::FreeResults();
  }
}

// Sample after sample of a growing measurement, the per-sample pass leaves
// the same scores and codes as the explicit pass over every sample, also
// after the channels and an earlier sample change under it, and with the
// logarithm step that a stored sample can make fail.
TEST_F(PcaTest, PerSamplePassGivesTheExplicitPassResults) {
  struct Case {
    DWORD code;
    int failingSample;  // a sample with a value the logarithm cannot take, 0 none
  };
  const Case cases[] = {{0, 0}, {0x04, 0}, {0x01080000, 0}, {0x02040000, 0}, {0x10, 0}, {0x10040000, 0}, {0x10, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.failingSample);
    SetPatterns({{3, 1, 2}, {1, 1.5f, 4}, {3, 2, 1}, {1, 2.5f, 3}}, {1, 1, 2, 2});
    std::vector<std::vector<float>> rows;
    for (int s = 1; s <= 9; ++s) rows.push_back({1.0f + 0.25f * s, 2.0f + 0.5f * (s % 3), 3.0f - 0.125f * s});
    if (c.failingSample > 0) rows[static_cast<std::size_t>(c.failingSample - 1)][0] = 0.0f;
    SetSamples(rows);
    g_Method.NormCode[5] = c.code;
    CAnalyse::AllocResults();
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(n);
      if (n == 6) {
        g_Method.m_bChannels[1] = 0;
        g_pMessDaten->SetAt(7.5f, 2, 3);
      }
      g_nSamples = n;
      g_nAnalyseMode = 0;
      ASSERT_EQ(CAnalyse::PrepareTrainingSet(c.code), 0);
      const int perSample = CAnalyse::Pca();
      std::vector<float> scores;
      for (int j = 1; j <= g_nMeasChannels; ++j) scores.push_back(g_pPreparedSample->GetAt(j));
      g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
      ASSERT_EQ(CAnalyse::PrepareTrainingSet(c.code), 0);
      EXPECT_EQ(perSample, CAnalyse::Pca());
      EXPECT_EQ(perSample, c.failingSample > 0 && n >= c.failingSample ? 2 : 0);
      for (int j = 1; j <= g_nMeasChannels; ++j)
        EXPECT_EQ(scores[static_cast<std::size_t>(j - 1)], g_pPreparedSample->GetAt(j)) << j;
    }
    CAnalyse::FreeResults();
  }
}

TEST_F(PcaTest, ResultFileIsByteExact) {
  SetPatterns({{3, 1}, {1, 1}, {3, 2}, {1, 2}}, {1, 1, 2, 2});
  SetSamples({{2, 1.5f}, {3, 2}});
  g_bWriteResultFiles = 1;
  CAnalyse::AllocResults();
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  ASSERT_EQ(CAnalyse::Pca(), 0);
  const std::string pca = velmora::testing::TestDir() + "/set.pca";
  EXPECT_EQ(ReadBytes(pca), Golden("projections_golden.pca"));
  EXPECT_FLOAT_EQ(g_fPlotXMin, 1.0f);
  EXPECT_FLOAT_EQ(g_fPlotXMax, 3.0f);
  EXPECT_FLOAT_EQ(g_fPlotYMax, 2.0f);

  // The discrimination power is written only once per pattern set, and
  // outside the explicit run the measurement block is left out.
  g_nAnalyseMode = 0;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  ASSERT_EQ(CAnalyse::Pca(), 0);
  std::string text = ReadBytes(pca);
  EXPECT_EQ(text.find("Discrimination"), std::string::npos);
  EXPECT_EQ(text.find("Measurement"), std::string::npos);
  EXPECT_EQ(text.rfind("[4] B\t1\t2\r\n"), text.size() - 11);
}

TEST_F(PcaTest, DegenerateInputGivesCodes) {
  SetPatterns({{1, 2}}, {1});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(CAnalyse::Pca(), 3);  // one pattern has no covariance
  EXPECT_EQ(CAnalyse::PcaLoadings(), 3);

  SetPatterns({{1, 2}, {2, 1}}, {1, 1});
  g_Method.m_bChannels[0] = g_Method.m_bChannels[1] = 0;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  ASSERT_EQ(g_nUsedSensors, 0);
  EXPECT_EQ(CAnalyse::Pca(), -1);
  EXPECT_EQ(CAnalyse::PcaLoadings(), 0);
}

TEST_F(PcaTest, OneSensorExplainsEverything) {
  SetPatterns({{1}, {2}, {4}}, {1, 1, 2});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  CFloatMatrix E(1, 1, 1, 1);
  CFloatVector lambda(1, 1);
  ASSERT_EQ(CAnalyse::PcaEigen(E, lambda), 0);
  EXPECT_NEAR(lambda[1], 7.0 / 3.0, 1e-5);
  EXPECT_FLOAT_EQ(g_fExplainedX, 100.0f);
  EXPECT_FLOAT_EQ(g_fExplainedY, 0.0f);
}

TEST_F(PcaTest, ClassScalingSkipsSinglePatternClass) {
  SetPatterns({{1, 5}, {3, 4}, {2, 7}, {9, 9}}, {1, 1, 1, 2});
  g_nStddevKlasse = 1;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  ASSERT_EQ(CAnalyse::Pca(), 0);
  for (int p = 1; p <= 4; ++p)
    for (int j = 1; j <= 2; ++j) EXPECT_TRUE(std::isfinite(g_pTrainingData->GetAt(p, j))) << p << "," << j;
}

TEST_F(PcaTest, LoadingsFileNamesTheUsedChannels) {
  // Channels 1, 3 and 4 used; their covariances are exactly 0, so the
  // eigenvectors are the unit vectors in the order of the variances.
  SetPatterns({{3, 8, 1, 5.25f}, {1, 8, 1, 4.75f}, {3, 8, 2, 4.75f}, {1, 8, 2, 5.25f}}, {1, 1, 2, 2});
  g_Method.m_bChannels[1] = 0;
  for (int c : {1, 3, 4}) g_pMessSensorName->SetString(("S" + std::to_string(c)).c_str(), c);
  g_bWriteResultFiles = 1;
  CAnalyse::AllocResults();
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  ASSERT_EQ(g_nUsedSensors, 3);
  ASSERT_EQ(CAnalyse::PcaLoadings(), 0);
  EXPECT_EQ(ReadBytes(velmora::testing::TestDir() + "/set.loa"), Golden("projections_golden.loa"));
  EXPECT_EQ(g_nPlotState, 0);
  EXPECT_EQ(g_pLoadingPoints[2].nClass, 2);
  EXPECT_FLOAT_EQ(g_pLoadingPoints[1].y, 1.0f);
  EXPECT_EQ(g_pLoadingPoints[3].valid, 0);
  EXPECT_FLOAT_EQ(g_pTrainingData->GetAt(3, 3), 1.0f);  // the eigenvectors replace the patterns
}

}  // namespace
