#pragma once
// Results and state of the projections (PCA, loadings, PLS) and of the
// analysis run, read by the diagrams and the main frame, and the hooks
// through which the run reaches the open views. Nothing here is locked: the
// analysis runs one at a time (its callers serialise it).
#include <newmat/newmat.h>

#include <mutex>
#include <utility>
#include <vector>

#include "data/datei_files.h"
#include "platform/win_types.h"
#include "ziradezi-lib/ziradezi.h"

// The explicit analysis run (the only mode in which the classifiers run and
// the measurement is projected into the score plots).
constexpr int ANALYSE_MODE_EXPLICIT = 23;
extern int g_nAnalyseMode;

// The current PLS model; YMean holds the reference column means in
// reference units.
extern PLS_MODEL g_PlsModel;
extern NEWMAT::RowVector g_PlsYMean;
// Reference column deviations; recomputed only when the references are
// autoscaled.
extern NEWMAT::RowVector g_PlsYStdDev;
// Element j: leave-one-out PRESS of a model with j factors, summed over the
// descriptors.
extern NEWMAT::RowVector g_PlsPress;
// Per descriptor: (p - 0.99) * 100 when the F-test probability p exceeds
// 0.99, else 0; empty when the test has no degrees of freedom.
extern NEWMAT::RowVector g_PlsSignificance;
// g_bPlsModelValid (the model is current) is kept by the pattern file layer.

// Class-by-class discrimination power (g_bDiscrPowerDone says it is current).
extern NEWMAT::Matrix g_DiscrPower;

// Data range of the shown components over the plotted points, and what the
// score plot shows: 1 scores, 0 loadings.
extern float g_fPlotXMin, g_fPlotXMax, g_fPlotYMin, g_fPlotYMax;
extern int g_nPlotState;

// Linear map of a value range onto a pixel range: one per reference column
// of the PLS prediction plot. Built when predictions are first drawn and
// dropped whenever the model is recomputed.
struct PlsAxisMapping {
  double valueFrom = 0.0, valueTo = 1.0;
  double pixelFrom = 0.0, pixelTo = 1.0;
  double Map(double v) const {
    double span = valueTo - valueFrom;
    return span == 0.0 ? pixelFrom : pixelFrom + (v - valueFrom) * (pixelTo - pixelFrom) / span;
  }
};
extern std::vector<PlsAxisMapping>* g_pAxisMappings;
// Guards g_pAxisMappings: the analysis replaces it on its own thread (user
// interface, clock or reader) while the measurement view paints and drags its
// axes on the user-interface thread. Hold it for every access, and never
// while drawing into a view (copy the mappings first). Taken after
// MeasurementLock, never before it.
extern std::mutex g_AxisMappingsMutex;
// Takes the lock itself.
void DeletePlsAxisMappings();

// The measurement view as the run sees it: its client size, the PLS
// prediction curves in client pixels with y growing upwards, and the phase
// markers. The diagrams' implementation (AnalysisPorts::predictionDrawing)
// draws while the view is open; without one nothing is drawn.
class CPredictionDrawing {
 public:
  virtual ~CPredictionDrawing() = default;
  virtual void GetClientSize(int& width, int& height) = 0;
  // One polyline of reference column `column` (1-based); false when nothing
  // was drawn (fewer than two points).
  virtual bool DrawScaledPolyline(int column, const std::vector<std::pair<double, double>>& pixels) = 0;
};
CPredictionDrawing* GetPredictionDrawing();

// Repaints the measurement frame when it is open (AnalysisPorts).
void InvalidateMessFrame();
