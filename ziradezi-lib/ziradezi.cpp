/*
 * Computes column and row statistics, normalises matrices in place, and fits, applies and
 * cross-validates PLS models. The statistics work directly on Newmat's row-by-row storage, where
 * element (i, j), counted from 0, lies at i * columns + j. The PLS functions check shapes, hand
 * plain row-major arrays to the engine and copy its results back into Newmat objects. Input checks
 * come before the first write to an output, so a refused call leaves the caller's objects as they
 * were. Engine models and workspaces are locals of each call, so nothing carries over between
 * calls.
 */
#include "ziradezi-lib/ziradezi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ziradezi-lib/pls_engine.h"

namespace ZIRADEZI {
namespace {

constexpr int kBadInput = -102;

namespace eng = ziradezi::engine;

// Row-major copy of a Newmat matrix (Newmat stores Matrix row by row).
std::vector<double> ToVector(const NEWMAT::Matrix& M) {
  // The cast comes before the multiplication so that the product is formed in size_t and not in
  // int.
  const size_t size = static_cast<size_t>(M.Nrows()) * M.Ncols();
  const double* s = M.Store();
  return std::vector<double>(s, s + size);
}

// The number of elements copied is v.size(), not rows * cols, so v must hold exactly rows * cols
// values. With a zero dimension M only takes the new shape.
void FromVector(const std::vector<double>& v, int rows, int cols, NEWMAT::Matrix& M) {
  M.ReSize(rows, cols);
  if (rows > 0 && cols > 0) std::copy(v.begin(), v.end(), M.Store());
}

bool IsEmpty(const NEWMAT::Matrix& M) { return M.Nrows() < 1 || M.Ncols() < 1; }

// Y with several columns that are all zero: no start vector exists.
bool IsAllZeroMultiColumn(const NEWMAT::Matrix& Y) {
  // A single column passes even when it is all zero; only two or more columns are refused.
  if (Y.Ncols() < 2) return false;
  const double* s = Y.Store();
  const long size = static_cast<long>(Y.Nrows()) * Y.Ncols();
  return std::all_of(s, s + size, [](double v) { return v == 0.0; });
}

// Rows are factors in all three matrices. YMean is left out on purpose of the copy: it belongs to
// the caller.
void ToNewmat(const eng::Model& in, PLS_MODEL& out) {
  FromVector(in.weights, in.factors, in.k, out.Weights);
  FromVector(in.xLoadings, in.factors, in.k, out.XLoadings);
  FromVector(in.yLoadings, in.factors, in.m, out.YLoadings);
  out.InnerCoeff.ReSize(in.factors);
  if (in.factors > 0) std::copy(in.innerCoeff.begin(), in.innerCoeff.end(), out.InnerCoeff.Store());
}

// Needs at least one row, which the callers check first; otherwise the division would be 0 / 0.
// For rows (1, 10), (2, 20), (3, 30) the sums are 6 and 60 and the means 2 and 20.
void ColumnMeans(const NEWMAT::Matrix& X, std::vector<double>& mean) {
  const int n = X.Nrows();
  const int k = X.Ncols();
  mean.assign(k, 0.0);
  const double* s = X.Store();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) mean[j] += s[static_cast<size_t>(i) * k + j];
  for (int j = 0; j < k; ++j) mean[j] /= n;
}

// Sum of squared deviations per column divided by d.
void ColumnVariance(const NEWMAT::Matrix& X, const std::vector<double>& mean, double d,
                    std::vector<double>& out) {
  // The caller supplies a positive d and one mean per column. With a mean vector of zeros the
  // result is the sum of squares over d, which NormAutoscale uses for both of its passes.
  const int n = X.Nrows();
  const int k = X.Ncols();
  out.assign(k, 0.0);
  const double* s = X.Store();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < k; ++j) {
      const double e = s[static_cast<size_t>(i) * k + j] - mean[j];
      out[j] += e * e;
    }
  }
  for (int j = 0; j < k; ++j) out[j] /= d;
}

