#pragma once
// The result arrays of the analysis: the points and lines of the score and
// loadings plots, the class steps of the classifiers and the per-sample mask
// of classifiers applied, together with the class statistics that must be
// rebuilt whenever these arrays start afresh.
#include <vector>

#include "data/arrays.h"
#include "platform/win_types.h"

// A point of a score or loadings plot.
struct PlotPoint {
  float x;
  float y;
  int nClass;  // index into g_SubstanceNames
  int valid;   // 1 = show
};

// A line of the measurement trajectory; painters draw records from the first
// up to the first one whose valid is not 1.
struct PlotSegment {
  float x0;
  float y0;
  int nClass;  // always 0
  int valid;   // 1 = draw
  float x1;
  float y1;
};

// The step of one classifier from the previous sample's class to this one's.
struct ClassChangeRecord {
  int prevSample;
  int prevClass;
  int sample;
  int nClass;
  int method;  // 1 Euklid, 2 Korrelation, 3 Mahalanobis, 4 Neuronal, 5 DFA
  int valid;
};

// Record counts follow the configured limits at the time of allocation:
extern PlotPoint* g_pPatternPoints;         // g_nMaxDataVectors + g_nMaxPatterns + 1
extern PlotPoint* g_pLoadingPoints;         // g_nChannels
extern PlotSegment* g_pMeasPoints;          // g_nMaxDataVectors + 1
extern ClassChangeRecord* g_pClassChanges;  // 5 * (g_nMaxDataVectors + 1)
extern BYTE* g_pMethodDone;                 // g_nMaxDataVectors + 1

// Inverse class covariance matrices of the Mahalanobis classifier, entry c - 1
// for class c; the list owns the matrices.
extern std::vector<CDoubleMatrix*> g_ClassCovInverse;
extern BYTE g_bRebuildMahalanobis;
extern BYTE g_bDiscrPowerDone;

// Record counts of the arrays for the current limits.
int PatternPointCount();
int LoadingPointCount();
int MeasPointCount();
int ClassChangeCount();
int MethodDoneCount();

// The allocation and freeing of the result arrays; the analysis document
// class takes these operations over as a base.
class CAnalyseResults {
 public:
  // Allocates every array that is still null, zero-filled (so every valid
  // field and every g_pMethodDone byte is 0); arrays that exist are kept as
  // they are. Out of memory raises std::bad_alloc. Returns 0.
  static int AllocResults();
  // Frees the arrays and nulls their pointers, deletes the class covariance
  // inverses, and marks the class statistics for rebuilding
  // (g_bDiscrPowerDone 0, g_bRebuildMahalanobis 1). Returns 0; freeing twice
  // is harmless.
  static int FreeResults();
  // The pattern set was emptied: the arrays are freed and allocated afresh.
  static void ResetForNewPatternSet();
  // The measurement was cleared: every byte of g_pMethodDone and every class
  // step record allocated is cleared.
  static void ClearAnalysisMarks();
};

// Makes the two operations above follow the data layer's events (measurement
// cleared, pattern set emptied); the program's start does it. Connecting
// again replaces the earlier connection.
void ConnectAnalysisToDataEvents();
void DisconnectAnalysisFromDataEvents();
