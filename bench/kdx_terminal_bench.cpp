// The terminal program KDX: start-up to a shown main window without a unit,
// a command's round trip to the simulated unit, and the processor time the
// idle watchdog and port monitor threads take.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "bench/qt_bench_app.h"
#include "instruments/tests/kdx_test_support.h"
#include "kdx-terminal/kdx_app.h"
#include "kdx-terminal/main_frame.h"
#include "kdx-terminal/unit_link.h"
#include "platform/pty.h"
#include "tools/kdx-sim/unit_runner.h"

namespace {

QApplication* App() { return BenchApplication("kdx_terminal_bench"); }

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void BM_TerminalStartupToShownFrame(benchmark::State& state) {
  App();
  static QTemporaryDir temp;
  for (auto _ : state) {
    kdx::CKDXApp app;
    app.SetBundleFolder(QCoreApplication::applicationDirPath());
    app.SetRingPath(temp.filePath("KDXCD15.tmp").toStdString());
    if (!app.InitInstance() || !app.MainFrame()->isVisible()) state.SkipWithError("start-up failed");
    state.PauseTiming();
    app.ExitInstance();  // before the first-show search would run
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerminalStartupToShownFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TerminalCommandRoundTrip(benchmark::State& state) {
  App();
  kdxsim::UnitRunner unit;
  if (unit.Start() != ERROR_SUCCESS || !kdxtest::MapComPort(7, unit.SlavePath())) {
    state.SkipWithError("no simulated unit");
    return;
  }
  kdx::CKdxLink link(false);
  if (!link.Open(7, 19200, 'N', 8, 1, EV_RXCHAR, 512)) {
    state.SkipWithError("port did not open");
    return;
  }
  for (auto _ : state) {
    if (link.GetStatus(1) != 17) state.SkipWithError("no status");
  }
}
BENCHMARK(BM_TerminalCommandRoundTrip)->Unit(benchmark::kMillisecond);

void BM_TerminalIdleThreads(benchmark::State& state) {
  App();
  platform::PseudoTerminal line;  // a connected line that stays silent
  if (line.Open() != ERROR_SUCCESS || !kdxtest::MapComPort(8, line.SlavePath())) {
    state.SkipWithError("no line");
    return;
  }
  kdx::CKdxLink link(false);
  link.Open(8, 19200, 'N', 8, 1, EV_RXCHAR, 512);
  link.ResumeWatchdog();
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cpu_percent"] = (CpuSeconds() - cpu0) / wall * 100.0;
  }
}
BENCHMARK(BM_TerminalIdleThreads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// One notification of the unit from its arrival at the frame until the
// document, the log, the rows and the views show it.
void BM_TerminalNotificationShown(benchmark::State& state) {
  App();
  static QTemporaryDir temp;
  kdx::CKDXApp app;
  app.SetBundleFolder(QCoreApplication::applicationDirPath());
  app.SetRingPath(temp.filePath("KDXCD15.tmp").toStdString());
  if (!app.InitInstance()) {
    state.SkipWithError("start-up failed");
    return;
  }
  kdx::CMainFrame& frame = *app.MainFrame();
  const int codes[] = {10, (25 << 16) | 18, 11, 13, (180 << 16) | 18, 14, 15, 19, 5};
  std::size_t i = 0;
  for (auto _ : state) {
    platform::FrameMessage m;
    m.msg = kdx::WM_DEVICE_MESSAGE;
    m.wParam = kdx::kUnitNotification;
    m.lParam = codes[i++ % (sizeof codes / sizeof codes[0])];
    frame.HandleFrameMessage(m);
  }
  app.ExitInstance();
}
BENCHMARK(BM_TerminalNotificationShown)->Unit(benchmark::kMicrosecond);

}  // namespace
