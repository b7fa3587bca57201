// The FFT routines and the dilution regulator.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "acquisition_fixture.h"
#include "instruments/fftmisc.h"

namespace {

// Compares the transform with the plain sum over all samples, which fixes the sign of the exponent
// and the order of the bins. The input is complex and irregular so that a swapped or mirrored bin
// cannot pass unnoticed.
TEST(Fft, MatchesTheDefiningSumAndInvertsItself) {
  constexpr unsigned N = 64;
  float re[N], im[N], outRe[N], outIm[N], back[N], backIm[N];
  for (unsigned j = 0; j < N; ++j) {
    re[j] = std::sin(0.3f * j) + 0.5f * std::cos(2.0f * j) + (j % 5);
    im[j] = 0.25f * j;
  }
  CFft fft;
  ASSERT_TRUE(fft.fft_float(N, false, re, im, outRe, outIm));
  for (unsigned k = 0; k < N; ++k) {
    std::complex<double> x = 0;
    for (unsigned j = 0; j < N; ++j)
      x += std::complex<double>(re[j], im[j]) * std::polar(1.0, -2.0 * std::numbers::pi * k * j / N);
    EXPECT_NEAR(outRe[k], x.real(), 1e-3) << k;
    EXPECT_NEAR(outIm[k], x.imag(), 1e-3) << k;
  }
  // The inverse has to include the division by N, since its output is compared with the input
  // directly.
  ASSERT_TRUE(fft.fft_float(N, true, outRe, outIm, back, backIm));
  for (unsigned j = 0; j < N; ++j) {
    EXPECT_NEAR(back[j], re[j], 1e-4);
    EXPECT_NEAR(backIm[j], im[j], 1e-4);
  }
  // A missing imaginary input counts as zeros.
  ASSERT_TRUE(fft.fft_float(N, false, re, nullptr, outRe, outIm));
  // Bin 0 is the plain sum of the samples; for real input its imaginary part is 0.
  double sum = 0;
  for (unsigned j = 0; j < N; ++j) sum += re[j];
  EXPECT_NEAR(outRe[0], sum, 1e-3);
  EXPECT_NEAR(outIm[0], 0.0, 1e-4);
}

TEST(Fft, BadArgumentsLeaveTheOutputsAndTheProgramAlone) {
  EXPECT_FALSE(CFft::IsPowerOfTwo(0));
  // 1 is refused although it is 2 to the power 0: the shortest length accepted here is 2.
  // NumberOfBitsNeeded answers -1 for it.
  EXPECT_FALSE(CFft::IsPowerOfTwo(1));
  EXPECT_TRUE(CFft::IsPowerOfTwo(2));
  EXPECT_FALSE(CFft::IsPowerOfTwo(96));
  EXPECT_EQ(CFft::NumberOfBitsNeeded(64), 6);
  EXPECT_EQ(CFft::NumberOfBitsNeeded(1), -1);
  // The reversal works within the given width: 000001 becomes 100000, which is 32, in 6 bits.
  EXPECT_EQ(CFft::ReverseBits(1, 6), 32u);
  EXPECT_EQ(CFft::ReverseBits(0b000110, 6), 0b011000u);
  CFft fft;
  float in[6] = {1, 2, 3, 4, 5, 6}, re[6] = {}, im[6] = {};
  EXPECT_FALSE(fft.fft_float(6, false, in, nullptr, re, im));
  EXPECT_EQ(re[0], 0.0f);
  // The real input and both outputs are required; only the imaginary input may be null.
  EXPECT_FALSE(fft.fft_float(4, false, nullptr, nullptr, re, im));
  EXPECT_FALSE(fft.fft_float(4, false, in, nullptr, re, nullptr));
}

// Sets a known starting point on top of the base fixture: target ratio 2, chamber flow 400.
// g_fDilutionP and g_fDilutionI are the base gains; g_fDilutionState2 and g_fDilutionState1 are
// the working gains, which the schedule derives from them.
class Dilution : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    g_Method.m_bDilution = 1;
    g_Method.m_nDilutionChannel = 1;
    g_Method.m_fDilutionMax = 2.0f;
    g_Method.m_fChamberFlow = 400.0f;
    g_nPhase = PHASE_MONITORING;
    g_fDilutionP = g_fDilutionState2 = 300.0f;
    g_fDilutionI = g_fDilutionState1 = 60.0f;
    g_bPhaseChanged = 0;
  }
  // Channel 1 answers with the ratio q (value over the zero value 1).
  static void Ratio(double q, int c = 1) {
    // With the zero value at 1 the working value is itself the ratio, and the error is q minus the
    // target 2. Tests therefore pass 2.0 + e to obtain the error e.
    g_pDNull->SetAt(1.0, c);
    g_pChannelWork->SetAt(static_cast<float>(q), c);
  }
};

