/*
 * Passes the analysis's live drawing on to a temporary CDiagramm, using the window that
 * g_pMessViewWnd holds at that moment. Each method first takes its own pointer, so the window it
 * tested is the one it draws on. The two free functions instead ask the platform to repaint a
 * frame by its stored id.
 */
#include "diagrams/analysis_drawing.h"

#include "diagrams/diagramm.h"
#include "diagrams/display_globals.h"

void CDiagramAnalysisDrawing::PlotClassifierLive(int prevSample, int prevClass, int sample, int nClass, int method) {
  if (CWndPtr view = g_pMessViewWnd.get())
    CDiagramm().PlotClassifierLive(view, prevSample, prevClass, sample, nClass, method);
}

void CDiagramAnalysisDrawing::DrawMarkers(int sample, int phase, int width) {
  if (CWndPtr view = g_pMessViewWnd.get()) CDiagramm().DrawMarkers(view, sample, phase, width);
}

void CDiagramAnalysisDrawing::PlotScorePointsLive(float x, float y, int nClass) {
  if (CWndPtr view = g_pMessViewWnd.get()) CDiagramm().PlotScorePointsLive(view, x, y, nClass);
}

void CDiagramAnalysisDrawing::DrawScoreFrameLive(float x0, float y0, float x1, float y1, int colour) {
  if (CWndPtr view = g_pMessViewWnd.get()) CDiagramm().DrawScoreFrameLive(view, x0, y0, x1, y1, colour);
}

// Without a view the size is 0 by 0, so callers must be ready for a zero.
void CDiagramAnalysisDrawing::GetClientSize(int& width, int& height) {
  width = height = 0;
  if (CWndPtr view = g_pMessViewWnd.get()) {
    const CRect r = view->GetClientRect();
    width = r.Width();
    height = r.Height();
  }
}

// The points come in client pixels with y growing upwards.
bool CDiagramAnalysisDrawing::DrawScaledPolyline(int column, const std::vector<std::pair<double, double>>& pixels) {
  CWndPtr view = g_pMessViewWnd.get();
  // False means that nothing was drawn; a line needs at least two points.
  if (!view || pixels.size() < 2) return false;
  CClientDC dc(view);
  if (!dc.IsValid()) return false;
  const double height = view->GetClientRect().Height();
  std::vector<double> xy;
  xy.reserve(2 * pixels.size());
  for (const auto& [x, y] : pixels) {
    xy.push_back(x);
    xy.push_back(y);
  }
  CAxisMapping xAxis(0.0, 1.0, 0.0, 1.0);
  // Turns y around while x passes unchanged: with a height of 400, y = 100 becomes 300. A height
  // of 0 would make ToDevice return not-a-number.
  CAxisMapping yAxis(0.0, height, height, 0.0);
  return CDiagramm().DrawScaledPolyline(&dc, column, xy.data(), static_cast<int>(pixels.size()), xAxis, yAxis);
}

void InvalidateMessFrameWindow() {
  const platform::WindowId frame = g_hMessFrame.load();
  if (frame != platform::kNoWindow) platform::InvalidateFrame(frame);
}

void InvalidateTextFrameWindow() {
  const platform::WindowId frame = g_hTextFrame.load();
  if (frame != platform::kNoWindow) platform::InvalidateFrame(frame);
}
