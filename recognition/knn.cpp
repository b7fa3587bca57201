/*
 * Finds the k training patterns nearest to the prepared sample and returns their class if they
 * agree. Both classifiers keep a list of k candidates, seed it with the first patterns, let each
 * better pattern displace the poorest entry, and pass it to Vote. They read the shared prepared
 * data, not their sample argument, so the caller must prepare the training set and the sample
 * first.
 */
#include "recognition/knn.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "recognition/parallel_samples.h"

namespace {

struct Neighbour {
  // A distance in one classifier, where small is good, and a correlation in the other, where large
  // is good.
  float score = 0.0f;
  int nClass = 0;
};

// k below 1 (only from a value stored outside the option page) counts as 1.
int K() { return std::max(1, g_Method.m_nKnn); }

int PatternCount() {
  if (!g_pTrainingData || !g_pMusterKlasse || g_pTrainingData->IsEmpty()) return 0;
  // Limited to the rows that have both data and a class, whatever g_nPatterns says.
  return std::clamp(g_nPatterns, 0, std::min(g_pTrainingData->GetRowHi(), g_pMusterKlasse->GetHi()));
}

int Columns() {
  if (!g_pTrainingData || !PreparedSample() || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nUsedSensors, 0, std::min(g_pTrainingData->GetColHi(), PreparedSample()->GetHi()));
}

// Sums over the used columns in four interleaved partial sums, which keeps
// the floating-point units busy; every pattern is summed in the same order.
template <typename Term>
double Sum4(int n, Term term) {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    a += term(j);
    b += term(j + 1);
    c += term(j + 2);
    d += term(j + 3);
  }
  // The remainder goes to a: with n = 6, terms 4 and 5 join term 0.
  for (; j < n; ++j) a += term(j);
  return (a + b) + (c + d);
}

BYTE Vote(const std::vector<Neighbour>& list) {
  for (const Neighbour& n : list)
    if (n.nClass != list[0].nClass) return 0;
  return static_cast<BYTE>(list[0].nClass);
}

}  // namespace

BYTE ClassifyEuklid(int /*sample*/) {
  int k = K(), P = PatternCount(), U = Columns();
  // Also covers an empty training set, since k is at least 1.
  if (k > P) return 0;
  // Starts at column 1, so j counts from 0 here; ClassifyKorrelation starts x at element 0 and
  // counts from 1.
  const float* x = &PreparedSample()->data[1];
  auto distance = [&](int i) {
    const float* y = g_pTrainingData->data[i] + 1;
    double sum = Sum4(U, [&](int j) {
      double d = static_cast<double>(x[j]) - y[j];
      return d * d;
    });
    return static_cast<float>(std::sqrt(sum));
  };
  std::vector<Neighbour> list(static_cast<std::size_t>(k));
  for (int i = 1; i <= k; ++i) list[i - 1] = {distance(i), g_pMusterKlasse->data[i]};
  for (int i = k + 1; i <= P; ++i) {
    float d = distance(i);
    int worst = 0;
    for (int e = 1; e < k; ++e)
      if (list[e].score > list[worst].score) worst = e;
    // With k = 3 and distances 1, 4, 2, a new 3 displaces the 4. On a tie the earlier pattern
    // stays.
    if (d < list[worst].score) list[worst] = {d, g_pMusterKlasse->data[i]};
  }
  return Vote(list);
}

BYTE ClassifyKorrelation(int /*sample*/) {
  int k = K(), P = PatternCount(), U = Columns();
  // Without columns the mean below would divide by zero.
  if (U == 0) return 0;
  const float* x = &PreparedSample()->data[0];
  double m = 0.0;
  for (int j = 1; j <= U; ++j) m += x[j];
  m /= U;
  // The sample's deviations from its mean, once for all patterns.
  std::vector<double> xc(static_cast<std::size_t>(U));
  double sxx = 0.0;
  for (int j = 1; j <= U; ++j) {
    xc[static_cast<std::size_t>(j - 1)] = x[j] - m;
    sxx += xc[static_cast<std::size_t>(j - 1)] * xc[static_cast<std::size_t>(j - 1)];
  }

  // With fewer than k patterns the unfilled entries keep class 0, which makes Vote return 0.
  std::vector<Neighbour> list(static_cast<std::size_t>(k));
  for (int i = 1; i <= P; ++i) {
    const float* y = g_pTrainingData->data[i] + 1;
    double t = Sum4(U, [&](int j) { return static_cast<double>(y[j]); }) / U;
    const double* xd = xc.data();
    double sxy = Sum4(U, [&](int j) { return xd[j] * (y[j] - t); });
    double syy = Sum4(U, [&](int j) { return (y[j] - t) * (y[j] - t); });
    // An all-equal row gives 0/0: not a number, which never replaces an entry.
    float r = static_cast<float>(sxy / std::sqrt(sxx * syy));
    int c = g_pMusterKlasse->data[i];
    if (i <= k) {
      list[i - 1] = {r, c};
      continue;
    }
    int weakest = 0;
    for (int e = 1; e < k; ++e)
      if (list[e].score < list[weakest].score) weakest = e;
    if (r > list[weakest].score) list[weakest] = {r, c};
  }
  return Vote(list);
}
