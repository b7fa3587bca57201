// PLS by NIPALS, prediction and leave-one-out PRESS, checked against fixed
// numbers from an independent numpy / scikit-learn computation
// (data/make_reference.py) and against properties that hold for any data.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "data/reference_data.h"
#include "test_helpers.h"
#include "ziradezi-lib/ziradezi.h"

using zir_test::AllFinite;
using zir_test::Make;
using zir_test::Near;

namespace {

constexpr double kRel = 1e-9;

NEWMAT::Matrix FromRef(const RefMatrix& r) { return Make(r.rows, r.cols, r.v); }

NEWMAT::Matrix Random(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist;
  NEWMAT::Matrix M(rows, cols);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) M(i, j) = dist(gen) * (1.0 + j);
  return M;
}

NEWMAT::Matrix Centred(NEWMAT::Matrix M) {
  ZIRADEZI::NormMean(M);
  return M;
}

// The first a factors of a model.
PLS_MODEL FirstFactors(const PLS_MODEL& model, int a) {
  PLS_MODEL cut;
  cut.Weights = model.Weights.Rows(1, a);
  cut.XLoadings = model.XLoadings.Rows(1, a);
  cut.YLoadings = model.YLoadings.Rows(1, a);
  cut.InnerCoeff = model.InnerCoeff.Columns(1, a);
  return cut;
}

struct RefCase {
  std::string name;
  const RefMatrix& X;
  const RefMatrix& Y;
  const RefMatrix& Xnew;
  int factors;
  int fitted;
  std::vector<const RefMatrix*> yhat;
  std::vector<const RefMatrix*> yhatNew;
  const RefMatrix& explained;
  const RefMatrix& press;
  const RefMatrix& predSS;
};

#define REF_CASE(ns)                                                                           \
  RefCase {                                                                                    \
    #ns, ns::X, ns::Y, ns::Xnew, ns::kFactors, ns::kFactorsFitted, {}, {}, ns::Explained,      \
        ns::Press, ns::PredSS                                                                  \
  }

std::vector<RefCase> Cases() {
  std::vector<RefCase> cases;
  cases.push_back(REF_CASE(pls2));
  cases.back().yhat = {&pls2::Yhat1, &pls2::Yhat2, &pls2::Yhat3, &pls2::Yhat4, &pls2::Yhat5};
  cases.back().yhatNew = {&pls2::YhatNew1, &pls2::YhatNew2, &pls2::YhatNew3, &pls2::YhatNew4,
                          &pls2::YhatNew5};
  cases.push_back(REF_CASE(pls1));
  cases.back().yhat = {&pls1::Yhat1, &pls1::Yhat2, &pls1::Yhat3, &pls1::Yhat4};
  cases.back().yhatNew = {&pls1::YhatNew1, &pls1::YhatNew2, &pls1::YhatNew3, &pls1::YhatNew4};
  cases.push_back(REF_CASE(wide));
  cases.back().yhat = {&wide::Yhat1, &wide::Yhat2, &wide::Yhat3, &wide::Yhat4,
                       &wide::Yhat5, &wide::Yhat6, &wide::Yhat7, &wide::Yhat8};
  cases.back().yhatNew = {&wide::YhatNew1, &wide::YhatNew2, &wide::YhatNew3, &wide::YhatNew4,
                          &wide::YhatNew5, &wide::YhatNew6, &wide::YhatNew7, &wide::YhatNew8};
  return cases;
}

// For every factor count, the predictions of the calibration and of new
// patterns equal the reference; so do the explained percentages.
TEST(ZiradeziPls, PredictionsMatchReference) {
  for (const RefCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const NEWMAT::Matrix X = FromRef(c.X);
    for (int a = 1; a <= c.factors; ++a) {
      SCOPED_TRACE(a);
      PLS_MODEL model;
      NEWMAT::Matrix explained;
      ASSERT_EQ(ZIRADEZI::Pls(X, FromRef(c.Y), a, model, &explained), 0);
      ASSERT_EQ(model.Weights.Nrows(), a);
      NEWMAT::Matrix T, Yhat;
      ASSERT_EQ(ZIRADEZI::PlsPredict(X, model, T, Yhat), 0);
      EXPECT_TRUE(Near(Yhat, FromRef(*c.yhat[a - 1]), kRel));
      ASSERT_EQ(ZIRADEZI::PlsPredict(FromRef(c.Xnew), model, T, Yhat), 0);
      EXPECT_TRUE(Near(Yhat, FromRef(*c.yhatNew[a - 1]), kRel));
      if (a == c.factors) {
        NEWMAT::Matrix expected = FromRef(c.explained);
        EXPECT_TRUE(Near(explained, expected, kRel));
      }
    }
  }
}

