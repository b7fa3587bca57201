#pragma once
// Cumulative probability of Fisher's F distribution, by the Lanczos series for
// ln Gamma and the continued fraction of the incomplete beta function.

// ln Gamma(x) for x > 0.
double GammaLn(float x);
// Continued fraction of the incomplete beta function I_x(a, b); -1.0 when it
// does not converge in 100 steps.
float BetaContFraction(float x, float a, float b);
// P(F' <= F) for F' with df1 and df2 degrees of freedom; 0.0 when df1 <= 0,
// df2 <= 0 or F <= 0; -1.0 when the continued fraction fails.
float FDistProbability(float F, int df1, int df2);
