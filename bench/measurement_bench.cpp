// Speed of the measurement file at the limits: 86400 samples of 18 channels
// with result rows (about 15 MB) written whole and read back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>
#include <fast_float/fast_float.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/tests/measurement_globals.h"

namespace {

// BenchMeasurement fills the measurement globals and owns the folder of the file; each benchmark
// builds one before its loop. The first two benchmarks time one whole write or read per pass. The
// other two run the measurement code and then a plain counterpart in the same pass, and add up the
// two times separately. The library's own time covers both halves there, so the comparison has to
// be read from the counters.
constexpr int kSamples = 86400;
constexpr int kChannels = 18;
constexpr int kResults = 4;

// The order of the members matters: globals_ is built first, before the constructor body writes
// into the arrays, and is destroyed last, after the folder has been removed.
class BenchMeasurement {
 public:
  BenchMeasurement() : globals_(kSamples, kChannels, kResults) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(templ.data())) dir_ = templ;
    path_ = dir_ + "/limits.nos";
    g_Method.m_nSections = METHOD_MEASUREMENT | METHOD_COMMENT | METHOD_ONLINE;
    g_nMeasChannels = kChannels;
    g_nSamples = kSamples;
    // The flag vector also has an index 0, which is cleared here; the loop sets the flag for
    // samples 1 to 86400.
    g_pResultFlag->SetAt(0, 0);
    for (int n = 1; n <= kSamples; ++n) {
      // Sample 1001 of channel 2 gets 100 + 20 + 0.0137 = 120.0137, as the ramp starts anew every
      // 1000 samples.
      for (int c = 1; c <= kChannels; ++c)
        g_pMessDaten->SetAt(static_cast<float>(100.0 + c * 10.0 + (n % 1000) * 0.0137), n, c);
      g_pPhase->SetAt(n % 600 == 1 ? 1 : 0, n);
      g_pSampleTime->SetAt(n - 1, n);
      g_pResultFlag->SetAt(1, n);
      // The codes run through 0 to 6. The result values differ by row and column: row 1000, column
      // 2 gets 0.5 + 1.0 = 1.5.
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
  // Size of the file left by the last pass, in millions of bytes.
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

// The same runs against what the machine can do with the same bytes, timed
// side by side: reading against a plain fast_float parse of every field,
// writing against writing and syncing the bytes alone.
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string FileBytes(const std::string& path) {
  // Binary mode keeps the line ends as they are in the file, so the byte count matches.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fields end at a tab, a line feed or a carriage return. Text and empty fields fail to parse and
// add nothing: "1.5", tab, "abc", carriage return, line feed gives 1.5. The sum is returned so
// that the parsing has a result that can be used.
double ParseEveryField(const std::string& bytes) {
  double sum = 0;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\t' && *q != '\n' && *q != '\r') ++q;
    double v = 0;
    if (fast_float::from_chars(p, q, v).ec == std::errc()) sum += v;
    p = q + 1;
  }
  return sum;
}

bool WriteAndSync(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write call must take all the bytes; a short write counts as failure and skips the sync.
  // The descriptor is closed either way.
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void BM_ReadMeasurementAgainstPlainParse(benchmark::State& state) {
  BenchMeasurement m;
  if (CDateiMeasurement::WriteMeasurementFile(m.path().c_str(), false) != 0) state.SkipWithError("write failed");
  const std::string bytes = FileBytes(m.path());
  double ours = 0, plain = 0, sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (CDateiMeasurement::ReadMeasurementFile(m.path().c_str()) != 0) state.SkipWithError("read failed");
    auto t1 = Clock::now();
    // The file is read again in each pass, so the plain side also pays for reading the bytes and
    // not just for parsing them.
    sink += ParseEveryField(FileBytes(m.path()));
    auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    plain += Seconds(t2 - t1);
  }
  // Keeps the compiler from dropping the plain parse, whose sum is used nowhere else.
  benchmark::DoNotOptimize(sink);
  // Average per pass in milliseconds: 0.4 s summed over 5 passes gives 80.
  state.counters["read_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.counters["fast_float_ms"] = plain * 1e3 / static_cast<double>(state.iterations());
  // Both sums cover the same passes, so their quotient equals that of the averages: 0.6 s against
  // 0.5 s gives 1.2.
  state.counters["ratio"] = ours / plain;  // target: below 1.5
}
BENCHMARK(BM_ReadMeasurementAgainstPlainParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteMeasurementAgainstPlainWrite(benchmark::State& state) {
  BenchMeasurement m;
  if (CDateiMeasurement::WriteMeasurementFile(m.path().c_str(), false) != 0) state.SkipWithError("write failed");
  // Taken from the file just written, so the plain side writes the same content. Loading it is not
  // timed.
  const std::string bytes = FileBytes(m.path());
  // In the same folder, so both files lie on the same file system and are removed together.
  const std::string plainPath = m.path() + ".plain";
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (CDateiMeasurement::WriteMeasurementFile(m.path().c_str(), false) != 0) state.SkipWithError("write failed");
    auto t1 = Clock::now();
    if (!WriteAndSync(plainPath, bytes)) state.SkipWithError("plain write failed");
    auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    plain += Seconds(t2 - t1);
  }
  state.counters["write_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.counters["bytes_fsync_ms"] = plain * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / plain;  // target: below 2
}
BENCHMARK(BM_WriteMeasurementAgainstPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
