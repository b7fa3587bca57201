// Speed of the measurement file at the limits: 86400 samples of 18 channels
// with result rows (about 15 MB) written whole and read back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/tests/measurement_globals.h"

namespace {

constexpr int kSamples = 86400;
constexpr int kChannels = 18;
constexpr int kResults = 4;

class BenchMeasurement {
 public:
  BenchMeasurement() : globals_(kSamples, kChannels, kResults) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(templ.data())) dir_ = templ;
    path_ = dir_ + "/limits.nos";
    g_Method.m_nSections = METHOD_MEASUREMENT | METHOD_COMMENT | METHOD_ONLINE;
    g_nMeasChannels = kChannels;
    g_nSamples = kSamples;
    g_pResultFlag->SetAt(0, 0);
    for (int n = 1; n <= kSamples; ++n) {
      for (int c = 1; c <= kChannels; ++c)
        g_pMessDaten->SetAt(static_cast<float>(100.0 + c * 10.0 + (n % 1000) * 0.0137), n, c);
      g_pPhase->SetAt(n % 600 == 1 ? 1 : 0, n);
      g_pSampleTime->SetAt(n - 1, n);
      g_pResultFlag->SetAt(1, n);
      g_pResultCode->SetAt(n % 7, n);
      for (int k = 1; k <= kResults; ++k) g_pResultValues->SetAt(static_cast<float>(k * 0.25 + n * 0.001), n, k);
    }
  }
  ~BenchMeasurement() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  MeasurementGlobals globals_;
  std::string dir_;
  std::string path_;
};

void BM_WriteMeasurementAtLimits(benchmark::State& state) {
  BenchMeasurement m;
  for (auto _ : state) {
    if (CDateiMeasurement::WriteMeasurementFile(m.path().c_str(), false) != 0) state.SkipWithError("write failed");
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(m.path())) / 1e6;
}
BENCHMARK(BM_WriteMeasurementAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadMeasurementAtLimits(benchmark::State& state) {
  BenchMeasurement m;
  if (CDateiMeasurement::WriteMeasurementFile(m.path().c_str(), false) != 0) state.SkipWithError("write failed");
  for (auto _ : state) {
    if (CDateiMeasurement::ReadMeasurementFile(m.path().c_str()) != 0 || g_nSamples != kSamples)
      state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadMeasurementAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
