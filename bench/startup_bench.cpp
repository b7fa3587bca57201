// Start-up to a shown main window (the three diagram windows restored) and
// shut-down of Velmora, offscreen, with the real language bundle and a
// temporary registry; resident memory at idle.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/velmora_app.h"
#include "app/view_commands.h"
#include "bench/qt_bench_app.h"
#include "platform/registry.h"

namespace {

QApplication* App() { return BenchApplication("startup_bench"); }

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The instrument port of the system configuration: 1 (the default) makes
// start-up probe COM1 and wait for its reply; 0 configures no instrument.
void SetInstrumentPort(const char* port) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Velmora\\System", 0, nullptr, 0,
                     KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueEx(key, "ComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                static_cast<DWORD>(std::char_traits<char>::length(port) + 1));
  RegCloseKey(key);
}

void BM_StartupToShownWindow(benchmark::State& state) {
  App();
  SetInstrumentPort(state.range(0) ? "1" : "0");
  for (auto _ : state) {
    velmora::app::CVelmoraApp app;
    app.SetSplashEnabled(false);
    app.SetLanguageFolder(QCoreApplication::applicationDirPath());
    if (!app.InitInstance({"velmora", "-lang:e"})) state.SkipWithError("start-up failed");
    QCoreApplication::processEvents();
    state.PauseTiming();
    // Fresh settings reopen the three diagram windows, as after an end with all three open.
    using velmora::app::DiagramWindow;
    for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Balken, DiagramWindow::Text})
      if (!velmora::app::DiagramWindowOpen(w)) state.SkipWithError("a diagram window was not restored");
    state.counters["rss_kb"] = static_cast<double>(ResidentKb());
    app.ExitInstance();
    state.ResumeTiming();
  }
}
// Argument 0: no instrument configured; 1: the default port, probed at start.
BENCHMARK(BM_StartupToShownWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShutDown(benchmark::State& state) {
  App();
  for (auto _ : state) {
    state.PauseTiming();
    velmora::app::CVelmoraApp app;
    app.SetSplashEnabled(false);
    app.SetLanguageFolder(QCoreApplication::applicationDirPath());
    app.InitInstance({"velmora", "-lang:e"});
    QCoreApplication::processEvents();
    state.ResumeTiming();
    app.OnAppExit();
    app.ExitInstance();
  }
}
BENCHMARK(BM_ShutDown)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
