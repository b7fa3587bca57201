/*
 * Checks CAnalyse::Lda against reference eigenvalues and class probabilities, and its error codes,
 * settings and result file. Lda replaces the training and test matrices by their scores, so
 * whatever a test reads from them afterwards is in score space, and a second fit needs the
 * original data put back. The settings come from the global g_Method and the explained variances
 * go to globals, so the tests set and read those around each call.
 */
#include "recognition/lda.h"

#include "recognition/fdist.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>

#include "data/classify_references.inc"
#include "platform/testing/test_support.h"
#include "recognition_fixture.h"

namespace {

class LdaTest : public RecognitionTest {
 protected:
  // The reference tables are flat and zero-based, the matrices one-based, hence the i - 1 in each
  // lookup. The labels go both into the vector passed to Lda and into the global pattern classes.
  void SetUp() override {
    RecognitionTest::SetUp();
    X.Resize(1, kRefPatterns, 1, kRefChannels);
    labels.Resize(1, kRefPatterns);
    for (int i = 1; i <= kRefPatterns; ++i) {
      X.SetRow(&kRefX[(i - 1) * kRefChannels], i);
      labels[i] = kRefLabels[i - 1];
      g_pMusterKlasse->SetAt(kRefLabels[i - 1], i);
    }
    test.Resize(1, kRefTests, 1, kRefChannels);
    for (int r = 1; r <= kRefTests; ++r) test.SetRow(&kRefTestRows[(r - 1) * kRefChannels], r);
    SetClasses(kRefClasses);
  }
  // Column variances of the scores: the eigenvalues of the whitened total covariance.
  std::vector<double> ScoreVariances() {
    // Meaningful only after Lda has turned X into scores. The divisor is n - 1, and the columns
    // come in order of decreasing variance, so entry 0 belongs to the first component.
    std::vector<double> v;
    for (int j = X.GetColLo(); j <= X.GetColHi(); ++j) {
      double s = 0, ss = 0;
      for (int i = 1; i <= kRefPatterns; ++i) s += X.data[i][j];
      double m = s / kRefPatterns;
      for (int i = 1; i <= kRefPatterns; ++i) ss += (X.data[i][j] - m) * (X.data[i][j] - m);
      v.push_back(ss / (kRefPatterns - 1));
    }
    return v;
  }
  // Runs one fit on the fixture's matrices and overwrites them, so they must hold raw data on
  // entry. It expects one column fewer than there are channels, since either the dilution column
  // is dropped or closing the rows makes one column redundant.
  void ExpectReference(const double* eigen, const double* prob) {
    CFloatMatrix out;
    ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &out), 0);
    ASSERT_EQ(X.GetCols(), kRefChannels - 1);
    std::vector<double> v = ScoreVariances();
    double sum = 0;
    for (int i = 0; i < kRefChannels - 1; ++i) {
      // The tolerance is relative, 0.2 percent of each eigenvalue, so that small eigenvalues are
      // checked as strictly as large ones.
      EXPECT_NEAR(v[i], eigen[i], 2e-3 * eigen[i]) << "eigenvalue " << i + 1;
      sum += eigen[i];
    }
    // The explained shares are percentages of the sum over all eigenvalues, here for plotted
    // components 1 and 2.
    EXPECT_NEAR(g_fExplainedX, eigen[0] * 100 / sum, 1e-2);
    EXPECT_NEAR(g_fExplainedY, eigen[1] * 100 / sum, 1e-2);
    ASSERT_EQ(out.GetColHi(), kRefClasses);
    for (int r = 1; r <= kRefTests; ++r)
      for (int c = 1; c <= kRefClasses; ++c)
        EXPECT_NEAR(out.data[r][c], prob[(r - 1) * kRefClasses + c - 1], 2e-4) << "row " << r << " class " << c;
    ASSERT_EQ(test.GetCols(), kRefChannels - 1);
  }
  CFloatMatrix X, test;
  CIntVector labels;
};

