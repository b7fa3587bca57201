// Fuzzes the pattern readers: any bytes as a headed pattern file, and, when
// that reader refuses it as such, as a headerless one, as the open command does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/datei_files.h"
#include "data/globals.h"

namespace {

constexpr int kPatterns = 40;

void AllocateStore() {
  g_nMaxPatterns = kPatterns;
  g_nChannels = 18;
  g_nMaxSubstances = 20;
  g_nSensors = 14;
  g_pMusterDaten = new CFloatMatrix(1, kPatterns, 1, g_nChannels);
  g_pMusterKlasse = new CIntVector(1, kPatterns);
  g_pMusterDatei = new CCharMatrix(1, kPatterns, 1, 260);
  g_pKanalFlag = new CIntVector(1, g_nChannels);
  g_pDescriptorNames = new CStringArray;
  g_pPlsReference = new NEWMAT::Matrix;
  g_pPlsPrediction = new NEWMAT::Matrix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool allocated = (AllocateStore(), true);
  (void)allocated;
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CDateiFiles::ClearPatterns();
  int result = CDateiFiles::ReadPatternText("fuzz.mus", bytes);
  if (result == FILE_ERR_NOT_PATTERN_FILE) {
    if (g_nPatterns != 0) __builtin_trap();  // nothing may stay for the second reader
    result = CDateiFiles::ReadOldPatternText("fuzz.mus", bytes);
  }
  if (g_nPatterns < 0 || g_nPatterns > kPatterns || g_nSubstances > g_nMaxSubstances) __builtin_trap();
  if (g_nPatternChannels > g_nChannels) __builtin_trap();
  if (!g_pDescriptorNames->empty() && g_pPlsReference->Nrows() != g_nPatterns) __builtin_trap();
  for (int p = 1; p <= g_nPatterns; ++p)
    if (g_pMusterKlasse->GetAt(p) < 0 || g_pMusterKlasse->GetAt(p) > g_nSubstances) __builtin_trap();
  return 0;
}
