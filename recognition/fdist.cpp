/*
 * Turns an F value into its cumulative probability. FDistProbability maps F to the argument x of
 * the incomplete beta function, builds the leading factor from GammaLn and multiplies it by the
 * continued fraction. That yields the upper tail, and its complement is returned.
 */
#include "recognition/fdist.h"

#include <cmath>

double GammaLn(float xf) {
  static const double kCoeff[6] = {76.18009172947146,     -86.50532032941677,    24.01409824083091,
                                   -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};
  double x = xf;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  double y = x;
  for (double c : kCoeff) ser += c / ++y;
  return std::log(2.5066282746310005 * ser / x) - tmp;
}

namespace {
constexpr float kFpMin = 1e-30f;
// Keeps the divisors in the recurrence away from zero.
float Guard(float v) { return std::fabs(v) < kFpMin ? kFpMin : v; }
}  // namespace

float BetaContFraction(float x, float a, float b) {
  float qab = a + b, qap = a + 1.0f, qam = a - 1.0f;
  float c = 1.0f;
  float d = 1.0f / Guard(1.0f - qab * x / qap);
  float h = d;
  for (int m = 1; m <= 100; ++m) {
    float fm = static_cast<float>(m), m2 = 2.0f * fm;
    float aa = fm * (b - fm) * x / ((qam + m2) * (a + m2));
    d = 1.0f / Guard(1.0f + aa * d);
    c = Guard(1.0f + aa / c);
    h *= d * c;
    aa = -(a + fm) * (qab + fm) * x / ((a + m2) * (qap + m2));
    d = 1.0f / Guard(1.0f + aa * d);
    c = Guard(1.0f + aa / c);
    float del = d * c;
    h *= del;
    if (std::fabs(del - 1.0f) < 3e-7f) return h;
  }
  return -1.0f;
}

float FDistProbability(float F, int df1, int df2) {
  if (df2 <= 0 || df1 <= 0 || F <= 0.0f) return 0.0f;
  float a = static_cast<float>(df2) / 2.0f, b = static_cast<float>(df1) / 2.0f;
  // F = 4 with df1 = 2, df2 = 10 gives a = 5, b = 1, x = 10/18 = 0.556; the tail is x^5 = 0.053
  // and the result 0.947.
  float x = static_cast<float>(df2) / (static_cast<float>(df2) + static_cast<float>(df1) * F);
  double bt = 0.0;
  if (x != 0.0f && x != 1.0f)
    bt = std::exp(GammaLn(a + b) - GammaLn(a) - GammaLn(b) + a * std::log(static_cast<double>(x)) +
                  b * std::log(1.0 - static_cast<double>(x)));
  double q;
  if (x < (a + 1.0f) / (a + b + 2.0f))
    q = bt * BetaContFraction(x, a, b) / a;
  else
    q = 1.0 - bt * BetaContFraction(1.0f - x, b, a) / b;
  // A fraction that failed with -1 makes q negative in the first branch and above 1 in the second,
  // so both end here.
  if (q < 0.0 || q > 1.0) return -1.0f;
  return static_cast<float>(1.0 - q);
}
