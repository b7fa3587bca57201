// Speed of the measurement curves: a full repaint of a measurement at the
// limits (86400 samples x 18 channels, all in the shown window) in a
// 1200-pixel-wide view, and the live update of one sample. Speed of the bar
// and polar charts of 18 channels: a full repaint and the bar update of one
// live sample. Speed of the score plot of 400 patterns of 10 classes and a
// trajectory of 86400 samples with both ellipses (and of the bare painter
// drawing of the same segments, squares and outlines), and of one live point.
// Speed of the PLS prediction plot of three descriptors over a window of 100
// samples (what an axis drag repaints), and of the statistics page with a
// discrimination table of 10 classes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "data/globals.h"
#include "data/muster.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"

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

void SetUpScores() {
  static bool done = false;
  if (done) return;
  done = true;
  CAnalyseResults::AllocResults();
  g_nPatterns = 400;
  g_nSubstances = 10;
  for (int c = 0; c <= 10; ++c) g_PcaColours.SetAtGrow(c, RGB(20 * c, 200 - 15 * c, 90));
  for (int p = 0; p < g_nPatterns; ++p) {
    const int c = 1 + p % 10;
    const float x = static_cast<float>(c + 0.3 * std::sin(p * 1.7)), y = static_cast<float>(c * 0.5 + 0.2 * std::cos(p * 2.3));
    g_pPatternPoints[p] = PlotPoint{x, y, c, 1};
    g_pMusterKlasse->SetAt(c, p + 1);
  }
  for (int k = 0; k + 1 < g_nSamples; ++k) {
    const float t0 = k * 1e-4f, t1 = (k + 1) * 1e-4f;
    g_pMeasPoints[k] = PlotSegment{t0, std::sin(t0) * 5, 0, 1, t1, std::sin(t1) * 5};
  }
  g_fPlotXMin = 0;
  g_fPlotXMax = 11;
  g_fPlotYMin = -5;
  g_fPlotYMax = 6;
  g_nPlotState = 1;
  g_bPcaDrawEllipses = g_bPcaDrawStdDev = true;
}

void BM_ScorePlotFullRepaint(benchmark::State& state) {
  Measurement& m = Data();
  SetUpScores();
  g_nCurSample = 50000;
  for (auto _ : state) {
    CDiagramm d;
    d.DrawScoreFrame(m.wnd);
    d.DrawScorePlot(m.wnd);
  }
}
BENCHMARK(BM_ScorePlotFullRepaint)->Unit(benchmark::kMillisecond);

// The floor for the repaint above: the same trajectory segments, pattern
// squares and 20 ellipse outlines mapped and drawn with the painter directly
// into an image of the view's size, nothing else. The repaint's time over
// this one is the drawing layer's share.
void BM_ScorePlotBareDrawing(benchmark::State& state) {
  Measurement& m = Data();
  SetUpScores();
  CDiagramm().DrawScoreFrame(m.wnd);
  const ScorePlotFrame f = g_ScoreFrame;
  const int height = 800;
  const double sx = f.right / (f.xMax - f.xMin), sy = f.bottom / (f.yMax - f.yMin);
  auto X = [&](double x) { return static_cast<int>(std::lround(f.left + (x - f.xMin) * sx)); };
  auto Y = [&](double y) { return static_cast<int>(std::lround(height - f.top - (y - f.yMin) * sy)); };
  QImage image(1200, height, QImage::Format_RGB32);
  std::vector<QLine> lines;
  QPolygon ellipse(73);
  for (auto _ : state) {
    QPainter p(&image);
    p.setClipRect(QRect(f.left + 2, height - f.bottom - f.top + 2, f.right, f.bottom - 3));
    p.setPen(QPen(Qt::black, 0));
    lines.clear();
    for (int k = 0; k + 1 < g_nSamples; ++k) {
      const PlotSegment& r = g_pMeasPoints[k];
      lines.emplace_back(X(r.x0), Y(r.y0), X(r.x1), Y(r.y1));
    }
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    for (int i = 0; i < g_nPatterns; ++i) {
      const PlotPoint& r = g_pPatternPoints[i];
      p.setPen(QPen(QColor(20 * r.nClass, 90, 90), 0));
      p.fillRect(QRect(X(r.x) - 2, Y(r.y) - 2, 4, 4), QColor(20 * r.nClass, 90, 90));
      p.drawRect(QRect(X(r.x) - 2, Y(r.y) - 2, 3, 3));
    }
    for (int e = 0; e < 20; ++e) {
      for (int i = 0; i <= 72; ++i) {
        const double t = 2 * 3.14159265358979323846 * i / 72;
        ellipse[i] = QPoint(X(1 + e / 2 + 0.5 * std::cos(t)), Y(0.5 * (1 + e / 2) + 0.3 * std::sin(t)));
      }
      p.drawPolyline(ellipse);
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ScorePlotBareDrawing)->Unit(benchmark::kMillisecond);

void BM_ScorePlotLivePoint(benchmark::State& state) {
  Measurement& m = Data();
  SetUpScores();
  CDiagramm().DrawScoreFrame(m.wnd);
  int i = 0;
  for (auto _ : state) {
    ++i;
    CDiagramm().PlotScorePointsLive(m.wnd, static_cast<float>(i % 11), static_cast<float>(i % 7 - 3), 1 + i % 10);
  }
}
BENCHMARK(BM_ScorePlotLivePoint)->Unit(benchmark::kMicrosecond);

void BM_PlsPlotRepaintWindowOf100(benchmark::State& state) {
  Measurement& m = Data();
  g_pPlsReference->ReSize(400, 3);
  for (int p = 1; p <= 400; ++p)
    for (int j = 1; j <= 3; ++j) (*g_pPlsReference)(p, j) = j * 10.0 * p / 400;
  g_pPlsPrediction->ReSize(g_nSamples, 3);
  for (int s = 1; s <= g_nSamples; ++s)
    for (int j = 1; j <= 3; ++j) (*g_pPlsPrediction)(s, j) = j * (5 + 4 * std::sin(s * 0.01 * j));
  *g_pDescriptorNames = {"Ethanol", "Acid", "Sugar"};
  g_nViewFirstSample = 50000;
  g_nViewLastSample = 50100;
  g_nCurSample = 50050;
  for (auto _ : state) CDiagramm().DrawPlsPlot(m.wnd);
}
BENCHMARK(BM_PlsPlotRepaintWindowOf100)->Unit(benchmark::kMillisecond);

void BM_StatisticsPage(benchmark::State& state) {
  Measurement& m = Data();
  SetUpScores();
  g_SubstanceNames = {"none"};
  for (int c = 1; c <= 10; ++c) g_SubstanceNames.push_back("class " + std::to_string(c));
  g_DiscrPower.ReSize(10, 10);
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 10; ++j) g_DiscrPower(i, j) = i == j ? 0 : 0.1 * ((i + j) % 10);
  g_bDiscrPowerDone = 1;
  g_MethodFlags = ALGO_PCA | ALGO_PLS_PREDICTION;
  g_nCurSample = 1000;
  for (auto _ : state) {
    CClientDC dc(m.wnd);
    CRect extent = m.wnd->GetClientRect();
    CDiagramm().DrawStatisticsText(m.wnd, &dc, extent);
  }
}
BENCHMARK(BM_StatisticsPage)->Unit(benchmark::kMillisecond);

}  // namespace
