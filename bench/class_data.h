#pragma once
// Sensor-like data for the analysis benchmarks: each class has its own
// response profile; the patterns (class 1 + (p - 1) % classes) and the
// measurement's samples (the classes in blocks along it) scatter around it.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/muster.h"

namespace benchdata {

// reference(p, c, noise) is called after pattern p of class c is filled, with
// a fresh draw of the noise, for values kept beside the patterns.
inline void FillClassData(int patterns, int channels, int classes, int samples,
                          const std::function<void(int, int, double)>& reference = nullptr) {
  std::mt19937 gen(4711);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::uniform_real_distribution<double> level(0.5, 3.0);
  std::vector<std::vector<double>> profile(classes + 1, std::vector<double>(channels + 1));
  for (int c = 1; c <= classes; ++c)
    for (int k = 1; k <= channels; ++k) profile[c][k] = level(gen);
  g_nPatterns = patterns;
  g_nPatternChannels = g_nMeasChannels = channels;
  for (int k = 0; k < channels; ++k) g_Method.m_bChannels[k] = 1;
  g_SubstanceNames = {"none"};
  for (int c = 1; c <= classes; ++c) g_SubstanceNames.push_back("class " + std::to_string(c));
  g_nSubstances = classes;
  for (int p = 1; p <= patterns; ++p) {
    const int c = 1 + (p - 1) % classes;
    g_pMusterKlasse->SetAt(c, p);
    for (int k = 1; k <= channels; ++k) g_pMusterDaten->SetAt(static_cast<float>(profile[c][k] + noise(gen)), p, k);
    if (reference) reference(p, c, noise(gen));
  }
  g_nSamples = samples;
  for (int s = 1; s <= samples; ++s) {
    const int c = 1 + (s - 1) * classes / samples;
    for (int k = 1; k <= channels; ++k) g_pMessDaten->SetAt(static_cast<float>(profile[c][k] + noise(gen)), s, k);
  }
}

}  // namespace benchdata
