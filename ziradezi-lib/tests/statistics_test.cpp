// Column statistics and normalisation of the Ziradezi library.
#include <gtest/gtest.h>

#include <cmath>

#include "test_helpers.h"
#include "ziradezi-lib/ziradezi.h"

using zir_test::Make;
using zir_test::Near;

namespace {

// 3 x 2: column means 2 and 20, row means 5.5, 11, 16.5.
NEWMAT::Matrix Small() { return Make(3, 2, {1, 10, 2, 20, 3, 30}); }

// The output type picks the overload: a RowVector receives column means, a ColumnVector row means.
// Both start without elements, so the size checks also cover the resizing, and being ASSERTs they
// stop the test before an element out of range is read.
TEST(ZiradeziStatistics, MeansOfColumnsAndRows) {
  NEWMAT::RowVector cols;
  ASSERT_EQ(ZIRADEZI::MeanValues(Small(), cols), 0);
  ASSERT_EQ(cols.Ncols(), 2);
  EXPECT_DOUBLE_EQ(cols(1), 2.0);
  EXPECT_DOUBLE_EQ(cols(2), 20.0);

  NEWMAT::ColumnVector rows;
  ASSERT_EQ(ZIRADEZI::MeanValues(Small(), rows), 0);
  ASSERT_EQ(rows.Nrows(), 3);
  EXPECT_DOUBLE_EQ(rows(1), 5.5);
  EXPECT_DOUBLE_EQ(rows(3), 16.5);
}

TEST(ZiradeziStatistics, EmptyInputLeavesOutputsAlone) {
  // No rows, no columns, and neither.
  for (const NEWMAT::Matrix& empty : {NEWMAT::Matrix(0, 3), NEWMAT::Matrix(3, 0), NEWMAT::Matrix()}) {
    // The size 2 and the value 7.0 are markers: resizing to the 3 columns of the first matrix, or
    // any write to the elements checked below, would show.
    NEWMAT::RowVector r(2);
    r = 7.0;
    NEWMAT::ColumnVector c(2);
    c = 7.0;
    EXPECT_EQ(ZIRADEZI::MeanValues(empty, r), -102);
    EXPECT_EQ(ZIRADEZI::MeanValues(empty, c), -102);
    EXPECT_EQ(ZIRADEZI::Variance(empty, r, 0, false), -102);
    EXPECT_EQ(r.Ncols(), 2);
    EXPECT_EQ(r(1), 7.0);
    EXPECT_EQ(c(2), 7.0);
    // The loop variable is const, and the normalising functions work in place, so they need a
    // copy.
    NEWMAT::Matrix m = empty;
    EXPECT_EQ(ZIRADEZI::NormMean(m), -102);
    EXPECT_EQ(ZIRADEZI::NormAutoscale(m, false), -102);
  }
}

TEST(ZiradeziStatistics, VarianceTable) {
  struct Case {
    int ddof;
    bool meansAreZero;
    int result;
    double col1;  // expected variance of column 1 (values 1, 2, 3)
  };
  // Column 1 has mean 2, so its squared deviations sum to 2, or to 14 when taken about 0. With
  // ddof 1 the divisor is 3 - 1 = 2, which gives 1 and 7.
  const Case cases[] = {
      {0, false, 0, 2.0 / 3.0},   // deviations 1, 0, 1 over 3
      {1, false, 0, 1.0},         // over 2
      {0, true, 0, 14.0 / 3.0},   // squares 1, 4, 9 over 3
      {1, true, 0, 7.0},
      {2, false, 0, 2.0},
      {3, false, -102, 0.0},      // rows - ddof < 1
  };
  for (const Case& c : cases) {
    NEWMAT::RowVector out;
    EXPECT_EQ(ZIRADEZI::Variance(Small(), out, c.ddof, c.meansAreZero), c.result) << c.ddof;
    // A refused call leaves out without elements, so out(1) may be read only after success.
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(out(1), c.col1) << c.ddof << " " << c.meansAreZero;
    }
  }
}

TEST(ZiradeziStatistics, VarianceOfOneRow) {
  NEWMAT::Matrix one = Make(1, 3, {4, 5, 6});
  NEWMAT::RowVector out;
  // One row with ddof 1 leaves the divisor 0. With ddof 0 the divisor is 1 and each value equals
  // its column mean, so the variances are exactly 0.
  EXPECT_EQ(ZIRADEZI::Variance(one, out, 1, false), -102);
  ASSERT_EQ(ZIRADEZI::Variance(one, out, 0, false), 0);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(out(j), 0.0);
}

TEST(ZiradeziStatistics, NormMeanCentresColumns) {
  NEWMAT::Matrix X = Small();
  ASSERT_EQ(ZIRADEZI::NormMean(X), 0);
  EXPECT_TRUE(Near(X, Make(3, 2, {-1, -10, 0, 0, 1, 10}), 1e-15));
}

TEST(ZiradeziStatistics, AutoscaleGivesUnitDeviation) {
  NEWMAT::Matrix X = Small();
  ASSERT_EQ(ZIRADEZI::NormAutoscale(X, false), 0);
  // Column 2 has deviations -10, 0, 10: 200 / 2 = 100, standard deviation 10, hence -1, 0, 1.
  EXPECT_TRUE(Near(X, Make(3, 2, {-1, -1, 0, 0, 1, 1}), 1e-15));

  // Already centred: no second centring, only the division.
  NEWMAT::Matrix C = Make(2, 1, {1, 3});
  ASSERT_EQ(ZIRADEZI::NormAutoscale(C, true), 0);
  // Standard deviation about 0 with divisor 1: sqrt(10).
  EXPECT_NEAR(C(1, 1), 1 / std::sqrt(10.0), 1e-15);
  EXPECT_NEAR(C(2, 1), 3 / std::sqrt(10.0), 1e-15);
}

TEST(ZiradeziStatistics, AutoscaleOfOneRowChangesNothing) {
  NEWMAT::Matrix X = Make(1, 2, {4, 5});
  // The values must survive as well: centring a single row before the refusal would have turned it
  // into zeros.
  EXPECT_EQ(ZIRADEZI::NormAutoscale(X, false), -102);
  EXPECT_EQ(X(1, 1), 4.0);
  EXPECT_EQ(X(1, 2), 5.0);
}

// A constant column (also one whose centred values are only rounding noise,
// like repeated 0.1) stays 0 instead of becoming NaN or noise scaled to 1.
TEST(ZiradeziStatistics, AutoscaleOfConstantColumnGivesZero) {
  // Read by columns: 0.1 four times, then 1 to 4, then 5 four times.
  NEWMAT::Matrix X = Make(4, 3, {0.1, 1, 5, 0.1, 2, 5, 0.1, 3, 5, 0.1, 4, 5});
  ASSERT_EQ(ZIRADEZI::NormAutoscale(X, false), 0);
  EXPECT_TRUE(zir_test::AllFinite(X));
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(X(i, 1), 0.0);
    EXPECT_EQ(X(i, 3), 0.0);
  }
  // Mean 2.5, squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5 over 3 rows; the last value
  // deviates by 1.5.
  EXPECT_NEAR(X(4, 2), 1.5 / std::sqrt(5.0 / 3.0), 1e-14);

  NEWMAT::Matrix Z(3, 2);
  Z = 0.0;
  // Standard deviation and root mean square are both 0 here, the limiting case of the tolerance
  // test.
  ASSERT_EQ(ZIRADEZI::NormAutoscale(Z, true), 0);
  EXPECT_TRUE(zir_test::AllFinite(Z));
}

}  // namespace
