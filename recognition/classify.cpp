// Classification of the samples of the current measurement by every selected
// classifier, with the change records of the class plot and live drawing.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "data/datei_files.h"
#include "data/globals.h"
#include "platform/text_codec.h"
#include "recognition/analyse.h"
#include "recognition/knn.h"
#include "recognition/live_drawing.h"
#include "recognition/neuro.h"
#include "recognition/parallel_samples.h"

BYTE g_bAutoRecognition = 0;
BYTE g_bWriteResultFiles = 0;

namespace {

constexpr DWORD kDoneBit[5] = {0x1, 0x2, 0x4, 0x8, 0};

ClassChangeRecord* ChangeRecord(int sample, int method) {
  if (!g_pClassChanges || sample < 1 || sample > g_nMaxDataVectors) return nullptr;
  return &g_pClassChanges[5 * (sample - 1) + (method - 1)];
}

int ClassOf(int method, int sample) {
  return g_pClassIndex ? static_cast<BYTE>(g_pClassIndex->GetAt(method, sample)) : 0;
}

void SetClass(int method, int sample, int nClass) {
  if (g_pClassIndex) g_pClassIndex->SetAt(static_cast<char>(nClass), method, sample);
}

void RecordChange(int sample, int method) {
  if (ClassChangeRecord* r = ChangeRecord(sample, method))
    *r = {sample - 1, ClassOf(method, sample - 1), sample, ClassOf(method, sample), method, 1};
}

void DrawStep(int sample, int method, bool inViewOnly) {
  CLiveDrawing* view = GetLiveDrawing();
  if (!view || sample < 2) return;
  if (inViewOnly && (sample < g_nViewFirstSample || sample > g_nViewLastSample)) return;
  view->PlotClassifierLive(sample - 1, ClassOf(method, sample - 1), sample, ClassOf(method, sample), method);
}

int LastSample() { return std::clamp(g_nSamples, 0, g_nMaxDataVectors); }

// The discriminant analysis gives the class probabilities in the order in
// which the classes first appear among the patterns. The class index, the
// class values and the report want column c to be class c of the pattern set:
// a set that lists a later class first, or has no pattern of some class,
// would otherwise get its classes swapped or shifted. Classes without
// patterns get a column of zeros.
void ProbabilitiesByClass(CFloatMatrix& probability, const CIntVector& classes) {
  std::vector<int> order;  // labels in order of first appearance
  for (int i = classes.GetLo(); i <= classes.GetHi(); ++i) {
    int label = classes[i];
    if (label < 1) return;  // not a class index: leave the columns as they are
    if (std::find(order.begin(), order.end(), label) == order.end()) order.push_back(label);
  }
  bool inOrder = true;
  for (std::size_t c = 0; c < order.size(); ++c) inOrder = inOrder && order[c] == static_cast<int>(c) + 1;
  if (inOrder || probability.IsEmpty()) return;
  int width = *std::max_element(order.begin(), order.end());
  CFloatMatrix byClass(probability.GetRowLo(), probability.GetRowHi(), 1, width);
  for (int r = probability.GetRowLo(); r <= probability.GetRowHi(); ++r)
    for (std::size_t c = 0; c < order.size(); ++c)
      byClass.data[r][order[c]] = probability.GetAt(r, static_cast<int>(c) + 1);
  probability = byClass;
}

int Dfa() {
  int rc = CAnalyse::PrepareTrainingSet(g_Method.NormCode[4]);
  if (rc) return rc;
  int P = std::min(g_nPatterns, g_pMusterKlasse ? g_pMusterKlasse->GetHi() : 0);
  int U = g_nUsedSensors;
  int N = LastSample();
  if (P < 1) return 1;
  if (U < 1) return LDA_ERR_COLUMNS;  // no channel: the LDA's answer for too few columns
  CFloatMatrix training(1, P, 1, U), samples(0, N, 1, U), probability;
  CIntVector classes(1, P);
  const CFloatMatrix& prepared = *g_pTrainingData;
  const bool inRange = prepared.Contains(1, 1) && prepared.Contains(P, U);
  for (int i = 1; i <= P; ++i) {
    if (inRange)
      std::copy_n(&prepared.data[i][1], U, &training.data[i][1]);
    else
      for (int j = 1; j <= U; ++j) training.data[i][j] = prepared.GetAt(i, j);
    classes[i] = g_pMusterKlasse->data[i];
  }
  for (int s = 0; s <= N; ++s) {
    rc = CAnalyse::PrepareMeasurement(s, g_Method.NormCode[4]);
    if (rc) return rc;
    for (int j = 1; j <= U; ++j) samples.data[s][j] = g_pPreparedSample->GetAt(j);
  }
  rc = CAnalyse::Lda(&training, &classes, &samples, &probability);
  if (rc) return rc;
  ProbabilitiesByClass(probability, classes);

  for (int s = 0; s <= N; ++s) {
    float p = 0.0f;
    int column = 0;
    for (int c = 1; c <= probability.GetColHi(); ++c) {
      float v = probability.GetAt(s, c);
      if (v > p) p = v, column = c;
    }
    bool found = column != 0 && p >= g_Method.m_fDfaProbability;
    SetClass(METHOD_DFA, s, found ? column : 0);
    if (g_pClassResult) g_pClassResult->SetAt(found ? p : 1.0f - p, 4, s);
  }
  for (int s = 1; s <= N; ++s) {
    RecordChange(s, METHOD_DFA);
    DrawStep(s, METHOD_DFA, true);
  }
  if (g_bAutoRecognition == 1 && !g_strAutoRecStoff.empty()) CDateiFiles::WriteResultText(probability);
  return 0;
}

// One sample's class by the classifier of method (1..4); rc 0 when it has one.
int ClassifyOne(int method, DWORD code, int s, BYTE* cls) {
  if (int rc = CAnalyse::PrepareMeasurement(s, code)) return rc;
  *cls = 0;
  switch (method) {
    case METHOD_EUKLID:
      *cls = ClassifyEuklid(s);
      return 0;
    case METHOD_KORRELATION:
      *cls = ClassifyKorrelation(s);
      return 0;
    case METHOD_MAHALANOBIS:
      return CAnalyse::ClassifyMahalanobis(s, cls);
    default:
      return CNeuro::Classify(s, cls);
  }
}

// Samples are classified in blocks on every core and taken over in sample
// order, block by block, so the view's steps and the results come as from one
// thread. Short runs (the one new sample of an acquisition) stay on this one.
constexpr int kParallelBlock = 4096;
constexpr int kParallelFrom = 512;

int PerSample(int method) {
  DWORD code = g_Method.NormCode[method - 1];
  int rc = CAnalyse::PrepareTrainingSet(code);
  if (rc) return rc;
  const DWORD bit = kDoneBit[method - 1];
  const int last = LastSample();
  auto take = [&](int s, int result, BYTE cls) {
    if (result) return result;
    SetClass(method, s, cls);
    RecordChange(s, method);
    g_pMethodDone[s] |= static_cast<BYTE>(bit);
    DrawStep(s, method, false);
    return 0;
  };
  std::vector<BYTE> classes;
  std::vector<int> results;
  for (int s = 1; s <= last;) {
    if (g_pMethodDone[s] & bit) {
      if (ClassChangeRecord* r = ChangeRecord(s, method)) r->valid = 1;
      ++s;
      continue;
    }
    // The distance model is built by the first sample that needs it.
    const bool rebuild = method == METHOD_MAHALANOBIS && (g_bRebuildMahalanobis || g_bRebuildClassMeans);
    if (rebuild || last - s + 1 < kParallelFrom) {
      BYTE cls = 0;
      rc = ClassifyOne(method, code, s, &cls);
      if ((rc = take(s, rc, cls))) return rc;
      ++s;
      continue;
    }
    const int end = std::min(last, s + kParallelBlock - 1);
    classes.assign(static_cast<std::size_t>(end - s + 1), 0);
    results.assign(classes.size(), 0);
    const int first = s;
    ForEachSampleInParallel(first, end, [&](int t) {
      if (g_pMethodDone[t] & bit) return;
      const std::size_t i = static_cast<std::size_t>(t - first);
      results[i] = ClassifyOne(method, code, t, &classes[i]);
    });
    for (; s <= end; ++s) {
      if (g_pMethodDone[s] & bit) {
        if (ClassChangeRecord* r = ChangeRecord(s, method)) r->valid = 1;
        continue;
      }
      const std::size_t i = static_cast<std::size_t>(s - first);
      if ((rc = take(s, results[i], classes[i]))) return rc;
    }
  }
  return 0;
}

// Case-insensitive comparison of two names, also for the accented letters
// of the Windows-1252 set the names are stored in.
int Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}