void Centre(NEWMAT::Matrix& X) {
  std::vector<double> mean;
  // All means are taken before the first subtraction, since X is overwritten in place.
  ColumnMeans(X, mean);
  const int n = X.Nrows();
  const int k = X.Ncols();
  double* s = X.Store();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) s[static_cast<size_t>(i) * k + j] -= mean[j];
}

}  // namespace

int MeanValues(const NEWMAT::Matrix& X, NEWMAT::RowVector& out) {
  if (IsEmpty(X)) return kBadInput;
  std::vector<double> mean;
  ColumnMeans(X, mean);
  out.ReSize(X.Ncols());
  std::copy(mean.begin(), mean.end(), out.Store());
  return 0;
}

int MeanValues(const NEWMAT::Matrix& X, NEWMAT::ColumnVector& out) {
  if (IsEmpty(X)) return kBadInput;
  const int n = X.Nrows();
  const int k = X.Ncols();
  out.ReSize(n);
  const double* s = X.Store();
  double* o = out.Store();
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += s[static_cast<size_t>(i) * k + j];
    // Row (1, 10) gives 11 / 2 = 5.5.
    o[i] = sum / k;
  }
  return 0;
}

int Variance(const NEWMAT::Matrix& X, NEWMAT::RowVector& out, int ddof, bool meansAreZero) {
  // No rows at all is refused even when a negative ddof leaves a divisor:
  // the column means would be 0 / 0.
  const int n = X.Nrows();
  const int k = X.Ncols();
  if (k < 1 || n < 1) return kBadInput;
  // Widened before subtracting, so where long is wider than int a large negative ddof cannot
  // overflow. Three rows with ddof 3 give 0 and are refused below.
  const long d = static_cast<long>(n) - ddof;
  if (d < 1) return kBadInput;
  // Left at zero when meansAreZero, so that each value counts as its own deviation.
  std::vector<double> mean(k, 0.0);
  if (!meansAreZero) ColumnMeans(X, mean);
  std::vector<double> var;
  ColumnVariance(X, mean, static_cast<double>(d), var);
  out.ReSize(k);
  std::copy(var.begin(), var.end(), out.Store());
  return 0;
}

int NormMean(NEWMAT::Matrix& X) {
  if (IsEmpty(X)) return kBadInput;
  // A single row is accepted and becomes all zeros, as each value is its own mean.
  Centre(X);
  return 0;
}

int NormAutoscale(NEWMAT::Matrix& X, bool alreadyCentred) {
  const int n = X.Nrows();
  const int k = X.Ncols();
  // One row would make the divisor n - 1 zero. The test stands before Centre so that a refused
  // matrix keeps its values.
  if (k < 1 || n < 2) return kBadInput;
  // Root mean square of each column as passed in: the scale against which a
  // standard deviation counts as zero.
  std::vector<double> zero(k, 0.0);
  // Holds mean squares; the root is taken in the comparison below. It must be filled before Centre
  // runs, because afterwards the original size of a constant column is lost and rounding noise
  // would be measured against itself.
  std::vector<double> rms;
  ColumnVariance(X, zero, static_cast<double>(n), rms);
  if (!alreadyCentred) Centre(X);
  std::vector<double> var;
  // Zero means are right in both cases: X has just been centred, or the caller states that it
  // already was.
  ColumnVariance(X, zero, static_cast<double>(n - 1), var);
  std::vector<double> factor(k);
  for (int j = 0; j < k; ++j) {
    // A column of 0.1 has root mean square 0.1, so a deviation up to 1e-11 counts as none. For an
    // all-zero column both sides are 0 and the strict comparison picks factor 0, avoiding 1 / 0.
    const double sd = std::sqrt(var[j]);
    // A column without spread stays at its centred value 0 instead of
    // becoming 0 / 0.
    factor[j] = sd > kZeroTolerance * std::sqrt(rms[j]) ? 1.0 / sd : 0.0;
  }
  double* s = X.Store();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) s[static_cast<size_t>(i) * k + j] *= factor[j];
  return 0;
}

