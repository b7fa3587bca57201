// Speed of the instrument link: a parameter query round trip against a
// scripted instrument on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "instruments/instrument.h"
#include "instruments/tests/instrument_peer.h"

namespace {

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
  instrument_test::Peer peer(9);
  CInstrument instrument;
  CDataBlock block(DATA_INT, 0);
  block.SetInt(9);
  if (!peer.ok() || instrument.SetParameter(PROPERTY_PORT, block) != 0 || instrument.Open() != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  peer.SetParam(64, 17);
  for (auto _ : state) {
    if (instrument.GetParameter(64, block) != 0 || block.GetInt() != 17) {
      state.SkipWithError("no reply");
      break;
    }
  }
  instrument.Close();
}
BENCHMARK(BM_ParameterQueryRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