TEST(ZiradeziPls, LeaveOneOutPressMatchesReference) {
  for (const RefCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    NEWMAT::Matrix press, predSS;
    ASSERT_EQ(ZIRADEZI::PlsLooPress(FromRef(c.X), FromRef(c.Y), press, predSS), 0);
    EXPECT_TRUE(Near(press, FromRef(c.press), kRel));
    EXPECT_TRUE(Near(predSS, FromRef(c.predSS), kRel));
    EXPECT_TRUE(AllFinite(press));
  }
}

// The leave-one-out PRESS is the sum over folds of Pls on the other rows and
// PlsPredict of the left-out row with 1..k factors. Here Y is non-zero only
// in row 2, so the fold without row 2 has an all-zero Y of two columns: that
// fold has no model and predicts 0, instead of reusing another fold's model.
TEST(ZiradeziPls, LeaveOneOutIsFoldsOfPlsAndPredict) {
  const NEWMAT::Matrix X = Centred(Random(5, 3, 41));
  NEWMAT::Matrix Y(5, 2);
  Y = 0.0;
  Y(2, 1) = 1.5;
  Y(2, 2) = -0.5;
  NEWMAT::Matrix press, predSS;
  ASSERT_EQ(ZIRADEZI::PlsLooPress(X, Y, press, predSS), 0);
  ASSERT_EQ(press.Nrows(), 3);
  ASSERT_EQ(press.Ncols(), 2);

  NEWMAT::Matrix expPress(3, 2), expPredSS(3, 2);
  expPress = 0.0;
  expPredSS = 0.0;
  for (int out = 1; out <= 5; ++out) {
    NEWMAT::Matrix Xs(4, 3), Ys(4, 2);
    for (int i = 1, r = 1; i <= 5; ++i) {
      if (i == out) continue;
      Xs.Row(r) = X.Row(i);
      Ys.Row(r) = Y.Row(i);
      ++r;
    }
    PLS_MODEL model;
    const bool zeroFold = Ys.SumSquare() == 0.0;
    if (!zeroFold) {
      const int r = ZIRADEZI::Pls(Xs, Ys, 3, model, nullptr);
      ASSERT_TRUE(r == 0 || r == -101);
    } else {
      // The public function refuses such a Y.
      EXPECT_EQ(ZIRADEZI::Pls(Xs, Ys, 3, model, nullptr), -102);
    }
    for (int j = 1; j <= 3; ++j) {
      NEWMAT::RowVector yhat(2);
      yhat = 0.0;
      if (!zeroFold) {
        NEWMAT::Matrix T, Yhat;
        ASSERT_EQ(ZIRADEZI::PlsPredict(X.Row(out), FirstFactors(model, j), T, Yhat), 0);
        yhat = Yhat.AsRow();
      }
      const NEWMAT::RowVector e = yhat - Y.Row(out);
      expPress.Row(j) += SP(e, e);
      expPredSS.Row(j) += SP(yhat, yhat);
    }
  }
  EXPECT_TRUE(Near(press, expPress, 1e-12));
  EXPECT_TRUE(Near(predSS, expPredSS, 1e-12));
}

