/*
 * Compares the project's own number writers and parser with the C library, which serves as the
 * reference. Hand-picked edge values come first, then large numbers of random ones from fixed
 * seeds, so a failure can be repeated. snprintf and atof take their decimal point from LC_NUMERIC,
 * so the reference itself changes if another locale is left set.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Printf(int decimals, double v) {
  // Large enough for DBL_MAX: a sign, 309 digits, the point, 4 decimals and the NUL make 316
  // bytes.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string Fixed(int decimals, double v) {
  std::string s;
  platform::AppendFixed(s, v, decimals);
  return s;
}

// The float writer, which the measurement rows use.
std::string Fixed4(float v) {
  char buf[platform::kFixed4FloatChars];
  // WriteFixed4 returns the length, which bounds the string.
  return std::string(buf, platform::WriteFixed4(buf, v));
}

}  // namespace

TEST(NumberText, FixedFormsAreThoseOfPrintfForEveryFloat) {
  // Includes exact ties: at four decimals 0.03125 gives 0.0312 and -0.09375 gives -0.0938, both
  // rounding to the even digit.
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 9999.99995f, -9999.99995f, 0.00005f, 0.00015f,
                         0.00025f, 1e-7f, -1e-7f, 123456.789f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN,
                         -FLT_TRUE_MIN, 1e15f, 9.99e14f, 0x1p46f, -0x1.fffffep45f,
                         0x1p23f, 8388607.5f, 0x1p-15f, 0x1.8p-15f, 0x1p-14f, 0.03125f, -0.09375f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN()};
  for (float f : edges) {
    for (int d : {3, 4}) EXPECT_EQ(Fixed(d, f), Printf(d, f)) << f;
    EXPECT_EQ(Fixed4(f), Printf(4, f)) << f;
  }
  // Every float bit pattern is as likely, so all exponents are met; values
  // of the files' usual size are drawn in addition.
  std::mt19937 rng(20261219);
  std::uniform_real_distribution<float> usual(-20000.0f, 20000.0f);
  for (int i = 0; i < 1000000; ++i) {
    // Odd rounds take raw bit patterns, which include infinities and NaNs; even rounds take usual
    // values.
    const float f = i % 2 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : usual(rng);
    // Every third round uses 3 decimals. Since 2 and 3 share no factor, both kinds of value meet
    // both precisions.
    const int d = i % 3 ? 4 : 3;
    const std::string want = Printf(d, f);
    ASSERT_EQ(Fixed(d, f), want) << std::hexfloat << f;
    ASSERT_EQ(Fixed4(f), d == 4 ? want : Printf(4, f)) << std::hexfloat << f;
  }
}

TEST(NumberText, FixedFormsOfDoublesIncludingTies) {
  // Zero values of channels are doubles ("%.3f"); exact ties round to even.
  const double edges[] = {0.0005, 0.0015, 0.0025, 2.5e-4, 1.0005, 53.724, -53.7245, DBL_MAX, DBL_MIN,
                          DBL_TRUE_MIN, 999999999999999.9, 1e15, 4503599627370495.5};
  // 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a fraction.
  for (double v : edges)
    for (int d : {3, 4}) EXPECT_EQ(Fixed(d, v), Printf(d, v)) << v;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> usual(-1e6, 1e6);
  for (int i = 0; i < 1000000; ++i) {
    const double v = i % 2 ? std::bit_cast<double>(rng()) : usual(rng);
    const int d = i % 3 ? 4 : 3;
    ASSERT_EQ(Fixed(d, v), Printf(d, v)) << std::hexfloat << v;
  }
}

TEST(NumberText, ParsingIsThatOfAtof) {
  const char* texts[] = {"", " ", "x", "1", " 12.5", "+3", "+-3", "-0", "1e3", "1e", "1e+", ".5", "5.",
                         "-.5e-2x", "0x1A", "-0x1p3", "inf", "-Infinity", "nan", "1e400", "-1e400", "1e-400",
                         "4.9e-324", "2.2250738585072011e-308", "12,5", "\t7\r", "123456789012345678901234567890",
                         "0.1000000000000000055511151231257827", "1.00000000000000011102230246251565404236316680908203125"};
  for (const char* t : texts) {
    const double want = std::atof(t);
    const double got = platform::ParseDouble(t);
    // NaN never equals itself, so it is tested by kind. Everything else is compared by its bits,
    // which also tells -0 from 0.
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got)) << t;
    else
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << t;
  }
  // What the writers produce reads back exactly as atof reads it.
  std::mt19937 rng(3);
  for (int i = 0; i < 200000; ++i) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(f)) continue;
    char buf[512];
    // Alternates the fixed form with nine significant digits. The fixed form loses small values,
    // so the result is compared with atof and not with f.
    std::snprintf(buf, sizeof buf, i % 2 ? "%4.4f" : "%.9g", f);
    ASSERT_EQ(platform::ParseDouble(buf), std::atof(buf)) << buf;
  }
}
