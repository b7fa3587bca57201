// Speed of the work a run does on its clock (or reader) thread while the
// operator looks on: one stored sample's processing with its analysis while
// every view is open (measurement curves, score points, bars, text), and one
// sensor load log entry on a log of 82 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "data/datei.h"
#include "data/globals.h"
#include "data/sensor_log.h"
#include "diagrams/analysis_drawing.h"
#include "diagrams/diagramm.h"
#include "diagrams/display_globals.h"
#include "diagrams/sample_views.h"
#include "instruments/acquisition_ports.h"
#include "instruments/acquisition_state.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/tests/three_class_patterns.h"
#include "recognition/analysis_ports.h"

namespace {

constexpr int kSensors = 10;
constexpr int kPatterns = 60;
constexpr int kRunSamples = 600;    // ten minutes at 1 s
constexpr int kLongestRun = 86400;  // a day at 1 s
constexpr int kRunGrowth = 100;     // samples added before the run is wound back

std::string TempDir() {
  static std::string dir = [] {
    char name[] = "/tmp/velmora-bench-XXXXXX";
    std::string d = mkdtemp(name) ? name : "/tmp";
    setenv("QUORVEL_REGISTRY_DIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

struct RunWithViews {
  RunWithViews() {
    TempDir();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "run_work_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    g_nMaxDataVectors = kLongestRun + kRunGrowth;
    g_nMaxPatterns = kPatterns;
    g_nChannels = 14;
    g_nMaxSubstances = 10;
    CMuster::AllocData();
    CMessung::Init();
    CDiagramm::AllocDisplayBuffers();
    CAnalyse::AllocResults();
    velmora::testing::FillThreeClassPatterns(kPatterns, kSensors);
    for (int c = 1; c <= kSensors; ++c) g_pKanalFlag->SetAt(1, c);
    g_nPlotCompX = 1;
    g_nPlotCompY = 2;
    g_nWerteZahl = 100;
    g_fYMin = 0;
    g_fYMax = 2;
    g_nPhase = PHASE_MONITORING;
    g_bMessungRunning = 1;
    g_Method.m_fMeasurementTime = 100000.0f;
    // Every view open: the curves with the live score points, bars, text.
    messView = std::make_shared<CWnd>();
    messView->SetClientSize(1200, 800);
    barView = std::make_shared<CWnd>();
    barView->SetClientSize(600, 400);
    g_pMessViewWnd = messView;
    g_pBalkenViewWnd = barView;
    g_hMessFrame = 1;
    g_hBalkenFrame = 2;
    g_hTextFrame = 3;
    GetAcquisitionPorts().analyse = &CAnalyse::Analyse;
    GetAnalysisPorts().liveDrawing = &drawing;
    GetAnalysisPorts().predictionDrawing = &drawing;
    SetSampleViews(&views);
    g_nAnalyseView = 1;
  }
  // A run of `samples` stored samples, the view on its newest ones.
  void Restart(int samples) {
    g_nSamples = 0;
    for (int s = 1; s <= samples; ++s) AddSample();
    Rewind(samples);
  }
  // Back to `samples` samples: the rows depend on their index alone, so the
  // rows already stored stay as they are and the run grows again from there.
  void Rewind(int samples) {
    g_nSamples = g_nCurSample = samples;
    g_nViewFirstSample = samples - 50;
    g_nViewLastSample = g_nViewFirstSample + g_nWerteZahl;
  }
  void AddSample() {
    const int s = g_nSamples + 1;
    for (int c = 1; c <= kSensors; ++c)
      g_pMessDaten->SetAt(static_cast<float>(0.8 + 0.1 * std::sin(s * 0.01 + c)), s, c);
    g_pSampleTime->SetAt(s - 1, s);
    g_pPhase->SetAt(s == 1 ? 1 : 0, s);
    g_nSamples = g_nCurSample = s;
  }
  std::unique_ptr<QGuiApplication> app;
  CWndPtr messView, barView;
  CDiagramAnalysisDrawing drawing;
  CDiagramSampleViews views{platform::kNoWindow};
};

RunWithViews& Run() {
  static RunWithViews r;
  return r;
}

// One sample as the clock's tick stores it: the row, then its processing
// (analysis with the live drawing, the bars, the statuses) under the lock.
void BM_SampleAnalysisWithEveryViewOpen(benchmark::State& state) {
  RunWithViews& r = Run();
  g_MethodFlags = static_cast<DWORD>(state.range(0));
  g_nKreis = static_cast<int>(state.range(1));  // the bar view as bars (0) or as the polar chart (1)
  const int runSamples = static_cast<int>(state.range(2));
  r.Restart(runSamples);
  for (auto _ : state) {
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    if (g_nSamples >= runSamples + kRunGrowth) r.Rewind(runSamples);  // a run of n to n + 100 samples
    r.AddSample();
    CMessung().SaveRun(g_nCurSample);
  }
}
// No method (the views' drawing alone), PCA with the Euclidean classifier,
// and every projection with two classifiers; runs of ten minutes, of five
// and a half hours and of a day.
BENCHMARK(BM_SampleAnalysisWithEveryViewOpen)
    ->ArgsProduct({{0, 0x101, 0x1713}, {0, 1}, {kRunSamples, 20000, kLongestRun}})
    ->Unit(benchmark::kMicrosecond);

// A load log entry, as the clock writes one every 10 s, on a log of 82 MB.
void BM_LoadLogEntryOn82MbLog(benchmark::State& state) {
  g_szDataRoot = TempDir();
  g_szLangZeitName = "bench";
  g_szDeviceName = "VXN 3";
  g_nChannels = std::max(g_nChannels, 14);
  if (!g_pChannelWork2) CMuster::AllocData();
  g_nMeasChannels = 14;
  for (int c = 1; c <= 14; ++c) g_pChannelWork2->SetAt(1000.0f + c, c);
  const std::string path = CDateiSensorLog::SensorLogPath(SENSOR_LOG_LOAD);
  std::filesystem::remove(path);
  CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD);
  std::string entry;
  {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    entry = text.substr(text.rfind('\n', text.size() - 2) + 1);
  }
  {
    std::string block;
    while (block.size() < (1u << 20)) block += entry;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (std::uintmax_t size = 0; size < 82u * 1000 * 1000; size += block.size()) out << block;
  }
  for (auto _ : state) benchmark::DoNotOptimize(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD));
  state.counters["log_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadLogEntryOn82MbLog)->Unit(benchmark::kMicrosecond);

}  // namespace
