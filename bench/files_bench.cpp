// Speed of the pattern file at the limits (400 patterns of 18 channels with
// two PLS reference values each), read and written, and of one method file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "data/datei_files.h"
#include "data/globals.h"

namespace {

// Each benchmark puts its file into a TempDir of its own, which removes it at the end of the run.
// The pattern benchmarks work on global arrays that MakeFullSet allocates once and refills on each
// call, the method benchmarks on a local record filled by FillMethod. The reading benchmarks write
// their file before the loop. Pattern calls must return 0, whereas method calls must return 0x7F,
// the value also set in m_nSections.
constexpr int kPatterns = 400;
constexpr int kChannels = 18;

class TempDir {
 public:
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of templ. If it
  // fails, dir_ stays empty and the destructor removes nothing.
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-files-bench-XXXXXX").string();
    if (mkdtemp(templ.data())) dir_ = templ;
  }
  ~TempDir() {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// A full pattern set in memory, with its PLS reference data.
void MakeFullSet() {
  // The library may call a benchmark function several times while it settles the number of
  // iterations. The arrays are therefore allocated on the first call and kept until the process
  // ends.
  static bool allocated = false;
  if (!allocated) {
    g_nMaxPatterns = kPatterns;
    g_nChannels = kChannels;
    g_nSensors = kChannels;
    g_nMaxSubstances = 60;
    g_pMusterDaten = new CFloatMatrix(1, kPatterns, 1, kChannels);
    g_pMusterKlasse = new CIntVector(1, kPatterns);
    g_pMusterDatei = new CCharMatrix(1, kPatterns, 1, 260);
    g_pKanalFlag = new CIntVector(1, kChannels);
    g_pDescriptorNames = new CStringArray;
    g_pPlsReference = new NEWMAT::Matrix;
    g_pPlsPrediction = new NEWMAT::Matrix;
    allocated = true;
  }
  // The set is emptied before it is refilled, because the substance names below are appended and
  // would otherwise pile up from call to call.
  CDateiFiles::ClearPatterns();
  g_nPatternChannels = kChannels;
  for (int s = 1; s <= 20; ++s) g_SubstanceNames.push_back("Substance " + std::to_string(s));
  g_nSubstances = 20;
  *g_pDescriptorNames = {"Caffeine", "Acid value"};
  g_pPlsReference->ReSize(kPatterns, 2);
  for (int p = 1; p <= kPatterns; ++p) {
    // Classes stay within 1 to 20: pattern 1 gets 2, pattern 19 gets 20 and pattern 20 gets 1,
    // which makes 20 patterns per class.
    g_pMusterKlasse->SetAt(1 + p % 20, p);
    // The product p * c runs from 1 to 7200, so the values run from about -3.499 to 3.7 and both
    // signs occur in the file.
    for (int c = 1; c <= kChannels; ++c) g_pMusterDaten->SetAt(0.001f * static_cast<float>(p * c) - 3.5f, p, c);
    g_pMusterDatei->SetString(("Run" + std::to_string(p) + ".nos").c_str(), p);
    (*g_pPlsReference)(p, 1) = p * 0.25;
    (*g_pPlsReference)(p, 2) = p * 1000.5;
  }
  g_nPatterns = kPatterns;
}

void BM_WritePatternFile(benchmark::State& state) {
  TempDir dir;
  MakeFullSet();
  const std::string path = dir.Path("full.mus");
  for (auto _ : state)
    if (CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion) != 0) state.SkipWithError("write failed");
}
BENCHMARK(BM_WritePatternFile)->Unit(benchmark::kMillisecond);

void BM_ReadPatternFile(benchmark::State& state) {
  TempDir dir;
  MakeFullSet();
  const std::string path = dir.Path("full.mus");
  CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion);
  for (auto _ : state) {
    // Emptying the set is not timed. It also gives the check below its meaning, as the 400
    // patterns must then come from the file.
    state.PauseTiming();
    CDateiFiles::ClearPatterns();
    state.ResumeTiming();
    if (CDateiFiles::ReadPatternFile(path.c_str()) != 0 || g_nPatterns != kPatterns) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadPatternFile)->Unit(benchmark::kMillisecond);

void FillMethod(CMethodParams& m) {
  m.m_nSections = 0x7F;
  m.m_strComment = "Bench method\nsecond line";
  for (int c = 1; c <= kChannels; ++c) {
    NEWMAT::RowVector v(3);
    v << 1.0 + c << 0.5 << 2.0;
    // Odd channels get 1 and even ones 2, with a vector that depends on the channel: channel 3
    // gets 1 and (4, 0.5, 2).
    m.m_Correction.SetChannel(c, c % 2 ? 1 : 2, v);
  }
}

void BM_WriteMethodFile(benchmark::State& state) {
  TempDir dir;
  CMethodParams m;
  FillMethod(m);
  CMethodFileHeader header;
  header.m_tCreated = 1797642660;
  const std::string path = dir.Path("bench.mtd");
  for (auto _ : state)
    if (CDateiFiles::WriteMethodFile(&m, path.c_str(), &header) != 0x7F) state.SkipWithError("write failed");
}
BENCHMARK(BM_WriteMethodFile)->Unit(benchmark::kMicrosecond);

void BM_ReadMethodFile(benchmark::State& state) {
  TempDir dir;
  CMethodParams m;
  FillMethod(m);
  CMethodFileHeader header;
  header.m_tCreated = 1797642660;
  const std::string path = dir.Path("bench.mtd");
  CDateiFiles::WriteMethodFile(&m, path.c_str(), &header);
  for (auto _ : state) {
    // A new record in each pass, so that nothing read before is left in it. Its construction is
    // timed as well.
    CMethodParams r;
    r.m_nSections = 0x7F;
    if (CDateiFiles::ReadMethodFile(&r, path.c_str(), &header) != 0x7F) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadMethodFile)->Unit(benchmark::kMicrosecond);

}  // namespace
