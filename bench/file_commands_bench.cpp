// The frame's file commands at the limits, offscreen with the real language
// bundle: saving and opening a measurement of 86400 samples of 18 channels
// from the command (the file dialog answers at once), and opening the
// measurement list dialog on a list of 1000 files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include "app/command_map.h"
#include "app/file_commands.h"
#include "app/velmora_app.h"
#include "bench/velmora_bench_app.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_list.h"
#include "data/ui/measurement_list_dialog.h"
#include "platform/text_file.h"

namespace {

// The benchmarks start the application through Started(), skip themselves when it returns null,
// and prepare their data before the timed loop. The two measurement benchmarks fill the global
// arrays through MeasurementAtLimits and run a frame command whose file dialog is replaced by one
// answering with a fixed path. They judge success by globals, g_bMessSaved after saving and
// g_nSamples after opening. The list benchmark writes its list file first, then builds, fills and
// shows a new dialog in each pass.
constexpr int kSamples = 86400;
constexpr int kChannels = 18;

// Each file dialog is confirmed with PATH at once.
struct InstantFileUi : velmora::app::FileUi {
  std::string path;
  bool RunFileDialog(velmora::app::FileDialogRequest& r) override {
    r.path = path;
    return true;
  }
};

// The folder is made on first use and removed with its contents when the static object is
// destroyed at exit, so the benchmarks share it.
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

velmora::app::CVelmoraApp* Started() { return StartedVelmora("file_commands_bench"); }

std::shared_ptr<InstantFileUi> MeasurementAtLimits() {
  // The old arrays go before the limits change, and the new ones are allocated after both limits
  // are set.
  CMuster::FreeData();
  g_nMaxDataVectors = kSamples;
  g_nChannels = kChannels;
  CMuster::AllocData();
  g_nMeasChannels = kChannels;
  g_nSamples = kSamples;
  // Samples and channels count from 1. Sample 1 of channel 1 gets 100 + 10 + 0.0137 = 110.0137,
  // and the ramp restarts at every 1000th sample. The phase flag is 1 at samples 1, 601, 1201 and
  // so on, 144 times in all; the times run from 0 to 86399.
  for (int n = 1; n <= kSamples; ++n) {
    for (int c = 1; c <= kChannels; ++c)
      g_pMessDaten->SetAt(static_cast<float>(100.0 + c * 10.0 + (n % 1000) * 0.0137), n, c);
    g_pPhase->SetAt(n % 600 == 1 ? 1 : 0, n);
    g_pSampleTime->SetAt(n - 1, n);
  }
  auto ui = std::make_shared<InstantFileUi>();
  ui->path = Folder().filePath("limits.nos").toStdString();
  velmora::app::InstallFileUi(ui);
  return ui;
}

void BM_SaveMeasurementAsAtLimits(benchmark::State& state) {
  auto* app = Started();
  if (!app) return state.SkipWithError("start-up failed");
  auto ui = MeasurementAtLimits();
  for (auto _ : state) {
    // Cleared in each pass, so that a 1 left by the pass before cannot count as success.
    g_bMessSaved = 0;
    app->Frame()->ExecuteCommand(32782);
    if (g_bMessSaved != 1) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveMeasurementAsAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenMeasurementAtLimits(benchmark::State& state) {
  auto* app = Started();
  if (!app) return state.SkipWithError("start-up failed");
  auto ui = MeasurementAtLimits();
  // Written once ahead of the loop and without the command, so the file exists for the first open
  // and its writing is not timed.
  if (CDatei::WriteMeasurementFile(ui->path.c_str(), false) != 0) return state.SkipWithError("write failed");
  for (auto _ : state) {
    g_bMessSaved = 1;
    app->Frame()->ExecuteCommand(32780);
    if (g_nSamples != kSamples) state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_OpenMeasurementAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeasurementListDialogWith1000Files(benchmark::State& state) {
  auto* app = Started();
  if (!app) return state.SkipWithError("start-up failed");
  CMeasurementList list;
  list.AddFiles("Series", 1000, "comment of the series");
  const std::string path = Folder().filePath("series.lst").toStdString();
  platform::SaveTextFileAtomic(path, list.ListText());
  std::vector<std::string> names, comments;
  for (auto _ : state) {
    // The dialog holds no data from the pass before; its construction and destruction are part of
    // the time. The two vectors it gets by pointer outlive it.
    velmora::dataui::CDlgMeasurementList dlg(&names, &comments, 0, app->Frame());
    dlg.Create();
    dlg.OnInitDialog();
    dlg.LoadListFrom(path);
    dlg.Dialog()->show();
    // Handles the events that show() has queued, so their work falls into this pass.
    QApplication::processEvents();
    if (dlg.List().items.size() != 1000) state.SkipWithError("list not loaded");
    dlg.Dialog()->hide();
  }
}
BENCHMARK(BM_MeasurementListDialogWith1000Files)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
