// Preprocessing of the training set and of single samples by the four-byte
// step codes, with the statistics of the training set kept for the samples.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "data/globals.h"
#include "recognition/parallel_samples.h"
#include "recognition/analyse.h"

// Number of rows of g_pNormStats filled by the steps finished so far. A step writes its statistics
// to rows state + 1 and state + 2, and Prepare advances the count only after the step has
// succeeded: by 1 for centring, by 2 for min-max and autoscaling.
int g_nDataPrepState = 0;

namespace {

// Step 0 is the most significant byte, so 0x01020304 yields 1, 2, 3, 4 for i = 0 to 3.
BYTE StepOf(DWORD code, int i) { return static_cast<BYTE>((code >> (24 - 8 * i)) & 0xFF); }

// Channels count from 1 here but from 0 in m_bChannels; a number outside the table counts as
// unused.
bool IsUsed(int channel) { return channel >= 1 && channel <= METHOD_CHANNELS && g_Method.m_bChannels[channel - 1] == 1; }

// A flagged channel enters as its reciprocal, 4 as 0.25. Patterns and samples both pass through
// here, which keeps them comparable.
float RawValue(float v, int channel) {
  if (g_Method.m_bG_G0 && channel <= METHOD_CHANNELS && g_Method.m_G_G0Channels[channel - 1] != 0) return 1.0f / v;
  return v;
}

// Channels that take part: those both the measurement and the pattern set
// have. A measurement with more channels than the patterns would otherwise be
// compared with training columns that hold nothing.
int CommonChannels() { return std::min(g_nMeasChannels, g_nPatternChannels); }

// The pattern count is clamped to the matrix, so a count larger than the matrix cannot lead the
// row loops past its end.
int PatternRows() {
  if (!g_pTrainingData || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nPatterns, 0, g_pTrainingData->GetRowHi());
}

int UsedColumns() {
  if (!g_pTrainingData || g_pTrainingData->IsEmpty()) return 0;
  return std::clamp(g_nUsedSensors, 0, g_pTrainingData->GetColHi());
}

// Without a statistics matrix the value is dropped, and Stat answers 0.
void SetStat(int row, int col, double v) {
  if (g_pNormStats) g_pNormStats->SetAt(static_cast<float>(v), row, col);
}
float Stat(int row, int col) { return g_pNormStats ? g_pNormStats->GetAt(row, col) : 0.0f; }

// Unit length after folding: values below 1 enter as 1/x - 1, others as x - 1.
void UnitLength(float* x, int n, bool foldAtOne) {
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    double v = x[j];
    // Folding weighs a ratio and its inverse alike: 2 and 0.5 both become 1. At exactly 1 both
    // branches give 0, so foldAtOne does not change the result.
    double y = (foldAtOne ? v >= 1.0 : v > 1.0) ? v - 1.0 : 1.0 / v - 1.0;
    x[j] = static_cast<float>(y);
    sum += y * y;
  }
  double len = std::sqrt(sum);
  for (int j = 1; j <= n; ++j) x[j] = static_cast<float>(x[j] / len);
}

// Replaces each value by its share of the summed natural logarithms: logarithms 1 and 3 become
// 0.25 and 0.75. Both checks come before the first write, so a refused row is left unchanged.
bool Logarithm(float* x, int n) {
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    // The negated comparison also refuses NaN, which x[j] <= 0 would let through.
    if (!(x[j] > 0.0f)) return false;
    sum += std::log(static_cast<double>(x[j]));
  }
  // The sum is the divisor below. It is 0 for a row of ones and also for n = 0.
  if (sum == 0.0) return false;
  for (int j = 1; j <= n; ++j) x[j] = static_cast<float>(std::log(static_cast<double>(x[j])) / sum);
  return true;
}

}  // namespace

// Subtracts each column's mean over the patterns and records it, so that PrepareMeasurement can
// take the same mean from a sample.
int NormMeanCentre() {
  int P = PatternRows(), U = UsedColumns();
  auto d = g_pTrainingData->data;
  for (int j = 1; j <= U; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= P; ++i) sum += d[i][j];
    // Rounded to float before use, so the patterns are shifted by exactly the value that is stored
    // for the samples.
    float mean = static_cast<float>(sum / P);
    for (int i = 1; i <= P; ++i) d[i][j] -= mean;
    SetStat(g_nDataPrepState + 1, j, mean);
  }
  return 0;
}

