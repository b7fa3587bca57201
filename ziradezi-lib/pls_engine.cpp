#include "ziradezi-lib/pls_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ziradezi-lib/ziradezi.h"

namespace ziradezi::engine {
namespace {

constexpr double kConvergence = 1e-10;  // limit of |t_old - t| that ends the iteration
constexpr int kIterationLimit = 50;

// Dot product with four partial sums, so that long vectors do not wait on
// one chain of additions.
inline double Dot(const double* a, const double* b, int n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 3 < n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// v' S v for a symmetric n x n matrix S (row-major): independent row dot
// products that the processor can overlap.
inline double QuadraticForm(const std::vector<double>& S, const double* v, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += v[j] * Dot(&S[static_cast<size_t>(j) * n], v, n);
  return s;
}

// S (p x q) = A'B for row-major A (n x p) and B (n x q). Written as row
// updates over the full width, two rows at a time, so that the inner loop
// vectorises (a dot-product form would be a serial floating-point sum).
void CrossProduct(const double* __restrict A, const double* __restrict B, int n, int p, int q,
                  double* __restrict S) {
  int i = 0;
  for (; i + 1 < n; i += 2) {
    const double* a0 = A + static_cast<size_t>(i) * p;
    const double* a1 = a0 + p;
    const double* b0 = B + static_cast<size_t>(i) * q;
    const double* b1 = b0 + q;
    for (int j = 0; j < p; ++j) {
      const double f0 = a0[j];
      const double f1 = a1[j];
      double* __restrict Sj = S + static_cast<size_t>(j) * q;
      for (int l = 0; l < q; ++l) Sj[l] += f0 * b0[l] + f1 * b1[l];
    }
  }
  for (; i < n; ++i) {
    const double* a0 = A + static_cast<size_t>(i) * p;
    const double* b0 = B + static_cast<size_t>(i) * q;
    for (int j = 0; j < p; ++j) {
      const double f0 = a0[j];
      double* __restrict Sj = S + static_cast<size_t>(j) * q;
      for (int l = 0; l < q; ++l) Sj[l] += f0 * b0[l];
    }
  }
}

}  // namespace

void Model::Resize(int a, int kk, int mm) {
  factors = a;
  k = kk;
  m = mm;
  weights.assign(static_cast<size_t>(a) * kk, 0.0);
  xLoadings.assign(static_cast<size_t>(a) * kk, 0.0);
  yLoadings.assign(static_cast<size_t>(a) * mm, 0.0);
  innerCoeff.assign(a, 0.0);
}

double SumSquares(const double* v, long n) {
  double s = 0.0;
  for (long i = 0; i < n; ++i) s += v[i] * v[i];
  return s;
}

// NIPALS for one factor. The iteration w = u'X/|u'X|, t = Xw, q = t'Y/|t'Y|,
// u = Yq' runs in the small spaces of X'Y, X'X and Y'Y: u'X = (X'Y)q' after
// the first round, t'Y = w'(X'Y), |u|^2 = q(Y'Y)q' and the change
// |t_old - t|^2 = (w_old - w)'(X'X)(w_old - w). So a round costs
// O(k m + k^2) instead of O(n (k + m)), which keeps the leave-one-out PRESS
// fast. Scores, loadings, the Y-loading test and the inner coefficient are
// then computed from X and Y directly.
FactorStatus ExtractFactor(const double* X, const double* Y, int n, int k, int m, double xTol,
                           double yTol, Model& model, int row, Workspace& ws) {
  double* wOut = &model.weights[static_cast<size_t>(row) * k];
  double* pOut = &model.xLoadings[static_cast<size_t>(row) * k];
  double* qOut = &model.yLoadings[static_cast<size_t>(row) * m];
  std::fill(wOut, wOut + k, 0.0);
  std::fill(pOut, pOut + k, 0.0);
  std::fill(qOut, qOut + m, 0.0);
  model.innerCoeff[row] = 0.0;

  std::vector<double>& C = ws.xty;
  std::vector<double>& G = ws.xtx;
  std::vector<double>& H = ws.yty;
  C.assign(static_cast<size_t>(k) * m, 0.0);
  H.assign(static_cast<size_t>(m) * m, 0.0);
  if (!ws.xtxValid) {
    G.assign(static_cast<size_t>(k) * k, 0.0);
    CrossProduct(X, X, n, k, k, G.data());
  }
  ws.xtxValid = false;
  CrossProduct(X, Y, n, k, m, C.data());
  CrossProduct(Y, Y, n, m, m, H.data());

  // Start vector: the Y column with the largest sum of squares (the first of
  // equal ones); column 1 when Y has one column or none is non-zero (then
  // u = 0 and the weight test below ends the extraction).
  int start = 0;
  if (m >= 2) {
    double best = 0.0;
    for (int c = 0; c < m; ++c) {
      const double ss = H[static_cast<size_t>(c) * m + c];
      if (ss > best) {
        best = ss;
        start = c;
      }
    }
  }

  ws.w.assign(k, 0.0);
  ws.wOld.assign(k, 0.0);
  ws.d.assign(k, 0.0);
  ws.q.assign(m, 0.0);
  ws.qRaw.assign(m, 0.0);
  double* w = ws.w.data();
  double* q = ws.q.data();
  double* qRaw = ws.qRaw.data();

  int counter = 1;
  double change = 1.0;
  bool first = true;
  while (change > kConvergence) {
    double uu;
    if (first) {
      for (int j = 0; j < k; ++j) w[j] = C[static_cast<size_t>(j) * m + start];
      uu = H[static_cast<size_t>(start) * m + start];
    } else {
      for (int j = 0; j < k; ++j) w[j] = Dot(&C[static_cast<size_t>(j) * m], q, m);
      uu = QuadraticForm(H, q, m);
    }
    const double ww = Dot(w, w, k);
    if (!(ww > xTol * xTol * uu)) return FactorStatus::Empty;
    const double wScale = 1.0 / std::sqrt(ww);
    for (int j = 0; j < k; ++j) w[j] *= wScale;

    // t'Y = w'(X'Y). Whether it has zero length is judged on the final t
    // below; here only an exact zero must not be divided by.
    std::fill(qRaw, qRaw + m, 0.0);
    for (int j = 0; j < k; ++j) {
      const double wj = w[j];
      const double* Cj = &C[static_cast<size_t>(j) * m];
      for (int c = 0; c < m; ++c) qRaw[c] += Cj[c] * wj;
    }
    const double qq = Dot(qRaw, qRaw, m);
    if (!(qq > 0.0)) return FactorStatus::Empty;
    if (m == 1) {
      q[0] = 1.0;
      break;
    }
    const double qScale = 1.0 / std::sqrt(qq);
    for (int c = 0; c < m; ++c) q[c] = qRaw[c] * qScale;

    // The first t_old is column 1 of X, i.e. X e1.
    double* d = ws.d.data();
    if (first) {
      for (int j = 0; j < k; ++j) d[j] = -w[j];
      d[0] += 1.0;
    } else {
      for (int j = 0; j < k; ++j) d[j] = ws.wOld[j] - w[j];
    }
    change = std::sqrt(std::max(0.0, QuadraticForm(G, d, k)));
    std::copy(w, w + k, ws.wOld.begin());
    first = false;

    const int before = counter++;
    if (before >= kIterationLimit) break;
  }
  const FactorStatus status =
      counter >= kIterationLimit ? FactorStatus::IterationLimit : FactorStatus::Converged;

  // Scores and X loading from X itself.
  ws.t.assign(n, 0.0);
  ws.p.assign(k, 0.0);
  double* t = ws.t.data();
  double* p = ws.p.data();
  for (int i = 0; i < n; ++i) t[i] = Dot(X + static_cast<size_t>(i) * k, w, k);
  const double tt = Dot(t, t, n);
  if (!(tt > 0.0)) return FactorStatus::Empty;
  // Y loading of zero length (Y exhausted or orthogonal to t): |Y't| <= yTol |t|.
  std::fill(qRaw, qRaw + m, 0.0);
  for (int i = 0; i < n; ++i) {
    const double ti = t[i];
    const double* yi = Y + static_cast<size_t>(i) * m;
    for (int c = 0; c < m; ++c) qRaw[c] += ti * yi[c];
  }
  if (!(Dot(qRaw, qRaw, m) > yTol * yTol * tt)) return FactorStatus::Empty;
  for (int i = 0; i < n; ++i) {
    const double* xi = X + static_cast<size_t>(i) * k;
    for (int j = 0; j < k; ++j) p[j] += t[i] * xi[j];
  }
  const double invTt = 1.0 / tt;
  for (int j = 0; j < k; ++j) p[j] *= invTt;
  const double norm = std::sqrt(Dot(p, p, k));
  if (!(norm > 0.0) || !std::isfinite(norm)) return FactorStatus::Empty;
  const double invNorm = 1.0 / norm;

  // Rescale w and t by the norm of p; inner coefficient b = u't / t't.
  for (int i = 0; i < n; ++i) t[i] *= norm;
  ws.u.assign(n, 0.0);
  double* u = ws.u.data();
  for (int i = 0; i < n; ++i) {
    const double* yi = Y + static_cast<size_t>(i) * m;
    u[i] = m == 1 ? yi[0] : Dot(yi, q, m);
  }
  const double b = Dot(u, t, n) / Dot(t, t, n);

  for (int j = 0; j < k; ++j) {
    pOut[j] = p[j] * invNorm;
    wOut[j] = w[j] * norm;
  }
  std::copy(q, q + m, qOut);

  // X'X of the deflated X - t p' (t, p before rescaling; p = X't / t't):
  // X'X - (t't) p p'. It only serves the change test of the next factor,
  // where its rounding is far below the convergence limit.
  const double ttRaw = tt;
  for (int j = 0; j < k; ++j) {
    const double pj = p[j] * ttRaw;
    double* Gj = &G[static_cast<size_t>(j) * k];
    for (int l = 0; l < k; ++l) Gj[l] -= pj * p[l];
  }
  ws.xtxValid = true;
  model.innerCoeff[row] = b;
  return status;
}

int Fit(std::vector<double>& X, std::vector<double>& Y, int n, int k, int m, int factors,
        Model& model, double* explained, Workspace& ws) {
  model.Resize(factors, k, m);
  ws.xtxValid = false;
  const double ssX = SumSquares(X.data(), static_cast<long>(X.size()));
  const double ssY = SumSquares(Y.data(), static_cast<long>(Y.size()));
  const double xTol = ZIRADEZI::kZeroTolerance * std::sqrt(ssX);
  const double yTol = ZIRADEZI::kZeroTolerance * std::sqrt(ssY);
  double remainX = 100.0;
  double remainY = 100.0;
  int result = 0;
  bool exhausted = false;
  for (int a = 0; a < factors; ++a) {
    if (!exhausted) {
      const FactorStatus status =
          ExtractFactor(X.data(), Y.data(), n, k, m, xTol, yTol, model, a, ws);
      if (status == FactorStatus::Empty) {
        exhausted = true;
      } else {
        if (status == FactorStatus::IterationLimit) result = -101;
        const double* w = &model.weights[static_cast<size_t>(a) * k];
        const double* p = &model.xLoadings[static_cast<size_t>(a) * k];
        const double* q = &model.yLoadings[static_cast<size_t>(a) * m];
        const double b = model.innerCoeff[a];
        for (int i = 0; i < n; ++i) {
          double* xi = &X[static_cast<size_t>(i) * k];
          const double ti = Dot(xi, w, k);
          for (int j = 0; j < k; ++j) xi[j] -= ti * p[j];
          const double bt = b * ti;
          double* yi = &Y[static_cast<size_t>(i) * m];
          for (int c = 0; c < m; ++c) yi[c] -= bt * q[c];
        }
      }
    }
    if (explained) {
      double ex = 0.0;
      double ey = 0.0;
      if (!exhausted) {
        if (ssX != 0.0) ex = remainX - 100.0 * SumSquares(X.data(), static_cast<long>(X.size())) / ssX;
        if (ssY != 0.0) ey = remainY - 100.0 * SumSquares(Y.data(), static_cast<long>(Y.size())) / ssY;
      }
      remainX -= ex;
      remainY -= ey;
      explained[a] = ex;
      explained[factors + a] = ey;
    }
  }
  return result;
}

}  // namespace ziradezi::engine
