// Speed of the method table export (500 method files) and of one method
// written to and read back from the registry stand-in.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/datei.h"
#include "platform/registry.h"

namespace {

// A private folder for the registry and the files of the whole run.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer with the name it created, so the copy is taken only
    // after it succeeds. On failure dir_ stays empty and the destructor deletes nothing.
    if (mkdtemp(templ.data())) dir_ = templ;
    setenv("QUORVEL_REGISTRY_DIR", dir_.c_str(), 1);
    platform::ResetRegistryStore();
  }
  ~TempFolder() {
    platform::ResetRegistryStore();
    // The error_code overload reports a failed delete in ec; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Being at namespace scope, it is built before main starts a benchmark and torn down after main
// returns.
TempFolder g_folder;

void FullMethod(CMethodParams& m) {
  m.m_nSections = 0x3F;
  m.m_strComment = "Coffee, dark roast";
  m.m_fSampleInterval = 0.5f;
  m.m_fChamberFlow = 150.0f;
  m.m_nProcedure = 1;
  m.m_nLast = 2147483647;
  m.NormCode[0] = 0x10020400;
  for (int i = 0; i < METHOD_CHANNELS; ++i) m.m_bChannels[i] = 1;
}

void BM_ExportMethodTable500(benchmark::State& state) {
  CMethodParams m;
  FullMethod(m);
  CMethodFileHeader header;
  header.m_tCreated = 1700000000;
  std::vector<std::string> files;
  // Writes m0.mtd to m499.mtd, all with the same method, ahead of the timed loop, so that only the
  // export is measured.
  for (int i = 0; i < 500; ++i) {
    files.push_back(g_folder.dir() + "/m" + std::to_string(i) + ".mtd");
    CDatei::WriteMethodFile(&m, files.back().c_str(), &header);
  }
  const std::string out = g_folder.dir() + "/table.csv";
  for (auto _ : state) benchmark::DoNotOptimize(CDatei::ExportMethodTable(files, out.c_str(), 0));
}
BENCHMARK(BM_ExportMethodTable500)->Unit(benchmark::kMillisecond);

void BM_MethodRegistryRoundTrip(benchmark::State& state) {
  CMethodParams m;
  FullMethod(m);
  const char* key = "Software\\Quorvel\\Velmora\\Methods\\Coffee";
  for (auto _ : state) {
    CDatei::WriteMethodToRegistry(&m, key);
    // A new object in each pass keeps values read in the previous pass from standing in for this
    // one's. Its construction is part of the measured time.
    CMethodParams back;
    back.m_nSections = 0x3F;
    benchmark::DoNotOptimize(CDatei::ReadMethodFromRegistry(&back, key, 0x80000001u));
  }
}
BENCHMARK(BM_MethodRegistryRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