// Works along rows, each pattern by itself, so it has no statistics to keep and the state does not
// advance.
int NormVectorLength() {
  int P = PatternRows(), U = UsedColumns();
  for (int i = 1; i <= P; ++i) UnitLength(g_pTrainingData->data[i], U, true);
  return 0;
}

// Maps each column onto 0 to 1 and records its minimum and range: 2, 4, 6 become 0, 0.5, 1 with 2
// and 4 recorded. A failure in a later column leaves the earlier ones already scaled.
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
    // A column of equal values has no range to divide by.
    if (range <= 0.0f) return 1;
    for (int i = 1; i <= P; ++i) d[i][j] = (d[i][j] - lo) / range;
    SetStat(g_nDataPrepState + 1, j, lo);
    SetStat(g_nDataPrepState + 2, j, range);
  }
  return 0;
}

// Brings each column to mean 0 and sample standard deviation 1: 1, 2, 3 become -1, 0, 1 with mean
// 2 and deviation 1 recorded.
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
    // A constant column gives 0, and a single pattern gives 0 / 0, which is NaN; neither can serve
    // as a divisor.
    if (!(dev != 0.0) || std::isnan(dev)) return 1;
    float m = static_cast<float>(mean), s = static_cast<float>(dev);
    for (int i = 1; i <= P; ++i) d[i][j] = (d[i][j] - m) / s;
    SetStat(g_nDataPrepState + 1, j, m);
    SetStat(g_nDataPrepState + 2, j, s);
  }
  return 0;
}

// Works along rows and keeps no statistics. It stops at the first row that Logarithm refuses, with
// the rows before it already replaced.
int NormLogarithm() {
  int P = PatternRows(), U = UsedColumns();
  for (int i = 1; i <= P; ++i)
    if (!Logarithm(g_pTrainingData->data[i], U)) return 1;
  return 0;
}

namespace {

// Prepared training sets are kept per code together with everything the
// preparation reads, so that classifying sample after sample of a growing
// measurement copies the prepared matrix back instead of preparing it again.
// The raw patterns are compared in full: their writers (pattern files, the
// drift compensation, the pattern dialogs) change them in place and give no
// signal, and a comparison costs no more than a copy.
struct PrepInputs {
  // The default of -1 patterns never equals a real count, so the first comparison after start or
  // after a reset fails and the inputs are read.
  int patterns = -1, patternChannels = 0, measChannels = 0;
  int trainRows = 0, trainCols = 0, statsRowLo = 0, statsRowHi = -1, statsColLo = 0, statsColHi = -1;
  BYTE channels[METHOD_CHANNELS] = {};
  int reciprocal[METHOD_CHANNELS] = {};
  BYTE reciprocalOn = 0;
  std::vector<float> raw;  // patterns 1..P, channels 1..common, row after row