// Scores are mutually orthogonal, the scores of PlsPredict are those of the
// deflation, and at full rank the explained X percentages sum to 100.
TEST(ZiradeziPls, PropertiesOfAFullModel) {
  const NEWMAT::Matrix X = Centred(Random(30, 6, 7));
  const NEWMAT::Matrix Y = Centred(X * Random(6, 3, 8) + 0.1 * Random(30, 3, 9));
  PLS_MODEL model;
  NEWMAT::Matrix explained;
  const int r = ZIRADEZI::Pls(X, Y, 6, model, &explained);
  ASSERT_TRUE(r == 0 || r == -101);
  NEWMAT::Matrix T, Yhat;
  ASSERT_EQ(ZIRADEZI::PlsPredict(X, model, T, Yhat), 0);
  ASSERT_EQ(T.Nrows(), 30);
  ASSERT_EQ(T.Ncols(), 6);
  for (int a = 1; a <= 6; ++a)
    for (int b = a + 1; b <= 6; ++b) {
      const double dot = (T.Column(a).t() * T.Column(b)).AsScalar();
      EXPECT_NEAR(dot / (T.Column(a).NormFrobenius() * T.Column(b).NormFrobenius()), 0.0, 1e-10)
          << a << " " << b;
    }
  EXPECT_NEAR(explained.Row(1).Sum(), 100.0, 1e-9);
  EXPECT_LE(explained.Row(2).Sum(), 100.0 + 1e-9);

  // Deflating X by hand with T reproduces PlsPredict's scores.
  NEWMAT::Matrix Xd = X;
  for (int a = 1; a <= 6; ++a) {
    NEWMAT::ColumnVector t = Xd * model.Weights.Row(a).t();
    EXPECT_TRUE(Near(t, T.Column(a), 1e-12)) << a;
    Xd -= t * model.XLoadings.Row(a);
  }
  // Unit X loadings, unit Y loadings.
  for (int a = 1; a <= 6; ++a) {
    EXPECT_NEAR(model.XLoadings.Row(a).NormFrobenius(), 1.0, 1e-12);
    EXPECT_NEAR(model.YLoadings.Row(a).NormFrobenius(), 1.0, 1e-12);
  }
}

TEST(ZiradeziPls, FactorCountIsClampedAndYMeanKept) {
  const NEWMAT::Matrix X = Centred(Random(8, 3, 1));
  const NEWMAT::Matrix Y = Centred(Random(8, 1, 2));
  struct Case {
    int asked;
    int fitted;
  };
  for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{5, 3}}) {
    PLS_MODEL model;
    model.YMean = Make(1, 2, {4.5, 6.5}).AsRow();
    NEWMAT::Matrix explained;
    ASSERT_EQ(ZIRADEZI::Pls(X, Y, c.asked, model, &explained), 0);
    EXPECT_EQ(model.Weights.Nrows(), c.fitted);
    EXPECT_EQ(model.XLoadings.Nrows(), c.fitted);
    EXPECT_EQ(model.YLoadings.Nrows(), c.fitted);
    EXPECT_EQ(model.InnerCoeff.Ncols(), c.fitted);
    EXPECT_EQ(explained.Nrows(), 2);
    EXPECT_EQ(explained.Ncols(), c.fitted);
    ASSERT_EQ(model.YMean.Ncols(), 2);
    EXPECT_EQ(model.YMean(2), 6.5);
  }
  // No explained matrix: the same model.
  PLS_MODEL with, without;
  NEWMAT::Matrix explained;
  ASSERT_EQ(ZIRADEZI::Pls(X, Y, 3, with, &explained), 0);
  ASSERT_EQ(ZIRADEZI::Pls(X, Y, 3, without, nullptr), 0);
  EXPECT_TRUE(Near(without.Weights, with.Weights, 0.0));
  EXPECT_TRUE(Near(without.InnerCoeff, with.InnerCoeff, 0.0));
}

TEST(ZiradeziPls, OneYColumnTakesOneRoundWithUnitLoading) {
  const NEWMAT::Matrix X = Centred(Random(10, 4, 3));
  const NEWMAT::Matrix Y = Centred(Random(10, 1, 4));
  PLS_MODEL one;
  ASSERT_EQ(ZIRADEZI::Nipals(X, Y, one), 0);
  EXPECT_EQ(one.Weights.Nrows(), 1);
  EXPECT_EQ(one.Weights.Ncols(), 4);
  EXPECT_EQ(one.YLoadings(1, 1), 1.0);
  // One round of w = X'y: the weight is parallel to X'y.
  NEWMAT::RowVector xy = (Y.t() * X).AsRow();
  const double cosine = (one.Weights * xy.t()).AsScalar() /
                        (one.Weights.NormFrobenius() * xy.NormFrobenius());
  EXPECT_NEAR(cosine, 1.0, 1e-14);
}

