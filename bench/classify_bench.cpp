// Speed of the classification: one sample against 400 patterns of 18
// channels with all five classifiers, and a whole measurement of 86400
// samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include "data/globals.h"
#include "recognition/analyse.h"
#include "recognition/neuro.h"
#include "recognition/parallel_samples.h"

namespace {

// Builds one synthetic model in the program's global arrays and times CAnalyse::Classify on it,
// for a single sample and for the whole measurement, on the sample pool and on one thread.
// SetUpModel does its work once per process, and the benchmarks then share its globals, changing
// g_nSamples and g_bRebuildMahalanobis between runs. ClearDone comes before each call of Classify.
// The whole-measurement benchmarks set g_nSamples back to 1 when they end.
constexpr int kChannels = 18, kPatterns = 400, kClasses = 8, kSamples = 86400;

// Later calls return at once, so the arrays made with new here are allocated a single time and
// stay in use until the process ends.
void SetUpModel() {
  static bool done = false;
  if (done) return;
  done = true;
  g_nMaxDataVectors = kSamples;
  g_nMaxPatterns = kPatterns;
  g_nChannels = kChannels;
  // Sample indices run from 0 to kSamples, giving 86401 rows, while channels and patterns count
  // from 1. In the two class arrays the sample is the second index.
  g_pMessDaten = new CFloatMatrix(0, kSamples, 1, kChannels);
  g_pPhase = new CIntVector(0, kSamples);
  g_pClassResult = new CFloatMatrix(0, 4, 0, kSamples);
  g_pClassIndex = new CCharMatrix(1, 5, 0, kSamples);
  g_pMusterDaten = new CFloatMatrix(1, kPatterns, 1, kChannels);
  g_pTrainingData = new CFloatMatrix(1, kPatterns, 1, kChannels);
  g_pMusterKlasse = new CIntVector(1, kPatterns);
  g_pNormStats = new CFloatMatrix(1, 16, 1, kChannels);
  g_pNetNormStats = new CFloatMatrix(1, 16, 1, kChannels);
  g_pPreparedSample = new CFloatVector(1, kChannels);
  g_pNetSample = new CFloatVector(1, kChannels);
  g_pNetChannel = new CIntVector(1, kChannels);
  g_nMeasChannels = g_nPatternChannels = g_nSensors = kChannels;

  // The fixed seed gives the same patterns, samples and net in each process, so timings of
  // separate runs can be compared.
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::uniform_real_distribution<float> centre(0.5f, 2.0f);
  float centres[kClasses][kChannels];
  for (auto& c : centres)
    for (float& v : c) v = centre(rng);
  g_SubstanceNames = {"none"};
  for (int k = 1; k <= kClasses; ++k) g_SubstanceNames.push_back("class" + std::to_string(k));
  g_nSubstances = kClasses;
  for (int i = 1; i <= kPatterns; ++i) {
    // Patterns take the classes in turn, 50 for each of the 8. Pattern 9 gives k = 0 and is stored
    // as class 1, since entry 0 of the names is "none".
    int k = (i - 1) % kClasses;
    for (int c = 1; c <= kChannels; ++c) g_pMusterDaten->data[i][c] = centres[k][c - 1] + noise(rng);
    g_pMusterKlasse->data[i] = k + 1;
  }
  g_nPatterns = kPatterns;
  for (int s = 0; s <= kSamples; ++s) {
    // Samples come in blocks of 1000 per class: 0 to 999 scatter round the first centre, and
    // sample 8000 returns to it.
    int k = (s / 1000) % kClasses;
    for (int c = 1; c <= kChannels; ++c) g_pMessDaten->data[s][c] = centres[k][c - 1] + noise(rng);
  }

  // A 10 x 10 net over all channels, labelled round the classes.
  std::ostringstream net;
  // The order of the fields matters, as the text is parsed by LoadNetBytes. The channel count is
  // written twice, before the channel flags and again before the 100 node vectors.
  net << "bench net\nx\n" << kChannels << "\n0 0 0 0 0 0 0 0\n";
  for (int c = 0; c < kChannels; ++c) net << "1 ";
  net << "\n" << kClasses << "\n";
  for (int k = 1; k <= kClasses; ++k) net << "class" << k << "\n";
  net << "0\n10 10\n" << kChannels << "\n";
  for (int n = 0; n < 100; ++n) {
    for (int c = 0; c < kChannels; ++c) net << centres[n % kClasses][c] + noise(rng) << " ";
    net << "\n";
  }
  // Each label repeats the n % kClasses that chose the node's centre above, so node 8 is class 1
  // again. Labels and vectors must keep the same order.
  for (int n = 0; n < 100; ++n) net << n % kClasses + 1 << " ";
  CNeuro::LoadNetBytes("bench.svq", net.str());

  for (int c = 0; c < kChannels; ++c) g_Method.m_bChannels[c] = 1;
  for (int m = 0; m < 5; ++m) g_Method.NormCode[m] = 0x08000000;  // autoscaling
  g_Method.m_nKnn = 3;
  g_MethodFlags = ALGO_EUKLID | ALGO_KORRELATION | ALGO_MAHALANOBIS | ALGO_NEURONAL | ALGO_DFA;
  g_nViewFirstSample = 0;
  g_nViewLastSample = 100;
  CAnalyse::AllocResults();
}

// Clears the flags of all 86401 sample indices whatever g_nSamples is, so this fill is also part
// of the time of the one-sample benchmark.
void ClearDone() { std::fill(g_pMethodDone, g_pMethodDone + kSamples + 1, BYTE{0}); }

// A run over a measurement of one sample, repeated as the acquisition does for
// every new sample: the patterns do not change, so the prepared training sets
// and the discriminant fit of the first run are reused.
void BM_ClassifyOneSample(benchmark::State& state) {
  SetUpModel();
  g_nSamples = 1;
  g_bRebuildMahalanobis = 1;
  for (auto _ : state) {
    ClearDone();
    if (CAnalyse::Classify() != 0) state.SkipWithError("classification failed");
  }
}
BENCHMARK(BM_ClassifyOneSample)->Unit(benchmark::kMicrosecond);

// The per_sample counter multiplies kSamples by the iterations, divides by the measured time and
// inverts the result: iterations of 0.864 s each read as 10 microseconds.
void BM_ClassifyMeasurement(benchmark::State& state) {
  SetUpModel();
  g_nSamples = kSamples;
  for (auto _ : state) {
    ClearDone();
    g_bRebuildMahalanobis = 1;
    if (CAnalyse::Classify() != 0) state.SkipWithError("classification failed");
  }
  // Seconds per sample, set-up of the run included.
  state.counters["per_sample"] =
      benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  g_nSamples = 1;
}
BENCHMARK(BM_ClassifyMeasurement)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole measurement on every core against the same run on one thread,
// side by side.
void BM_ClassifyMeasurementAgainstOneThread(benchmark::State& state) {
  SetUpModel();
  g_nSamples = kSamples;
  auto run = [](bool oneThread) {
    RunSamplesOnOneThread(oneThread);
    ClearDone();
    g_bRebuildMahalanobis = 1;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = CAnalyse::Classify();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Back to the pool on success and failure alike, so the setting does not carry over into later
    // runs.
    RunSamplesOnOneThread(false);
    return rc == 0 ? s : -1.0;
  };
  double pool = 0, one = 0;
  for (auto _ : state) {
    const double a = run(false), b = run(true);
    if (a < 0 || b < 0) state.SkipWithError("classification failed");
    pool += a;
    one += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["pool_ms"] = pool * 1e3 / n;
  state.counters["one_thread_ms"] = one * 1e3 / n;
  state.counters["threads"] = SamplePoolThreads();
  // Below 1 the pool is faster: 200 ms against 800 ms gives 0.25. Both sums cover the same
  // iterations, so n cancels out.
  state.counters["ratio"] = pool / one;
  g_nSamples = 1;
}
// One iteration holds two complete runs, so the reported time is their sum; the counters give them
// separately.
BENCHMARK(BM_ClassifyMeasurementAgainstOneThread)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