TEST_F(Dilution, StepIsAVelocityFormPiStepWithinTheChamberFlow) {
  struct Case {
    float out, e1, e, expected;
  } cases[] = {
      {0.0f, 0.0f, 0.5f, 153.0f},     // (300 + 6) x 0.5
      {0.0f, 0.0f, -0.1f, 0.0f},      // would be -30.6
      {300.0f, 0.0f, 2.0f, 400.0f},   // would be 912
      {100.0f, 0.5f, 0.5f, 106.0f},   // 100 + 306 x 0.5 - 294 x 0.5
  };
  for (const Case& c : cases) {
    g_fDilutionOut = c.out;
    g_fDilutionError1 = c.e1;
    // A call rewrites the working gains, so each case has to put them back for its numbers to
    // hold.
    g_fDilutionState2 = 300.0f;
    g_fDilutionState1 = 60.0f;
    Ratio(2.0 + c.e);
    CMessung().RegulateDilution(1);
    EXPECT_NEAR(g_fDilutionOut, c.expected, 1e-3) << c.e;
    EXPECT_FLOAT_EQ(g_fFlowSetpoint, g_fDilutionOut);
    EXPECT_FLOAT_EQ(g_fDilutionError1, c.e);
  }
  // The ratio counts in either direction: 0.25 of the zero value is 4.
  g_fDilutionOut = 0;
  g_fDilutionError1 = 0;
  g_fDilutionState2 = 300.0f;
  g_fDilutionState1 = 60.0f;
  Ratio(0.25);
  CMessung().RegulateDilution(1);
  // 4 minus the target 2 leaves an error of 2.
  EXPECT_FLOAT_EQ(g_fDilutionError, 2.0f);
}

TEST_F(Dilution, DoesNothingOutsideItsPhasesChannelsOrSwitch) {
  auto unchanged = [&] {
    // 7 is a marker, and a ratio of 5 is far above the target, so a regulator that did run would
    // move both values.
    g_fDilutionOut = 7.0f;
    g_fFlowSetpoint = 7.0f;
    Ratio(5.0);
    CMessung().RegulateDilution(1);
    return g_fDilutionOut == 7.0f && g_fFlowSetpoint == 7.0f;
  };
  for (WORD phase : {PHASE_SAMMELN, PHASE_DESORBIEREN, PHASE_NULLGAS}) {
    g_nPhase = phase;
    EXPECT_TRUE(unchanged()) << phase;
  }
  g_nPhase = PHASE_KALIBRIEREN;
  // The counter-check: in a regulated phase the same inputs do change the output, so the other
  // results are not empty.
  EXPECT_FALSE(unchanged());
  g_nPhase = PHASE_MONITORING;
  g_Method.m_nDilutionChannel = 0;
  EXPECT_TRUE(unchanged());
  g_Method.m_nDilutionChannel = 15;
  EXPECT_TRUE(unchanged());
  g_Method.m_nDilutionChannel = 1;
  g_Method.m_bDilution = 0;
  EXPECT_TRUE(unchanged());
}

TEST_F(Dilution, ZeroOverZeroSkipsTheStepAndNoNanIsLatched) {
  g_fDilutionOut = 50.0f;
  g_pDNull->SetAt(0.0, 1);
  g_pChannelWork->SetAt(0.0f, 1);
  // 0 / 0 gives no ratio, so the output has to stay at 50.
  CMessung().RegulateDilution(1);
  EXPECT_FLOAT_EQ(g_fDilutionOut, 50.0f);
  // Without a chamber flow the gain schedule has no relative set point.
  g_Method.m_fChamberFlow = 0.0f;
  Ratio(3.0);
  CMessung().RegulateDilution(1);
  // The relative set point would be 0 / 0 here. A NaN stored in the working gains would spoil each
  // later step, so they are checked and not just the output, which the limit of 0 holds at 0.
  EXPECT_FALSE(std::isnan(g_fDilutionState1) || std::isnan(g_fDilutionState2));
  EXPECT_FLOAT_EQ(g_fDilutionOut, 0.0f);
  // The regulator goes on normally afterwards.
  g_Method.m_fChamberFlow = 400.0f;
  g_fDilutionError1 = 0.0f;
  Ratio(2.5);
  CMessung().RegulateDilution(1);
  EXPECT_TRUE(std::isfinite(g_fDilutionOut));
  EXPECT_GT(g_fDilutionOut, 0.0f);
}

