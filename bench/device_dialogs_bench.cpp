// Opening each device dialog (made, shown, its first events handled), and the
// device log's listing of 997 stored records once their directory is there.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "bench/qt_bench_app.h"
#include "data/method_params.h"
#include "instruments/kdx_protocol.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/connection_dialog.h"
#include "instruments/ui/countdown_window.h"
#include "instruments/ui/device_info_ctrl.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/kdx_check_dialog.h"
#include "instruments/ui/kdx_parameter_dialog.h"
#include "instruments/ui/select_device_dialog.h"
#include "instruments/ui/set_clock_dialog.h"
#include "platform/qt/language_library.h"

namespace {

// Times how long each device dialog takes to be made, shown and given its first events, and how
// long the device log takes to list 997 records. The opening benchmarks pass a factory to Open,
// which calls Setup before the first dialog is made. Setup creates the Qt application and loads
// the language library; without the library a benchmark is skipped with an error. Dialogs that
// need a protocol object get an IdleLink, whose Send drops the data, so no device is needed.
struct IdleLink : CKdxProtocol {
  void Send(const char*, int) override {}
};

// The application must exist before applicationDirPath is asked for. The library is loaded in a
// static initialiser, so it is tried once and a failure holds for all later benchmarks too.
bool Setup() {
  BenchApplication("device_dialogs_bench");
  static bool loaded = [] {
    auto lib = platform::LanguageLibrary::Load("vlrese", QCoreApplication::applicationDirPath());
    if (!lib.library) return false;
    // Taken while lib.library still owns the library; the next statement moves it away.
    platform::SetActiveStringTable(lib.library->Strings());
    platform::SetResourceLibrary(std::move(lib.library));
    return true;
  }();
  return loaded;
}

// The factory returns an owning pointer, so the dialog is destroyed at the end of each iteration.
// Hiding and destruction are therefore part of the time, as is any work the factory does.
template <class Make>
void Open(benchmark::State& state, Make make) {
  if (!Setup()) return state.SkipWithError("no language bundle");
  for (auto _ : state) {
    auto dialog = make();
    dialog->show();
    QCoreApplication::processEvents();
    dialog->hide();
  }
}

// Builds n packed records of 24 bytes: the id at offset 0, the 16-byte SYSTEMTIME at 4 and the
// size at 20. The fields are copied with memcpy, as the byte buffer holds no typed objects.
std::vector<unsigned char> Directory(int n) {
  std::vector<unsigned char> bytes(24 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int32_t id = i + 1, size = 48000;
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = static_cast<WORD>(1 + i % 12);
    // The day stays within 1 to 28, which exists in every month. The last of 997 records, i = 996,
    // gets month 1, day 17 and hour 12.
    t.wDay = static_cast<WORD>(1 + i % 28);
    t.wHour = static_cast<WORD>(i % 24);
    std::memcpy(&bytes[i * 24], &id, 4);
    std::memcpy(&bytes[i * 24 + 4], &t, 16);
    std::memcpy(&bytes[i * 24 + 20], &size, 4);
  }
  return bytes;
}

void BM_OpenConnectionDialog(benchmark::State& state) {
  // Lives outside the factory because each dialog is handed its address; it must outlast every
  // dialog that Open makes.
  CONNECTION_SETTINGS s;
  s.port = 3;
  s.baud = "57600";
  Open(state, [&s] { return std::make_unique<CDlgConnection>(&s, std::vector<int>{1, 3, 4}, std::vector<DWORD>{0, 0, 0}); });
}
BENCHMARK(BM_OpenConnectionDialog)->Unit(benchmark::kMillisecond);

void BM_OpenSelectDeviceDialog(benchmark::State& state) {
  // Eight entries under the keys 1 to 8, all with the same identity.
  DeviceMap map;
  for (unsigned p = 1; p <= 8; ++p) map.emplace(p, CDeviceIdentity(14, 40, 62));
  Open(state, [&map] { return std::make_unique<CDlgSelectDevice>(&map); });
}
BENCHMARK(BM_OpenSelectDeviceDialog)->Unit(benchmark::kMillisecond);

void BM_OpenDeviceLogDialog(benchmark::State& state) {
  Open(state, [] { return std::make_unique<CDlgDeviceLog>(nullptr); });
}
BENCHMARK(BM_OpenDeviceLogDialog)->Unit(benchmark::kMillisecond);

void BM_ListDeviceLog997(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("no language bundle");
  const auto bytes = Directory(997);
  CDlgDeviceLog dlg(nullptr);
  // Made and shown once before the loop, so the time covers only taking the directory, filling the
  // list and handling the events.
  dlg.show();
  for (auto _ : state) {
    dlg.Model().SetDirectory(bytes.data(), bytes.size());
    dlg.FillList();
    QCoreApplication::processEvents();
    // An exact count also shows that FillList replaces the old rows: if it appended, the second
    // iteration would find 1994.
    if (dlg.List()->count() != 997) return state.SkipWithError("listing incomplete");
  }
  state.SetLabel("997 records");
}
BENCHMARK(BM_ListDeviceLog997)->Unit(benchmark::kMillisecond);

void BM_OpenSetClockDialog(benchmark::State& state) {
  Open(state, [] { return std::make_unique<CDlgSetClock>(nullptr); });
}
BENCHMARK(BM_OpenSetClockDialog)->Unit(benchmark::kMillisecond);

void BM_OpenConfigurationReport(benchmark::State& state) {
  CMethodParams r;
  r.m_nSections = 0x3F;
  Open(state, [&r] { return std::make_unique<CReportDlg>(&r); });
}
BENCHMARK(BM_OpenConfigurationReport)->Unit(benchmark::kMillisecond);

void BM_OpenKdxParameterDialog(benchmark::State& state) {
  CMethodParams r;
  // Declared before Open is called, so the link and the parameters outlive the dialogs that point
  // to them.
  IdleLink link;
  Open(state, [&] { return std::make_unique<CDlgKdxParameters>(&r, &link); });
}
BENCHMARK(BM_OpenKdxParameterDialog)->Unit(benchmark::kMillisecond);

void BM_OpenKdxCheckDialog(benchmark::State& state) {
  IdleLink link;
  Open(state, [&] { return std::make_unique<CDlgKdxCheck>(&link, nullptr); });
}
BENCHMARK(BM_OpenKdxCheckDialog)->Unit(benchmark::kMillisecond);

void BM_OpenCountdownWindow(benchmark::State& state) {
  Open(state, [] { return std::make_unique<CCountdownDlg>("Heating", 0); });
}
BENCHMARK(BM_OpenCountdownWindow)->Unit(benchmark::kMillisecond);

void BM_OpenCalibrationBrowser(benchmark::State& state) {
  // Static, so the directory stays the same when the library calls this function again to settle
  // the iteration count.
  static QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/cal.mtd";
  {
    // The enclosing block closes the stream, so the file is complete on disk before a dialog loads
    // it.
    std::ofstream out(path);
    for (int n = 1; n <= 20; ++n)
      out << "[Calibration" << n << "]\nCalibrationName=Cal " << n
          << "\nCalibrationType=1\nSampleInterval=0.5\nMeasurementTime=20\nZeroPointCount=2\nFirst=2\nLast=4\n"
             "ReferenceValue1=1\nReferenceValue2=2\n";
  }
  // Start and LoadFile run inside the factory, so reading the 20 calibrations counts towards the
  // time of opening.
  Open(state, [&path] {
    auto dlg = std::make_unique<CDlgCalibrationBrowser>();
    dlg->Start();
    dlg->LoadFile(path);
    return dlg;
  });
}
BENCHMARK(BM_OpenCalibrationBrowser)->Unit(benchmark::kMillisecond);

}  // namespace
