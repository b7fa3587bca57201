// Opening a diagram window of the shell to its first paint, offscreen with the
// real language bundle (start-up with the three windows restored is
// startup_bench).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiSubWindow>

#include "app/view_commands.h"
#include "app/velmora_app.h"
#include "bench/qt_bench_app.h"
#include "data/globals.h"
#include "platform/registry.h"

namespace {

using velmora::app::DiagramWindow;
using velmora::app::DiagramWindowOpen;

QApplication* App() { return BenchApplication("view_commands_bench"); }

void NoInstrument() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Velmora\\System", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The value is text, so its 2 bytes are the digit and the terminating null.
  RegSetValueEx(key, "ComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
  RegCloseKey(key);
}

void BM_OpenMeasurementWindow(benchmark::State& state) {
  App();
  // Comes after App, which points the registry at its temporary folder, and before InitInstance,
  // so that start-up finds the port setting already written.
  NoInstrument();
  velmora::app::CVelmoraApp app;
  app.SetSplashEnabled(false);
  app.SetLanguageFolder(QCoreApplication::applicationDirPath());
  if (!app.InitInstance({"velmora", "-lang:e"})) return state.SkipWithError("start-up failed");
  velmora::app::CMainFrame& frame = *app.Frame();
  for (auto _ : state) {
    state.PauseTiming();
    // The same command closes an open window and opens a closed one. Closing it here, and handling
    // the events that follow, happens with the clock stopped, so the timed command is an opening
    // in every pass.
    if (DiagramWindowOpen(DiagramWindow::Mess)) frame.ExecuteCommand(32794);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    frame.ExecuteCommand(32794);
    QCoreApplication::processEvents();  // its first paints
  }
  app.ExitInstance();
}
BENCHMARK(BM_OpenMeasurementWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
