// The training bar's add at 400 patterns of 18 channels, and the pattern
// table of 400 rows of 18 channels: filling its rules and painting its view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/qt_bench_app.h"
#include "data/datei.h"
#include "data/globals.h"
#include "recognition/pattern_table.h"
#include "recognition/training.h"
#include "recognition/ui/pattern_list_ctrl.h"

namespace {

constexpr int kPatterns = 400;
constexpr int kChannels = 18;

// The lambda initialises a static, so it runs once per process however many benchmarks call this.
// The limits are set before AllocData, and the samples are filled only after it.
void Limits() {
  static bool done = [] {
    BenchApplication("training_bench");
    CMuster::FreeData();
    g_nChannels = kChannels;
    // One more than the 400 patterns the benchmarks reach, so the add at 399 stays below the
    // limit.
    g_nMaxPatterns = kPatterns + 1;
    g_nMaxDataVectors = 1000;
    g_nMaxSubstances = 60;
    CMuster::AllocData();
    g_nSamples = 100;
    for (int s = 1; s <= 100; ++s)
      for (int c = 1; c <= kChannels; ++c) g_pMessDaten->SetAt(s + c * 0.5f, s, c);
    return true;
  }();
  (void)done;
}

// Rows and channels count from 1. The class is p % 3 + 1, so patterns 1, 2 and 3 get classes 2, 3
// and 1, and 0 does not occur.
void FillPatterns(int n) {
  CDatei::ClearPatterns();
  // The blank name at index 0 lets a class number index the list directly; g_nSubstances does not
  // count it.
  g_SubstanceNames.assign({"", "A", "B", "C"});
  g_nSubstances = 3;
  for (int p = 1; p <= n; ++p) {
    g_pMusterKlasse->SetAt(p % 3 + 1, p);
    for (int c = 1; c <= kChannels; ++c) g_pMusterDaten->SetAt(p * 0.01f + c, p, c);
  }
  g_nPatterns = n;
  *g_pDescriptorNames = {"Body", "Aroma"};
  // One row per pattern and one column for each of the two descriptor names.
  g_pPlsReference->ReSize(n, 2);
  *g_pPlsReference = 1.0;
}

void BM_AddPatternAt400(benchmark::State& state) {
  Limits();
  CTrainingRules bar;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass goes back to 399 patterns with the clock stopped, so the timed add makes the 400th
    // every time instead of growing the set.
    FillPatterns(kPatterns - 1);
    bar.SetDescriptors(*g_pDescriptorNames);
    bar.FillClassCombo();
    // Must lie within the 100 samples that Limits stored.
    g_nCurSample = 50;
    state.ResumeTiming();
    if (bar.AddPattern("B", true) != 0) state.SkipWithError("not added");
  }
}
BENCHMARK(BM_AddPatternAt400)->Unit(benchmark::kMillisecond);

void BM_PatternTableFill400x18(benchmark::State& state) {
  Limits();
  FillPatterns(kPatterns);
  CPatternTable table;
  for (auto _ : state) {
    table.FillPatterns(&g_nPatterns, g_pMusterDaten, &g_SubstanceNames, g_pMusterKlasse, g_pMusterDatei, nullptr, 0);
    benchmark::DoNotOptimize(table.Rows().size());
  }
}
BENCHMARK(BM_PatternTableFill400x18)->Unit(benchmark::kMillisecond);

// One scroll step: the view moves by a page and paints what is visible.
void BM_PatternTableScrollPaint(benchmark::State& state) {
  Limits();
  FillPatterns(kPatterns);
  velmora::recui::CPatternListCtrl view;
  view.FillPatterns(&g_nPatterns, g_pMusterDaten, &g_SubstanceNames, g_pMusterKlasse, g_pMusterDatei, nullptr, 0);
  view.resize(900, 600);
  view.show();
  // Lets the pending show and resize events run before timing, so that the first pass does not pay
  // for them.
  QApplication::processEvents();
  QImage image(view.size(), QImage::Format_ARGB32);
  int row = 0;
  for (auto _ : state) {
    // Steps through rows 25, 50 and so on to 375, then wraps to 0, so each pass really scrolls.
    row = (row + 25) % kPatterns;
    view.scrollTo(view.model()->index(row, 5));
    // The painter ends with the pass, which frees the image for the next one.
    QPainter painter(&image);
    view.render(&painter);
  }
}
BENCHMARK(BM_PatternTableScrollPaint)->Unit(benchmark::kMillisecond);

}  // namespace