int Nipals(const NEWMAT::Matrix& X, const NEWMAT::Matrix& Y, PLS_MODEL& one) {
  if (IsEmpty(X) || IsEmpty(Y) || X.Nrows() != Y.Nrows() || IsAllZeroMultiColumn(Y))
    return kBadInput;
  const int n = X.Nrows();
  const int k = X.Ncols();
  const int m = Y.Ncols();
  // Both tolerances scale with the norms of the data passed in, so multiplying X or Y by a
  // constant does not change what counts as zero.
  const double xTol = kZeroTolerance * X.NormFrobenius();
  const double yTol = kZeroTolerance * Y.NormFrobenius();
  eng::Model model;
  // Sized for one factor, which is why ExtractFactor is given factor index 0.
  model.Resize(1, k, m);
  eng::Workspace ws;
  const eng::FactorStatus status =
      eng::ExtractFactor(X.Store(), Y.Store(), n, k, m, xTol, yTol, model, 0, ws);
  ToNewmat(model, one);
  // The model has been copied out by now, so the caller gets it with -101 too. Every other status,
  // including an early end of the extraction, returns 0.
  return status == eng::FactorStatus::IterationLimit ? -101 : 0;
}

int Pls(NEWMAT::Matrix X, NEWMAT::Matrix Y, int factors, PLS_MODEL& model,
        NEWMAT::Matrix* explained) {
  if (IsEmpty(X) || IsEmpty(Y) || X.Nrows() != Y.Nrows() || IsAllZeroMultiColumn(Y))
    return kBadInput;
  const int n = X.Nrows();
  const int k = X.Ncols();
  const int m = Y.Ncols();
  // IsEmpty has ensured k >= 1, which clamp needs for a valid range. With k = 3, a request for 0
  // factors gives 1 and a request for 9 gives 3.
  const int a = std::clamp(factors, 1, k);
  std::vector<double> x = ToVector(X);
  std::vector<double> y = ToVector(Y);
  eng::Model fitted;
  eng::Workspace ws;
  std::vector<double> ex;
  // Two rows of a values each, stored one after the other: with a = 2, entries 0 and 1 are the X
  // percentages, 2 and 3 those of Y.
  if (explained) ex.assign(2 * static_cast<size_t>(a), 0.0);
  const int result = eng::Fit(x, y, n, k, m, a, fitted, explained ? ex.data() : nullptr, ws);
  // Copied whatever the result code is, so the outputs are also filled when the iteration limit
  // was reached.
  ToNewmat(fitted, model);
  if (explained) FromVector(ex, 2, a, *explained);
  return result;
}

int PlsPredict(NEWMAT::Matrix X, const PLS_MODEL& model, NEWMAT::Matrix& T,
               NEWMAT::Matrix& Yhat) {
  const int a = model.XLoadings.Nrows();
  const int k = model.XLoadings.Ncols();
  // The number of factors and columns is read from XLoadings, and the other members must agree
  // with it, because the engine gets bare arrays. The caller can assemble or alter a PLS_MODEL
  // freely.
  if (model.InnerCoeff.Ncols() != a || model.YLoadings.Nrows() != a ||
      model.Weights.Nrows() != a || model.Weights.Ncols() != k || X.Ncols() != k)
    return kBadInput;
  const int n = X.Nrows();
  eng::Model m;
  m.factors = a;
  m.k = k;
  // YMean is not read here, so Yhat comes without any column means added; a caller who centred Y
  // has to add them back.
  m.m = model.YLoadings.Ncols();
  m.weights = ToVector(model.Weights);
  m.xLoadings = ToVector(model.XLoadings);
  m.yLoadings = ToVector(model.YLoadings);
  m.innerCoeff = ToVector(model.InnerCoeff);
  std::vector<double> x = ToVector(X);
  std::vector<double> scores(static_cast<size_t>(n) * a, 0.0);
  std::vector<double> yhat(static_cast<size_t>(n) * m.m, 0.0);
  // Each row is predicted on its own into its slice of scores and yhat. The callback is empty
  // because only the final prediction is wanted; PlsLooPress uses it to see the intermediate ones.
  for (int i = 0; i < n; ++i)
    eng::PredictRow(&x[static_cast<size_t>(i) * k], m, &scores[static_cast<size_t>(i) * a],
                    &yhat[static_cast<size_t>(i) * m.m], [](int) {});
  FromVector(scores, n, a, T);
  FromVector(yhat, n, m.m, Yhat);
  return 0;
}