  // Leaves out raw, which SameRaw compares separately and only when the settings agree.
  bool SameSettings(const PrepInputs& o) const {
    return patterns == o.patterns && patternChannels == o.patternChannels && measChannels == o.measChannels &&
           trainRows == o.trainRows && trainCols == o.trainCols && statsRowLo == o.statsRowLo &&
           statsRowHi == o.statsRowHi && statsColLo == o.statsColLo && statsColHi == o.statsColHi &&
           reciprocalOn == o.reciprocalOn && std::equal(std::begin(channels), std::end(channels), o.channels) &&
           std::equal(std::begin(reciprocal), std::end(reciprocal), o.reciprocal);
  }
};

// The outcome of one code: the two matrices flattened row by row, and the values of g_nUsedSensors
// and g_nDataPrepState that belong to them.
struct PrepEntry {
  DWORD code = 0;
  int used = 0, state = 0;
  std::vector<float> training;  // rows 1..P, columns 1..width
  std::vector<float> stats;     // rows 1..state, columns 1..used
};

// All entries stem from the one set of inputs; when that changes they are dropped together.
struct PrepCache {
  PrepInputs inputs;
  int width = 0;  // training columns the preparation writes
  std::vector<PrepEntry> entries;
};

PrepCache& Cache() {
  static PrepCache cache;
  return cache;
}

// Index-range layout the cache relies on: 1-based training matrix and raw
// patterns that hold every row and channel the preparation reads.
bool Cacheable(int P, int common) {
  // The copies start at element [i][1] and run along the row, so both matrices must begin at index
  // 1 and the raw patterns must reach P rows and the common channels.
  const CFloatMatrix& t = *g_pTrainingData;
  const CFloatMatrix& m = *g_pMusterDaten;
  return t.GetRowLo() == 1 && t.GetColLo() == 1 && !m.IsEmpty() && m.GetRowLo() == 1 && m.GetColLo() == 1 &&
         m.GetRowHi() >= P && m.GetColHi() >= common;
}

void ReadSettings(PrepInputs& in, int P) {
  in.patterns = P;
  in.patternChannels = g_nPatternChannels;
  in.measChannels = g_nMeasChannels;
  in.trainRows = g_pTrainingData->GetRowHi();
  in.trainCols = g_pTrainingData->GetColHi();
  if (g_pNormStats && !g_pNormStats->IsEmpty()) {
    in.statsRowLo = g_pNormStats->GetRowLo(), in.statsRowHi = g_pNormStats->GetRowHi();
    in.statsColLo = g_pNormStats->GetColLo(), in.statsColHi = g_pNormStats->GetColHi();
  } else {
    // An empty statistics matrix is recorded just like an absent one.
    in.statsRowLo = 0, in.statsRowHi = -1, in.statsColLo = 0, in.statsColHi = -1;
  }
  std::copy(std::begin(g_Method.m_bChannels), std::end(g_Method.m_bChannels), in.channels);
  std::copy(std::begin(g_Method.m_G_G0Channels), std::end(g_Method.m_G_G0Channels), in.reciprocal);
  in.reciprocalOn = g_Method.m_bG_G0;
}

bool SameRaw(const std::vector<float>& raw, int P, int common) {
  // The size is checked first because the block may have been read for other counts than those now
  // compared.
  if (raw.size() != static_cast<std::size_t>(P) * static_cast<std::size_t>(common)) return false;
  if (raw.empty()) return true;  // no channel in common: nothing to compare
  const float* r = raw.data();
  // Compares bit patterns, not values: identical NaNs match, while 0 and -0 differ, which costs
  // only a new preparation.
  for (int i = 1; i <= P; ++i, r += common)
    if (std::memcmp(r, &g_pMusterDaten->data[i][1], sizeof(float) * static_cast<std::size_t>(common)) != 0) return false;
  return true;
}

void ReadRaw(std::vector<float>& raw, int P, int common) {
  raw.resize(static_cast<std::size_t>(P) * static_cast<std::size_t>(common));
  if (raw.empty()) return;
  float* r = raw.data();
  for (int i = 1; i <= P; ++i, r += common)
    std::memcpy(r, &g_pMusterDaten->data[i][1], sizeof(float) * static_cast<std::size_t>(common));
}

// Puts a kept preparation back as PrepareTrainingSet would have left it.
void Restore(const PrepEntry& e, int P, int width) {
  const float* t = e.training.data();
  for (int i = 1; i <= P; ++i, t += width)
    std::memcpy(&g_pTrainingData->data[i][1], t, sizeof(float) * static_cast<std::size_t>(width));
  // Read in the order Keep wrote them, row outside and column inside.
  const float* s = e.stats.data();
  for (int r = 1; r <= e.state; ++r)
    for (int j = 1; j <= e.used; ++j) SetStat(r, j, *s++);
  g_nUsedSensors = e.used;
  g_nDataPrepState = e.state;
}

// Has to follow a successful Prepare directly, since it takes the matrices and both globals as
// they stand.
void Keep(PrepEntry& e, int P, int width) {
  e.used = g_nUsedSensors;
  e.state = g_nDataPrepState;
  e.training.resize(static_cast<std::size_t>(P) * static_cast<std::size_t>(width));
  float* t = e.training.data();
  for (int i = 1; i <= P; ++i, t += width)
    std::memcpy(t, &g_pTrainingData->data[i][1], sizeof(float) * static_cast<std::size_t>(width));
  e.stats.clear();
  for (int r = 1; r <= e.state; ++r)
    for (int j = 1; j <= e.used; ++j) e.stats.push_back(Stat(r, j));
}

// Codes kept at once: one per method entry is plenty.
constexpr std::size_t kMaxKeptCodes = 16;

// Fills the training matrix from the raw patterns, then runs the four steps in order on it, each
// working on the result of the one before. The first step to fail ends the run with its own error
// code.
int Prepare(DWORD code) {
  int P = PatternRows();
  int colHi = g_pTrainingData->GetColHi();
  int common = CommonChannels();
  // Used channels are packed to the left: with channels 1 and 3 of 3 in use, a row holds raw 1,
  // raw 3 and 0.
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
  // Set before the steps, because they take their column count from it through UsedColumns.
  g_nUsedSensors = std::min(U, colHi);

  // Restarted for every run, else the statistics would land behind those of the run before.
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
  return 0;
}

}  // namespace

