// Speed of the Ziradezi PLS: a 10-factor model of 400 patterns x 18 channels
// with 4 responses (target under 2 ms) and its leave-one-out PRESS, which
// fits 400 models of 18 factors (target under 1 s).
#include <benchmark/benchmark.h>

#include <random>

#include "ziradezi-lib/ziradezi.h"

namespace {

struct Data {
  NEWMAT::Matrix X;
  NEWMAT::Matrix Y;
};

// Sensor-like data: 18 channels driven by 5 latent sources plus noise, and
// 4 responses linear in the sources plus noise; both blocks centred.
const Data& Patterns() {
  static const Data data = [] {
    const int n = 400, k = 18, m = 4, sources = 5;
    std::mt19937 gen(12345);
    std::normal_distribution<double> dist;
    NEWMAT::Matrix S(n, sources), A(sources, k), B(sources, m), X(n, k), Y(n, m);
    for (int i = 1; i <= n; ++i)
      for (int s = 1; s <= sources; ++s) S(i, s) = dist(gen) * (sources + 1 - s);
    for (int s = 1; s <= sources; ++s) {
      for (int j = 1; j <= k; ++j) A(s, j) = dist(gen);
      for (int c = 1; c <= m; ++c) B(s, c) = dist(gen);
    }
    X = S * A;
    Y = S * B;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= k; ++j) X(i, j) += 0.05 * dist(gen);
      for (int c = 1; c <= m; ++c) Y(i, c) += 0.05 * dist(gen);
    }
    ZIRADEZI::NormMean(X);
    ZIRADEZI::NormMean(Y);
    return Data{X, Y};
  }();
  return data;
}

void BM_Pls10Factors(benchmark::State& state) {
  const Data& d = Patterns();
  PLS_MODEL model;
  NEWMAT::Matrix explained;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZIRADEZI::Pls(d.X, d.Y, 10, model, &explained));
  }
  state.SetLabel("400x18, 4 responses");
}
BENCHMARK(BM_Pls10Factors)->Unit(benchmark::kMillisecond);

void BM_PlsLooPress(benchmark::State& state) {
  const Data& d = Patterns();
  NEWMAT::Matrix press, predSS;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZIRADEZI::PlsLooPress(d.X, d.Y, press, predSS));
  }
  state.SetLabel("400x18, 4 responses, 18 factors");
}
BENCHMARK(BM_PlsLooPress)->Unit(benchmark::kMillisecond);

}  // namespace
