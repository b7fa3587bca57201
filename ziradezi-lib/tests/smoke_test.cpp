/*
 * Checks that a matrix with columns but no rows is refused.
 */
#include <gtest/gtest.h>
#include "ziradezi-lib/ziradezi.h"
TEST(Smoke, Empty) {
  NEWMAT::Matrix X(0, 3);
  NEWMAT::RowVector out;
  std::printf("%d %d\n", X.Nrows(), X.Ncols());
  EXPECT_EQ(ZIRADEZI::MeanValues(X, out), -102);
}
