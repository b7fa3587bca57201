// The frame's pattern-set upload of 400 patterns of 18 channels to the
// simulated instrument on a pty, in the started shell: the set written to its
// transfer file, read back, sent and answered.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/command_map.h"
#include "app/instrument_commands.h"
#include "app/shell_services.h"
#include "app/velmora_app.h"
#include "bench/velmora_bench_app.h"
#include "data/datei.h"
#include "data/globals.h"
#include "instruments/instrument.h"
#include "instruments/tests/kdx_test_support.h"
#include "platform/language.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

// The benchmark connects the shell's instrument to a simulator on a pseudo-terminal, fills the
// pattern globals and times SendPatternToDevice. A pass succeeds when the call returns true and
// its message equals language text 463. The port must be mapped before the instrument uses it, and
// the simulator must live until the last upload is answered.
constexpr int kPatterns = 400;
constexpr int kChannels = 18;
constexpr int kCom = 31;

velmora::app::CVelmoraApp* Started() { return StartedVelmora("instrument_commands_bench"); }

void PatternSet() {
  CMuster::FreeData();
  g_nMaxPatterns = kPatterns;
  g_nChannels = kChannels;
  CMuster::AllocData();
  CDatei::ClearPatterns();
  g_SubstanceNames.push_back("Coffee");
  g_nSubstances = 1;
  for (int p = 1; p <= kPatterns; ++p) {
    // g_nPatterns counts up in step with p from the emptied set, so the class and the channel
    // values go to the same row.
    g_pMusterKlasse->SetAt(1, ++g_nPatterns);
    // The remainder keeps the values between 1.0 and 7.8363: pattern 100, channel 5 gives 500 %
    // 500 = 0 and so 1.0.
    for (int c = 1; c <= kChannels; ++c) g_pMusterDaten->SetAt(1.0f + 0.0137f * static_cast<float>((p * c) % 500), p, c);
  }
  g_nPatternChannels = kChannels;
}

void BM_PatternUpload400x18(benchmark::State& state) {
  if (!Started()) return state.SkipWithError("start-up failed");
  instrument_sim::PtyRunner sim;
  if (!sim.Start() || !kdxtest::MapComPort(kCom, sim.SlavePath())) return state.SkipWithError("no simulator");
  CInstrument& instrument = velmora::app::Instrument().Get();
  // Closed before the port and the speed are set, so that a connection left open does not keep its
  // old settings.
  instrument.Close();
  CDataBlock v(DATA_INT, 0);
  v.SetInt(kCom);
  instrument.SetParameter(4101, v);
  v.SetInt(57600);
  instrument.SetParameter(4097, v);
  PatternSet();
  const std::string done = LoadString(463);
  for (auto _ : state) {
    std::string message;
    if (!velmora::app::SendPatternToDevice(&message) || message != done) {
      state.SkipWithError(("upload failed: " + message).c_str());
      // SkipWithError does not leave the loop body by itself; the break does, and the instrument
      // is still closed below.
      break;
    }
  }
  instrument.Close();
}
BENCHMARK(BM_PatternUpload400x18)->Unit(benchmark::kMillisecond);

}  // namespace
