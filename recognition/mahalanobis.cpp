/*
 * Assigns the prepared sample to the class whose centre is nearest in Mahalanobis distance, and
 * computes the class statistics this needs. A full rebuild copies the training set, has
 * ClassCovariance work out the covariance of each class, inverts and checks it, then takes the
 * centres and each class's largest training distance. These results stay in globals between calls,
 * and two flags decide what the next call computes again. ClassMeans, ClassCovariance and
 * CholeskyDecompose also work alone on a matrix passed in, whose rows they address by position.
 */
#include "recognition/mahalanobis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "data/globals.h"
#include "recognition/parallel_samples.h"
#include "recognition/analyse.h"

CDoubleMatrix g_ClassMeans;
std::vector<double> g_ClassMaxDist;
// Set to have the next classification recompute the centres alone, keeping the stored inverses and
// largest distances. A full rebuild clears it as well, because it computes the centres itself.
BYTE g_bRebuildClassMeans = 1;

namespace {

int ClampRows(const CFloatMatrix& data, int n) {
  int rows = data.IsEmpty() ? 0 : data.GetRows();
  return (n <= 0 || n > rows) ? rows : n;
}

// Position 1 is the vector's lowest index: in a vector that starts at 0, position 3 reads index 2.
int ClassAt(const CIntVector* classes, int pos) { return classes->GetAt(classes->GetLo() + pos - 1); }

// Patterns 1..P of the prepared training set, columns 1..U.
int TrainingRows() {
  if (!g_pTrainingData || !g_pMusterKlasse || g_pTrainingData->IsEmpty()) return 0;
  // The pattern count is cut to what both the matrix and the class vector hold, so loops up to it
  // can index either one directly.
  return std::clamp(g_nPatterns, 0, std::min(g_pTrainingData->GetRowHi(), g_pMusterKlasse->GetHi()));
}

// Returns the squared distance, so callers take the root. The arrays count from 1 and need U + 1
// entries; diff is scratch space of the caller. With differences 1 and 2 and the identity as
// inverse the result is 1 + 4 = 5.
double QuadraticForm(const double* x, const double* mu, const CDoubleMatrix& inv, int U, double* diff) {
  for (int j = 1; j <= U; ++j) diff[j] = x[j] - mu[j];
  double sum = 0.0;
  for (int a = 1; a <= U; ++a) {
    const double* row = inv.data[a];
    double s = 0.0;
    for (int b = 1; b <= U; ++b) s += row[b] * diff[b];
    sum += diff[a] * s;
  }
  return sum;
}

// The inverse is usable only when S * inverse gives the identity back; a
// covariance of less than full rank leaves rounding noise at a pivot, which
// elimination does not see as zero.
bool IsTrueInverse(const CDoubleMatrix& S, const CDoubleMatrix& inv, int U) {
  for (int i = 1; i <= U; ++i)
    for (int j = 1; j <= U; ++j) {
      double s = 0.0;
      for (int k = 1; k <= U; ++k) s += S.data[i][k] * inv.data[k][j];
      double expect = i == j ? 1.0 : 0.0;
      // Written as a negated comparison so that a NaN fails the check too.
      if (!(std::fabs(s - expect) <= 1e-6)) return false;
    }
  return true;
}

// Patterns with a label outside 1..C are ignored. A class without patterns keeps a row of zeros,
// since dividing by its count would give NaN.
void RebuildMeans(int P, int U, int C) {
  g_ClassMeans.Resize(1, C, 1, U);
  std::vector<int> counts(static_cast<std::size_t>(C) + 1, 0);
  for (int c = 1; c <= C; ++c)
    for (int j = 1; j <= U; ++j) g_ClassMeans.data[c][j] = 0.0;
  for (int i = 1; i <= P; ++i) {
    int c = g_pMusterKlasse->data[i];
    if (c < 1 || c > C) continue;
    ++counts[c];
    for (int j = 1; j <= U; ++j) g_ClassMeans.data[c][j] += g_pTrainingData->data[i][j];
  }
  for (int c = 1; c <= C; ++c)
    if (counts[c] > 0)
      for (int j = 1; j <= U; ++j) g_ClassMeans.data[c][j] /= counts[c];
}

}  // namespace

