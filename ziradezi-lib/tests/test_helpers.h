// Small helpers shared by the Ziradezi tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "ziradezi-lib/ziradezi.h"

namespace zir_test {

inline NEWMAT::Matrix Make(int rows, int cols, const std::vector<double>& v) {
  NEWMAT::Matrix M(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) M(i + 1, j + 1) = v[static_cast<size_t>(i) * cols + j];
  return M;
}

inline double MaxAbs(const NEWMAT::Matrix& M) {
  double s = 0.0;
  for (int i = 1; i <= M.Nrows(); ++i)
    for (int j = 1; j <= M.Ncols(); ++j) s = std::max(s, std::fabs(M(i, j)));
  return s;
}

inline bool AllFinite(const NEWMAT::Matrix& M) {
  for (int i = 1; i <= M.Nrows(); ++i)
    for (int j = 1; j <= M.Ncols(); ++j)
      if (!std::isfinite(M(i, j))) return false;
  return true;
}

// Same shape, every element within rel times the largest magnitude of the
// expected matrix (so elements near zero are not held to a relative bound).
inline ::testing::AssertionResult Near(const NEWMAT::Matrix& actual, const NEWMAT::Matrix& expected,
                                       double rel) {
  if (actual.Nrows() != expected.Nrows() || actual.Ncols() != expected.Ncols())
    return ::testing::AssertionFailure()
           << "shape " << actual.Nrows() << "x" << actual.Ncols() << ", expected "
           << expected.Nrows() << "x" << expected.Ncols();
  const double bound = rel * std::max(MaxAbs(expected), 1e-300);
  for (int i = 1; i <= expected.Nrows(); ++i)
    for (int j = 1; j <= expected.Ncols(); ++j)
      if (!(std::fabs(actual(i, j) - expected(i, j)) <= bound))
        return ::testing::AssertionFailure() << "element (" << i << "," << j << ") is "
                                             << actual(i, j) << ", expected " << expected(i, j);
  return ::testing::AssertionSuccess();
}

}  // namespace zir_test
