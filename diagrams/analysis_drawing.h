#pragma once
// The analysis's drawing into the open measurement view: classifier steps,
// phase markers, live score points and the PLS prediction curves. Every call
// skips when the view is not open; any thread may call.
#include "recognition/live_drawing.h"
#include "recognition/projection_globals.h"

class CDiagramAnalysisDrawing : public CLiveDrawing, public CPredictionDrawing {
 public:
  void PlotClassifierLive(int prevSample, int prevClass, int sample, int nClass, int method) override;
  void DrawMarkers(int sample, int phase, int width) override;
  void PlotScorePointsLive(float x, float y, int nClass) override;
  void DrawScoreFrameLive(float x0, float y0, float x1, float y1, int colour) override;
  void GetClientSize(int& width, int& height) override;
  bool DrawScaledPolyline(int column, const std::vector<std::pair<double, double>>& pixels) override;
};

// Repaints of the measurement and text frames when they are open.
void InvalidateMessFrameWindow();
void InvalidateTextFrameWindow();
