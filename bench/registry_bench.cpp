// Speed of the registry stand-in for one settings load (300 text values read)
// and one settings save (300 values written in one RegistryBatch).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/registry.h"

namespace {

// The names, the writes and the check of the found count all depend on this one number.
constexpr int kValues = 300;
const char* const kKey = "Software\\Quorvel\\Velmora\\Settings";

// Points the registry at a private folder for the whole run and removes it at the end.
class TempRegistry {
 public:
  TempRegistry() {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(templ.data())) dir_ = templ;
    // The last argument 1 replaces a value inherited from the environment, so the run does not use
    // a folder chosen outside.
    setenv("QUORVEL_REGISTRY_DIR", dir_.c_str(), 1);
    platform::ResetRegistryStore();
  }
  ~TempRegistry() {
    platform::ResetRegistryStore();
    std::error_code ec;
    // The folder goes only after the store was reset, and an empty dir_ means that none was
    // created.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

TempRegistry g_registry;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < kValues; ++i) names.push_back("graph.m_setting" + std::to_string(i));
  return names;
}

void WriteAll(const std::vector<std::string>& names, int round) {
  // Declared first and so destroyed last: the batch spans the opening of the key, all 300 writes
  // and the closing, and ends on return.
  platform::RegistryBatch batch;
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                 &key, nullptr);
  char text[32];
  for (int i = 0; i < kValues; ++i) {
    // The round shifts each value by 0.25 from one save to the next. For i = 3 in round 1 the text
    // is 1.000000e+00, 12 characters, stored as 13 bytes with its terminating null.
    int n = std::snprintf(text, sizeof text, "%e", (i + round) * 0.25);
    RegSetValueEx(key, names[i].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                  static_cast<DWORD>(n + 1));
  }
  RegCloseKey(key);
}

void BM_LoadSettings300(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  WriteAll(names, 0);
  for (auto _ : state) {
    HKEY key = nullptr;
    RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
    int found = 0;
    for (const std::string& name : names) {
      char buf[200];
      // The query overwrites size with the length of the value, so it must start again at the full
      // 200 bytes for each name.
      DWORD size = sizeof buf, type = 0;
      if (RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
          ERROR_SUCCESS)
        ++found;
    }
    RegCloseKey(key);
    // Without this check, lookups that fail early would pass for a fast load.
    if (found != kValues) state.SkipWithError("values missing");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LoadSettings300)->Unit(benchmark::kMillisecond);

void BM_SaveSettings300InOneBatch(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  int round = 0;
  // Rounds start at 1 and grow, so the benchmark does not save the same numbers in each pass.
  for (auto _ : state) WriteAll(names, ++round);
}
BENCHMARK(BM_SaveSettings300InOneBatch)->Unit(benchmark::kMillisecond);

}  // namespace
