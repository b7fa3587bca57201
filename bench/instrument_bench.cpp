// Speed of the instrument link: a parameter query round trip against the
// instrument simulator on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "instruments/tests/instrument_peer.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

constexpr int kPort = 9;

// The port table lives in the registry: keep it in a private folder.
void UsePrivateRegistry() {
  static bool done = [] {
    char dir[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(dir)) setenv("QUORVEL_REGISTRY_DIR", dir, 1);
    return true;
  }();
  (void)done;
}

void BM_ParameterQueryRoundTrip(benchmark::State& state) {
  UsePrivateRegistry();
  instrument_sim::PtyRunner runner;
  CInstrument instrument;
  CDataBlock block(DATA_INT, 0);
  block.SetInt(kPort);
  if (!runner.Start() || !instrument_test::MapComPort(kPort, runner.SlavePath()) ||
      instrument.SetParameter(PROPERTY_PORT, block) != 0 || instrument.Open() != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  runner.WithEngine([](instrument_sim::Engine& e) { e.SetParameterValue(64, 17); });
  for (auto _ : state) {
    if (instrument.GetParameter(64, block) != 0 || block.GetInt() != 17) {
      state.SkipWithError("no reply");
      break;
    }
  }
  instrument.Close();
}
BENCHMARK(BM_ParameterQueryRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
