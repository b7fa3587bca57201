#pragma once
// Radix-2 FFT of single-precision data, used by the dilution regulator to
// look for oscillation in its recent control errors.
#include "data/muster.h"

class CFft : public CMuster {
 public:
  // Decimation-in-time FFT of n samples (a power of two, at least 2) from
  // realIn/imagIn (imagIn null: zeros) into realOut/imagOut, which must not
  // overlap the input. Forward: X[k] = sum x[j] e^(-2 pi i k j / n), not
  // normalised; inverse: the opposite sign, both outputs divided by n.
  // A count that is no power of two or a missing buffer is reported on the
  // standard error stream and leaves the outputs untouched (false).
  bool fft_float(unsigned n, bool inverse, const float* realIn, const float* imagIn, float* realOut,
                 float* imagOut);

  static bool IsPowerOfTwo(unsigned n);
  // Number of the lowest set bit (log2 of a power of two); -1 and a report
  // for n below 2.
  static int NumberOfBitsNeeded(unsigned n);
  // index with its lowest bits bits in reverse order.
  static unsigned ReverseBits(unsigned index, unsigned bits);

 private:
  static bool CheckPointer(const void* p, const char* name);
};
