// Speed of the analysis run: one whole CAnalyse::Analyse with every
// projection and classifier but the Kohonen net (which needs a net file) on
// 400 patterns x 18 channels and one window of 100 samples (target under
// 50 ms: the operator moves the time cursor and waits for it), the same run
// with the projections only, and the PLS calibration with its leave-one-out
// PRESS at 400 patterns (target under 1 s).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/class_data.h"
#include "data/globals.h"
#include "data/muster.h"
#include "recognition/analyse.h"
#include "recognition/projection_globals.h"

namespace {

constexpr int kPatterns = 400, kChannels = 18, kClasses = 10, kSamples = 100;

void SetUpData() {
  static bool done = false;
  if (done) return;
  done = true;
  g_nMaxDataVectors = 1000;
  g_nMaxPatterns = kPatterns;
  g_nChannels = kChannels;
  g_nMaxSubstances = 20;
  CMuster::AllocData();
  g_pPlsReference->ReSize(kPatterns, 1);
  benchdata::FillClassData(kPatterns, kChannels, kClasses, kSamples,
                           [](int p, int c, double noise) { (*g_pPlsReference)(p, 1) = c + noise; });
  for (int i = 0; i < 5; ++i) g_Method.NormCode[i] = 0x01000000;
  g_Method.NormCode[5] = g_Method.NormCode[6] = g_Method.NormCode[7] = 0x08000000;
  g_Method.NormCode[8] = g_Method.NormCode[9] = 0x01000000;
  g_nWerteZahl = kSamples;
  g_nViewFirstSample = 0;
  g_nViewLastSample = kSamples;
  g_nPlotCompX = 1;
  g_nPlotCompY = 2;
  g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
}

void RunAnalyse(benchmark::State& state, DWORD flags) {
  SetUpData();
  g_MethodFlags = flags;
  for (auto _ : state) {
    // As the analysis command does: every sample is classified again.
    if (g_pMethodDone) std::memset(g_pMethodDone, 0, static_cast<std::size_t>(MethodDoneCount()));
    g_bRebuildMahalanobis = 1;
    g_bRebuildClassMeans = 1;
    g_bDiscrPowerDone = 0;
    int r = CAnalyse::Analyse(kSamples);
    if (r != 0) state.SkipWithError(("Analyse failed with " + std::to_string(r)).c_str());
    benchmark::DoNotOptimize(g_pPlsPrediction);
  }
}

void BM_AnalyseEveryMethod(benchmark::State& state) { RunAnalyse(state, 0x1F17); }
BENCHMARK(BM_AnalyseEveryMethod)->Unit(benchmark::kMillisecond);

void BM_AnalyseProjections(benchmark::State& state) { RunAnalyse(state, 0x1F00); }
BENCHMARK(BM_AnalyseProjections)->Unit(benchmark::kMillisecond);

void BM_AnalyseClassifiers(benchmark::State& state) { RunAnalyse(state, 0x17); }
BENCHMARK(BM_AnalyseClassifiers)->Unit(benchmark::kMillisecond);

// A new pattern set each time: the reference values change, so the model and
// its cross-validation are computed afresh.
void BM_PlsCalibration(benchmark::State& state) {
  SetUpData();
  double shift = 0.0;
  for (auto _ : state) {
    shift += 1e-3;
    (*g_pPlsReference)(1, 1) += shift;
    CAnalyse::PrepareTrainingSet(g_Method.NormCode[8]);
    int r = CAnalyse::Pls();
    if (r != 0 && r != -101) state.SkipWithError("Pls failed");
  }
}
BENCHMARK(BM_PlsCalibration)->Unit(benchmark::kMillisecond);

}  // namespace
