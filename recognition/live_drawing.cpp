/*
 * Hands out the ports' live drawing and calls the repaint hook if set.
 */
#include "recognition/live_drawing.h"

#include "recognition/analysis_ports.h"

CLiveDrawing* GetLiveDrawing() { return GetAnalysisPorts().liveDrawing.load(); }

void InvalidateTextFrame() {
  if (auto f = GetAnalysisPorts().invalidateTextFrame.load()) f();
}