CDoubleMatrix& ClassMeans(const CFloatMatrix& data, int n, CIntVector* countsOut, const CIntVector* classes,
                          CIntVector* classListOut) {
  static CDoubleMatrix result;
  n = ClampRows(data, n);
  int d = data.IsEmpty() ? 0 : data.GetCols();
  if (n <= 0 || d <= 0) {
    result.Resize(1, 0, 1, 0);
    if (countsOut) countsOut->Resize(1, 0);
    if (classListOut) classListOut->Resize(1, 0);
    return result;
  }
  std::vector<int> list, counts;
  std::vector<int> slot(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    // Without classes every row gets the value 0, which puts all of them into one slot.
    int value = classes ? ClassAt(classes, i) : 0;
    // The search keeps the order of first appearance: labels 3, 1, 3 give the list 3, 1, the slots
    // 1, 2, 1 and the counts 2, 1.
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) {
      list.push_back(value);
      counts.push_back(0);
      it = list.end() - 1;
    }
    int k = static_cast<int>(it - list.begin());
    ++counts[static_cast<std::size_t>(k)];
    slot[static_cast<std::size_t>(i - 1)] = k + 1;
  }
  int K = static_cast<int>(list.size());
  // The sums are added straight onto this matrix, so it has to start out as zeros.
  CDoubleMatrix fresh(1, K, 1, d);
  for (int i = 1; i <= n; ++i) {
    const float* row = data.data[data.GetRowLo() + i - 1] + data.GetColLo();
    double* sum = fresh.data[slot[static_cast<std::size_t>(i - 1)]] + 1;
    for (int j = 0; j < d; ++j) sum[j] += row[j];
  }
  for (int k = 1; k <= K; ++k)
    for (int j = 1; j <= d; ++j) fresh.data[k][j] /= counts[static_cast<std::size_t>(k - 1)];
  result = fresh;
  if (countsOut) {
    countsOut->Resize(1, K);
    for (int k = 1; k <= K; ++k) (*countsOut)[k] = counts[static_cast<std::size_t>(k - 1)];
  }
  if (classListOut) {
    classListOut->Resize(1, K);
    for (int k = 1; k <= K; ++k) (*classListOut)[k] = list[static_cast<std::size_t>(k - 1)];
  }
  return result;
}

CDoubleMatrix& ClassCovariance(const CFloatMatrix& data, int n, const CIntVector* classes, unsigned classValue) {
  static CDoubleMatrix result;
  result.Resize(1, 0, 1, 0);
  n = ClampRows(data, n);
  int d = data.IsEmpty() ? 0 : data.GetCols();
  if (n <= 0 || d <= 0) return result;
  bool all = !classes || classValue == 0xFFFFFFFFu;
  // This has to come before ClassMeans, which reads a label for each of the n rows without
  // checking the length.
  if (!all && classes->GetSize() < n) return result;
  CIntVector counts, list;
  CDoubleMatrix means;
  // The means are copied because ClassMeans returns its own static matrix. When all rows are
  // wanted it gets no classes, so its single row is the one found below.
  means = ClassMeans(data, n, &counts, all ? nullptr : classes, &list);
  int k = 0;
  for (int i = 1; i <= list.GetSize(); ++i)
    if (all || static_cast<unsigned>(list[i]) == classValue) {
      k = i;
      break;
    }
  // A class of one row would make the divisor count - 1 zero.
  if (k == 0 || counts[k] <= 1) return result;
  CDoubleMatrix S(1, d, 1, d);
  std::vector<double> diff(static_cast<std::size_t>(d));
  for (int i = 1; i <= n; ++i) {
    if (!all && static_cast<unsigned>(ClassAt(classes, i)) != classValue) continue;
    const float* row = data.data[data.GetRowLo() + i - 1] + data.GetColLo();
    // The row is read from 0 but the means count from 1, hence j + 1.
    for (int j = 0; j < d; ++j) diff[static_cast<std::size_t>(j)] = row[j] - means.data[k][j + 1];
    for (int a = 0; a < d; ++a)
      for (int b = a; b < d; ++b) S.data[a + 1][b + 1] += diff[static_cast<std::size_t>(a)] * diff[static_cast<std::size_t>(b)];
  }
  double div = counts[k] - 1;
  // Only the upper triangle was summed; this divides it and mirrors it downwards, with each
  // diagonal entry divided once. For one column with the values 1 and 3 the mean is 2, the sum of
  // squares 2 and the variance 2 / 1 = 2.
  for (int a = 1; a <= d; ++a)
    for (int b = a; b <= d; ++b) S.data[b][a] = S.data[a][b] = S.data[a][b] / div;
  result = S;
  return result;
}

