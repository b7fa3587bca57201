// The analysis's live drawing into the open measurement view: one step of a
// classifier's class curve, one segment of the measurement trajectory and
// one score point, each drawn into the view's back buffer from whatever
// thread runs the analysis, where the full paint will put it.
#include <algorithm>
#include <cmath>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "diagrams/score_plot.h"
#include "recognition/projection_globals.h"

using curves::SafeInt;

int CDiagramm::PlotClassifierLive(const CWndPtr& window, int prevSample, int prevClass, int sample, int classIndex,
                                  int method) {
  if (!window) return -1;
  const int first = g_nViewFirstSample, last = g_nViewLastSample;
  if (prevSample < first || sample > last) return -1;
  {
    CClientDC dc(window);  // the full classifier painters hold the same lock
    if (!dc.IsValid()) return -1;
    const CRect C = window->GetClientRect();
    ClassifierPlotFrame& f = g_ClassifierFrame;
    f.xFirst = first;
    f.xLast = last;
    if (f.right == 0) {
      const int n = (g_MethodFlags & 0x40077) ? g_nSubstances : g_nNetClasses;
      f.left = C.left;
      f.right = C.right;
      f.top = C.top;
      f.bottom = C.bottom;
      f.yMin = 0;
      f.yMax = n;
      f.classCount = static_cast<short>(std::clamp(n, 0, 32767));
      f.divisions = 10;
      f.minorTicks = 2;
    }
    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(C.left + 70, C.bottom - 40);
    const int vx = C.right - C.left - 100, vy = C.top - C.bottom + 60;
    dc.SetViewportExt(vx != 0 ? vx : 1, vy != 0 ? vy : -1);
    dc.SetWindowOrg(0, 0);
    const int wx = SafeInt(std::trunc((f.xLast - f.xFirst) * 10)), wy = SafeInt(std::trunc((f.yMax - f.yMin) * 100));
    dc.SetWindowExt(wx != 0 ? wx : 1, wy != 0 ? wy : 1);
    dc.SelectObject(CPen(PS_SOLID, g_nPenWidth, GetCurveColour(CurveStyleIndex(method))));
    auto time = [](int s) { return g_pSampleTime ? g_pSampleTime->GetAt(s) : s - 1; };
    const int b = first == 0 ? 1 : 0;
    auto x = [&](int s) { return SafeInt(std::trunc(10.0 * (static_cast<double>(time(s)) - time(first) + b))); };
    dc.MoveTo(x(prevSample), SafeInt(prevClass * 100.0));
    dc.LineTo(x(sample), SafeInt(classIndex * 100.0));
    dc.RestoreDC(-1);
  }
  window->RequestRepaint();
  return 0;
}

namespace {

// Before any full paint the frame is set up once from the client area and
// the data range, with the margins of the live plot; a full paint replaces
// it. False when there is no range to map.
bool LiveScoreFrame(const CRect& client, ScorePlotFrame* out) {
  ScorePlotFrame& f = g_ScoreFrame;
  if (f.liveSetUp == 0 && f.right == 0) {
    f.left = 50;
    f.right = client.Width() - 80;
    f.top = 40;
    f.bottom = client.Height() - 60;
    const double dx = (static_cast<double>(g_fPlotXMax) - g_fPlotXMin) * 0.05;
    const double dy = (static_cast<double>(g_fPlotYMax) - g_fPlotYMin) * 0.05;
    f.xMin = g_fPlotXMin - dx;
    f.xMax = g_fPlotXMax + dx;
    f.yMin = g_fPlotYMin - dy;
    f.yMax = g_fPlotYMax + dy;
    f.liveSetUp = 1;
  }
  *out = f;
  return ScoreRangeUsable(f) && f.right > 0 && f.bottom > 0;
}

bool LivePoint(const ScorePlotFrame& f, int height, float x, float y, CPoint* p) {
  const double X = ScoreScreenX(f, x), Y = ScoreScreenY(f, height, y);
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;
  *p = CPoint(SafeInt(std::trunc(X)), SafeInt(std::trunc(Y)));
  return true;
}

}  // namespace

void CDiagramm::DrawScoreFrameLive(const CWndPtr& window, float x0, float y0, float x1, float y1, int colour) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect C = window->GetClientRect();
    ScorePlotFrame f;
    CPoint a, b;
    if (!LiveScoreFrame(C, &f) || !LivePoint(f, C.Height(), x0, y0, &a) || !LivePoint(f, C.Height(), x1, y1, &b))
      return;
    // The trajectory (colour -1) is drawn in the full plot's black.
    dc.SelectObject(CPen(PS_SOLID, 1, colour < 0 ? RGB(0, 0, 0) : GetCurveColour(colour)));
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
  window->RequestRepaint();
}

void CDiagramm::PlotScorePointsLive(const CWndPtr& window, float x, float y, int classIndex) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect C = window->GetClientRect();
    ScorePlotFrame f;
    CPoint p;
    if (!LiveScoreFrame(C, &f) || !LivePoint(f, C.Height(), x, y, &p)) return;
    const COLORREF c = GetCurveColour(classIndex);
    dc.SelectObject(CPen(PS_SOLID, 1, c));
    dc.SelectObject(CBrush(c));
    dc.Rectangle(p.x - 1, p.y - 1, p.x + 2, p.y + 2);
  }
  window->RequestRepaint();
}
