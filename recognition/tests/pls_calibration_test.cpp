/*
 * Checks the PLS calibration and prediction against reference numbers computed independently, and
 * the codes returned when no model can be fitted. The tests go either through Analyse, which
 * prepares the patterns, fits and predicts in one call, or through PrepareTrainingSet followed by
 * Pls. Input and output pass through globals: the patterns, the reference matrix and the
 * normalisation codes go in, and the model, its PRESS values and g_bPlsModelValid come out. Since
 * these globals outlive a call, the loops over cases reset the valid flag before each run.
 */
#include "recognition/pls_calibration.h"

#include "projections_fixture.h"

namespace {

using PlsCalibrationTest = ProjectionsTest;

// Codes hold one step per byte, and the highest byte runs first; both constants therefore ask for
// a single step.
constexpr DWORD kCentre = 0x01000000;
constexpr DWORD kAutoscale = 0x08000000;

TEST_F(PlsCalibrationTest, PressAndPredictionsMatchIndependentPls) {
  struct Case {
    const char* name;
    DWORD referenceCode;
    int best;
    const double* press;
    double pressFactor;  // autoscaled PRESS comes back scaled once by the deviation
    const double* prediction;
  };
  const Case cases[] = {
      {"centred", kCentre, ref::kBestFactorsCentred, ref::kPressCentred, 1.0, ref::kPredictionCentred},
      {"autoscaled", kAutoscale, ref::kBestFactorsAutoscaled, ref::kPressAutoscaled, ref::kYStdDev,
       ref::kPredictionAutoscaled},
      // Unscaled references were fitted in their own units: no mean is added back.
      {"unscaled", 0, ref::kBestFactorsUnscaled, ref::kPressUnscaled, 1.0, ref::kPredictionUnscaled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseReference();
    // Slot 8 prepares the descriptors and slot 9 the reference values, so only the treatment of
    // the references differs between the cases.
    g_Method.NormCode[8] = kCentre;
    g_Method.NormCode[9] = c.referenceCode;
    g_MethodFlags = ALGO_PLS_PREDICTION;
    // The flag is still 1 from the case before; clearing it makes the check below prove that this
    // run fitted a model.
    g_bPlsModelValid = 0;
    ASSERT_EQ(CAnalyse::Analyse(1), 0);
    EXPECT_EQ(g_bPlsModelValid, 1);
    ASSERT_EQ(g_PlsPress.Ncols(), ref::kChannels);
    // The tolerance is relative to the first PRESS value and carries the same factor, so it fits
    // both scalings.
    for (int j = 1; j <= ref::kChannels; ++j)
      EXPECT_NEAR(g_PlsPress(j), c.press[j - 1] * c.pressFactor, 1e-4 * c.press[0] * c.pressFactor) << j;
    EXPECT_EQ(g_PlsModel.XLoadings.Nrows(), c.best);
    EXPECT_EQ(g_PlsModel.InnerCoeff.Ncols(), c.best);
    EXPECT_EQ(g_PlsSignificance.Ncols(), 1);  // 12 patterns leave degrees of freedom
    ASSERT_EQ(g_pPlsPrediction->Nrows(), ref::kSamples);
    for (int s = 1; s <= ref::kSamples; ++s) EXPECT_NEAR((*g_pPlsPrediction)(s, 1), c.prediction[s - 1], 2e-3) << s;
  }
}

TEST_F(PlsCalibrationTest, RefusesWhatCannotBeCalibrated) {
  UseReference(false);
  // Prepared once only: the cases below change the pattern count and the reference matrix, not the
  // training data.
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  struct Case {
    const char* name;
    int patterns, rows, cols;
    double value;
    int code;
  };
  // Code 13 covers references that are absent as well as those that are all 0; a row count other
  // than the pattern count, 13 against 12, gives 14.
  const Case cases[] = {
      {"one pattern gives no leave-one-out PRESS", 1, 1, 1, 1.0, 1},
      {"no reference column", 12, 12, 0, 1.0, 13},
      {"one reference row too many", 12, 13, 1, 1.0, 14},
      {"reference values never entered", 12, 12, 1, 0.0, 13},
      {"several descriptors, every value 0", 12, 12, 3, 0.0, 13},
  };
  for (const auto& c : cases) {
    g_nPatterns = c.patterns;
    g_pPlsReference->ReSize(c.rows, c.cols);
    *g_pPlsReference = c.value;
    g_bPlsModelValid = 0;
    EXPECT_EQ(CAnalyse::Pls(), c.code) << c.name;
    EXPECT_EQ(g_bPlsModelValid, 0) << c.name;
  }
  // Refused calls must leave no wait cursor behind, whichever check ended them.
  EXPECT_EQ(ui_.waitCursorDepth(), 0);
}

TEST_F(PlsCalibrationTest, ShownComponentsFollowTheFactorCount) {
  UseReference(false);
  g_nPlotCompX = 5;
  g_nPlotCompY = 7;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  // Set after the preparation and still in time, because it is Pls that reads the reference code.
  g_Method.NormCode[9] = kCentre;
  ASSERT_EQ(CAnalyse::Pls(), 0);
  // The requested components 5 and 7 are replaced by 1 and 4 in the globals themselves, so later
  // plots see the new choice.
  EXPECT_EQ(g_nPlotCompX, 1);
  EXPECT_EQ(g_nPlotCompY, 4);
}

TEST_F(PlsCalibrationTest, ScoresFileHasOneTabEndedLinePerPattern) {
  UseReference(false);
  g_bWriteResultFiles = 1;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  ASSERT_EQ(CAnalyse::Pls(), 0);
  std::string text;
  ASSERT_TRUE(platform::ReadTextFile(velmora::testing::TestDir() + "/set.pls", text));
  int lines = 0;
  // Counting tabs before line ends gives the lines; together with the total of tabs below, this
  // means one tab after each score, the last one included.
  for (std::size_t at = 0; (at = text.find("\t\n", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, ref::kPatterns);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), ref::kPatterns * ref::kChannels);
}

TEST_F(PlsCalibrationTest, FailedPreparationEndsPredictionWithoutAModel) {
  UseReference();
  g_pMusterDaten->SetAt(0.0f, 3, 2);  // the logarithm step cannot take 0
  g_Method.NormCode[8] = 0x10000000;
  g_MethodFlags = ALGO_PLS_PREDICTION;
  // The preparation's failure comes back through Analyse as 64, and no model is marked valid.
  EXPECT_EQ(CAnalyse::Analyse(1), 64);
  EXPECT_EQ(g_bPlsModelValid, 0);
}

}  // namespace

namespace {

TEST_F(PlsCalibrationTest, RefitFollowsChangedPatterns) {
  UseReference(false);
  g_Method.NormCode[9] = kCentre;
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  ASSERT_EQ(CAnalyse::Pls(), 0);
  const double press = g_PlsPress(1);
  // Prepared again before each fit, so that Pls starts from fresh training data and not from what
  // the last fit left there.
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  ASSERT_EQ(CAnalyse::Pls(), 0);
  EXPECT_EQ(g_PlsPress(1), press);  // the same data give the same model
  // A shift of 0.5 in a single value must reach the PRESS; a model kept from the earlier fit would
  // fail here.
  g_pMusterDaten->SetAt(g_pMusterDaten->GetAt(2, 1) + 0.5f, 2, 1);
  ASSERT_EQ(CAnalyse::PrepareTrainingSet(kCentre), 0);
  ASSERT_EQ(CAnalyse::Pls(), 0);
  EXPECT_NE(g_PlsPress(1), press);
}

}  // namespace