TEST_F(LdaTest, EigenvaluesAndProbabilitiesAgreeWithReferences) {
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);
  // The test rows are projected onto the same scores: their distances to the
  // class centres in score space give the probabilities again.
  CIntVector counts;
  CFloatMatrix means;
  // X already holds the scores here, so these are class centres in score space, comparable with
  // the projected test rows.
  means = ClassMeanMatrix(&X, 0, &counts, &labels, nullptr);
  for (int r = 1; r <= kRefTests; ++r) {
    double d2 = 0;
    for (int j = 1; j <= kRefChannels - 1; ++j) d2 += std::pow(test.data[r][j] - means.data[1][j], 2);
    // Turns the squared distance into an F value for a class of n = 8 patterns: n / (n + 1) * (df
    // - p + 1) / (df * p). With 24 patterns in 3 classes df is 21, and p = 5 leaves 17. A squared
    // distance of 9 gives F of about 1.30. The class probability is the upper tail, hence 1 minus
    // the result.
    double F = 8.0 / 9.0 * 17.0 / 21.0 / 5.0 * d2;
    EXPECT_NEAR(1.0 - FDistProbability(static_cast<float>(F), 5, 17), kRefLdaProbNormalised[(r - 1) * kRefClasses], 2e-4);
  }
}

TEST_F(LdaTest, DilutionColumnIsTakenOutOfTestRowsToo) {
  g_Method.m_bDilution = 1;
  g_Method.m_nDilutionChannel = 2;
  ExpectReference(kRefLdaEigenDilution2, kRefLdaProbDilution2);
}

// The chosen column is dropped only if dilution is on, the automatic mode is off and the channel
// exists. Channel 9 does not exist, so that case falls back to closing the rows, as do the cases
// with dilution off or automatic on.
TEST_F(LdaTest, RedundantColumnRules) {
  struct Case {
    BYTE dilution, automatic;
    short channel;
    const double* eigen;
  } cases[] = {{1, 0, 2, kRefLdaEigenDilution2}, {1, 0, 5, kRefLdaEigenDilution5}, {1, 0, 9, kRefLdaEigenNormalised},
               {0, 0, 2, kRefLdaEigenNormalised}, {1, 1, 2, kRefLdaEigenNormalised}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.dilution) << int(c.automatic) << c.channel);
    TearDown();  // each case starts from a fresh fixture
    SetUp();
    g_Method.m_bDilution = c.dilution;
    g_Method.m_bDilutionAuto = c.automatic;
    g_Method.m_nDilutionChannel = c.channel;
    // Test rows and probabilities are optional: with null for both, only the training matrix is
    // transformed.
    ASSERT_EQ(CAnalyse::Lda(&X, &labels, nullptr, nullptr), 0);
    ASSERT_EQ(X.GetCols(), kRefChannels - 1);
    std::vector<double> v = ScoreVariances();
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(v[i], c.eigen[i], 2e-3 * c.eigen[i]);
  }
}

TEST_F(LdaTest, ErrorCodes) {
  CFloatMatrix two(1, 4, 1, 2);
  CIntVector l4(1, 4);
  EXPECT_EQ(CAnalyse::Lda(&two, &l4, nullptr, nullptr), LDA_ERR_COLUMNS);
  // A rejected matrix keeps its columns.
  EXPECT_EQ(two.GetCols(), 2);
  CFloatMatrix three(1, 3, 1, 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) three.data[i][j] = static_cast<float>(i * j + 1);
  CIntVector l3(1, 3);
  // Three rows in three classes leave 3 - 3 = 0 degrees of freedom for the pooled covariance.
  l3[1] = 1, l3[2] = 2, l3[3] = 3;
  EXPECT_EQ(CAnalyse::Lda(&three, &l3, nullptr, nullptr), LDA_ERR_ROWS);
  // Four labels for three rows: the counts must agree.
  EXPECT_EQ(CAnalyse::Lda(&three, &l4, nullptr, nullptr), LDA_ERR_LABELS);
  // Two classes of identical patterns: the pooled covariance is zero.
  CFloatMatrix same(1, 4, 1, 4);
  // Rows 1 and 2 are 1 2 3 4, rows 3 and 4 are 4 3 2 1. Each row sums to 10, so closing them keeps
  // the two classes distinct while the spread within each stays zero.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) same.data[i][j] = i <= 2 ? static_cast<float>(j) : static_cast<float>(5 - j);
  l4[1] = l4[2] = 1, l4[3] = l4[4] = 2;
  EXPECT_EQ(CAnalyse::Lda(&same, &l4, nullptr, nullptr), LDA_ERR_NOT_POSITIVE);
}