void ForgetPreparedTrainingSets() {
  PrepCache& cache = Cache();
  // The reset inputs match no real pattern count, so the next preparation starts afresh.
  cache.entries.clear();
  cache.entries.shrink_to_fit();
  cache.inputs = PrepInputs{};
}

// Puts back a kept result when the inputs and the code are unchanged, otherwise prepares and keeps
// the new one. On failure nothing is kept and g_bDataChanged stays as it was.
int CAnalyse::PrepareTrainingSet(DWORD code) {
  if (g_nPatterns < 1) return PREP_ERR_NO_PATTERNS;
  if (!g_pTrainingData || g_pTrainingData->IsEmpty() || !g_pMusterDaten) return PREP_ERR_NO_PATTERNS;
  int P = PatternRows();
  int common = std::max(0, CommonChannels());
  if (!Cacheable(P, common)) {
    if (int rc = Prepare(code)) return rc;
    g_bDataChanged = 1;
    return 0;
  }

  PrepCache& cache = Cache();
  PrepInputs now;
  ReadSettings(now, P);
  if (!now.SameSettings(cache.inputs) || !SameRaw(cache.inputs.raw, P, common)) {
    cache.entries.clear();
    // Takes over the old buffer so that ReadRaw can reuse its memory.
    now.raw.swap(cache.inputs.raw);
    ReadRaw(now.raw, P, common);
    cache.inputs = std::move(now);
    // Depends only on values held in the inputs, so it stays valid until they change.
    cache.width = std::max(0, std::min(g_nPatternChannels, g_pTrainingData->GetColHi()));
  }
  int width = std::max(cache.width, 0);
  for (const PrepEntry& e : cache.entries)
    if (e.code == code && e.used <= width) {
      Restore(e, P, width);
      g_bDataChanged = 1;
      return 0;
    }

  if (int rc = Prepare(code)) return rc;
  if (g_nUsedSensors <= width) {
    // Entries stand in the order they were made and a hit does not move them, so the one made
    // first is dropped.
    if (cache.entries.size() >= kMaxKeptCodes) cache.entries.erase(cache.entries.begin());
    cache.entries.emplace_back();
    cache.entries.back().code = code;
    Keep(cache.entries.back(), P, width);
  }
  g_bDataChanged = 1;
  return 0;
}

bool CAnalyse::HasStep(DWORD code, BYTE step) {
  for (int i = 0; i < 4; ++i)
    if (StepOf(code, i) == step) return true;
  return false;
}

// Repeats the steps on one sample with the statistics of the training set. PrepareTrainingSet must
// have run last with the same code, since g_nUsedSensors and g_pNormStats describe that run.
// Returns 2 when the logarithm is refused.
int CAnalyse::PrepareMeasurement(int sample, DWORD code) {
  if (!PreparedSample() || PreparedSample()->GetSize() == 0) return 0;
  CFloatVector& out = *PreparedSample();
  int hi = out.GetHi();
  int common = CommonChannels();
  // Packed in the same order as the training rows, so column j means the same channel in both.
  int u = 0;
  for (int c = 1; c <= common && u < hi; ++c)
    if (IsUsed(c)) out.data[++u] = RawValue(g_pMessDaten ? g_pMessDaten->GetAt(sample, c) : 0.0f, c);
  for (int j = u + 1; j <= std::min(g_nMeasChannels, hi); ++j) out.data[j] = 0.0f;

  int U = std::clamp(g_nUsedSensors, 0, hi);
  float* x = &out.data[0];
  // Rows of the next step's statistics, advanced as the training run advanced its state: centring
  // followed by autoscaling reads row 1, then rows 2 and 3.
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
        // Both steps stored an offset and a divisor, so one formula serves both. With minimum 2
        // and range 4 a sample value of 8 gives 1.5; samples are not limited to 0 to 1.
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
