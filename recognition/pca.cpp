// Principal component analysis of the prepared training set: the eigen step
// (shared with the loadings), the projection of the patterns and samples, the
// score plot records and the .pca result file.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/discr_power.h"
#include "recognition/live_drawing.h"
#include "recognition/projection_files.h"
#include "recognition/projection_globals.h"
#include "recognition/projection_strings.h"

int CAnalyse::PcaEigen(CFloatMatrix& E, CFloatVector& lambda) {
  const int n = g_nUsedSensors;
  const int P = g_nPatterns;
  if (n <= 0) return -1;
  // The spread needs two patterns: one gives no covariance (0 / 0).
  if (P < 2 || !g_pTrainingData) return 1;
  const auto& T = g_pTrainingData->data;

  std::vector<float> mean(static_cast<std::size_t>(n) + 1, 0.0f), sd(static_cast<std::size_t>(n) + 1, 0.0f);
  for (int j = 1; j <= n; ++j) {
    float sum = 0.0f;
    for (int p = 1; p <= P; ++p) sum += T[p][j];
    mean[j] = sum / static_cast<float>(P);
    float ss = 0.0f;
    for (int p = 1; p <= P; ++p) ss += (T[p][j] - mean[j]) * (T[p][j] - mean[j]);
    sd[j] = std::sqrt(ss / static_cast<float>(P - 1));
  }

  CFloatMatrix C(1, n, 1, n);
  const bool correlation = g_nKoVar == 1;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      float sum = 0.0f;
      for (int p = 1; p <= P; ++p) {
        float a = T[p][i] - mean[i];
        float b = T[p][j] - mean[j];
        if (correlation) {
          a /= sd[i];
          b /= sd[j];
        }
        sum += a * b;
      }
      C.data[i][j] = sum / static_cast<float>(P - 1);
    }
  }

  int rotations = 0;
  if (C.Jacobi(n, lambda, E, &rotations) != 0) return 1;
  E.EigenSort(lambda, n);

  float total = 0.0f;
  for (int j = 1; j <= n; ++j) total += lambda[j];
  auto percent = [&](int comp) { return comp < 1 || comp > n || total == 0.0f ? 0.0f : lambda[comp] * 100.0f / total; };
  g_fExplainedX = percent(g_nPlotCompX);
  g_fExplainedY = percent(g_nPlotCompY);
  g_fExplainedSum = g_fExplainedX + g_fExplainedY;
  return 0;
}

namespace {

// values[1..n] replaced by their scores under the eigenvectors E.
void Project(float* values, const CFloatMatrix& E, int n, std::vector<float>& score) {
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += static_cast<double>(E.data[k][j]) * values[k];
    score[static_cast<std::size_t>(j)] = static_cast<float>(s);
  }
  for (int j = 1; j <= n; ++j) values[j] = score[static_cast<std::size_t>(j)];
}

void Widen(float x, float y) {
  if (x < g_fPlotXMin) g_fPlotXMin = x;
  if (x > g_fPlotXMax) g_fPlotXMax = x;
  if (y < g_fPlotYMin) g_fPlotYMin = y;
  if (y > g_fPlotYMax) g_fPlotYMax = y;
}

// Divides the scores of each class's patterns by that class's deviation per
// component. A class of one pattern, or a component without spread in a
// class, has no deviation to divide by: those scores stay as they are.
void ScaleByClassDeviation(int P, int n) {
  auto& T = g_pTrainingData->data;
  for (int c = 1; c <= g_nSubstances; ++c) {
    int count = 0;
    for (int p = 1; p <= P; ++p)
      if (g_pMusterKlasse->GetAt(p) == c) ++count;
    if (count < 2) continue;
    for (int k = 1; k <= n; ++k) {
      double m = 0.0;
      for (int p = 1; p <= P; ++p)
        if (g_pMusterKlasse->GetAt(p) == c) m += T[p][k];
      m /= count;
      double ss = 0.0;
      for (int p = 1; p <= P; ++p)
        if (g_pMusterKlasse->GetAt(p) == c) ss += (T[p][k] - m) * (T[p][k] - m);
      double s = std::sqrt(ss / (count - 1));
      if (!(s > 0.0) || !std::isfinite(s)) continue;
      for (int p = 1; p <= P; ++p)
        if (g_pMusterKlasse->GetAt(p) == c) T[p][k] = static_cast<float>(T[p][k] / s);
    }
  }
}

std::string ClassName(int c) {
  return c >= 0 && c < static_cast<int>(g_SubstanceNames.size()) ? g_SubstanceNames[static_cast<std::size_t>(c)] : std::string();
}

}  // namespace

