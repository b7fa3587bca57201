#include "recognition/analyse_results.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "recognition/analyse.h"

PlotPoint* g_pPatternPoints = nullptr;
PlotPoint* g_pLoadingPoints = nullptr;
PlotSegment* g_pMeasPoints = nullptr;
ClassChangeRecord* g_pClassChanges = nullptr;
BYTE* g_pMethodDone = nullptr;

std::vector<CDoubleMatrix*> g_ClassCovInverse;
BYTE g_bRebuildMahalanobis = 1;
BYTE g_bDiscrPowerDone = 0;

namespace {

int Clamp0(long long n) { return static_cast<int>(std::clamp<long long>(n, 0, 0x7FFFFFFF)); }

template <typename T>
void AllocateZeroed(T*& p, int count) {
  if (!p) p = new T[static_cast<std::size_t>(count)]();
}

template <typename T>
void Release(T*& p) {
  delete[] p;
  p = nullptr;
}

// Emptying the pattern set in the file layer starts the result arrays afresh.
void ResetForNewPatternSet() {
  CAnalyseResults::FreeResults();
  CAnalyseResults::AllocResults();
}

// Clearing the measurement clears what the analysis marked per sample: the
// classifiers applied and the class steps.
void ClearAnalysisMarks() {
  if (g_pMethodDone) std::memset(g_pMethodDone, 0, static_cast<std::size_t>(MethodDoneCount()));
  if (g_pClassChanges)
    std::memset(static_cast<void*>(g_pClassChanges), 0,
                sizeof(ClassChangeRecord) * static_cast<std::size_t>(ClassChangeCount()));
}

const bool kHookInstalled = [] {
  g_pfnResetAnalysisResults = &ResetForNewPatternSet;
  g_pfnClearAnalysisMarks = &ClearAnalysisMarks;
  return true;
}();

}  // namespace

int PatternPointCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + g_nMaxPatterns + 1); }
int LoadingPointCount() { return Clamp0(g_nChannels); }
int MeasPointCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + 1); }
int ClassChangeCount() { return Clamp0(5 * (static_cast<long long>(g_nMaxDataVectors) + 1)); }
int MethodDoneCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + 1); }

int CAnalyseResults::AllocResults() {
  (void)kHookInstalled;
  AllocateZeroed(g_pPatternPoints, PatternPointCount());
  AllocateZeroed(g_pLoadingPoints, LoadingPointCount());
  AllocateZeroed(g_pMeasPoints, MeasPointCount());
  AllocateZeroed(g_pClassChanges, ClassChangeCount());
  AllocateZeroed(g_pMethodDone, MethodDoneCount());
  return 0;
}

int CAnalyseResults::FreeResults() {
  Release(g_pPatternPoints);
  Release(g_pLoadingPoints);
  Release(g_pMeasPoints);
  Release(g_pClassChanges);
  Release(g_pMethodDone);
  for (CDoubleMatrix* m : g_ClassCovInverse) delete m;
  g_ClassCovInverse.clear();
  g_bDiscrPowerDone = 0;
  g_bRebuildMahalanobis = 1;
  ForgetPreparedTrainingSets();
  return 0;
}
