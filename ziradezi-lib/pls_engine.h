// Internal PLS engine of Ziradezi on plain row-major arrays. Not exported:
// the public functions in ziradezi.cpp check shapes and convert from and to
// Newmat; the leave-one-out PRESS uses the engine directly so that its many
// fits need no Newmat temporaries.
#ifndef ZIRADEZI_LIB_PLS_ENGINE_H
#define ZIRADEZI_LIB_PLS_ENGINE_H

#include <cstddef>
#include <vector>

namespace ziradezi::engine {

// Outcome of one NIPALS factor.
enum class FactorStatus {
  Converged,       // iteration ended by its change test (or one column of Y)
  IterationLimit,  // counter reached 50: reported as -101
  Empty,           // weight or Y loading of zero length: X or Y exhausted
};

// A model of A factors in row-major arrays (A x k, A x k, A x m, A).
struct Model {
  int factors = 0;
  int k = 0;
  int m = 0;
  std::vector<double> weights;
  std::vector<double> xLoadings;
  std::vector<double> yLoadings;
  std::vector<double> innerCoeff;
  void Resize(int a, int kk, int mm);
};

// Scratch space reused by the factor extraction to avoid allocations.
struct Workspace {
  std::vector<double> xty, xtx, yty;  // X'Y (k x m), X'X (k x k), Y'Y (m x m)
  std::vector<double> w, wOld, d, q, qRaw, t, u, p;
  // Set by ExtractFactor: xtx already holds X'X of the X that Fit's
  // deflation of the factor just extracted will leave.
  bool xtxValid = false;
};

// One factor of X (n x k) and Y (n x m), row-major, into row `row` of model.
// xTol and yTol are the absolute zero-length limits (tolerance times the norm
// of the original X and Y). An Empty factor leaves that row all zero.
FactorStatus ExtractFactor(const double* X, const double* Y, int n, int k, int m, double xTol,
                           double yTol, Model& model, int row, Workspace& ws);

// Fits `factors` factors (1..k) of the n x k X and n x m Y given, deflating
// the working copies X and Y in place. Factors after the first Empty one
// stay zero. explained, when not null, receives 2 x factors (row-major).
// Returns 0 or -101 (the result of the factors that were extracted).
int Fit(std::vector<double>& X, std::vector<double>& Y, int n, int k, int m, int factors,
        Model& model, double* explained, Workspace& ws);

// Predicts one row x (k values, deflated in place) under the model: score
// of factor a into scores[a] (when scores is not null), predictions added
// into yhat (m values). After factor a (0-based) perFactor(a) is called, so
// that a caller can read yhat as the prediction with a + 1 factors.
template <typename PerFactor>
void PredictRow(double* x, const Model& model, double* scores, double* yhat,
                PerFactor&& perFactor) {
  const int k = model.k;
  const int m = model.m;
  for (int a = 0; a < model.factors; ++a) {
    const double* w = &model.weights[static_cast<std::size_t>(a) * k];
    const double* p = &model.xLoadings[static_cast<std::size_t>(a) * k];
    const double* q = &model.yLoadings[static_cast<std::size_t>(a) * m];
    const double b = model.innerCoeff[a];
    double t = 0.0;
    for (int j = 0; j < k; ++j) t += x[j] * w[j];
    if (scores) scores[a] = t;
    for (int c = 0; c < m; ++c) yhat[c] += t * (q[c] * b);
    for (int j = 0; j < k; ++j) x[j] -= t * p[j];
    perFactor(a);
  }
}

// Sum of squares of n values.
double SumSquares(const double* v, long n);

}  // namespace ziradezi::engine

#endif  // ZIRADEZI_LIB_PLS_ENGINE_H
