// Round trip of one KDX unit command through the link, the serial port's
// monitor thread and a pseudo-terminal to the simulated unit and back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "instruments/kdx_link.h"
#include "platform/com_ports.h"
#include "platform/registry.h"
#include "tools/kdx-sim/unit_runner.h"

namespace {

bool MapCom(int n, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, platform::kComPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return false;
  const std::string name = "COM" + std::to_string(n);
  const LONG rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

void BM_KdxCommandRoundTrip(benchmark::State& state) {
  // A private registry, so that the mapping of COM9 touches nothing real.
  char dir[] = "/tmp/kdx-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("QUORVEL_REGISTRY_DIR", dir, 1);
  platform::ResetRegistryStore();
  kdxsim::UnitRunner unit;
  if (unit.Start() != ERROR_SUCCESS || !MapCom(9, unit.SlavePath())) {
    state.SkipWithError("no simulated unit");
    return;
  }
  {
    CKdxLink link;
    if (!link.Open(9, 115200, 'N', 8, 1, EV_RXCHAR, 512)) {
      state.SkipWithError("port did not open");
      return;
    }
    const bool version = state.range(0) == 0;
    for (auto _ : state) {
      const int r = version ? link.CheckVersion() : link.GetStatus(1);
      if (r == KDX_NO_REPLY) state.SkipWithError("no reply");
    }
  }
  unit.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_KdxCommandRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
