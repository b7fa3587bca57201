// Fuzzes the reading of Kohonen net files and the classification of a sample
// with whatever net they give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/globals.h"
#include "recognition/neuro.h"

// Sets up one fixed eight-channel sample on the first call, then loads each input as a net and
// classifies that sample. The class and title limits and the classification are checked after a
// refused load too, so a refusal must also leave the net globals in range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static bool ready = [] {
    g_nChannels = 8;
    g_nSensors = 8;
    g_pMessDaten = new CFloatMatrix(0, 1, 1, 8);
    // Channels 1 to 8 hold 0.5 to 4.0, so no two are alike.
    for (int c = 1; c <= 8; ++c) g_pMessDaten->SetAt(0.5f * c, 1, c);
    g_pNetNormStats = new CFloatMatrix(1, 16, 1, 8);
    g_pNetSample = new CFloatVector(1, 8);
    g_pNetChannel = new CIntVector(1, 8);
    return true;
  }();
  (void)ready;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  int rc = CNeuro::LoadNetBytes("fuzz.svq", bytes);
  if (rc != 0 && rc != -2) __builtin_trap();
  if (g_nNetInputs > g_nChannels && rc == 0) __builtin_trap();
  if (g_nNetClasses < 0 || g_nNetClasses > kMaxSubstances) __builtin_trap();
  if (g_szNetTitle.size() > 3 * kNetTitleChars) __builtin_trap();
  BYTE cls = 0;
  if (CNeuro::Classify(1, &cls) == 0 && cls > g_nNetClasses) __builtin_trap();
  return 0;
}