TEST_F(Dilution, ZeroWorkingValueOpensFullyAndKeepsTheHistoryFinite) {
  g_pDNull->SetAt(1.0, 1);
  g_pChannelWork->SetAt(0.0f, 1);
  CMessung().RegulateDilution(1);
  // Dividing by a working value of 0 calls for full flow. The stored error must still be finite,
  // or the next step would subtract infinity and could end in NaN.
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 400.0f);
  EXPECT_TRUE(std::isfinite(g_fDilutionError1));
  Ratio(2.1);
  CMessung().RegulateDilution(1);
  EXPECT_TRUE(std::isfinite(g_fDilutionOut));
}

// In this phase the flow stays at the phase's preset 120 while g_bPhaseChanged is set. The first
// positive error clears the flag, and regulation continues from 120 without a jump back to 0.
TEST_F(Dilution, InjizierenHoldsItsFlowUntilTheResponseExceedsTheTarget) {
  g_nPhase = PHASE_INJIZIEREN;
  g_nPhaseFlow[PHASE_INJIZIEREN] = 120;
  g_bPhaseChanged = 1;
  Ratio(1.8);  // e = -0.2
  CMessung().RegulateDilution(1);
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 120.0f);
  EXPECT_EQ(g_bPhaseChanged, 1);
  Ratio(2.5);
  CMessung().RegulateDilution(1);
  EXPECT_EQ(g_bPhaseChanged, 0);
  EXPECT_GT(g_fFlowSetpoint, 120.0f);  // regulated on from 120
}

TEST_F(Dilution, GainScheduleFollowsTheSetPoint) {
  struct Case {
    float u;
    double factor;  // 0: the base gains
  } cases[] = {{200.0f, 0.0}, {351.0f, 0.0}, {360.0f, -1}, {380.0f, -2}};
  for (const Case& c : cases) {
    g_fDilutionOut = c.u;
    g_fDilutionError1 = 0.0f;
    g_fDilutionState2 = 300.0f;
    g_fDilutionState1 = 60.0f;
    Ratio(2.0);  // e = 0: the output stays
    CMessung().RegulateDilution(1);
    // The polynomial terms run into the hundred thousands and nearly cancel, to about 0.96 at 360
    // and 0.16 at 380, so the gains fall as the flow nears its limit.
    const double x = static_cast<float>(c.u / 400.0 * 400.0);
    double f = 1.0;
    if (c.factor == -1)
      f = 4.1904762e-06 * std::pow(x, 4) - 0.0060711111 * std::pow(x, 3) + 3.2962 * x * x - 794.8769 * x + 71838.973;
    if (c.factor == -2)
      f = 4.2503946e-07 * std::pow(x, 4) - 0.00068695577 * std::pow(x, 3) + 0.41631438 * x * x - 112.12313 * x +
          11323.14;
    EXPECT_NEAR(g_fDilutionState2, 300.0 * f, 1e-2) << c.u;
    EXPECT_NEAR(g_fDilutionState1, 60.0 * f, 1e-2) << c.u;
  }
}

TEST_F(Dilution, FftAdaptationFillsItsWindowThenLowersGainsOnOscillation) {
  g_Method.m_bFftAdapt = 1;
  // A strong oscillation at bin 4 (period 16 steps) and bin 9.
  auto error = [](int n) {
    // Both sines fit the window of 64 a whole number of times, so their energy stays in bins 4 and
    // 9.
    return 3.0 * std::sin(2 * std::numbers::pi * 4 * n / 64.0) + 3.0 * std::sin(2 * std::numbers::pi * 9 * n / 64.0);
  };
  for (int n = 0; n < 64; ++n) {
    Ratio(2.0 + error(n));
    CMessung().RegulateDilution(1);
  }
  EXPECT_EQ(g_nDilutionWindowFill, 64);
  EXPECT_FLOAT_EQ(g_fDilutionP, 300.0f);  // no FFT before the window is full
  EXPECT_FLOAT_EQ(g_fDilutionI, 60.0f);
  // The 65th step is the first that finds a full window, and the gains drop from 60 to 40 and from
  // 300 to 270.
  Ratio(2.0 + error(64));
  CMessung().RegulateDilution(1);
  EXPECT_FLOAT_EQ(g_fDilutionI, 40.0f);  // both bins in one step
  EXPECT_FLOAT_EQ(g_fDilutionP, 270.0f);
  for (int n = 65; n < 200; ++n) {
    Ratio(2.0 + error(n));
    CMessung().RegulateDilution(1);
  }
  // After 135 more oscillating steps the gains rest at 10 and 50 and do not sink to 0.
  EXPECT_FLOAT_EQ(g_fDilutionI, 10.0f);
  EXPECT_FLOAT_EQ(g_fDilutionP, 50.0f);
}

}  // namespace
