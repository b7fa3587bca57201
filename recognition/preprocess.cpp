// Preprocessing of the training set and of single samples by the four-byte
// step codes, with the statistics of the training set kept for the samples.
#include <algorithm>
#include <cmath>

#include "data/globals.h"
#include "recognition/analyse.h"

int g_nDataPrepState = 0;

namespace {

BYTE StepOf(DWORD code, int i) { return static_cast<BYTE>((code >> (24 - 8 * i)) & 0xFF); }

bool IsUsed(int channel) { return channel >= 1 && channel <= METHOD_CHANNELS && g_Method.m_bChannels[channel - 1] == 1; }

float RawValue(float v, int channel) {
  if (g_Method.m_bG_G0 && channel <= METHOD_CHANNELS && g_Method.m_G_G0Channels[channel - 1] != 0) return 1.0f / v;
  return v;
}

// Channels that take part: those both the measurement and the pattern set
// have. A measurement with more channels than the patterns would otherwise be
// compared with training columns that hold nothing.
int CommonChannels() { return std::min(g_nMeasChannels, g_nPatternChannels); }

int PatternRows() {
  if (!g_pTrainingData || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nPatterns, 0, g_pTrainingData->GetRowHi());
}

int UsedColumns() {
  if (!g_pTrainingData || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nUsedSensors, 0, g_pTrainingData->GetColHi());
}

void SetStat(int row, int col, double v) {
  if (g_pNormStats) g_pNormStats->SetAt(static_cast<float>(v), row, col);
}
float Stat(int row, int col) { return g_pNormStats ? g_pNormStats->GetAt(row, col) : 0.0f; }

// Unit length after folding: values below 1 enter as 1/x - 1, others as x - 1.
void UnitLength(float* x, int n, bool foldAtOne) {
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    double v = x[j];
    double y = (foldAtOne ? v >= 1.0 : v > 1.0) ? v - 1.0 : 1.0 / v - 1.0;
    x[j] = static_cast<float>(y);
    sum += y * y;
  }
  double len = std::sqrt(sum);
  for (int j = 1; j <= n; ++j) x[j] = static_cast<float>(x[j] / len);
}

bool Logarithm(float* x, int n) {
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    if (!(x[j] > 0.0f)) return false;
    sum += std::log(static_cast<double>(x[j]));
  }
  if (sum == 0.0) return false;
  for (int j = 1; j <= n; ++j) x[j] = static_cast<float>(std::log(static_cast<double>(x[j])) / sum);
  return true;
}

}  // namespace

int NormMeanCentre() {
  int P = PatternRows(), U = UsedColumns();
  auto d = g_pTrainingData->data;
  for (int j = 1; j <= U; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= P; ++i) sum += d[i][j];
    float mean = static_cast<float>(sum / P);
    for (int i = 1; i <= P; ++i) d[i][j] -= mean;
    SetStat(g_nDataPrepState + 1, j, mean);
  }
  return 0;
}

int NormVectorLength() {
  int P = PatternRows(), U = UsedColumns();
  for (int i = 1; i <= P; ++i) UnitLength(g_pTrainingData->data[i], U, true);
  return 0;
}

int NormMinMax() {
  int P = PatternRows(), U = UsedColumns();
  auto d = g_pTrainingData->data;
  for (int j = 1; j <= U; ++j) {
    float lo = d[1][j], hi = d[1][j];
    for (int i = 2; i <= P; ++i) {
      lo = std::min(lo, d[i][j]);
      hi = std::max(hi, d[i][j]);
    }
    float range = hi - lo;
    if (range <= 0.0f) return 1;
    for (int i = 1; i <= P; ++i) d[i][j] = (d[i][j] - lo) / range;
    SetStat(g_nDataPrepState + 1, j, lo);
    SetStat(g_nDataPrepState + 2, j, range);
  }
  return 0;
}

