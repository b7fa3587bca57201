/*
 * Checks the Mahalanobis classifier from its parts upward: class means and covariances, the
 * Cholesky factor, then whole classifications. A classification needs a prepared training set
 * first, then a prepared sample. The class models are kept between calls and built again on
 * request through g_bRebuildMahalanobis, which matters when a test replaces its patterns.
 */
#include "recognition/mahalanobis.h"

#include <cmath>

#include "data/classify_references.inc"
#include "recognition_fixture.h"

namespace {

class MahalanobisTest : public RecognitionTest {
 protected:
  // The reference patterns, prepared without steps.
  void TrainReference() {
    SetClasses(kRefClasses);
    for (int i = 0; i < kRefPatterns; ++i) {
      const float* r = &kRefX[i * kRefChannels];
      AddPattern(kRefLabels[i], {r[0], r[1], r[2], r[3], r[4]});
    }
    UseChannels(kRefChannels);
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  }
  // Returns the class, 0 for a refused sample, or the negated error code, so error 1 arrives as -1
  // and cannot be taken for class 1. The start value 0xFF would show up if the classifier
  // succeeded without setting a class.
  int Classify(std::initializer_list<float> x) {
    SetSample(1, x);
    EXPECT_EQ(CAnalyse::PrepareMeasurement(1, 0), 0);
    BYTE cls = 0xFF;
    int rc = CAnalyse::ClassifyMahalanobis(1, &cls);
    return rc ? -rc : cls;
  }
};

TEST_F(MahalanobisTest, ClassMeansFollowFirstAppearance) {
  CFloatMatrix data(1, 4, 1, 2);
  float values[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  for (int i = 0; i < 4; ++i) data.SetRow(values[i], i + 1);
  CIntVector classes(1, 4), counts, list;
  int c[4] = {3, 1, 3, 2};
  for (int i = 0; i < 4; ++i) classes[i + 1] = c[i];
  // Rows of the result follow first appearance, here classes 3, 1, 2. Class 3 owns rows 1 and 3,
  // so its first mean is (1 + 5) / 2 = 3.
  CDoubleMatrix& m = ClassMeans(data, 0, &counts, &classes, &list);
  ASSERT_EQ(m.GetRows(), 3);
  EXPECT_DOUBLE_EQ(m.data[1][1], 3.0);
  EXPECT_DOUBLE_EQ(m.data[2][2], 4.0);
  EXPECT_DOUBLE_EQ(m.data[3][1], 7.0);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list[2], 1);
  EXPECT_EQ(list[3], 2);
  EXPECT_EQ(counts[1], 2);

  EXPECT_TRUE(ClassCovariance(data, 0, &classes, 1).IsEmpty());  // one row
  EXPECT_TRUE(ClassCovariance(data, 0, &classes, 9).IsEmpty());  // no such class
  CDoubleMatrix& s = ClassCovariance(data, 0, &classes, 3);
  // Class 3 has the rows (1, 2) and (5, 6) about the mean (3, 4): (-2)(-2) + 2 * 2 = 8, divided by
  // n - 1 = 1.
  EXPECT_DOUBLE_EQ(s.data[1][2], 8.0);
  // Without labels all rows count: column 1 is 1, 3, 5, 7 with mean 4, and 9 + 1 + 1 + 9 = 20 over
  // 3.
  EXPECT_DOUBLE_EQ(ClassCovariance(data, 0, nullptr, 0).data[1][1], 20.0 / 3.0);
}

TEST_F(MahalanobisTest, CholeskyFactorAndItsInverse) {
  CFloatMatrix A(1, 2, 1, 2);
  A.data[1][1] = 4, A.data[1][2] = 2, A.data[2][1] = 2, A.data[2][2] = 3;
  CFloatMatrix R;
  // The factor is upper triangular with R'R = A: 2 = sqrt(4), 1 = 2 / 2 and sqrt(3 - 1 * 1). A
  // second argument of 1 returns the inverse of R instead.
  R = CholeskyDecompose(A, 0);
  EXPECT_FLOAT_EQ(R.data[1][1], 2.0f);
  EXPECT_FLOAT_EQ(R.data[1][2], 1.0f);
  EXPECT_FLOAT_EQ(R.data[2][1], 0.0f);
  EXPECT_FLOAT_EQ(R.data[2][2], std::sqrt(2.0f));
  R = CholeskyDecompose(A, 1);
  EXPECT_FLOAT_EQ(R.data[1][1], 0.5f);
  EXPECT_FLOAT_EQ(R.data[1][2], -0.5f / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(R.data[2][2], 1.0f / std::sqrt(2.0f));

  A.data[2][2] = 1;  // 4 * 1 - 2 * 2 = 0: not positive definite
  EXPECT_TRUE(CholeskyDecompose(A, 0).IsEmpty());
  // A matrix that is not square gives an empty result too.
  CFloatMatrix B(1, 2, 1, 3);
  EXPECT_TRUE(CholeskyDecompose(B, 0).IsEmpty());
}

TEST_F(MahalanobisTest, DistancesAgreeWithADirectComputation) {
  TrainReference();
  EXPECT_EQ(Classify({1.2f, 2.0f, 0.8f, 1.5f, 3.0f}), 1);
  ASSERT_EQ(g_ClassMaxDist.size(), 3u);
  for (int c = 0; c < kRefClasses; ++c) EXPECT_NEAR(g_ClassMaxDist[c], kRefMahalMaxDist[c], 1e-3);
  for (int t = 0; t < kRefTests; ++t) {
    const float* r = &kRefTestRows[t * kRefChannels];
    const double* d = &kRefMahalDist[t * kRefClasses];
    // Position in the distance row plus 1 is the class number.
    int nearest = static_cast<int>(std::min_element(d, d + kRefClasses) - d) + 1;
    EXPECT_EQ(Classify({r[0], r[1], r[2], r[3], r[4]}), nearest) << "test row " << t;
    // The ratio to the class's largest own distance is the refusal threshold.
    g_Method.m_fMaxEuklidDist = static_cast<float>(d[nearest - 1] / kRefMahalMaxDist[nearest - 1] * 0.999);
    EXPECT_EQ(Classify({r[0], r[1], r[2], r[3], r[4]}), 0);
    g_Method.m_fMaxEuklidDist = static_cast<float>(d[nearest - 1] / kRefMahalMaxDist[nearest - 1] * 1.001);
    EXPECT_EQ(Classify({r[0], r[1], r[2], r[3], r[4]}), nearest);
    // Back to a wide limit, or the next row's first check could be refused.
    g_Method.m_fMaxEuklidDist = 21474836.0f;
  }
}

TEST_F(MahalanobisTest, SingularClassCovariances) {
  SetClasses(2);
  UseChannels(2);
  struct Case {
    const char* what;
    std::vector<std::vector<float>> classTwo;
  } cases[] = {
      {"two identical patterns", {{5, 5}, {5, 5}}},
      {"constant channel", {{5, 1.1f}, {6, 1.1f}, {7, 1.1f}}},
      {"fewer patterns than channels + 1", {{5, 5}, {6, 7}}},
      {"collinear channels", {{0.1f, 0.3f}, {0.2f, 0.6f}, {0.7f, 2.1f}, {0.3f, 0.9f}}},
      {"one pattern", {{5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case refills the pattern set from the start. Class 1 is the same regular set every
    // time, so the failure comes from class 2.
    g_nPatterns = 0;
    AddPattern(1, {0, 0});
    AddPattern(1, {1, 0});
    AddPattern(1, {0, 1});
    AddPattern(1, {1, 1.5f});
    for (const auto& p : c.classTwo) AddPattern(2, {p[0], p[1]});
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
    // Without this the models of the previous case could be used again.
    g_bRebuildMahalanobis = 1;
    EXPECT_EQ(Classify({0.5f, 0.5f}), -1);
    EXPECT_EQ(g_bRebuildMahalanobis, 1);  // the next call starts again
  }
}

TEST_F(MahalanobisTest, TiesGoToTheLowerClass) {
  SetClasses(3);
  UseChannels(2);
  // Classes 2 and 3 are mirror images about x = 0.
  for (float s : {1.0f, -1.0f}) {
    // Class 2 is centred on (5, 0) and class 3 on (-5, 0), with the same spread.
    int cls = s > 0 ? 2 : 3;
    AddPattern(cls, {s * 4, 0});
    AddPattern(cls, {s * 5, 1});
    AddPattern(cls, {s * 6, 0});
    AddPattern(cls, {s * 5, -1});
  }
  AddPattern(1, {0, 10});
  AddPattern(1, {1, 11});
  AddPattern(1, {0, 12});
  AddPattern(1, {-1, 11});
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  // Both squared distances are 25 / (2/3) = 37.5, while class 1 with its centre (0, 11) is much
  // farther away.
  EXPECT_EQ(Classify({0, 0}), 2);
  EXPECT_EQ(Classify({-5, 0.2f}), 3);
}

}  // namespace