TEST_F(LdaTest, ComponentsLimitTheScoresButNotTheExplainedVariance) {
  g_Method.m_nDfaComponents = 2;
  CFloatMatrix out;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &out), 0);
  EXPECT_EQ(X.GetCols(), 2);
  EXPECT_EQ(test.GetCols(), 2);
  double sum = 0;
  for (double e : kRefLdaEigenNormalised) sum += e;
  // The denominator covers all eigenvalues, including those of the components left out. Dividing
  // by the two kept ones would give 100.
  EXPECT_NEAR(g_fExplainedSum, (kRefLdaEigenNormalised[0] + kRefLdaEigenNormalised[1]) * 100 / sum, 1e-2);
}

TEST_F(LdaTest, RowAtAClassCentreHasProbabilityOne) {
  for (int j = 1; j <= kRefChannels; ++j) {
    double s = 0;
    for (int i = 1; i <= kRefPatterns; ++i)
      if (labels[i] == 2) s += X.data[i][j];
    // Class 2 has 8 patterns, so this makes test row 1 its mean.
    test.data[1][j] = static_cast<float>(s / 8);
  }
  // The centre of the closed rows is the closed centre only when every row
  // sums alike, so take the centre in the reduced space with the dilution rule.
  g_Method.m_bDilution = 1;
  g_Method.m_nDilutionChannel = 5;
  CFloatMatrix out;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &out), 0);
  // At the centre the distance and F are 0, so the probability is 1 - 0 = 1, in the column of
  // class 2.
  EXPECT_NEAR(out.data[1][2], 1.0f, 1e-5);
}

TEST_F(LdaTest, NoDegreesOfFreedomGiveNoProbabilities) {
  // 7 rows in 3 classes with 5 channels: df = 4, df - p + 1 = 0.
  CFloatMatrix M(1, 7, 1, 5), t(1, 1, 1, 5), out;
  CIntVector l(1, 7);
  for (int i = 1; i <= 7; ++i) {
    M.SetRow(&kRefX[(i - 1) * kRefChannels], i);
    l[i] = kRefLabels[i - 1];
  }
  t.SetRow(&kRefX[0], 1);
  ASSERT_EQ(CAnalyse::Lda(&M, &l, &t, &out), 0);
  // FDistProbability returns 0 when a degree of freedom is 0, and its complement would be a
  // certain 1. The result has to be 0 for each class instead.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(out.data[1][c], 0.0f);
}

TEST_F(LdaTest, WritesTheResultFileBesideThePatternFile) {
  g_bWriteResultFiles = 1;
  g_szMusterFile = velmora::testing::TestDir() + "/set.mus";
  UseChannels(3);
  // A channel counts as used when its flag is nonzero, not just 1. Index 4 is channel 5, and the
  // unused channel 4 appears as 0 in the header line.
  g_Method.m_bChannels[4] = 7;
  g_nChannels = 5;
  CFloatMatrix out;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, nullptr, nullptr), 0);
  // Binary mode keeps the carriage returns that the expected text contains.
  std::ifstream in(velmora::testing::TestDir() + "/set.lda", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_EQ(text.rfind("%LDA-Results: The table below shows complete result of Velmora-LDA\r\n"
                       "% Rows have the same order like the corresponding pattern file vectors\r\n"
                       "% Columns are ordered by decreasing variance\r\n"
                       "%Sensors used: 1 2 3 0 5 \r\n\r\n[1] class1\t",
                       0),
            0u);
  EXPECT_NE(text.find("\r\n[24] class3\t"), std::string::npos);
  // The dot belongs to the directory, not to an extension, so the suffix is appended and nothing
  // is cut off.
  EXPECT_EQ(LdaFileName("a.b/c"), "a.b/c.lda");
}

