// PLS calibration: the model of the reference values on the prepared
// training set through the Ziradezi library, the score plot, the .pls file,
// the leave-one-out cut of the factor count and the significance per
// descriptor.
#include "recognition/pls_calibration.h"

#include <cmath>
#include <cstring>

#include "data/globals.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/fdist.h"
#include "recognition/live_drawing.h"
#include "recognition/projection_files.h"
#include "recognition/projection_globals.h"
#include "ziradezi-lib/ziradezi.h"

int g_nPlsYScaling = PLS_Y_UNSCALED;

int PlsYScaling(DWORD code) {
  const unsigned first = (code >> 24) & 0xFFu;
  if (first & 0x01u) return PLS_Y_CENTRED;
  if (first & 0x08u) return PLS_Y_AUTOSCALED;
  return PLS_Y_UNSCALED;
}

void PlsBackTransform(NEWMAT::Matrix& prediction) {
  if (g_nPlsYScaling == PLS_Y_UNSCALED) return;
  const bool autoscaled = g_nPlsYScaling == PLS_Y_AUTOSCALED;
  for (int c = 1; c <= prediction.Ncols(); ++c) {
    double s = autoscaled && c <= g_PlsYStdDev.Ncols() ? g_PlsYStdDev(c) : 1.0;
    double m = c <= g_PlsYMean.Ncols() ? g_PlsYMean(c) : 0.0;
    for (int r = 1; r <= prediction.Nrows(); ++r) prediction(r, c) = prediction(r, c) * s + m;
  }
}

namespace {

double At(const NEWMAT::Matrix& M, int r, int c) {
  return r >= 1 && r <= M.Nrows() && c >= 1 && c <= M.Ncols() ? M(r, c) : 0.0;
}

void WriteScores(const NEWMAT::Matrix& T) {
  platform::TextFileWriter file;
  if (!file.Open(ReplaceExtension(g_szMusterFile, ".pls"))) return;
  std::string text;
  for (int r = 1; r <= T.Nrows(); ++r) {
    for (int a = 1; a <= T.Ncols(); ++a) text += ResultNumber(T(r, a)) + "\t";
    text += "\n";
  }
  file.Write(text);
  file.Commit();
}

// Cuts the model to its first `factors` factors; YMean stays.
void CutModel(int factors) {
  g_PlsModel.InnerCoeff = g_PlsModel.InnerCoeff.Columns(1, factors);
  g_PlsModel.XLoadings = g_PlsModel.XLoadings.Rows(1, factors);
  g_PlsModel.Weights = g_PlsModel.Weights.Rows(1, factors);
  g_PlsModel.YLoadings = g_PlsModel.YLoadings.Rows(1, factors);
}

// The fit and its cross-validation depend only on the prepared patterns and
// the scaled references. The analysis run refits whenever another projection
// has used the training matrix in between, mostly on unchanged data (the time
// cursor moves, the pattern set stays): the last fit is kept and reused when
// its inputs are the same to the bit.
struct FitCache {
  bool valid = false;
  NEWMAT::Matrix X, Y;
  int result = 0;
  PLS_MODEL model;
  NEWMAT::Matrix explained;
  int pressResult = 0;
  NEWMAT::Matrix press, predSS;
};
FitCache g_fit;

bool SameBits(const NEWMAT::Matrix& a, const NEWMAT::Matrix& b) {
  return a.Nrows() == b.Nrows() && a.Ncols() == b.Ncols() &&
         std::memcmp(a.Store(), b.Store(), sizeof(double) * static_cast<std::size_t>(a.Storage())) == 0;
}

}  // namespace

