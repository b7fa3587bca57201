/*
 * Computes a discrete Fourier transform by reordering the samples and then combining them in
 * place. fft_float checks its arguments first, copies the input to bit-reversed positions in the
 * output arrays, and merges blocks of 2, 4, 8 and so on up to n. The helpers keep no state, so
 * calls with separate buffers are independent.
 */
#include "instruments/fftmisc.h"

#include <cmath>
#include <cstdio>
#include <numbers>

bool CFft::IsPowerOfTwo(unsigned n) { return n >= 2 && (n & (n - 1)) == 0; }

int CFft::NumberOfBitsNeeded(unsigned n) {
  if (n < 2) {
    std::fprintf(stderr, ">>> Error in fftmisc.c: argument %d to NumberOfBitsNeeded is too small.\n",
                 static_cast<int>(n));
    return -1;
  }
  // Ends without a bound because n is at least 2 here and so has a set bit; 8 gives 3.
  for (int i = 0;; ++i)
    if (n & (1u << i)) return i;
}

unsigned CFft::ReverseBits(unsigned index, unsigned bits) {
  unsigned rev = 0;
  // The lowest bit moves out first and ends up highest: index 1 with 3 bits becomes 4, index 3
  // becomes 6.
  for (unsigned i = 0; i < bits; ++i) {
    rev = (rev << 1) | (index & 1u);
    index >>= 1;
  }
  return rev;
}

bool CFft::CheckPointer(const void* p, const char* name) {
  if (p) return true;
  std::fprintf(stderr, "Error in fft_float():  %s == NULL\n", name);
  return false;
}

bool CFft::fft_float(unsigned n, bool inverse, const float* realIn, const float* imagIn, float* realOut,
                     float* imagOut) {
  if (!IsPowerOfTwo(n)) {
    std::fprintf(stderr, "Error in fft():  NumSamples=%u is not power of two\n", n);
    return false;
  }
  if (!CheckPointer(realIn, "RealIn") || !CheckPointer(realOut, "RealOut") || !CheckPointer(imagOut, "ImagOut"))
    return false;

  const unsigned bits = static_cast<unsigned>(NumberOfBitsNeeded(n));
  for (unsigned i = 0; i < n; ++i) {
    // This order puts the partners of each butterfly next to each other in the first stage, so all
    // stages can work in place.
    const unsigned j = ReverseBits(i, bits);
    realOut[j] = realIn[i];
    imagOut[j] = imagIn ? imagIn[i] : 0.0f;
  }

  // Butterflies; the twiddles of a stage come from the recurrence
  // w(m+1) = 2 cos(d) w(m) - w(m-1) for cosine and sine alike.
  const double angle = inverse ? 2.0 * std::numbers::pi : -2.0 * std::numbers::pi;
  unsigned blockEnd = 1;
  for (unsigned blockSize = 2; blockSize <= n; blockSize <<= 1) {
    const double delta = angle / blockSize;
    // Seeds the recurrence one and two steps before angle 0, so its first result is cosine 1 and
    // sine 0, the twiddle of m = 0.
    const double sm2 = std::sin(-2.0 * delta), sm1 = std::sin(-delta);
    const double cm2 = std::cos(-2.0 * delta), cm1 = std::cos(-delta);
    const double w = 2.0 * cm1;
    for (unsigned i = 0; i < n; i += blockSize) {
      double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
      for (unsigned j = i, m = 0; m < blockEnd; ++j, ++m) {
        const double ar0 = w * ar1 - ar2;
        ar2 = ar1;
        ar1 = ar0;
        const double ai0 = w * ai1 - ai2;
        ai2 = ai1;
        ai1 = ai0;
        const unsigned k = j + blockEnd;
        const double tr = ar0 * realOut[k] - ai0 * imagOut[k];
        const double ti = ar0 * imagOut[k] + ai0 * realOut[k];
        // Element k is written first because both results need the old value of element j.
        realOut[k] = static_cast<float>(realOut[j] - tr);
        imagOut[k] = static_cast<float>(imagOut[j] - ti);
        realOut[j] = static_cast<float>(realOut[j] + tr);
        imagOut[j] = static_cast<float>(imagOut[j] + ti);
      }
    }
    blockEnd = blockSize;
  }

  if (inverse) {
    const float scale = static_cast<float>(n);
    for (unsigned i = 0; i < n; ++i) {
      realOut[i] /= scale;
      imagOut[i] /= scale;
    }
  }
  return true;
}
