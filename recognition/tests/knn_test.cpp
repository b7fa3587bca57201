#include "recognition/knn.h"

#include "recognition_fixture.h"

namespace {

class KnnTest : public RecognitionTest {
 protected:
  // Prepared directly: two used columns, the sample in g_pPreparedSample.
  void Train(std::initializer_list<std::pair<int, std::pair<float, float>>> patterns) {
    for (auto& [cls, v] : patterns) AddPattern(cls, {v.first, v.second});
    UseChannels(2);
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  }
  void Sample(float a, float b) {
    g_pPreparedSample->SetAt(a, 1);
    g_pPreparedSample->SetAt(b, 2);
  }
};

TEST_F(KnnTest, NearestAndMostCorrelatedPatternWinAndEarlierTiesStay) {
  Train({{1, {0, 0}}, {2, {2, 0}}, {3, {0, 2}}, {4, {1, 3}}});
  Sample(1, 0);  // patterns 1 and 2 at the same distance: the earlier stays
  EXPECT_EQ(ClassifyEuklid(1), 1);
  Sample(0.9f, 2.9f);
  EXPECT_EQ(ClassifyEuklid(1), 4);

  g_nPatterns = 0;
  Train({{1, {1, 2}}, {2, {2, 4}}, {3, {2, 1}}});
  Sample(3, 6);  // correlation 1 with patterns 1 and 2: the earlier stays
  EXPECT_EQ(ClassifyKorrelation(1), 1);
  Sample(5, 1);
  EXPECT_EQ(ClassifyKorrelation(1), 3);
}

TEST_F(KnnTest, VotesMustBeUnanimous) {
  Train({{2, {0, 0}}, {2, {0, 1}}, {3, {1, 0}}, {1, {9, 9}}});
  Sample(0.1f, 0.1f);
  g_Method.m_nKnn = 3;
  EXPECT_EQ(ClassifyEuklid(1), 0);  // neighbours 2, 2, 3
  g_Method.m_nKnn = 2;
  EXPECT_EQ(ClassifyEuklid(1), 2);
  g_Method.m_nKnn = 4;  // k = number of patterns, classes differ
  EXPECT_EQ(ClassifyEuklid(1), 0);
  EXPECT_EQ(ClassifyKorrelation(1), 0);
  g_Method.m_nKnn = 5;  // more neighbours than patterns
  EXPECT_EQ(ClassifyEuklid(1), 0);
  EXPECT_EQ(ClassifyKorrelation(1), 0);
}

TEST_F(KnnTest, WithoutUsedChannels) {
  AddPattern(1, {1, 2});
  AddPattern(2, {3, 4});
  UseChannels(0);
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
  EXPECT_EQ(g_nUsedSensors, 0);
  EXPECT_EQ(ClassifyKorrelation(1), 0);
  EXPECT_EQ(ClassifyEuklid(1), 1);  // all distances 0: pattern 1 stays
}

}  // namespace