int NormAutoscaleColumns() {
  int P = PatternRows(), U = UsedColumns();
  auto d = g_pTrainingData->data;
  for (int j = 1; j <= U; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= P; ++i) sum += d[i][j];
    double mean = sum / P;
    double ss = 0.0;
    for (int i = 1; i <= P; ++i) ss += (d[i][j] - mean) * (d[i][j] - mean);
    double dev = std::sqrt(ss / (P - 1));
    if (!(dev != 0.0) || std::isnan(dev)) return 1;
    float m = static_cast<float>(mean), s = static_cast<float>(dev);
    for (int i = 1; i <= P; ++i) d[i][j] = (d[i][j] - m) / s;
    SetStat(g_nDataPrepState + 1, j, m);
    SetStat(g_nDataPrepState + 2, j, s);
  }
  return 0;
}

int NormLogarithm() {
  int P = PatternRows(), U = UsedColumns();
  for (int i = 1; i <= P; ++i)
    if (!Logarithm(g_pTrainingData->data[i], U)) return 1;
  return 0;
}

int CAnalyse::PrepareTrainingSet(DWORD code) {
  if (g_nPatterns < 1) return PREP_ERR_NO_PATTERNS;
  if (!g_pTrainingData || g_pTrainingData->IsEmpty() || !g_pMusterDaten) return PREP_ERR_NO_PATTERNS;
  int P = PatternRows();
  int colHi = g_pTrainingData->GetColHi();
  int common = CommonChannels();
  for (int i = 1; i <= P; ++i) {
    float* row = g_pTrainingData->data[i];
    int u = 0;
    for (int c = 1; c <= common && u < colHi; ++c)
      if (IsUsed(c)) row[++u] = RawValue(g_pMusterDaten->GetAt(i, c), c);
    for (int j = u + 1; j <= std::min(g_nPatternChannels, colHi); ++j) row[j] = 0.0f;
  }
  int U = 0;
  for (int c = 1; c <= common; ++c)
    if (IsUsed(c)) ++U;
  g_nUsedSensors = std::min(U, colHi);

  g_nDataPrepState = 0;
  for (int i = 0; i < 4; ++i) {
    switch (StepOf(code, i)) {
      case PREP_CENTRE:
        if (NormMeanCentre()) return PREP_ERR_CENTRE;
        g_nDataPrepState += 1;
        break;
      case PREP_UNIT_LENGTH:
        if (NormVectorLength()) return PREP_ERR_UNIT_LENGTH;
        break;
      case PREP_MIN_MAX:
        if (NormMinMax()) return PREP_ERR_MIN_MAX;
        g_nDataPrepState += 2;
        break;
      case PREP_AUTOSCALE:
        if (NormAutoscaleColumns()) return PREP_ERR_AUTOSCALE;
        g_nDataPrepState += 2;
        break;
      case PREP_LOGARITHM:
        if (NormLogarithm()) return PREP_ERR_LOGARITHM;
        break;
      default:
        break;
    }
  }
  g_bDataChanged = 1;
  return 0;
}

int CAnalyse::PrepareMeasurement(int sample, DWORD code) {
  if (!g_pPreparedSample || g_pPreparedSample->GetSize() == 0) return 0;
  CFloatVector& out = *g_pPreparedSample;
  int hi = out.GetHi();
  int common = CommonChannels();
  int u = 0;
  for (int c = 1; c <= common && u < hi; ++c)
    if (IsUsed(c)) out.data[++u] = RawValue(g_pMessDaten ? g_pMessDaten->GetAt(sample, c) : 0.0f, c);
  for (int j = u + 1; j <= std::min(g_nMeasChannels, hi); ++j) out.data[j] = 0.0f;

  int U = std::clamp(g_nUsedSensors, 0, hi);
  float* x = &out.data[0];
  int a = 1, b = 2;
  for (int i = 0; i < 4; ++i) {
    switch (StepOf(code, i)) {
      case PREP_CENTRE:
        for (int j = 1; j <= U; ++j) x[j] -= Stat(a, j);
        ++a, ++b;
        break;
      case PREP_UNIT_LENGTH:
        UnitLength(x, U, false);
        break;
      case PREP_MIN_MAX:
      case PREP_AUTOSCALE:
        for (int j = 1; j <= U; ++j) x[j] = (x[j] - Stat(a, j)) / Stat(b, j);
        a += 2, b += 2;
        break;
      case PREP_LOGARITHM:
        if (!Logarithm(x, U)) return 2;
        break;
      default:
        break;
    }
  }
  return 0;
}
