#include "recognition/knn.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"

namespace {

struct Neighbour {
  float score = 0.0f;
  int nClass = 0;
};

// k below 1 (only from a value stored outside the option page) counts as 1.
int K() { return std::max(1, g_Method.m_nKnn); }

int PatternCount() {
  if (!g_pTrainingData || !g_pMusterKlasse || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nPatterns, 0, std::min(g_pTrainingData->GetRowHi(), g_pMusterKlasse->GetHi()));
}

int Columns() {
  if (!g_pTrainingData || !g_pPreparedSample || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nUsedSensors, 0, std::min(g_pTrainingData->GetColHi(), g_pPreparedSample->GetHi()));
}

BYTE Vote(const std::vector<Neighbour>& list) {
  for (const Neighbour& n : list)
    if (n.nClass != list[0].nClass) return 0;
  return static_cast<BYTE>(list[0].nClass);
}

}  // namespace

BYTE ClassifyEuklid(int /*sample*/) {
  int k = K(), P = PatternCount(), U = Columns();
  if (k > P) return 0;
  const float* x = &g_pPreparedSample->data[0];
  auto distance = [&](int i) {
    const float* y = g_pTrainingData->data[i];
    double sum = 0.0;
    for (int j = 1; j <= U; ++j) {
      double d = static_cast<double>(x[j]) - y[j];
      sum += d * d;
    }
    return static_cast<float>(std::sqrt(sum));
  };
  std::vector<Neighbour> list(static_cast<std::size_t>(k));
  for (int i = 1; i <= k; ++i) list[i - 1] = {distance(i), g_pMusterKlasse->data[i]};
  for (int i = k + 1; i <= P; ++i) {
    float d = distance(i);
    int worst = 0;
    for (int e = 1; e < k; ++e)
      if (list[e].score > list[worst].score) worst = e;
    if (d < list[worst].score) list[worst] = {d, g_pMusterKlasse->data[i]};
  }
  return Vote(list);
}

BYTE ClassifyKorrelation(int /*sample*/) {
  int k = K(), P = PatternCount(), U = Columns();
  if (U == 0) return 0;
  const float* x = &g_pPreparedSample->data[0];
  double m = 0.0;
  for (int j = 1; j <= U; ++j) m += x[j];
  m /= U;
  double sxx = 0.0;
  for (int j = 1; j <= U; ++j) sxx += (x[j] - m) * (x[j] - m);

  std::vector<Neighbour> list(static_cast<std::size_t>(k));
  for (int i = 1; i <= P; ++i) {
    const float* y = g_pTrainingData->data[i];
    double t = 0.0;
    for (int j = 1; j <= U; ++j) t += y[j];
    t /= U;
    double sxy = 0.0, syy = 0.0;
    for (int j = 1; j <= U; ++j) {
      double dy = y[j] - t;
      sxy += (x[j] - m) * dy;
      syy += dy * dy;
    }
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
