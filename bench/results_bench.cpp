// Speed of an instrument sample event (stored and processed on the reader
// thread) and of reading a result file of 100 blocks of 1,000 samples.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/globals.h"
#include "data/tests/measurement_globals.h"
#include "instruments/instrument_events.h"
#include "instruments/messung.h"
#include "platform/c_locale.h"
#include "recognition/result_set.h"

namespace {

// The globals are sized for 100,000 samples before CMessung::Init, and Exit runs while they still
// exist, since the local object is destroyed last. The running flag is set only between Init and
// Exit.
void BM_InstrumentSampleEvent(benchmark::State& state) {
  MeasurementGlobals globals(100000, 14, 4);
  CMessung::Init();
  CInstrumentEventSink sink;
  g_bMessungRunning = 1;
  std::vector<float> values(13, 1.5f);
  CDataBlock block(DATA_FLOAT, 0);
  block.Assign(DATA_FLOAT, values.data(), static_cast<unsigned>(values.size()));
  for (auto _ : state) {
    // Winds the run back once the sample store is full, so that the number of iterations is not
    // bound by its 100,000 rows.
    if (g_nSamples >= g_nMaxDataVectors) g_nSamples = 0;
    benchmark::DoNotOptimize(sink.OnEvent(INSTRUMENT_EVENT_SAMPLE, block));
  }
  g_bMessungRunning = 0;
  CMessung::Exit();
}
BENCHMARK(BM_InstrumentSampleEvent)->Unit(benchmark::kMicrosecond);

// A window writer's file: 100 blocks of 1,000 samples with two PLS columns.
std::string ResultFileText() {
  std::string text = "[FileInfo]\nVersion = 1.0\nPatternfile = /data/set.mus\n\n[Classes]\n0 = none\n1 = A\n2 = B\n";
  for (int b = 0; b < 100; ++b) {
    const std::string file = "/data/run" + std::to_string(b) + ".nos";
    text += "\n[Data]\nEuk\tKor\tMah\tNeu\tDFA\tTime\tDataFiles\n";
    // The class cycles through 0, 1 and 2. Sample 5 of block 0 gives the fields 2, 1, -1, -1,
    // 2/0.75, 5 and /data/run0.nos, separated by tabs.
    for (int s = 1; s <= 1000; ++s)
      text += platform::CFormat("%i\t%i\t-1\t-1\t%i/%1.2f\t%i\t", s % 3, 1, 2, 0.75, s) + file + "\t\n";
    text += "\n[PLS]\n; " + file + "\nDescriptor = Caffeine\nDescriptor = Acid\n";
    for (int s = 1; s <= 1000; ++s) text += platform::CFormat("%i\t%-5.4f\t%-5.4f\n", s, s * 0.5, s * 0.25);
  }
  return text;
}

void BM_ReadResultFile100x1000(benchmark::State& state) {
  // The text is built once outside the loop; a new result set in each pass keeps entries from
  // piling up.
  const std::string text = ResultFileText();
  for (auto _ : state) {
    CResultSet set;
    set.ReadResultText("bench.vez", text);
    benchmark::DoNotOptimize(set.Entries());
  }
}
BENCHMARK(BM_ReadResultFile100x1000)->Unit(benchmark::kMillisecond);

}  // namespace
