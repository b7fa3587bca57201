/*
 * Checks the log gamma function, the lower-tail F probability and the continued fraction against
 * known values, and the results for degenerate input.
 */
#include "recognition/fdist.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data/classify_references.inc"

namespace {

TEST(FDistTest, GammaLnKnownValues) {
  EXPECT_NEAR(GammaLn(1.0f), 0.0, 1e-10);
  EXPECT_NEAR(GammaLn(2.0f), 0.0, 1e-10);
  EXPECT_NEAR(GammaLn(0.5f), std::log(std::sqrt(M_PI)), 1e-10);
  // Gamma(10) is 9! = 362880.
  EXPECT_NEAR(GammaLn(10.0f), std::log(362880.0), 1e-9);
}

TEST(FDistTest, AgreesWithAnIndependentFDistribution) {
  for (const FCase& c : kRefFCases) {
    SCOPED_TRACE(testing::Message() << c.F << " " << c.df1 << " " << c.df2);
    EXPECT_NEAR(FDistProbability(c.F, c.df1, c.df2), c.p, 2e-6);
  }
  EXPECT_NEAR(FDistProbability(4.0f, 1, 10), 0.9266, 1e-4);
  // With 2 and 2 degrees of freedom the probability is F / (1 + F), so F = 1 gives one half.
  EXPECT_FLOAT_EQ(FDistProbability(1.0f, 2, 2), 0.5f);
}

TEST(FDistTest, DegenerateArgumentsAndFailure) {
  EXPECT_EQ(FDistProbability(0.0f, 3, 4), 0.0f);
  EXPECT_EQ(FDistProbability(-1.0f, 3, 4), 0.0f);
  EXPECT_EQ(FDistProbability(2.0f, 0, 4), 0.0f);
  EXPECT_EQ(FDistProbability(2.0f, 3, 0), 0.0f);
  // Very many degrees of freedom exhaust the continued fraction.
  EXPECT_EQ(FDistProbability(1.0f, 200000, 200000), -1.0f);
  // The value -1 cannot be a probability, so callers can tell failure from 0.
  EXPECT_EQ(BetaContFraction(0.5f, 100000.0f, 100000.0f), -1.0f);
}

}  // namespace
