// The frame's handling of one worker report, offscreen with the real language
// bundle: a status text with its phase progress, and a KDX unit code shown in
// the progress control.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/command_map.h"
#include "app/velmora_app.h"
#include "bench/velmora_bench_app.h"
#include "data/globals.h"

namespace {


velmora::app::CVelmoraApp* Started() { return StartedVelmora("frame_bench"); }

void BM_StatusReport(benchmark::State& state) {
  auto* app = Started();
  if (!app) return state.SkipWithError("start-up failed");
  g_Method.m_fSampleInterval = 1;
  g_Method.m_fMeasurementTime = 600;
  g_nPhase = 0;
  for (auto _ : state) {
    ++g_nSamples;
    benchmark::DoNotOptimize(app->Frame()->OnMessungStatus(2, 4076));
  }
}
BENCHMARK(BM_StatusReport)->Unit(benchmark::kMicrosecond);

void BM_UnitCodeReport(benchmark::State& state) {
  auto* app = Started();
  if (!app) return state.SkipWithError("start-up failed");
  g_Method.m_nUnitDesorptionTime = 110;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app->Frame()->OnMessungStatus(1124, 13));
  }
}
BENCHMARK(BM_UnitCodeReport)->Unit(benchmark::kMicrosecond);

}  // namespace