int CAnalyse::Pls() {
  platform::WaitCursor wait;
  const int P = g_nPatterns;
  const int U = g_nUsedSensors;
  // A leave-one-out PRESS needs a pattern left after one is left out.
  if (P < 2 || U < 2) return 1;
  if (!g_pPlsReference || g_pPlsReference->Ncols() < 1) return 13;
  if (g_pPlsReference->Nrows() != P) return 14;
  // Reference values that are all 0 were never entered (a new descriptor
  // starts at 0): there is nothing to calibrate against, as without a column.
  if (g_pPlsReference->IsZero()) return 13;
  if (!g_pTrainingData || g_pTrainingData->IsEmpty() || g_pTrainingData->GetRowLo() > 1 || g_pTrainingData->GetColLo() > 1 ||
      g_pTrainingData->GetRowHi() < P || g_pTrainingData->GetColHi() < U)
    return 1;

  NEWMAT::Matrix X(P, U);
  for (int p = 1; p <= P; ++p)
    for (int k = 1; k <= U; ++k) X(p, k) = g_pTrainingData->data[p][k];

  NEWMAT::Matrix Y = *g_pPlsReference;
  ZIRADEZI::MeanValues(Y, g_PlsYMean);
  g_PlsModel.YMean = g_PlsYMean;

  const int scaling = PlsYScaling(g_Method.NormCode[9]);
  if (scaling == PLS_Y_CENTRED) {
    ZIRADEZI::NormMean(Y);
  } else if (scaling == PLS_Y_AUTOSCALED) {
    ZIRADEZI::Variance(Y, g_PlsYStdDev, 1, false);
    for (int c = 1; c <= g_PlsYStdDev.Ncols(); ++c) g_PlsYStdDev(c) = std::sqrt(g_PlsYStdDev(c));
    ZIRADEZI::NormAutoscale(Y, false);
  }

  const bool cached = g_fit.valid && SameBits(X, g_fit.X) && SameBits(Y, g_fit.Y);
  if (!cached) {
    g_fit.valid = false;
    PLS_MODEL model;
    NEWMAT::Matrix explained;
    const int fitted = ZIRADEZI::Pls(X, Y, U, model, &explained);
    // The library refuses (-102) without touching its model: so does this.
    if (fitted != 0 && fitted != -101) return fitted;
    g_fit.X = X;
    g_fit.Y = Y;
    g_fit.result = fitted;
    g_fit.model = model;
    g_fit.explained = explained;
    g_fit.pressResult = ZIRADEZI::PlsLooPress(X, Y, g_fit.press, g_fit.predSS);
    g_fit.valid = true;
  }
  const int r = g_fit.result;
  g_PlsModel.Weights = g_fit.model.Weights;
  g_PlsModel.XLoadings = g_fit.model.XLoadings;
  g_PlsModel.YLoadings = g_fit.model.YLoadings;
  g_PlsModel.InnerCoeff = g_fit.model.InnerCoeff;
  const NEWMAT::Matrix& explained = g_fit.explained;
  g_nPlsYScaling = scaling;
  const int A = U;

  if (g_nPlotCompX > A) g_nPlotCompX = 1;
  if (g_nPlotCompY > A) g_nPlotCompY = A;
  const int cx = g_nPlotCompX, cy = g_nPlotCompY;
  g_fExplainedX = static_cast<float>(At(explained, 1, cx));
  g_fExplainedY = static_cast<float>(At(explained, 1, cy));
  g_fExplainedSum = g_fExplainedX + g_fExplainedY;

  NEWMAT::Matrix T, Yhat;
  ZIRADEZI::PlsPredict(X, g_PlsModel, T, Yhat);

  if (g_bWriteResultFiles) WriteScores(T);

  const int samples = g_nSamples > 0 ? g_nSamples : 0;
  ClearPatternPoints(P + samples);
  ClearMeasPoints(samples);

  g_fPlotXMin = g_fPlotXMax = static_cast<float>(At(T, 1, cx));
  g_fPlotYMin = g_fPlotYMax = static_cast<float>(At(T, 1, cy));
  for (int p = 2; p <= T.Nrows(); ++p) {
    float x = static_cast<float>(At(T, p, cx)), y = static_cast<float>(At(T, p, cy));
    if (x < g_fPlotXMin) g_fPlotXMin = x;
    if (x > g_fPlotXMax) g_fPlotXMax = x;
    if (y < g_fPlotYMin) g_fPlotYMin = y;
    if (y > g_fPlotYMax) g_fPlotYMax = y;
  }

  CLiveDrawing* live = GetLiveDrawing();
  const int capacity = PatternPointCount();
  for (int p = 1; p <= P; ++p) {
    float x = static_cast<float>(At(T, p, cx)), y = static_cast<float>(At(T, p, cy));
    int cls = g_pMusterKlasse ? g_pMusterKlasse->GetAt(p) : 0;
    if (g_pPatternPoints) {
      if (p - 1 < capacity) g_pPatternPoints[p - 1] = PlotPoint{x, y, cls, 1};
    } else if (live) {
      live->PlotScorePointsLive(x, y, cls);
    }
  }

  if (g_fit.pressResult == 0) {
    NEWMAT::Matrix press = g_fit.press, predSS = g_fit.predSS;
    const int m = press.Ncols();
    if (scaling == PLS_Y_AUTOSCALED) {
      // The deviations scale the sums of squares once, not squared.
      for (int c = 1; c <= m && c <= g_PlsYStdDev.Ncols(); ++c) {
        press.Column(c) *= g_PlsYStdDev(c);
        predSS.Column(c) *= g_PlsYStdDev(c);
      }
    }
    g_PlsPress.ReSize(U);
    for (int j = 1; j <= U; ++j) {
      double sum = 0.0;
      for (int c = 1; c <= m; ++c) sum += At(press, j, c);
      g_PlsPress(j) = sum;
    }
    int best = 1;
    for (int j = 2; j <= U; ++j)
      if (g_PlsPress(j) <= g_PlsPress(best)) best = j;
    if (best < A) CutModel(best);

    const int a = g_PlsModel.XLoadings.Nrows();
    const int df2 = P - a - 1;
    if (a <= 0 || df2 <= 0) {
      g_PlsSignificance.ReSize(0);
    } else {
      g_PlsSignificance.ReSize(m);
      for (int c = 1; c <= m; ++c) {
        float F = static_cast<float>((At(predSS, a, c) / a) / (At(press, a, c) / df2));
        float p = FDistProbability(F, a, df2);
        g_PlsSignificance(c) = p > 0.99f ? (p - 0.99) * 100.0 : 0.0;
      }
    }
  } else {
    // No cross-validation: the model keeps every factor and has no rating.
    g_PlsPress.ReSize(0);
    g_PlsSignificance.ReSize(0);
  }

  g_bPlsModelValid = 1;
  return r;
}