bool SameName(const std::string& a, const std::string& b) {
  std::string x = platform::Utf8ToCp1252(a), y = platform::Utf8ToCp1252(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (Fold(static_cast<unsigned char>(x[i])) != Fold(static_cast<unsigned char>(y[i]))) return false;
  return true;
}

}  // namespace

int CAnalyse::Classify() {
  if (!g_pClassChanges || !g_pMethodDone) AllocResults();
  for (int s = g_nViewFirstSample + 1; s <= std::min(g_nViewLastSample, g_nMaxDataVectors); ++s)
    for (int m = 1; m <= 5; ++m)
      if (ClassChangeRecord* r = ChangeRecord(s, m)) r->valid = 0;

  bool sensorPeak = g_Method.m_nProcedure == 3;
  if (sensorPeak) {
    // Fills sample row 0 with the averages of the sensor peak windows.
    int first = 0, last = 0;
    CMuster::LocatePattern(&first, &last);
  }

  if (IsMethodSelected(ALGO_DFA)) {
    int rc = Dfa();
    if (rc) return rc;
  }
  const DWORD bits[4] = {ALGO_EUKLID, ALGO_KORRELATION, ALGO_MAHALANOBIS, ALGO_NEURONAL};
  for (int m = 1; m <= 4; ++m) {
    if (!IsMethodSelected(bits[m - 1])) continue;
    int rc = PerSample(m);
    if (rc) return rc;
  }
  if (sensorPeak)
    for (int m = 1; m <= 5; ++m) SetClass(m, 0, ClassOf(m, 1));

  if (CLiveDrawing* view = GetLiveDrawing()) {
    for (int s = g_nViewFirstSample + 1; s <= std::min(g_nViewLastSample, g_nSamples); ++s) {
      int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
      if (phase >= 1) view->DrawMarkers(s, phase, 2);
    }
  }
  InvalidateTextFrame();
  return 0;
}

int CAnalyse::CheckClassNames() {
  if (!(IsMethodSelected(ALGO_NEURONAL) && (g_MethodFlags & 0x40077) != 0)) return 1;
  int N = g_nNetClasses;
  if (g_nSubstances < N) return 0;
  for (int i = 1; i <= N; ++i) {
    if (static_cast<std::size_t>(i) >= g_NetClassNames.size() || static_cast<std::size_t>(i) >= g_SubstanceNames.size())
      return 0;
    if (!SameName(g_NetClassNames[static_cast<std::size_t>(i)], g_SubstanceNames[static_cast<std::size_t>(i)])) return 0;
  }
  return 1;
}
