// The sample window that gives a measurement's pattern under the pattern
// procedure of the current method. Every search stays within the samples of
// the measurement (1..g_nSamples): rows beyond it may hold an earlier, longer
// measurement, and row 0 holds the pattern of the sensor-peak procedure.
#include <algorithm>
#include <limits>
#include <vector>

#include "data/globals.h"
#include "data/muster.h"

namespace {

constexpr int kZeroGasPhase = 6;
constexpr int kPeakChannels = 10;
constexpr int kThresholdChannels = 17;
constexpr int kMethodChannels = 18;

float Value(int sample, int channel) { return g_pMessDaten->GetAt(sample, channel); }
int Phase(int sample) { return g_pPhase ? g_pPhase->GetAt(sample) : 0; }

bool IsRatioChannel(const CMethodParams& m, int channel) {
  return channel >= 1 && channel <= kMethodChannels && m.m_bG_G0 && m.m_G_G0Channels[channel - 1] != 0;
}

// Per channel: the smallest value (G/G0 channels) or the largest (all others)
// within first..last, and the average of count rows starting offset rows
// after it; false when a window leaves the measurement.
bool SensorPeakPattern(const CMethodParams& m, int first, int last, std::vector<float>* pattern) {
  const CFloatMatrix& d = *g_pMessDaten;
  if (m.m_nRange < 1 || first > last) return false;
  pattern->assign(static_cast<std::size_t>(d.GetCols()), 0.0f);
  for (int col = d.GetColLo(); col <= d.GetColHi(); ++col) {
    const int k = col - d.GetColLo();
    const bool lowest = k < kMethodChannels && m.m_bG_G0 == 1 && m.m_G_G0Channels[k] > 0;
    int at = first;
    for (int r = first + 1; r <= last; ++r) {
      const float x = d.GetAt(r, col);
      if (lowest ? x < d.GetAt(at, col) : x > d.GetAt(at, col)) at = r;
    }
    const long long start = static_cast<long long>(at) + m.m_nOffset;
    if (start < 1 || start + m.m_nRange - 1 > g_nSamples) return false;
    float sum = 0.0f;
    for (long long r = start; r < start + m.m_nRange; ++r) sum += d.GetAt(static_cast<int>(r), col);
    (*pattern)[static_cast<std::size_t>(k)] = sum / static_cast<float>(m.m_nRange);
  }
  return true;
}

}  // namespace

bool CMuster::LocatePattern(int* first, int* last) {
  *first = 0;
  *last = -1;
  if (g_nSamples < 1 || !g_pMessDaten) return false;
  const CMethodParams& m = g_Method;
  const int from = std::max(m.m_nFirst, 1);
  const int to = std::min(m.m_nLast, g_nSamples);

  switch (m.m_nProcedure) {
    case 0:  // TimeRange
      *first = m.m_nFirst;
      break;
    case 1: {  // ZeroGas: the window follows the start of the zero-gas phase
      int s = from;
      while (s <= m.m_nLast && s <= g_nSamples && Phase(s) != kZeroGasPhase) ++s;
      if (s > g_nSamples) return false;  // the measurement has no zero-gas phase there
      *first = s + m.m_nOffset;
      break;
    }
    case 2: {  // Peak: the latest (offset >= 0) or earliest peak over the channels
      int found = m.m_nOffset < 0 ? g_nSamples + 1 : 0;
      if (m.m_nFirst <= g_nSamples) {
        const int channels = std::min(g_nMeasChannels, kPeakChannels);
        for (int c = 1; c <= channels; ++c) {
          float best = 2.0f;
          int bestRow = 0;
          for (int s = from; s <= to && Phase(s) != kZeroGasPhase; ++s) {
            float v = Value(s, c);
            if (v < 1) v = 1 / v;
            if (v > best) {
              best = v;
              bestRow = s;
            }
          }
          if (bestRow > 0) found = m.m_nOffset >= 0 ? std::max(found, bestRow) : std::min(found, bestRow);
        }
      }
      if (found < m.m_nFirst || found > m.m_nLast) return false;
      *first = m.m_nOffset >= 0 ? found + m.m_nOffset : found + m.m_nOffset + 1;
      break;
    }
    case 3: {  // SensorPeak: the pattern itself goes to row 0
      *first = from;
      *last = to;
      std::vector<float> pattern;
      if (!SensorPeakPattern(m, from, to, &pattern)) return false;
      g_pMessDaten->SetRow(pattern.data(), 0);
      *first = 0;
      *last = 0;
      return true;
    }
    case 4: {  // Threshold: the first sample whose summed deviations reach it
      const int sensors = std::min(g_nSensors, kThresholdChannels);
      for (int s = from; s <= m.m_nLast && s <= g_nSamples; ++s) {
        float sum = 0.0f;
        for (int c = 1; c <= sensors; ++c) {
          if (m.m_bChannels[c - 1] != 1) continue;
          const float v = IsRatioChannel(m, c) ? 1 / Value(s, c) : Value(s, c);
          sum += v - 1;
        }
        if (sum >= m.m_fThresholdValue) {
          *first = s + m.m_nOffset;
          break;
        }
      }
      break;
    }
    default:
      // No such procedure: no pattern.
      return false;
  }

  if (*first > g_nSamples || *first < 1) return false;
  *last = *first + m.m_nRange - 1;
  if (*last > g_nSamples) {
    *last = g_nSamples;
    return false;
  }
  return *first <= *last;
}
