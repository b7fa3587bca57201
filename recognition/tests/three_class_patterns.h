// A pattern set of three classes around the signals of the simulated sensors,
// for the tests and benchmarks that run the analysis on live samples.
#pragma once

#include <cmath>

#include "data/globals.h"

namespace velmora::testing {

inline void FillThreeClassPatterns(int patterns, int sensors) {
  g_nPatterns = patterns;
  g_nPatternChannels = g_nMeasChannels = sensors;
  g_nSubstances = 3;
  g_SubstanceNames = {"none", "A", "B", "C"};
  for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c < sensors ? 1 : 0;
  for (auto& code : g_Method.NormCode) code = 0;
  for (int p = 1; p <= patterns; ++p) {
    const int k = 1 + p % 3;
    g_pMusterKlasse->SetAt(k, p);
    for (int c = 1; c <= sensors; ++c)
      g_pMusterDaten->SetAt(
          static_cast<float>(0.7 + 0.08 * k + 0.02 * std::sin(p * 1.3 + c * 0.7) + 0.01 * std::cos(p * c * 0.37)), p,
          c);
  }
}

}  // namespace velmora::testing
