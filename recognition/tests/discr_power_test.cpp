/*
 * Checks DiscriminationPower, which fills a square matrix with one row and column per class. Each
 * test sets up patterns, prepares the training set without any preprocessing step and then
 * compares the matrix. The preparation has to follow each change of patterns, because the function
 * takes only the output matrix and works on global state.
 */
#include "recognition/discr_power.h"

#include <cmath>

#include "projections_fixture.h"

namespace {

using DiscrPowerTest = ProjectionsTest;

// An ASSERT inside a helper leaves only the helper, so a test goes on even if the preparation
// fails.
void PrepareRaw() { ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0); }

TEST_F(DiscrPowerTest, MatchesClosedFormForEqualClassSizes) {
  UseReference(false);
  PrepareRaw();
  NEWMAT::Matrix out;
  ASSERT_EQ(DiscriminationPower(&out), DISCR_OK);
  ASSERT_EQ(out.Nrows(), 3);
  ASSERT_EQ(out.Ncols(), 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(out(i, j), ref::kDiscrPowerRaw[(i - 1) * 3 + (j - 1)], 1e-5) << i << "," << j;
      // The projection onto the principal components leaves it unchanged.
      EXPECT_NEAR(out(i, j), ref::kDiscrPowerScores[(i - 1) * 3 + (j - 1)], 1e-5) << i << "," << j;
    }
}

struct DiscrCase {
  const char* name;
  std::vector<std::vector<float>> rows;
  std::vector<int> classes;
  int substances;
  std::vector<double> expected;  // row by row
};

// Differing means without spread give 1 and equal means give 0. In the second case both classes
// have the mean (2, 3).
TEST_F(DiscrPowerTest, SpecialCases) {
  const DiscrCase cases[] = {
      {"no spread within classes", {{1, 1}, {1, 1}, {3, 2}, {3, 2}}, {1, 1, 2, 2}, 2, {0, 1, 1, 0}},
      {"identical means", {{1, 2}, {3, 4}, {3, 2}, {1, 4}}, {1, 1, 2, 2}, 2, {0, 0, 0, 0}},
      {"one class", {{1, 2}, {3, 4}}, {1, 1}, 1, {0}},
      // Class 2 has no patterns: no mean, so its pairs count as not separated.
      {"class without patterns", {{1, 1}, {1, 1}, {3, 2}, {3, 2}}, {1, 1, 3, 3}, 3, {0, 0, 1, 0, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SetPatterns(c.rows, c.classes);
    SetClasses(c.substances);
    PrepareRaw();
    NEWMAT::Matrix out;
    ASSERT_EQ(DiscriminationPower(&out), DISCR_OK) << c.name;
    ASSERT_EQ(out.Nrows(), c.substances) << c.name;
    for (int i = 1; i <= c.substances; ++i)
      for (int j = 1; j <= c.substances; ++j) {
        ASSERT_FALSE(std::isnan(out(i, j))) << c.name;
        // The table is zero-based and the matrix one-based: with 3 classes, pair (3, 1) reads
        // entry 6.
        EXPECT_DOUBLE_EQ(out(i, j), c.expected[static_cast<std::size_t>((i - 1) * c.substances + (j - 1))]) << c.name;
      }
  }
}

TEST_F(DiscrPowerTest, ClassOutsideRangeLeavesOutputUntouched) {
  // Label 0 lies below the first class. The 1 x 1 matrix holding 42 shows that nothing is resized
  // or written before the error.
  SetPatterns({{1, 1}, {2, 2}, {3, 3}}, {1, 0, 2});
  PrepareRaw();
  NEWMAT::Matrix out(1, 1);
  out(1, 1) = 42.0;
  EXPECT_EQ(DiscriminationPower(&out), DISCR_BAD_CLASS);
  EXPECT_EQ(out.Nrows(), 1);
  EXPECT_EQ(out(1, 1), 42.0);
}

}  // namespace
