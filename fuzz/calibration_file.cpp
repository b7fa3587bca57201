// Fuzzes the calibration file reader and the factor computation on what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "instruments/calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static CFloatMatrix samples(0, 50, 1, 12);
  for (int index : {1, 2}) {
    CCalibration cal;
    bool valid = cal.LoadText(index, text);
    if (valid != cal.IsValid()) __builtin_trap();
    if (valid) {
      CCalibration copy(cal);
      copy.ResetFactors();
      copy.ComputeFactors(samples);
    }
  }
  return 0;
}