// Slow convergence: X'Y has the nearly equal singular values 2 and 1.998
// with singular vectors at 45 degrees to the start vector, so the NIPALS
// rounds run into their limit; the model is filled all the same.
TEST(ZiradeziPls, IterationLimitGives101AndAModel) {
  const NEWMAT::Matrix X = Make(4, 2, {1, 0, 0, 1, -1, 0, 0, -1});
  const NEWMAT::Matrix Y = X * Make(2, 2, {0.9995, 0.0005, 0.0005, 0.9995});
  PLS_MODEL one;
  EXPECT_EQ(ZIRADEZI::Nipals(X, Y, one), -101);
  EXPECT_TRUE(AllFinite(one.Weights));
  PLS_MODEL model;
  NEWMAT::Matrix explained;
  EXPECT_EQ(ZIRADEZI::Pls(X, Y, 2, model, &explained), -101);
  EXPECT_EQ(model.Weights.Nrows(), 2);
  EXPECT_TRUE(AllFinite(model.Weights));
  EXPECT_TRUE(AllFinite(model.InnerCoeff));
  EXPECT_NEAR(explained.Row(1).Sum(), 100.0, 1e-9);
}

TEST(ZiradeziPls, BadShapesGive102AndTouchNothing) {
  const NEWMAT::Matrix X = Random(5, 3, 5);
  const NEWMAT::Matrix Y = Random(5, 2, 6);
  const NEWMAT::Matrix Y4 = Random(4, 2, 6);
  NEWMAT::Matrix zeroY(5, 2);
  zeroY = 0.0;
  struct Case {
    const char* what;
    NEWMAT::Matrix X, Y;
  };
  const Case cases[] = {
      {"rows differ", X, Y4},
      {"X without rows", NEWMAT::Matrix(0, 3), NEWMAT::Matrix(0, 2)},
      {"X without columns", NEWMAT::Matrix(5, 0), Y},
      {"Y without columns", X, NEWMAT::Matrix(5, 0)},
      {"all-zero Y of two columns", X, zeroY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLS_MODEL model;
    model.Weights = Make(1, 1, {42});
    NEWMAT::Matrix explained = Make(1, 1, {42});
    EXPECT_EQ(ZIRADEZI::Pls(c.X, c.Y, 2, model, &explained), -102);
    EXPECT_EQ(ZIRADEZI::Nipals(c.X, c.Y, model), -102);
    EXPECT_EQ(model.Weights(1, 1), 42.0);
    EXPECT_EQ(explained(1, 1), 42.0);
    NEWMAT::Matrix press = Make(1, 1, {42}), predSS = Make(1, 1, {42});
    EXPECT_EQ(ZIRADEZI::PlsLooPress(c.X, c.Y, press, predSS), -102);
    EXPECT_EQ(press(1, 1), 42.0);
    EXPECT_EQ(predSS.Nrows(), 1);
  }
  NEWMAT::Matrix press, predSS;
  EXPECT_EQ(ZIRADEZI::PlsLooPress(X.Rows(1, 1), Y.Rows(1, 1), press, predSS), -102);
}

TEST(ZiradeziPls, PredictRefusesInconsistentModel) {
  const NEWMAT::Matrix X = Centred(Random(6, 3, 11));
  PLS_MODEL model;
  ASSERT_EQ(ZIRADEZI::Pls(X, Centred(Random(6, 2, 12)), 3, model, nullptr), 0);

  PLS_MODEL fewerY = model;
  fewerY.YLoadings = model.YLoadings.Rows(1, 2);
  PLS_MODEL fewerCoeff = model;
  fewerCoeff.InnerCoeff = model.InnerCoeff.Columns(1, 2);
  PLS_MODEL narrowWeights = model;
  narrowWeights.Weights = model.Weights.Columns(1, 2);
  for (const PLS_MODEL* bad : {&fewerY, &fewerCoeff, &narrowWeights}) {
    NEWMAT::Matrix T = Make(1, 1, {42}), Yhat = Make(1, 1, {42});
    EXPECT_EQ(ZIRADEZI::PlsPredict(X, *bad, T, Yhat), -102);
    EXPECT_EQ(T(1, 1), 42.0);
    EXPECT_EQ(Yhat(1, 1), 42.0);
  }
  NEWMAT::Matrix T, Yhat;
  EXPECT_EQ(ZIRADEZI::PlsPredict(X.Columns(1, 2), model, T, Yhat), -102);
}

// More factors than the rank of X: the extraction ends at the rank, the
// factors after it are zero, and predictions with more factors equal those
// at the rank. No NaN anywhere, and the result is that of the real factors.
TEST(ZiradeziPls, FactorsBeyondTheRankAreZero) {
  // 5 patterns, 4 channels of rank 2 (channels 3 and 4 combine 1 and 2).
  NEWMAT::Matrix base = Centred(Random(5, 2, 21));
  NEWMAT::Matrix X = base | (base * Make(2, 2, {1, 2, -1, 0.5}));
  const NEWMAT::Matrix Y = Centred(Random(5, 2, 22));
  PLS_MODEL model;
  NEWMAT::Matrix explained;
  ASSERT_EQ(ZIRADEZI::Pls(X, Y, 4, model, &explained), 0);
  ASSERT_EQ(model.Weights.Nrows(), 4);
  for (int a = 3; a <= 4; ++a) {
    EXPECT_EQ(model.Weights.Row(a).SumSquare(), 0.0);
    EXPECT_EQ(model.XLoadings.Row(a).SumSquare(), 0.0);
    EXPECT_EQ(model.YLoadings.Row(a).SumSquare(), 0.0);
    EXPECT_EQ(model.InnerCoeff(a), 0.0);
    EXPECT_EQ(explained(1, a), 0.0);
    EXPECT_EQ(explained(2, a), 0.0);
  }
  EXPECT_NEAR(explained.Row(1).Sum(), 100.0, 1e-9);
  NEWMAT::Matrix T2, Yhat2, T4, Yhat4;
  ASSERT_EQ(ZIRADEZI::PlsPredict(X, FirstFactors(model, 2), T2, Yhat2), 0);
  ASSERT_EQ(ZIRADEZI::PlsPredict(X, model, T4, Yhat4), 0);
  EXPECT_TRUE(Near(Yhat4, Yhat2, 0.0));

  // Leave-one-out with more channels than patterns: rows 3 and 4 equal row 2.
  NEWMAT::Matrix press, predSS;
  ASSERT_EQ(ZIRADEZI::PlsLooPress(X, Y, press, predSS), 0);
  EXPECT_TRUE(AllFinite(press));
  EXPECT_TRUE(AllFinite(predSS));
  EXPECT_TRUE(Near(press.Row(4), press.Row(2), 0.0));
  EXPECT_TRUE(Near(predSS.Row(3), predSS.Row(2), 0.0));
}

// Data that leave nothing to fit: all-zero X, all-zero one-column Y, Y
// orthogonal to X. The model is all zero and predicts 0.
TEST(ZiradeziPls, NothingToFitGivesZeroModel) {
  NEWMAT::Matrix zeroX(4, 3);
  zeroX = 0.0;
  NEWMAT::Matrix zeroY(4, 1);
  zeroY = 0.0;
  const NEWMAT::Matrix X = Make(4, 2, {1, 0, -1, 0, 1, 0, -1, 0});
  const NEWMAT::Matrix orthY = Make(4, 1, {1, 1, -1, -1});
  struct Case {
    const char* what;
    NEWMAT::Matrix X, Y;
  };
  const Case cases[] = {
      {"zero X", zeroX, Centred(Random(4, 2, 31))},
      {"zero Y", Centred(Random(4, 3, 32)), zeroY},
      {"Y orthogonal to X", X, orthY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLS_MODEL model;
    NEWMAT::Matrix explained;
    ASSERT_EQ(ZIRADEZI::Pls(c.X, c.Y, 3, model, &explained), 0);
    EXPECT_EQ(model.Weights.SumSquare(), 0.0);
    EXPECT_EQ(model.InnerCoeff.SumSquare(), 0.0);
    EXPECT_TRUE(AllFinite(explained));
    NEWMAT::Matrix T, Yhat;
    ASSERT_EQ(ZIRADEZI::PlsPredict(c.X, model, T, Yhat), 0);
    EXPECT_EQ(Yhat.SumSquare(), 0.0);
    PLS_MODEL one;
    EXPECT_EQ(ZIRADEZI::Nipals(c.X, c.Y, one), 0);
    EXPECT_TRUE(AllFinite(one.Weights) && AllFinite(one.InnerCoeff));
    NEWMAT::Matrix press, predSS;
    ASSERT_EQ(ZIRADEZI::PlsLooPress(c.X, c.Y, press, predSS), 0);
    EXPECT_TRUE(AllFinite(press));
    EXPECT_TRUE(AllFinite(predSS));
  }
}

}  // namespace
