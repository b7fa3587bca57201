// Speed of the measurement curves: a full repaint of a measurement at the
// limits (86400 samples x 18 channels, all in the shown window) in a
// 1200-pixel-wide view, and the live update of one sample.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <memory>

#include "data/globals.h"
#include "data/muster.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"

namespace {

struct Measurement {
  Measurement() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "diagrams_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    g_nMaxDataVectors = 86400;
    g_nChannels = 18;
    CMuster::AllocData();
    CDiagramm::AllocDisplayBuffers();
    g_nSamples = 86400;
    g_nMeasChannels = 18;
    for (int ch = 1; ch <= 18; ++ch) {
      g_pKanalFlag->SetAt(1, ch);
      for (int s = 1; s <= g_nSamples; ++s)
        g_pMessDaten->SetAt(static_cast<float>(ch * 0.5 + 2 * std::sin(s * 0.001 * ch)), s, ch);
    }
    for (int s = 1; s <= g_nSamples; ++s) g_pSampleTime->SetAt(s - 1, s);
    g_fYMin = 0;
    g_fYMax = 12;
    wnd = std::make_shared<CWnd>();
    wnd->SetClientSize(1200, 800);
    g_pMessViewWnd = wnd;
  }
  std::unique_ptr<QGuiApplication> app;
  CWndPtr wnd;
};

Measurement& Data() {
  static Measurement m;
  return m;
}

void BM_FullRepaintWholeMeasurement(benchmark::State& state) {
  Measurement& m = Data();
  g_nWerteZahl = 86400;
  g_nCurSample = 86400;
  for (auto _ : state) CDiagramm().DrawMessdaten(m.wnd);
}
BENCHMARK(BM_FullRepaintWholeMeasurement)->Unit(benchmark::kMillisecond);

// The same full repaint against the curve drawn through every sample, side by side.
void BM_FullRepaintAgainstEverySample(benchmark::State& state) {
  Measurement& m = Data();
  g_nWerteZahl = 86400;
  g_nCurSample = 86400;
  auto paint = [&](bool every) {
    curves::g_drawEverySample = every;
    const auto t0 = std::chrono::steady_clock::now();
    CDiagramm().DrawMessdaten(m.wnd);
    curves::g_drawEverySample = false;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double reduced = 0, every = 0;
  for (auto _ : state) {
    reduced += paint(false);
    every += paint(true);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["repaint_ms"] = reduced * 1e3 / n;
  state.counters["every_sample_ms"] = every * 1e3 / n;
  state.counters["ratio"] = reduced / every;
}
BENCHMARK(BM_FullRepaintAgainstEverySample)->Unit(benchmark::kMillisecond);

void BM_FullRepaintLogWholeMeasurement(benchmark::State& state) {
  Measurement& m = Data();
  g_nWerteZahl = 86400;
  g_nCurSample = 86400;
  g_fYMin = 0.1f;
  for (auto _ : state) CDiagramm().DrawMessdatenLog(m.wnd);
  g_fYMin = 0;
}
BENCHMARK(BM_FullRepaintLogWholeMeasurement)->Unit(benchmark::kMillisecond);

void BM_FullRepaintWindowOf100(benchmark::State& state) {
  Measurement& m = Data();
  g_nWerteZahl = 100;
  g_nCurSample = 86400;
  for (auto _ : state) CDiagramm().DrawMessdaten(m.wnd);
}
BENCHMARK(BM_FullRepaintWindowOf100)->Unit(benchmark::kMillisecond);

void BM_LiveUpdateOneSample(benchmark::State& state) {
  Measurement& m = Data();
  g_nWerteZahl = 86400;
  g_nCurSample = 50000;
  CDiagramm().DrawMessdaten(m.wnd);
  for (auto _ : state) CDiagramm().DrawMessdatenLive(m.wnd);
}
BENCHMARK(BM_LiveUpdateOneSample)->Unit(benchmark::kMicrosecond);

}  // namespace
