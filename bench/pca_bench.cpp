// Speed of one PCA of 400 patterns x 18 channels that also projects a
// measurement of 86400 samples into the score plot (target under 80 ms), with
// and without the .pca result file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/class_data.h"
#include "data/globals.h"
#include "data/muster.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"

namespace {

constexpr int kPatterns = 400, kChannels = 18, kClasses = 10, kSamples = 86400;

void SetUpData() {
  static bool done = false;
  if (done) return;
  done = true;
  g_nMaxDataVectors = kSamples;
  g_nMaxPatterns = kPatterns;
  g_nChannels = kChannels;
  g_nMaxSubstances = 20;
  CMuster::AllocData();
  CAnalyseResults::AllocResults();
  benchdata::FillClassData(kPatterns, kChannels, kClasses, kSamples);
  g_Method.NormCode[5] = 0x08000000;
  g_nPlotCompX = 1;
  g_nPlotCompY = 2;
  g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
  g_szMusterFile = (std::filesystem::temp_directory_path() / "velmora_pca_bench.mus").string();
}

void RunPca(benchmark::State& state) {
  SetUpData();
  g_bWriteResultFiles = state.range(0) != 0 ? 1 : 0;
  for (auto _ : state) {
    state.PauseTiming();
    CAnalyse::PrepareTrainingSet(g_Method.NormCode[5]);
    g_bDiscrPowerDone = 1;
    state.ResumeTiming();
    int r = CAnalyse::Pca();
    if (r != 0) state.SkipWithError(("Pca failed with " + std::to_string(r)).c_str());
  }
  g_bWriteResultFiles = 0;
  std::filesystem::remove(std::filesystem::path(g_szMusterFile).replace_extension(".pca"));
}
BENCHMARK(RunPca)->Name("BM_Pca400x18With86400Samples")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