// Reads the upper triangle of A and takes the lower one as its mirror, so an asymmetric matrix is
// not noticed. For A with rows 4 2 and 2 2, R has 2 1 in its first row and sqrt(2 - 1 * 1) = 1 as
// its last entry.
CFloatMatrix& CholeskyDecompose(const CFloatMatrix& A, BYTE invert) {
  static CFloatMatrix result;
  result.Resize(1, 0, 1, 0);
  if (A.IsEmpty() || A.GetRows() != A.GetCols()) return result;
  int n = A.GetRows();
  auto a = [&](int i, int j) { return static_cast<double>(A.data[A.GetRowLo() + i - 1][A.GetColLo() + j - 1]); };
  CDoubleMatrix R(1, n, 1, n);
  // A non-positive first pivot is not positive definite either.
  if (!(a(1, 1) > 0.0)) return result;
  R.data[1][1] = std::sqrt(a(1, 1));
  for (int j = 2; j <= n; ++j) R.data[1][j] = a(1, j) / R.data[1][1];
  for (int i = 2; i <= n; ++i) {
    double s = a(i, i);
    for (int k = 1; k < i; ++k) s -= R.data[k][i] * R.data[k][i];
    // The negated test also catches NaN. The static result is still empty here, which is how the
    // caller learns of the failure.
    if (!(s > 0.0)) return result;
    R.data[i][i] = std::sqrt(s);
    for (int j = i + 1; j <= n; ++j) {
      double t = a(i, j);
      for (int k = 1; k < i; ++k) t -= R.data[k][i] * R.data[k][j];
      R.data[i][j] = t / R.data[i][i];
    }
  }
  if (invert) {
    // Row by row from the top: row i already inverted on its left part, the
    // rows below still hold R.
    for (int i = 1; i <= n; ++i) {
      R.data[i][i] = 1.0 / R.data[i][i];
      for (int j = i + 1; j <= n; ++j) {
        double s = 0.0;
        // For k = i the right factor is the old R entry at (i, j), overwritten only after the sum
        // is complete. With R rows 2 1 and 0 1, the first row becomes 0.5 and -(0.5 * 1) / 1 =
        // -0.5.
        for (int k = i; k < j; ++k) s += R.data[i][k] * R.data[k][j];
        R.data[i][j] = -s / R.data[j][j];
      }
    }
  }
  CFloatMatrix out(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) out.data[i][j] = static_cast<float>(R.data[i][j]);
  result = out;
  return result;
}

