// Speed of the measurement curves: a full repaint of a measurement at the
// limits (86400 samples x 18 channels, all in the shown window) in a
// 1200-pixel-wide view, and the live update of one sample. Speed of the bar
// and polar charts of 18 channels: a full repaint and the bar update of one
// live sample.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <memory>

#include "data/globals.h"
#include "data/muster.h"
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

void BM_BarChartFullRepaint(benchmark::State& state) {
  Measurement& m = Data();
  g_nSensors = 18;
  g_nCurSample = 1000;
  g_pBalkenViewWnd = m.wnd;
  for (auto _ : state) CDiagramm().DrawBalken(m.wnd);
}
BENCHMARK(BM_BarChartFullRepaint)->Unit(benchmark::kMillisecond);

void BM_BarChartLogFullRepaint(benchmark::State& state) {
  Measurement& m = Data();
  g_nSensors = 18;
  g_nCurSample = 1000;
  g_fYMin = 0.1f;
  for (auto _ : state) CDiagramm().DrawBalkenLog(m.wnd);
  g_fYMin = 0;
}
BENCHMARK(BM_BarChartLogFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PolarChartFullRepaint(benchmark::State& state) {
  Measurement& m = Data();
  g_nCurSample = 1000;
  g_bFastMachine = state.range(0) != 0;
  for (int& f : g_KreisEn) f = 1;
  for (auto _ : state) CDiagramm().DrawKreis(m.wnd);
  g_bFastMachine = false;
}
BENCHMARK(BM_PolarChartFullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BarChartLiveSample(benchmark::State& state) {
  Measurement& m = Data();
  g_nSensors = 18;
  g_nCurSample = 1000;
  CDiagramm().DrawBalken(m.wnd);
  // Each update moves every bar to the next sample's value.
  int s = 1000;
  for (auto _ : state) CDiagramm().DrawBars(m.wnd, s = s == 1000 ? 1600 : 1000);
}
BENCHMARK(BM_BarChartLiveSample)->Unit(benchmark::kMicrosecond);

}  // namespace
