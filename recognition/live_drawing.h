#pragma once
// The drawing the analysis does at once, while it runs, into the open views:
// the steps of the classifier curves, the phase markers and the live score
// points. The diagrams' implementation (AnalysisPorts::liveDrawing) draws
// into the measurement view while it is open; without one nothing is drawn.
// Calls come from whichever thread runs the analysis.

class CLiveDrawing {
 public:
  virtual ~CLiveDrawing() = default;
  // The step of classifier `method` (1..5) from (prevSample, prevClass) to
  // (sample, nClass) in the measurement view.
  virtual void PlotClassifierLive(int prevSample, int prevClass, int sample, int nClass, int method) = 0;
  // The phase marker of the sample along the time axis.
  virtual void DrawMarkers(int sample, int phase, int width) = 0;
  // One point of a score or loadings plot in the colour of nClass.
  virtual void PlotScorePointsLive(float x, float y, int nClass) = 0;
  // A line of the measurement trajectory; colour -1 is the trajectory's colour.
  virtual void DrawScoreFrameLive(float x0, float y0, float x1, float y1, int colour) = 0;
};

// The installed drawing (AnalysisPorts::liveDrawing), or null.
CLiveDrawing* GetLiveDrawing();

// Repaints the text view's frame when it is open (AnalysisPorts).
void InvalidateTextFrame();