int CAnalyse::Pca() {
  const int P = g_nPatterns > 0 ? g_nPatterns : 0;
  const int n = g_nUsedSensors;
  const int samples = g_nSamples > 0 ? g_nSamples : 0;
  ClearPatternPoints(P + samples);
  ClearMeasPoints(samples);
  if (n <= 0) return -1;
  g_nPlotState = 1;

  CFloatMatrix E(1, n, 1, n);
  CFloatVector lambda(1, n);
  if (PcaEigen(E, lambda) != 0) return 3;

  auto& T = g_pTrainingData->data;
  std::vector<float> score(static_cast<std::size_t>(n) + 1);
  for (int p = 1; p <= P; ++p) Project(T[p], E, n, score);

  if (g_nStddevKlasse == 1 && samples == 0) ScaleByClassDeviation(P, n);

  const int cx = g_nPlotCompX, cy = g_nPlotCompY;
  g_fPlotXMin = g_fPlotXMax = g_pTrainingData->GetAt(1, cx);
  g_fPlotYMin = g_fPlotYMax = g_pTrainingData->GetAt(1, cy);
  for (int p = 2; p <= P; ++p) Widen(g_pTrainingData->GetAt(p, cx), g_pTrainingData->GetAt(p, cy));

  const DWORD code = g_Method.NormCode[5];
  const bool explicitRun = g_nAnalyseMode == ANALYSE_MODE_EXPLICIT;
  auto prepare = [&](int s) -> int {
    int r = PrepareMeasurement(s, code);
    if (r != 0) return r;
    Project(&g_pPreparedSample->data[0], E, n, score);
    return 0;
  };
  // Outside an explicit run no sample's scores are kept, drawn or written:
  // the passes leave the last sample's scores in the prepared sample and
  // return the code of the first sample that cannot be prepared. Only the
  // logarithm step can fail on a sample, so without it the last sample alone
  // gives the same result, and a sample's work stays the same however long
  // the measurement grows.
  const bool everySample = explicitRun || HasStep(code, PREP_LOGARITHM);
  const int firstSample = everySample ? 1 : std::max(samples, 1);
  for (int s = firstSample; s <= samples; ++s) {
    if (int r = prepare(s)) return r;
    if (explicitRun) Widen(g_pPreparedSample->GetAt(cx), g_pPreparedSample->GetAt(cy));
  }

  platform::TextFileWriter file;
  bool writing = false;
  if (g_bWriteResultFiles) {
    writing = file.Open(ReplaceExtension(g_szMusterFile, ".pca"));
    if (!writing) platform::MessageBoxId(IDS_PCA_FILE_OPEN_FAILED, MB_OK | MB_ICONEXCLAMATION);
  }
  auto put = [&](const std::string& text) {
    if (writing) file.Write(text);
  };

  CLiveDrawing* live = GetLiveDrawing();
  const int patternCapacity = PatternPointCount();
  if (P > 0) put("Pattern PCA values sorted by components\n");
  for (int p = 1; p <= P; ++p) {
    float x = g_pTrainingData->GetAt(p, cx), y = g_pTrainingData->GetAt(p, cy);
    int cls = g_pMusterKlasse->GetAt(p);
    if (g_pPatternPoints) {
      if (p - 1 < patternCapacity) g_pPatternPoints[p - 1] = PlotPoint{x, y, cls, 1};
    } else if (live) {
      live->PlotScorePointsLive(x, y, cls);
    }
    if (writing) {
      // The result lines cost most of the projection: formatted only for the file.
      std::string line = "[" + std::to_string(p) + "] " + ClassName(cls);
      for (int j = 1; j <= n; ++j) line += "\t" + ResultNumber(T[p][j]);
      put(line + "\n");
    }
  }

  if (!g_bDiscrPowerDone) {
    DiscriminationPower(&g_DiscrPower);
    g_bDiscrPowerDone = 1;
    if (writing) {
      const int S = g_DiscrPower.Nrows();
      std::string block = "\nDiscrimination power values sorted by classes\nCLASSES";
      for (int c = 1; c <= g_nSubstances; ++c) block += "\t" + ClassName(c);
      for (int r = 1; r <= g_nSubstances; ++r) {
        block += "\n" + ClassName(r);
        for (int c = 1; c <= g_nSubstances; ++c) block += "\t" + ResultNumber(r <= S && c <= S ? g_DiscrPower(r, c) : 0.0);
      }
      put(block + "\n");
    }
  }

  const int measCapacity = MeasPointCount();
  if (explicitRun && samples > 0) put("\nMeasurement PCA values sorted by components\n" + g_szMessFile);
  float x0 = 0.0f, y0 = 0.0f;
  int result = 0;
  for (int s = firstSample; s <= samples; ++s) {
    if ((result = prepare(s)) != 0) break;
    if (!explicitRun) continue;
    if (writing) {
      std::string line = "\n[" + std::to_string(s) + "]";
      for (int j = 1; j <= n; ++j) line += "\t" + ResultNumber(g_pPreparedSample->GetAt(j));
      put(line);
    }
    float x = g_pPreparedSample->GetAt(cx), y = g_pPreparedSample->GetAt(cy);
    if (s >= 2) {
      int valid = g_bPcaDrawMeasurementLine ? 1 : 0;
      if (g_pMeasPoints) {
        if (s - 2 < measCapacity) g_pMeasPoints[s - 2] = PlotSegment{x0, y0, 0, valid, x, y};
      } else if (live) {
        live->DrawScoreFrameLive(x0, y0, x, y, -1);
      }
    }
    x0 = x;
    y0 = y;
  }

  // What was written stays, also when a sample could not be prepared.
  if (writing) file.Commit();
  if (result != 0) return result;
  InvalidateMessFrame();
  InvalidateTextFrame();
  g_bDataChanged = 0;
  return 0;
}
