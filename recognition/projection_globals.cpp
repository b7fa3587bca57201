/*
 * Defines the state the projections share, and reaches the open views through hooks looked up at
 * each call.
 */
#include "recognition/projection_globals.h"

#include "recognition/analysis_ports.h"

int g_nAnalyseMode = 0;

PLS_MODEL g_PlsModel;
NEWMAT::RowVector g_PlsYMean;
NEWMAT::RowVector g_PlsYStdDev;
NEWMAT::RowVector g_PlsPress;
NEWMAT::RowVector g_PlsSignificance;

NEWMAT::Matrix g_DiscrPower;

float g_fPlotXMin = 0.0f, g_fPlotXMax = 0.0f, g_fPlotYMin = 0.0f, g_fPlotYMax = 0.0f;
int g_nPlotState = 0;

std::vector<PlsAxisMapping>* g_pAxisMappings = nullptr;
std::mutex g_AxisMappingsMutex;

void DeletePlsAxisMappings() {
  std::lock_guard lock(g_AxisMappingsMutex);
  delete g_pAxisMappings;
  // Reset under the same lock, so the next holder finds no mappings instead of a deleted vector.
  g_pAxisMappings = nullptr;
}

CPredictionDrawing* GetPredictionDrawing() { return GetAnalysisPorts().predictionDrawing.load(); }

void InvalidateMessFrame() {
  // Loaded once, so the hook tested is the hook called.
  if (auto f = GetAnalysisPorts().invalidateMessFrame.load()) f();
}
