#include "ziradezi-lib/pls_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ziradezi-lib/ziradezi.h"

namespace ziradezi::engine {
namespace {

constexpr double kConvergence = 1e-10;  // limit of |t_old - t| that ends the iteration
constexpr int kIterationLimit = 50;

inline double Dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// v' S v for a symmetric n x n matrix S (row-major).
inline double QuadraticForm(const std::vector<double>& S, const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i] * Dot(&S[static_cast<size_t>(i) * n], v, n);
  return s;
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
// the first round, |u|^2 = q(Y'Y)q', |t|^2 = w'(X'X)w and the change
// |t_old - t| = |X(w_old - w)|. So a round costs O(k m + k^2) instead of
// O(n (k + m)), which keeps the leave-one-out PRESS fast. Scores, loadings
// and the inner coefficient are then computed from X and Y directly.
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
  G.assign(static_cast<size_t>(k) * k, 0.0);
  H.assign(static_cast<size_t>(m) * m, 0.0);
  for (int i = 0; i < n; ++i) {
    const double* xi = X + static_cast<size_t>(i) * k;
    const double* yi = Y + static_cast<size_t>(i) * m;
    for (int j = 0; j < k; ++j) {
      const double xij = xi[j];
      double* Cj = &C[static_cast<size_t>(j) * m];
      for (int c = 0; c < m; ++c) Cj[c] += xij * yi[c];
      double* Gj = &G[static_cast<size_t>(j) * k];
      for (int l = j; l < k; ++l) Gj[l] += xij * xi[l];
    }
    for (int c = 0; c < m; ++c) {
      double* Hc = &H[static_cast<size_t>(c) * m];
      for (int e = c; e < m; ++e) Hc[e] += yi[c] * yi[e];
    }
  }
  for (int j = 0; j < k; ++j)
    for (int l = 0; l < j; ++l) G[static_cast<size_t>(j) * k + l] = G[static_cast<size_t>(l) * k + j];
  for (int c = 0; c < m; ++c)
    for (int e = 0; e < c; ++e) H[static_cast<size_t>(c) * m + e] = H[static_cast<size_t>(e) * m + c];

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
    const double tt = QuadraticForm(G, w, k);

    // t'Y = w'(X'Y); for one Y column it is only tested, q stays 1.
    for (int c = 0; c < m; ++c) {
      double s = 0.0;
      for (int j = 0; j < k; ++j) s += C[static_cast<size_t>(j) * m + c] * w[j];
      qRaw[c] = s;
    }
    const double qq = Dot(qRaw, qRaw, m);
    if (!(qq > yTol * yTol * tt)) return FactorStatus::Empty;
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
  model.innerCoeff[row] = b;
  return status;
}

int Fit(std::vector<double>& X, std::vector<double>& Y, int n, int k, int m, int factors,
        Model& model, double* explained, Workspace& ws) {
  model.Resize(factors, k, m);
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