// The fit is reused between calls; labels, settings, plotted components and
// the result file must still follow every call.
TEST_F(LdaTest, RepeatedFitFollowsLabelsAndSettings) {
  // Lda overwrites its matrices, so the raw inputs are kept here and fresh() restores them before
  // a new fit.
  CFloatMatrix X0, test0;
  X0 = X;
  test0 = test;
  CIntVector labels0;
  labels0 = labels;
  auto fresh = [&] {
    X = X0;
    test = test0;
    labels = labels0;
  };
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);
  fresh();
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);

  fresh();
  g_Method.m_nDfaComponents = 2;
  CFloatMatrix out;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &out), 0);
  EXPECT_EQ(X.GetCols(), 2);
  EXPECT_EQ(test.GetCols(), 2);
  // More components than exist is no error: all kRefChannels - 1 scores come back, although the
  // previous call was limited to two.
  g_Method.m_nDfaComponents = 10;
  fresh();
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);

  fresh();
  g_Method.m_bDilution = 1;
  g_Method.m_nDilutionChannel = 2;
  ExpectReference(kRefLdaEigenDilution2, kRefLdaProbDilution2);
  // Each of the three dilution settings alone decides.
  auto expectDiluted5 = [&](const char* what) {
    SCOPED_TRACE(what);
    fresh();
    CFloatMatrix diluted;
    ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &diluted), 0);
    for (int r = 1; r <= kRefTests; ++r)
      for (int c = 1; c <= kRefClasses; ++c)
        EXPECT_NEAR(diluted.data[r][c], kRefLdaProbDilution5[(r - 1) * kRefClasses + c - 1], 2e-4);
  };
  g_Method.m_nDilutionChannel = 5;
  expectDiluted5("dilution channel 5");
  g_Method.m_bDilutionAuto = 1;  // the channel is then kept: rows are closed instead
  fresh();
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);
  g_Method.m_bDilutionAuto = 0;
  expectDiluted5("automatic dilution off again");
  g_Method.m_bDilution = 0;
  fresh();
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);

  // Two patterns change class (the first of each class stays first): other
  // class centres, other probabilities.
  fresh();
  std::swap(labels[4], labels[5]);
  CFloatMatrix relabelled;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &relabelled), 0);
  double largest = 0;
  for (int r = 1; r <= kRefTests; ++r)
    for (int c = 1; c <= kRefClasses; ++c)
      largest = std::max(largest, std::fabs(relabelled.data[r][c] - kRefLdaProbNormalised[(r - 1) * kRefClasses + c - 1]));
  // The bound is five times the 2e-4 tolerance used for matching the references, so rounding alone
  // cannot pass for a change.
  EXPECT_GT(largest, 1e-3);
  fresh();
  ExpectReference(kRefLdaEigenNormalised, kRefLdaProbNormalised);

  // One training value changed.
  fresh();
  CFloatMatrix before, moved;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &before), 0);
  fresh();
  X.data[7][3] += 0.5f;
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, &test, &moved), 0);
  EXPECT_NE(moved.data[1][1], before.data[1][1]);

  // The same inputs again with other plotted components and the result file on.
  fresh();
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, nullptr, nullptr), 0);
  // Component numbers start at 1, so component 3 is entry 2 of the eigenvalue table below.
  g_nPlotCompX = 3;
  g_bWriteResultFiles = 1;
  g_szMusterFile = velmora::testing::TestDir() + "/again.mus";
  // A file left by an earlier run would let the check below succeed without anything being
  // written.
  std::remove((velmora::testing::TestDir() + "/again.lda").c_str());
  fresh();
  ASSERT_EQ(CAnalyse::Lda(&X, &labels, nullptr, nullptr), 0);
  double sum = 0;
  for (double e : kRefLdaEigenNormalised) sum += e;
  EXPECT_NEAR(g_fExplainedX, kRefLdaEigenNormalised[2] * 100 / sum, 1e-2);
  std::ifstream in(velmora::testing::TestDir() + "/again.lda", std::ios::binary);
  EXPECT_TRUE(in.good());
  g_nPlotCompX = 1;
}

}  // namespace
