/*
 * Owns the life of the global result arrays: allocates them zeroed, clears the per-sample marks
 * and frees them together with the class covariance inverses. Data events drive this once
 * connected: a cleared measurement only wipes marks in place, while an emptied pattern set
 * replaces all the arrays. Sizes come from the configured limits at allocation, so pointers and
 * counts held from before a reset are no longer valid.
 */
#include "recognition/analyse_results.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "data/data_ports.h"
#include "data/datei_files.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_state.h"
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

// Counts are computed in 64 bits and limited here: a limit of 500000000 would need 2500000005
// class steps and is cut to 2147483647, while a negative count becomes 0.
int Clamp0(long long n) { return static_cast<int>(std::clamp<long long>(n, 0, 0x7FFFFFFF)); }

// The trailing parentheses zero the new elements. An existing array is kept even if count now
// differs.
template <typename T>
void AllocateZeroed(T*& p, int count) {
  if (!p) p = new T[static_cast<std::size_t>(count)]();
}

// Nulling the pointer makes a second release harmless and lets AllocateZeroed create the array
// again.
template <typename T>
void Release(T*& p) {
  delete[] p;
  p = nullptr;
}

// Record counts the two per-sample arrays were allocated with: the limits may
// change while the arrays live, and a clear must cover every byte allocated
// (no more).
int g_nMethodDoneAllocated = 0;
int g_nClassChangesAllocated = 0;

platform::ObserverList<>::Token g_measurementClearedToken = 0;
platform::ObserverList<>::Token g_patternSetClearedToken = 0;

}  // namespace

// The arrays belong to the analysis and are read by the views: each change
// of them happens under MeasurementLock, as the analysis does.
using ResultsLock = std::lock_guard<platform::CriticalSection>;

void CAnalyseResults::ResetForNewPatternSet() {
  // Held across both calls so that no other thread holding the lock finds the arrays missing in
  // between. Both calls lock again, which works because the lock is recursive.
  ResultsLock lock(MeasurementLock());
  FreeResults();
  AllocResults();
}

void CAnalyseResults::ClearAnalysisMarks() {
  ResultsLock lock(MeasurementLock());
  // With a limit of 100 at allocation this clears 101 bytes, even if the limit has since become
  // 200.
  if (g_pMethodDone) std::memset(g_pMethodDone, 0, static_cast<std::size_t>(g_nMethodDoneAllocated));
  if (g_pClassChanges)
    std::memset(static_cast<void*>(g_pClassChanges), 0,
                sizeof(ClassChangeRecord) * static_cast<std::size_t>(g_nClassChangesAllocated));
}

void ConnectAnalysisToDataEvents() {
  // Without this, connecting twice would overwrite the tokens and the earlier registrations could
  // no longer be removed.
  DisconnectAnalysisFromDataEvents();
  DataPorts& ports = GetDataPorts();
  g_measurementClearedToken = ports.measurementCleared.Add(&CAnalyseResults::ClearAnalysisMarks);
  g_patternSetClearedToken = ports.patternSetCleared.Add(&CAnalyseResults::ResetForNewPatternSet);
}

void DisconnectAnalysisFromDataEvents() {
  DataPorts& ports = GetDataPorts();
  if (g_measurementClearedToken) ports.measurementCleared.Remove(g_measurementClearedToken);
  if (g_patternSetClearedToken) ports.patternSetCleared.Remove(g_patternSetClearedToken);
  g_measurementClearedToken = g_patternSetClearedToken = 0;
}

int PatternPointCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + g_nMaxPatterns + 1); }
int LoadingPointCount() { return Clamp0(g_nChannels); }
int MeasPointCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + 1); }
int ClassChangeCount() { return Clamp0(5 * (static_cast<long long>(g_nMaxDataVectors) + 1)); }
int MethodDoneCount() { return Clamp0(static_cast<long long>(g_nMaxDataVectors) + 1); }

int CAnalyseResults::AllocResults() {
  ResultsLock lock(MeasurementLock());
  AllocateZeroed(g_pPatternPoints, PatternPointCount());
  AllocateZeroed(g_pLoadingPoints, LoadingPointCount());
  AllocateZeroed(g_pMeasPoints, MeasPointCount());
  // The count is renewed only when the array is about to be created; an existing array keeps the
  // count it was made with.
  if (!g_pClassChanges) g_nClassChangesAllocated = ClassChangeCount();
  AllocateZeroed(g_pClassChanges, g_nClassChangesAllocated);
  if (!g_pMethodDone) g_nMethodDoneAllocated = MethodDoneCount();
  AllocateZeroed(g_pMethodDone, g_nMethodDoneAllocated);
  return 0;
}

int CAnalyseResults::FreeResults() {
  ResultsLock lock(MeasurementLock());
  Release(g_pPatternPoints);
  Release(g_pLoadingPoints);
  Release(g_pMeasPoints);
  Release(g_pClassChanges);
  Release(g_pMethodDone);
  g_nClassChangesAllocated = g_nMethodDoneAllocated = 0;
  // The list holds plain pointers, so clear() alone would leak the matrices.
  for (CDoubleMatrix* m : g_ClassCovInverse) delete m;
  g_ClassCovInverse.clear();
  g_bDiscrPowerDone = 0;
  g_bRebuildMahalanobis = 1;
  ForgetPreparedTrainingSets();
  return 0;
}