int PlsLooPress(const NEWMAT::Matrix& X, NEWMAT::Matrix Y, NEWMAT::Matrix& press,
                NEWMAT::Matrix& predSS) {
  const int n = X.Nrows();
  const int k = X.Ncols();
  const int m = Y.Ncols();
  // At least two rows are needed so that each fold keeps one to fit on.
  if (Y.Nrows() != n || n < 2 || k < 1 || m < 1 || IsAllZeroMultiColumn(Y)) return kBadInput;
  const double* xs = X.Store();
  const double* ys = Y.Store();
  // Row a, counted from 0, belongs to the model with a + 1 factors, so k rows cover 1 to k
  // factors.
  std::vector<double> pr(static_cast<size_t>(k) * m, 0.0);
  std::vector<double> ps(static_cast<size_t>(k) * m, 0.0);
  std::vector<double> xFold(static_cast<size_t>(n - 1) * k);
  std::vector<double> yFold(static_cast<size_t>(n - 1) * m);
  std::vector<double> x(k);
  std::vector<double> yhat(m);
  eng::Model model;
  eng::Workspace ws;
  for (int out = 0; out < n; ++out) {
    // The fold without row `out`, other rows in their order.
    for (int i = 0, r = 0; i < n; ++i) {
      // From here on r lags one behind i: with n = 4 and out = 1, rows 0, 2, 3 land in fold rows
      // 0, 1, 2. Both fold arrays are rewritten completely each time, so nothing is left from the
      // previous fit.
      if (i == out) continue;
      std::copy(xs + static_cast<size_t>(i) * k, xs + static_cast<size_t>(i + 1) * k,
                xFold.begin() + static_cast<ptrdiff_t>(r) * k);
      std::copy(ys + static_cast<size_t>(i) * m, ys + static_cast<size_t>(i + 1) * m,
                yFold.begin() + static_cast<ptrdiff_t>(r) * m);
      ++r;
    }
    // One fit with all k factors per fold is enough, since the callback below collects the error
    // for each smaller number of factors during a single prediction.
    eng::Fit(xFold, yFold, n - 1, k, m, k, model, nullptr, ws);
    std::copy(xs + static_cast<size_t>(out) * k, xs + static_cast<size_t>(out + 1) * k, x.begin());
    // Cleared for each left-out row, as the buffer still holds the previous row's prediction.
    std::fill(yhat.begin(), yhat.end(), 0.0);
    const double* yRow = ys + static_cast<size_t>(out) * m;
    eng::PredictRow(x.data(), model, nullptr, yhat.data(), [&](int a) {
      double* prRow = &pr[static_cast<size_t>(a) * m];
      double* psRow = &ps[static_cast<size_t>(a) * m];
      for (int c = 0; c < m; ++c) {
        // A prediction of 2.5 for a true value of 2 adds 0.25 to press and 6.25 to predSS.
        const double e = yhat[c] - yRow[c];
        prRow[c] += e * e;
        psRow[c] += yhat[c] * yhat[c];
      }
    });
  }
  // The sums reach the caller's matrices only after the last fold, when X is no longer read.
  FromVector(pr, k, m, press);
  FromVector(ps, k, m, predSS);
  return 0;
}

}  // namespace ZIRADEZI
