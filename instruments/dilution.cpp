// The dilution regulator: a velocity-form PI step on the strongest sensor
// response, run on every tick of the measurement clock, with gains scheduled
// by the set point and lowered when the recent errors oscillate.
#include <algorithm>
#include <cmath>

#include "data/globals.h"
#include "instruments/fftmisc.h"
#include "instruments/messung.h"

namespace {

constexpr float kStepSeconds = 0.1f;  // the clock's tick
constexpr float kOscillationMagnitude = 3.0f;
constexpr int kWatchedBins[] = {4, 9};

// The response ratio of channel c, at least 1 in either direction.
double ResponseRatio(int c) {
  const double v = g_pChannelWork->GetAt(c);
  const double z = g_pDNull->GetAt(c);
  return v < z ? z / v : v / z;
}

double Pow(double x, int n) { return std::pow(x, n); }

// Appends e to the error window (moving it once it is full) and lowers the
// base gains when bin 4 or 9 of its spectrum is strong.
void AdaptGains(float e) {
  if (g_nDilutionWindowFill < kDilutionWindow) {
    g_fDilutionWindow[g_nDilutionWindowFill++] = e;
    return;
  }
  for (int i = 1; i < kDilutionWindow; ++i) g_fDilutionWindow[i - 1] = g_fDilutionWindow[i];
  g_fDilutionWindow[kDilutionWindow - 1] = e;

  static float re[kDilutionWindow], im[kDilutionWindow];  // clock thread only
  CFft fft;
  if (!fft.fft_float(kDilutionWindow, false, g_fDilutionWindow, nullptr, re, im)) return;
  for (int bin : kWatchedBins) {
    if (std::sqrt(re[bin] * re[bin] + im[bin] * im[bin]) > kOscillationMagnitude) {
      g_fDilutionI = std::max(g_fDilutionI - 10.0f, 10.0f);
      g_fDilutionP = std::max(g_fDilutionP - 15.0f, 50.0f);
    }
  }
}

}  // namespace

void CMessung::RegulateDilution(int /*status*/) {
  const CMethodParams& m = g_Method;
  if (m.m_bDilution != 1) return;
  if (g_nPhase != PHASE_MONITORING && g_nPhase != PHASE_INJIZIEREN && g_nPhase != PHASE_KALIBRIEREN) return;
  if (m.m_nDilutionChannel < 1 || m.m_nDilutionChannel > g_nChannels) return;
  if (!g_pChannelWork || !g_pDNull) return;

  float r = 0.0f;
  if (m.m_bDilutionAuto == 1) {
    double best = 0.0;
    bool nan = false;
    for (int c = 1; c <= 10 && c <= g_nChannels; ++c) {
      if (!g_pKanalFlag || g_pKanalFlag->GetAt(c) != 1) continue;
      const double q = ResponseRatio(c);
      if (std::isnan(q)) nan = true;
      else if (q > best) best = q;
    }
    r = nan && best == 0.0 ? NAN : static_cast<float>(best);
  } else {
    r = static_cast<float>(ResponseRatio(m.m_nDilutionChannel));
  }
  // A zero working value over a zero value (0/0) is no measurement: the step
  // is skipped, so that NaN never enters the controller's state.
  if (std::isnan(r)) return;

  const float cf = m.m_fChamberFlow;
  const float e = r - m.m_fDilutionMax;
  g_fDilutionError = e;

  float u;
  if (std::isinf(e)) {
    // An infinite ratio (a zero working value) opens the dilution fully; it is
    // kept out of the error history, where it would turn into inf - inf.
    u = e > 0 ? cf : 0.0f;
    if (u < 0.0f) u = 0.0f;
  } else {
    if (m.m_bFftAdapt) AdaptGains(e);
    const float kp = g_fDilutionState2, ki = g_fDilutionState1;
    u = g_fDilutionOut + (kp + ki * kStepSeconds) * e - (kp - ki * kStepSeconds) * g_fDilutionError1;
    g_fDilutionError1 = e;
    if (u < 0.0f) u = 0.0f;
    if (u > cf) u = cf;
  }
  g_fDilutionOut = u;
  g_fFlowSetpoint = u;

  // Hold the flow of Injizieren until the response first exceeds the target.
  if (g_nPhase == PHASE_INJIZIEREN && e <= 0.0f && g_bPhaseChanged && g_nPhaseFlow[PHASE_INJIZIEREN] > 0) {
    u = static_cast<float>(g_nPhaseFlow[PHASE_INJIZIEREN]);
    g_fDilutionOut = u;
    g_fFlowSetpoint = u;
  } else {
    g_bPhaseChanged = 0;
  }

  // Gain schedule for the next step. Without a chamber flow there is no
  // relative set point (0/0): the gains stay as they are.
  if (!(cf > 0.0f)) return;
  const float x = static_cast<float>(u / cf * 400.0);
  double factor = 0.0;
  if (u < cf - cf * 0.12048192f) {
    g_fDilutionState2 = g_fDilutionP;
    g_fDilutionState1 = g_fDilutionI;
    return;
  }
  if (u >= cf - cf * 0.06993007f)
    factor = 4.2503946e-07 * Pow(x, 4) - 0.00068695577 * Pow(x, 3) + 0.41631438 * Pow(x, 2) - 112.12313 * x +
             11323.14;
  else
    factor = 4.1904762e-06 * Pow(x, 4) - 0.0060711111 * Pow(x, 3) + 3.2962 * Pow(x, 2) - 794.8769 * x + 71838.973;
  g_fDilutionState2 = static_cast<float>(g_fDilutionP * factor);
  g_fDilutionState1 = static_cast<float>(g_fDilutionI * factor);
}
