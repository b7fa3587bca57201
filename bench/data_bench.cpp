// Speed and memory of the data core: allocation of the data model, loading
// and saving of the settings and the configuration, and element access.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "data/datei.h"
#include "platform/registry.h"

namespace {

// Measures the allocation time and heap use of the global data model, the loading and saving of
// the settings and system configuration, and element access in a float matrix. Benchmarks that
// touch the data model set the limits first and call CMuster::FreeData when done, so none leaves
// its arrays to the next. The settings benchmarks switch to a private registry before their first
// load. The matrix benchmarks work on a local matrix and share nothing.
void SetDefaultLimits() {
  g_nMaxDataVectors = kDefaultMaxDataVectors;
  g_nMaxPatterns = kDefaultMaxPatterns;
  g_nChannels = kDefaultChannels;
  g_nMaxSubstances = kDefaultMaxSubstances;
  g_nMaxResults = kDefaultMaxResults;
}

// Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so the sum of
// both is needed to see big arrays.
std::size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// An array that is not allocated counts as 0. The element inside sizeof is not evaluated, so only
// its type matters and no memory is read.
template <typename M>
std::size_t Bytes(const M* m) {
  return m ? m->ElementCount() * sizeof(m->data[m->GetRowLo()][m->GetColLo()]) : 0;
}
template <typename V>
std::size_t VecBytes(const V* v) {
  return v ? static_cast<std::size_t>(v->GetSize()) * sizeof((*v)[v->GetLo()]) : 0;
}

// Sum of elements x element size over the arrays of the data model.
std::size_t ElementBytes() {
  // An array that AllocData makes but this sum lacks would count as heap only and raise
  // heap_over_elements.
  return Bytes(g_pMessDaten) + Bytes(g_pResultValues) + Bytes(g_pClassResult) + Bytes(g_pClassIndex) +
         Bytes(g_pMusterDaten) + Bytes(g_pTrainingData) + Bytes(g_pMusterDatei) + Bytes(g_pNormStats) +
         Bytes(g_pNetNormStats) + Bytes(g_pSensorName) + Bytes(g_pSensorText) + Bytes(g_pMessSensorName) +
         Bytes(g_pMessSensorText) + VecBytes(g_pPhase) + VecBytes(g_pSampleTime) + VecBytes(g_pResultFlag) +
         VecBytes(g_pResultCode) + VecBytes(g_pMusterKlasse) + VecBytes(g_pPreparedSample) +
         VecBytes(g_pNetSample) + VecBytes(g_pKanalFlag) + VecBytes(g_pSensorChannel) +
         VecBytes(g_pNetChannel) + VecBytes(g_pSensorValue) + VecBytes(g_pDNull) + VecBytes(g_pChannelWork) +
         VecBytes(g_pChannelWork2) + VecBytes(g_pChannelIndex1) + VecBytes(g_pChannelIndex2) +
         VecBytes(g_pSubstanceTable);
}

// A private registry for the benchmarks.
void UsePrivateRegistry() {
  // The path doubles as the mark that the work is done: once it is filled, later calls keep the
  // same directory.
  static std::string dir;
  if (!dir.empty()) return;
  // A writable array, because mkdtemp replaces the X characters in place.
  char templ[] = "/tmp/velmora-bench-XXXXXX";
  dir = mkdtemp(templ);
  // The variable is set before the store is reset, so that the store does not start again with the
  // old location.
  setenv("QUORVEL_REGISTRY_DIR", dir.c_str(), 1);
  platform::ResetRegistryStore();
}

void BM_AllocDataAtDefaultLimits(benchmark::State& state) {
  SetDefaultLimits();
  // Starts the first iteration without a model, as the later ones do after their own FreeData.
  CMuster::FreeData();
  std::size_t heap = 0, elements = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    CMuster::AllocData();
    heap = HeapInUse() - before;
    elements = ElementBytes();
    benchmark::DoNotOptimize(g_pMessDaten);
    // Freeing is kept out of the time, but the heap readings and the element sum above are inside
    // it.
    state.PauseTiming();
    CMuster::FreeData();
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
  state.counters["elements_MB"] = static_cast<double>(elements) / 1e6;
  // 1.0 would mean no overhead; 66 MB of heap for 60 MB of elements gives 1.1. The figures are
  // those of the last iteration.
  state.counters["heap_over_elements"] = static_cast<double>(heap) / static_cast<double>(elements);
}
BENCHMARK(BM_AllocDataAtDefaultLimits)->Unit(benchmark::kMillisecond);

void BM_LoadSettingsAndSystemConfig(benchmark::State& state) {
  UsePrivateRegistry();
  SetDefaultLimits();
  CDatei datei;
  datei.LoadSystemConfig();
  datei.LoadSettings();
  datei.SaveSettings();  // every value present
  for (auto _ : state) {
    datei.LoadSystemConfig();
    datei.LoadSettings();
  }
  CMuster::FreeData();
}
BENCHMARK(BM_LoadSettingsAndSystemConfig)->Unit(benchmark::kMillisecond);

void BM_SaveSettingsAndSystemConfig(benchmark::State& state) {
  UsePrivateRegistry();
  SetDefaultLimits();
  CDatei datei;
  datei.LoadSystemConfig();
  datei.LoadSettings();
  for (auto _ : state) {
    // Steps through 1 to 8 and wraps, 3 to 4 and 8 to 1, so the port differs from the one saved
    // before.
    g_nInstrumentPort = static_cast<short>(g_nInstrumentPort % 8 + 1);  // something to write
    datei.SaveSettings();
    datei.SaveSystemConfig();
  }
  CMuster::FreeData();
}
BENCHMARK(BM_SaveSettingsAndSystemConfig)->Unit(benchmark::kMillisecond);

void BM_MatrixFullPassGetAt(benchmark::State& state) {
  CFloatMatrix m(0, 86400, 1, 18);
  for (int r = 0; r <= 86400; ++r)
    for (int c = 1; c <= 18; ++c) m.SetAt(static_cast<float>(r + c), r, c);
  for (auto _ : state) {
    float sum = 0.0f;
    for (int r = 0; r <= 86400; ++r)
      for (int c = 1; c <= 18; ++c) sum += m.GetAt(r, c);
    // Without a use of the sum the compiler could drop the whole pass.
    benchmark::DoNotOptimize(sum);
  }
  // Rows 0 to 86400 are 86401 rows, so one pass counts 1555218 elements.
  state.SetItemsProcessed(state.iterations() * 86401 * 18);
}
BENCHMARK(BM_MatrixFullPassGetAt);

void BM_MatrixFullPassSetAt(benchmark::State& state) {
  CFloatMatrix m(0, 86400, 1, 18);
  float v = 0.0f;
  for (auto _ : state) {
    for (int r = 0; r <= 86400; ++r)
      for (int c = 1; c <= 18; ++c) m.SetAt(v, r, c);
    v += 1.0f;
    // Forces the writes to count as seen, so that a pass is not removed because a later one
    // overwrites it.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 86401 * 18);
}
BENCHMARK(BM_MatrixFullPassSetAt);

}  // namespace
