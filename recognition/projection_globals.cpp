#include "recognition/projection_globals.h"

#include <atomic>

#include "data/muster.h"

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
// The pattern window of the measurement under the method's pattern procedure.
static bool LocateCurrentPatternWindow(int& first, int& last) {
  return CMuster::LocatePattern(&first, &last);
}
bool (*g_pfnLocatePatternWindow)(int&, int&) = &LocateCurrentPatternWindow;

void DeletePlsAxisMappings() {
  std::lock_guard lock(g_AxisMappingsMutex);
  delete g_pAxisMappings;
  g_pAxisMappings = nullptr;
}

namespace {
std::atomic<CPredictionDrawing*> g_predictionDrawing{nullptr};
std::atomic<void (*)()> g_messFrameInvalidator{nullptr};
}  // namespace

CPredictionDrawing* SetPredictionDrawing(CPredictionDrawing* drawing) { return g_predictionDrawing.exchange(drawing); }
CPredictionDrawing* GetPredictionDrawing() { return g_predictionDrawing.load(); }

void SetMessFrameInvalidator(void (*invalidate)()) { g_messFrameInvalidator.store(invalidate); }
void InvalidateMessFrame() {
  if (auto f = g_messFrameInvalidator.load()) f();
}