// Works on PreparedSample(), not on the sample number. Returns 1 when the class statistics cannot
// be used; classOut is an answer only after a return of 0, where class 0 means that no class fits.
int CAnalyse::ClassifyMahalanobis(int /*sample*/, BYTE* classOut) {
  int P = TrainingRows();
  int U = std::clamp(g_nUsedSensors, 0, g_pTrainingData ? g_pTrainingData->GetColHi() : 0);
  int C = std::max(0, g_nSubstances);
  if (g_bRebuildMahalanobis) {
    // The list owns its matrices. The rebuild flag is cleared only at the very end, so after a
    // failed rebuild the next call starts again from here.
    for (CDoubleMatrix* m : g_ClassCovInverse) delete m;
    g_ClassCovInverse.clear();
    CFloatMatrix train(1, std::max(P, 1), 1, std::max(U, 1));
    if (P < 1 || U < 1) return 1;
    for (int i = 1; i <= P; ++i)
      for (int j = 1; j <= U; ++j) train.data[i][j] = g_pTrainingData->data[i][j];
    CIntVector classes(1, P);
    for (int i = 1; i <= P; ++i) classes[i] = g_pMusterKlasse->data[i];
    for (int c = 1; c <= C; ++c) {
      int count = 0;
      for (int i = 1; i <= P; ++i) count += classes[i] == c;
      auto* inv = new CDoubleMatrix(1, U, 1, U);
      CDoubleMatrix& S = ClassCovariance(train, P, &classes, static_cast<unsigned>(c));
      if (!S.IsEmpty()) *inv = S;
      inv->Resize(1, U, 1, U);
      CDoubleMatrix cov;
      // The inversion works in place, so the covariance is kept for the check against the inverse.
      cov = *inv;
      // Fewer patterns than channels + 1 cannot span the channels: singular.
      if (count - 1 < U || inv->GaussJordanInvert(U) != 0 || !IsTrueInverse(cov, *inv, U)) {
        // Not yet in the list, so it must be deleted here. One class without a usable inverse
        // stops the whole classifier.
        delete inv;
        return 1;
      }
      g_ClassCovInverse.push_back(inv);
    }
    RebuildMeans(P, U, C);
    g_ClassMaxDist.assign(static_cast<std::size_t>(C), 0.0);
    std::vector<double> x(static_cast<std::size_t>(U) + 1), diff(static_cast<std::size_t>(U) + 1);
    for (int i = 1; i <= P; ++i) {
      int c = classes[i];
      if (c < 1 || c > C) continue;
      for (int j = 1; j <= U; ++j) x[static_cast<std::size_t>(j)] = g_pTrainingData->data[i][j];
      // Needs the new centres and inverses, so it runs after both are complete.
      double d = std::sqrt(QuadraticForm(x.data(), g_ClassMeans.data[c], *g_ClassCovInverse[static_cast<std::size_t>(c - 1)], U,
                                         diff.data()));
      if (d > g_ClassMaxDist[static_cast<std::size_t>(c - 1)]) g_ClassMaxDist[static_cast<std::size_t>(c - 1)] = d;
    }
    g_bRebuildMahalanobis = 0;
    g_bRebuildClassMeans = 0;
  } else if (g_bRebuildClassMeans) {
    RebuildMeans(P, U, C);
    g_bRebuildClassMeans = 0;
  }

  *classOut = 0;
  // Guards the indexing below when the number of substances or used sensors has grown since the
  // last rebuild.
  if (static_cast<int>(g_ClassCovInverse.size()) < C || g_ClassMeans.GetRowHi() < C || g_ClassMeans.GetColHi() < U)
    return 1;
  std::vector<double> x(static_cast<std::size_t>(U) + 1), diff(static_cast<std::size_t>(U) + 1);
  for (int j = 1; j <= U; ++j) x[static_cast<std::size_t>(j)] = PreparedSample()->GetAt(j);
  double best = DBL_MAX;
  for (int c = 1; c <= C; ++c) {
    double d = std::sqrt(QuadraticForm(x.data(), g_ClassMeans.data[c], *g_ClassCovInverse[static_cast<std::size_t>(c - 1)], U,
                                       diff.data()));
    // A NaN, such as the root of a slightly negative sum, becomes a distance that can never win.
    // On equal distances the lower class number stays.
    if (std::isnan(d)) d = DBL_MAX;
    if (d < best) {
      best = d;
      *classOut = static_cast<BYTE>(c);
    }
  }
  if (*classOut) {
    // The distance is judged relative to the spread of the class: a distance of 3 in a class whose
    // farthest training pattern lies at 2 gives 1.5, and the sample is refused when that exceeds
    // the method's limit.
    double r = best / g_ClassMaxDist[static_cast<std::size_t>(*classOut - 1)];
    if (std::isnan(r) || r > g_Method.m_fMaxEuklidDist) *classOut = 0;
  }
  return 0;
}
