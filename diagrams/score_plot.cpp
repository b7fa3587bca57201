// The projection score plots (PCA, loadings, LDA, PLS scores): the frame
// with its range, ticks and titles, and the body with the class squares, the
// measurement trajectory, the current-sample cross and the class ellipses,
// on screen and on paper.
#include "diagrams/score_plot.h"

#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagram_hooks.h"
#include "diagrams/diagramm.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"
#include "ziradezi-lib/ziradezi.h"

using curves::SafeInt;

// PrintScoreFrame fills this and PrintScorePlot reads it, so the frame has to be printed first.
// Here right and bottom are page edges, whereas in g_ScoreFrame they are the plot's width and
// height, and top there is the distance of the x axis from the client's lower edge.
ScorePlotFrame g_PrintScoreFrame;

namespace {

constexpr UINT IDS_COMPONENT = 4043;
constexpr UINT IDS_VARIANCE = 129;
constexpr WORD kScoreStyle = 0x0303;
// More ticks than this means the range is not one a person reads.
constexpr int kMaxTicks = 1000;

double Pow10(int e) { return std::pow(10.0, e); }

}  // namespace

// Chooses tick step, label format and the common power of ten for a range given in either
// direction. Non-finite or equal ends return the default ticks, whose empty format TickText turns
// into empty labels.
ScoreAxisTicks MakeScoreAxisTicks(double lo, double hi) {
  ScoreAxisTicks t;
  const double r = std::fabs(hi - lo);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(r > 0) || !std::isfinite(r)) return t;
  const int e = CDiagramm::GetDecade(r);
  const double m = r * Pow10(-e);
  // The step follows the range m in units of its decade: from 7.5 a whole decade, from 3 half of
  // it, from 1.5 a fifth, below that a tenth. A range of m = 4 thus has a step of 0.5 and about
  // eight ticks.
  if (m >= 7.5) {
    t.step = Pow10(e);
    t.digits = e + 1;
  } else {
    t.step = (m >= 3.0 ? 0.5 : m >= 1.5 ? 0.2 : 0.1) * Pow10(e);
    t.digits = e;
  }
  // The end with the larger magnitude sets the power, which is a multiple of three cut toward
  // zero: a decade of 4 gives 3, -2 gives 0 and -4 gives -3.
  const int e2 = CDiagramm::GetDecade(std::fabs(lo) < std::fabs(hi) ? hi : lo);
  t.power = 3 * (e2 / 3);
  // This relates the digit position to the power shown beside the axis. With digits and power both
  // 0 a label gets one decimal, enough for a step of 0.5; with digits -1 it gets two.
  const int c = t.digits - t.power;
  t.format = c > 0 ? std::string("%.0f") : "%." + std::to_string(1 - c) + "f";
  const double low = std::min(lo, hi), high = std::max(lo, hi);
  // The remainder has the sign of low, so negative and positive starts need different handling to
  // land inside the range. With a step of 0.5, -1.3 leads to -1.0, and 1.3 to 1.0 plus one step,
  // 1.5.
  t.first = low - std::fmod(low, t.step) + (low >= 0 ? t.step : 0.0);
  // Ticks up to the upper end, with a little slack for the rounding of the
  // sums, so that a tick on the end is not lost.
  const double n = std::floor((high - t.first) / t.step + 1e-9);
  // From 1.5 to 3 with a step of 0.5, n is 3 and there are four ticks. Beyond the limit, or when
  // the first tick lies past the end, there are none at all.
  t.count = n >= 0 && n < kMaxTicks ? static_cast<int>(n) + 1 : 0;
  return t;
}

// Has to hold before a value is mapped, since ScoreScreenX, ScoreScreenY and the painters divide
// by the difference of the ends. A range running from high to low passes.
bool ScoreRangeUsable(const ScorePlotFrame& f) {
  auto ok = [](double a, double b) { return std::isfinite(a) && std::isfinite(b) && a != b; };
  return ok(f.xMin, f.xMax) && ok(f.yMin, f.yMax);
}

// Fills the value range of f. With g_nPcaRange at 1 the four range globals are the source;
// otherwise the data range is widened and written back to them, so they hold what was last shown.
bool ScorePlotRange(ScorePlotFrame& f, bool singlePrecision) {
  if (g_nPcaRange == 1) {
    f.xMin = g_dPcaRangeWx1;
    f.xMax = g_dPcaRangeWx2;
    f.yMin = g_dPcaRangeWy1;
    f.yMax = g_dPcaRangeWy2;
  } else {
    // Each side gets 5 percent of the span as margin: data from 0 to 20 give a range from -1 to
    // 21. Casting first keeps the subtraction in double precision.
    const double dx = (static_cast<double>(g_fPlotXMax) - g_fPlotXMin) * 0.05;
    const double dy = (static_cast<double>(g_fPlotYMax) - g_fPlotYMin) * 0.05;
    f.xMin = g_fPlotXMin - dx;
    f.xMax = g_fPlotXMax + dx;
    f.yMin = g_fPlotYMin - dy;
    f.yMax = g_fPlotYMax + dy;
    if (singlePrecision) {
      f.xMin = static_cast<float>(f.xMin);
      f.xMax = static_cast<float>(f.xMax);
      f.yMin = static_cast<float>(f.yMin);
      f.yMax = static_cast<float>(f.yMax);
    }
    g_dPcaRangeWx1 = f.xMin;
    g_dPcaRangeWx2 = f.xMax;
    g_dPcaRangeWy1 = f.yMin;
    g_dPcaRangeWy2 = f.yMax;
  }
  return ScoreRangeUsable(f);
}

// Builds a title such as "2. name (label: 12.34%)", with both words from the language resources.
// They are passed as arguments and not as part of the format, so a percent sign in them is printed
// as it stands.
std::string ScoreAxisTitle(int component, float percent) {
  const std::string name = platform::CFormat("%i. ", component) + LoadString(IDS_COMPONENT);
  return platform::CFormat("%s (%s: %3.2f%%)", name.c_str(), LoadString(IDS_VARIANCE).c_str(),
                           static_cast<double>(percent));
}

// In the screen frame right is a width, so with left 50, right 400 and a range from 0 to 10 the
// value 5 lies at 250.
double ScoreScreenX(const ScorePlotFrame& f, double x) { return f.left + (x - f.xMin) * f.right / (f.xMax - f.xMin); }

double ScoreScreenY(const ScorePlotFrame& f, int clientHeight, double y) {
  // Client y grows downward, so the height above the x axis is subtracted: in a client 300 high
  // with top 40 and bottom 200, the middle of the range lies at 160.
  return clientHeight - f.top - (y - f.yMin) * f.bottom / (f.yMax - f.yMin);
}

// Finds the principal axes of a class as the eigenvectors of its 2 by 2 scatter matrix and
// measures the points along them. The points and d must be in the same logical units. On failure
// false is returned and out stays as it was.
bool ComputeClassEllipse(const std::vector<std::pair<double, double>>& points, double d, ClassEllipse* out) {
  if (points.empty() || !out) return false;
  const int n = static_cast<int>(points.size());
  NEWMAT::Matrix M(n, 2);
  for (int i = 0; i < n; ++i) {
    M(i + 1, 1) = points[static_cast<std::size_t>(i)].first;
    M(i + 1, 2) = points[static_cast<std::size_t>(i)].second;
  }
  NEWMAT::RowVector mean;
  // The centre of the ellipse comes from the points as filled in above, so the mean has to be
  // taken before NormMean works on M.
  if (ZIRADEZI::MeanValues(M, mean) != 0 || ZIRADEZI::NormMean(M) != 0) return false;
  NEWMAT::SymmetricMatrix S(2);
  // The product is a general matrix to the library, while EigenValues takes a symmetric one; the
  // << assignment makes that conversion.
  S << M.t() * M;
  NEWMAT::DiagonalMatrix lambda;
  NEWMAT::Matrix V;
  NEWMAT::EigenValues(S, lambda, V);
  // The principal axis first: the eigenvector of the larger eigenvalue.
  if (lambda(1) < lambda(2)) {
    NEWMAT::ColumnVector c1 = V.Column(1);
    V.Column(1) = V.Column(2);
    V.Column(2) = c1;
  }
  // Row i of P holds point i in the principal axes, column 1 along the larger spread. This depends
  // on the columns of V having been put in order above.
  const NEWMAT::Matrix P = M * V;
  ClassEllipse e;
  e.mx = mean(1);
  e.my = mean(2);
  e.v11 = V(1, 1);
  e.v21 = V(2, 1);
  double max1 = 0, max2 = 0;
  for (int i = 1; i <= n; ++i) {
    max1 = std::max(max1, std::fabs(P(i, 1)));
    max2 = std::max(max2, std::fabs(P(i, 2)));
  }
  // The half-axes are the farthest projection plus 10 percent, but at least 5 d. With d = 2 a
  // farthest point at 40 gives 44, while one at 3, or a class of a single point, gives 10.
  const int least = SafeInt(std::trunc(5 * d));
  e.extentAlong = std::max(SafeInt(std::trunc(1.1 * max1 + 0.5)), least);
  e.extentAcross = std::max(SafeInt(std::trunc(1.1 * max2 + 0.5)), least);
  NEWMAT::RowVector var;
  if (ZIRADEZI::Variance(P, var, 0, true) == 0) {
    // Rounding can leave a variance slightly below 0, which would make the root undefined.
    e.sdAlong = SafeInt(std::trunc(std::sqrt(std::max(0.0, var(1)))));
    e.sdAcross = SafeInt(std::trunc(std::sqrt(std::max(0.0, var(2)))));
    // The deviation ellipse is offered only if both half-axes reach d, half the side of a class
    // square; a smaller one would vanish among the squares.
    e.hasStdDev = e.sdAlong >= d && e.sdAcross >= d;
  }
  *out = e;
  return true;
}

namespace {

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

std::string TickText(const ScoreAxisTicks& t, double v) {
  // The value is divided by the axis's power of ten, so 5000 with power 3 is formatted as 5 and
  // DrawScoreAxes adds the power once beside the axis.
  return t.format.empty() ? std::string() : platform::CFormat(t.format.c_str(), v * Pow10(-t.power));
}

// Where the frame puts things, relative to the crossing of the axes.
struct FrameLayout {
  // Both score frames fill this with a positional brace list, so a member added or moved here
  // shifts the numbers in DrawScoreFrame and PrintScoreFrame.
  bool paper;
  int W, H, h;
  int yTitleGap, yPowerX, yPowerY, yTick, yLabel;
  int xPowerY, xPowerMode, xTick, xLabel;
};

// Axes, ticks, labels and titles in the frame's mapping (origin at the
// crossing, y upward).
void DrawScoreAxes(CDC& dc, const ScorePlotFrame& f, const FrameLayout& g, const ScoreAxisTicks& tx,
                   const ScoreAxisTicks& ty) {
  Line(dc, 0, 0, 0, g.H);
  dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
  dc.TextOut(0, g.H + g.yTitleGap, ScoreAxisTitle(g_nPlotCompY, g_fExplainedY));
  // The power stands at the axis only if the labels were scaled by it; without it a label of 5
  // could not be told from 5000.
  if (ty.power != 0 && (g_DiagramStyle & DS_LABELS_Y)) {
    if (g.paper)
      CDiagramm::PrintPowerOfTen(&dc, g.yPowerX, g.H - g.yPowerY, ty.power, 0);
    else
      CDiagramm::DrawPowerOfTen(&dc, g.yPowerX, g.H - g.yPowerY, ty.power, 0);
  }
  dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
  for (int i = 0; i < ty.count; ++i) {
    const double t = ty.At(i);
    // The same proportion places the points in the body, measured from the crossing of the axes,
    // so ticks and points agree only while both use the same range and plot size.
    const int y = SafeInt(std::trunc((t - f.yMin) * g.H / (f.yMax - f.yMin)));
    Line(dc, 0, y, -g.yTick, y);
    dc.TextOut(-g.yLabel, y, TickText(ty, t));
  }
  Line(dc, 0, 0, g.W, 0);
  if (tx.power != 0 && (g_DiagramStyle & DS_LABELS_X)) {
    if (g.paper)
      CDiagramm::PrintPowerOfTen(&dc, g.W, g.xPowerY, tx.power, g.xPowerMode);
    else
      CDiagramm::DrawPowerOfTen(&dc, g.W, g.xPowerY, tx.power, g.xPowerMode);
  }
  // The x title hangs from the bottom of the tick labels' line.
  dc.SetTextAlign(TA_CENTER | TA_TOP);
  dc.TextOut(g.W / 2, -g.xLabel - g.h, ScoreAxisTitle(g_nPlotCompX, g_fExplainedX));
  for (int i = 0; i < tx.count; ++i) {
    const double t = tx.At(i);
    const int x = SafeInt(std::trunc((t - f.xMin) * g.W / (f.xMax - f.xMin)));
    Line(dc, x, 0, x, -g.xTick);
    dc.TextOut(x, -g.xLabel, TickText(tx, t));
  }
}

// Width of the wider and height of the first of the y range's end labels.
void MeasureYLabels(CDC& dc, const ScorePlotFrame& f, const ScoreAxisTicks& ty, int* w, int* h) {
  // The labels of the two range ends stand in for all tick labels, as they are known before the
  // plot's size is. Without a label the font's height is used, so the margins do not collapse.
  CSize a = dc.GetTextExtent(TickText(ty, f.yMin)), b = dc.GetTextExtent(TickText(ty, f.yMax));
  *w = std::max(a.cx, b.cx);
  *h = a.cy > 0 ? a.cy : dc.GetTextHeight();
}

}  // namespace

// Draws the axes and stores range and geometry in g_ScoreFrame, from which DrawScorePlot takes its
// mapping. It therefore has to run before the body whenever the window size, font or range
// changes.
void CDiagramm::DrawScoreFrame(const CWndPtr& window) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect rc = window->GetClientRect();
    dc.SaveDC();
    dc.SetBkColor(DiagramBackground());
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.SelectObject(DiagramFont(g_nFontGroesse));
    ScorePlotFrame& f = g_ScoreFrame;
    const bool usable = ScorePlotRange(f, false);
    g_DiagramStyle = kScoreStyle;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? rc.bottom : 1);
    dc.SetViewportExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? -rc.bottom : -1);
    // An unusable range still gets axis lines and titles, but no ticks, and nothing is divided by
    // its zero width.
    const ScoreAxisTicks tx = usable ? MakeScoreAxisTicks(f.xMin, f.xMax) : ScoreAxisTicks();
    const ScoreAxisTicks ty = usable ? MakeScoreAxisTicks(f.yMin, f.yMax) : ScoreAxisTicks();
    int w, h;
    MeasureYLabels(dc, f, ty, &w, &h);
    // The margins follow from the label size. A client of 500 by 400 with labels 40 wide and 12
    // high gives left 50, width 440, an x axis 34 above the lower edge and a height of 344, which
    // leaves 22 at the top for the y title.
    f.left = w + 10;
    f.right = rc.right - w - 20;
    f.top = 2 * h + 10;
    f.bottom = rc.bottom - 3 * h - 20;
    // The origin must equal f.left and f.top from the lower edge, because DrawScorePlot rebuilds
    // the same crossing from those two fields.
    dc.SetViewportOrg(w + 10, rc.bottom - 2 * h - 10);
    FrameLayout g{false, f.right, f.bottom, h, 5, 5, 2 * h, 6, 10, 0, 2, 6, 10};
    DrawScoreAxes(dc, f, g, tx, ty);
    dc.RestoreDC(-1);
  }
  window->RequestRepaint();
}

void CDiagramm::PrintScoreFrame(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect P = info->m_rectDraw;
  dc->SaveDC();
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
  dc->SelectObject(DiagramFont(3 * g_nFontGroesse));
  ScorePlotFrame& f = g_PrintScoreFrame;
  const bool usable = ScorePlotRange(f, true);
  g_DiagramStyle = kScoreStyle;
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(P.Width() != 0 ? P.Width() : 1, P.Height() != 0 ? P.Height() : 1);
  dc->SetViewportExt(P.Width() != 0 ? P.Width() : 1, P.Height() != 0 ? -P.Height() : -1);
  const ScoreAxisTicks tx = usable ? MakeScoreAxisTicks(f.xMin, f.xMax) : ScoreAxisTicks();
  const ScoreAxisTicks ty = usable ? MakeScoreAxisTicks(f.yMin, f.yMax) : ScoreAxisTicks();
  int w, h;
  MeasureYLabels(*dc, f, ty, &w, &h);
  f.left = P.left + w + 30;
  f.right = P.right;
  f.top = P.top;
  // Three label heights and 60 units stay free under the axis for tick labels, title and power.
  // Unlike on screen, bottom is a page position, so the layout below gets the height as a
  // difference.
  f.bottom = P.bottom - 3 * h - 60;
  dc->SetViewportOrg(f.left, f.bottom);
  FrameLayout g{true, f.right - f.left, f.bottom - f.top, h, 10, 30, 120, 20, 30, 5, 0, 18, 20};
  DrawScoreAxes(*dc, f, g, tx, ty);
  dc->RestoreDC(-1);
}

// ---------------------------------------------------------------------------

namespace {

// The class a record is drawn in: outside 0..g_nSubstances the class-0 style.
int DrawnClass(int c) { return c >= 0 && c <= g_nSubstances ? c : 0; }

// The body's mapping: value pair to logical point (x, y), as doubles.
struct BodyMap {
  double ax, bx, ay, by;  // X = ax * x + bx, Y = ay * y + by
  double X(double x) const { return ax * x + bx; }
  double Y(double y) const { return ay * y + by; }
};

// The point of measurement sample s in the trajectory records, or false when
// the sample has none (outside 1..N, or a measurement of one sample).
bool SamplePoint(int s, double* x, double* y) {
  const int N = g_nSamples;
  if (!g_pMeasPoints || N < 2 || s < 1 || s > N) return false;
  // N samples have N - 1 connecting segments: each sample starts its own record, and the last one
  // is the end of the record before it. With N = 10, sample 1 is the start of record 0 and sample
  // 10 the end of record 8.
  const int k = s < N ? s - 1 : N - 2;
  if (k >= MeasPointCount()) return false;
  const PlotSegment& r = g_pMeasPoints[k];
  *x = s < N ? r.x0 : r.x1;
  *y = s < N ? r.y0 : r.y1;
  return std::isfinite(*x) && std::isfinite(*y);
}

// Draws the ellipse with half-axes along (across the first principal axis:
// world x) and along (world y) about the class centre, rotated onto the
// principal axes, as a closed outline of short segments.
void DrawRotatedEllipse(CDC& dc, const ClassEllipse& e, double halfAcross, double halfAlong) {
  constexpr int kSegments = 72;
  CPoint pts[kSegments + 1];
  // World x runs along (v21, -v11), world y along (v11, v21).
  for (int i = 0; i <= kSegments; ++i) {
    // 72 steps of 5 degrees; the loop includes the last index so that the outline returns to its
    // first point and closes.
    const double t = 2 * 3.14159265358979323846 * i / kSegments;
    const double u = halfAcross * std::cos(t), v = halfAlong * std::sin(t);
    pts[i] = CPoint(SafeInt(std::trunc(e.mx + u * e.v21 + v * e.v11)), SafeInt(std::trunc(e.my - u * e.v11 + v * e.v21)));
  }
  dc.Polyline(pts, kSegments + 1);
}

struct BodyStyle {
  bool paper;
  double d;
  int minPointsForEllipse;
};

// Draws in logical units from the crossing of the axes. In plot state 0 the loadings are drawn;
// otherwise the trajectory, the squares, the cross and finally the ellipses, each over the ones
// before. A non-null hits receives the pattern squares in device pixels.
void DrawScoreBody(CDC& dc, const BodyMap& map, const BodyStyle& st, std::vector<CRect>* hits) {
  const double d = st.d;
  const int N = g_nSamples > 0 ? g_nSamples : 0;
  const bool stats = g_bPcaDrawEllipses || g_bPcaDrawStdDev;
  // One slot more than there are classes, so that the class number is the index. Without
  // statistics the vector is empty, which also skips the ellipse loop at the end.
  std::vector<std::vector<std::pair<double, double>>> classPoints(
      stats ? static_cast<std::size_t>(std::max(0, g_nSubstances)) + 1 : 0);
  CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
  CBrush oldBrush = dc.SelectObject(CBrush(RGB(255, 255, 255)));

  if (g_nPlotState == 0) {
    if (g_pLoadingPoints) {
      const int count = LoadingPointCount();
      int j = 0;
      for (int i = 1; i <= std::min(g_nSensors, METHOD_CHANNELS); ++i) {
        // The loading records are packed, one per channel in use: with channels 1 and 3 switched
        // on, they are records 0 and 1. The index j must therefore advance for an invalid record
        // too, or later channels would take the wrong one.
        if (g_Method.m_bChannels[i - 1] != 1 || j >= g_nUsedSensors || j >= count) continue;
        const PlotPoint& r = g_pLoadingPoints[j++];
        if (r.valid != 1) continue;
        const COLORREF c = CDiagramm::GetCurveColour(CurveStyleIndex(i));
        dc.SelectObject(CPen(PS_SOLID, 1, c));
        dc.SelectObject(CBrush(c));
        const double X = map.X(r.x), Y = map.Y(r.y);
        if (st.paper) {
          const int D = SafeInt(std::trunc(d));
          dc.Rectangle(SafeInt(X - D), SafeInt(Y - D), SafeInt(X + D), SafeInt(Y + D));
        } else {
          // Right and bottom are derived from the already rounded left and top, so the size does
          // not depend on where the point falls: d = 1.5 and l = 10 give a right edge of 13.
          const int l = SafeInt(std::trunc(X - d)), t = SafeInt(std::trunc(Y + d));
          dc.Rectangle(l, t, SafeInt(std::trunc(l + 2 * d)), SafeInt(std::trunc(t - 2 * d)));
        }
      }
    }
  } else {
    if (g_pMeasPoints) {
      // The segments in order, each run of one colour in pieces of a few
      // thousand (a small buffer that the allocator keeps at hand).
      constexpr std::size_t kPiece = 2048;
      const int count = std::min(N, MeasPointCount());
      std::vector<CPoint> run;
      COLORREF runColour = RGB(0, 0, 0);
      auto flush = [&] {
        if (run.empty()) return;
        dc.SelectObject(CPen(PS_SOLID, 1, runColour));
        dc.LineSegments(run.data(), static_cast<int>(run.size() / 2));
        run.clear();
      };
      run.reserve(2 * kPiece);
      // The first record not marked valid ends the trajectory, even if valid ones follow.
      for (int k = 0; k < count && g_pMeasPoints[k].valid == 1; ++k) {
        const PlotSegment& r = g_pMeasPoints[k];
        const int ci = r.nClass < 0 ? 0 : r.nClass;
        const COLORREF colour = st.paper && ci > 0 ? CDiagramm::GetCurveColour(CurveStyleIndex(ci)) : RGB(0, 0, 0);
        // The collected run has to be drawn before runColour changes, because flush takes its pen
        // from that variable.
        if (colour != runColour || run.size() >= 2 * kPiece) flush();
        runColour = colour;
        run.emplace_back(SafeInt(std::trunc(map.X(r.x0))), SafeInt(std::trunc(map.Y(r.y0))));
        run.emplace_back(SafeInt(std::trunc(map.X(r.x1))), SafeInt(std::trunc(map.Y(r.y1))));
      }
      flush();
    }
    if (g_pPatternPoints) {
      const int count = std::min(std::max(0, g_nPatterns) + N, PatternPointCount());
      for (int p = 0; p < count && g_pPatternPoints[p].valid == 1; ++p) {
        const PlotPoint& r = g_pPatternPoints[p];
        const double X = map.X(r.x), Y = map.Y(r.y);
        // A point without a place is skipped, but p still counts it, so hits[p] stays tied to
        // pattern p.
        if (!std::isfinite(X) || !std::isfinite(Y)) continue;
        const int c = DrawnClass(r.nClass);
        dc.SelectObject(CPen(PS_SOLID, 1, PcaClassColour(c)));
        dc.SelectObject(CBrush(PcaClassColour(c)));
        const int l = SafeInt(std::trunc(X - d));
        const int t = SafeInt(std::trunc(st.paper ? Y - d : Y + d));
        const int rr = SafeInt(std::trunc(l + 2 * d));
        const int b = SafeInt(std::trunc(st.paper ? t + 2 * d : t - 2 * d));
        dc.Rectangle(l, t, rr, b);
        if (hits && p < static_cast<int>(hits->size())) {
          // Both corners are converted and then sorted, because the y axis is flipped between
          // logical units and pixels.
          QPoint a = dc.LPtoDP(l, t), z = dc.LPtoDP(rr, b);
          (*hits)[static_cast<std::size_t>(p)] =
              CRect(std::min(a.x(), z.x()), std::min(a.y(), z.y()), std::max(a.x(), z.x()), std::max(a.y(), z.y()));
        }
        if (stats) {
          // The statistics group by the class stored for the pattern, not by the class in the plot
          // record that gave the colour. Records from g_nPatterns onward are no patterns and do
          // not enter an ellipse.
          const int cls = g_pMusterKlasse ? g_pMusterKlasse->GetAt(p + 1) : 0;
          if (p < g_nPatterns && cls >= 1 && cls <= g_nSubstances)
            classPoints[static_cast<std::size_t>(cls)].emplace_back(l + d, st.paper ? t + d : t - d);
        }
      }
    }
    double x, y;
    if (SamplePoint(g_nCurSample, &x, &y)) {
      const double X = map.X(x), Y = map.Y(y);
      dc.SelectObject(CPen(PS_SOLID, 2, RGB(255, 0, 0)));
      if (st.paper) {
        const int a = SafeInt(std::trunc(2 * d));
        Line(dc, SafeInt(std::trunc(X)), SafeInt(std::trunc(Y)) - a, SafeInt(std::trunc(X)), SafeInt(std::trunc(Y)) + a);
        Line(dc, SafeInt(std::trunc(X)) - a, SafeInt(std::trunc(Y)), SafeInt(std::trunc(X)) + a, SafeInt(std::trunc(Y)));
      } else {
        // The arms extend 2 d to each side of the point. A sample without a trajectory record gets
        // neither the cross nor the status text.
        const int y0 = SafeInt(std::trunc(Y - 2 * d)), x0 = SafeInt(std::trunc(X - 2 * d));
        Line(dc, SafeInt(std::trunc(X)), y0, SafeInt(std::trunc(X)), SafeInt(std::trunc(y0 + 4 * d)));
        Line(dc, x0, SafeInt(std::trunc(Y)), SafeInt(std::trunc(x0 + 4 * d)), SafeInt(std::trunc(Y)));
        // The cursor's sample and time go to the status line from the screen plot only, and not
        // while a zero point phase or a measurement is running.
        if (!g_bZeroPointPhase && !g_bMessungRunning && GetDiagramHooks().setStatusText) {
          const double t = (g_pSampleTime ? g_pSampleTime->GetAt(g_nCurSample) : 0) *
                           static_cast<double>(g_Method.m_fSampleInterval);
          GetDiagramHooks().setStatusText(2, FormatString(IDS_CURSOR_STATUS, g_nCurSample, N, t));
        }
      }
    }
  }

  dc.SelectObject(CBrush());
  for (int c = 1; c < static_cast<int>(classPoints.size()); ++c) {
    const auto& pts = classPoints[static_cast<std::size_t>(c)];
    // The screen accepts a class of one point, which gets an ellipse of the least size; paper asks
    // for two.
    if (static_cast<int>(pts.size()) < st.minPointsForEllipse) continue;
    ClassEllipse e;
    if (!ComputeClassEllipse(pts, d, &e)) continue;
    dc.SelectObject(CPen(PS_SOLID, g_nPenWidth, PcaClassColour(c)));
    if (g_bPcaDrawEllipses) DrawRotatedEllipse(dc, e, e.extentAcross, e.extentAlong);
    if (g_bPcaDrawStdDev && e.hasStdDev) DrawRotatedEllipse(dc, e, e.sdAcross, e.sdAlong);
  }
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

}  // namespace

// Draws the body into the frame that DrawScoreFrame left in g_ScoreFrame, then exchanges the hover
// rectangles. If the frame is unusable nothing is drawn, but the rectangles are still replaced, so
// those of an earlier plot do not remain.
void CDiagramm::DrawScorePlot(const CWndPtr& window) {
  if (!window) return;
  std::vector<CRect> hits(static_cast<std::size_t>(std::max(0, g_nPatterns)));
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect rc = window->GetClientRect();
    const ScorePlotFrame f = g_ScoreFrame;
    if (ScoreRangeUsable(f) && f.right > 0 && f.bottom > 0) {
      dc.SaveDC();
      dc.SetBkColor(DiagramBackground());
      dc.SetMapMode(MM_ANISOTROPIC);
      dc.SetWindowExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? rc.bottom : 1);
      dc.SetViewportExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? -rc.bottom : -1);
      dc.SetViewportOrg(f.left, rc.bottom - f.top);
      QPainter* painter = dc.Painter();
      painter->save();
      // The clip is in pixels and keeps the squares off the axes. For left 50, width 440, top 34
      // and bottom 344 in a client 400 high it spans 52 to 491 and 24 to 365, one row above the x
      // axis at 366.
      painter->setClipRect(QRect(QPoint(f.left + 2, rc.bottom - f.bottom - f.top + 2), QPoint(f.left + f.right + 1, rc.bottom - f.top - 1)));
      const double sx = f.right / (f.xMax - f.xMin), sy = f.bottom / (f.yMax - f.yMin);
      // Written out, this is X = sx * (x - xMin), so the lower end of the range falls on the axis.
      BodyMap map{sx, -sx * f.xMin, sy, -sy * f.yMin};
      DrawScoreBody(dc, map, {false, g_nPcaDot / 60.0, 1}, &hits);
      painter->restore();
      dc.RestoreDC(-1);
    }
  }
  {
    // The hover test reads the rectangles under the same lock.
    std::lock_guard lock(g_PlotMutex);
    delete[] g_pHitRects;
    g_pHitRects = nullptr;
    g_nHitRects = 0;
    if (!hits.empty()) {
      g_pHitRects = new (std::nothrow) CRect[hits.size()];
      if (g_pHitRects) {
        std::copy(hits.begin(), hits.end(), g_pHitRects);
        // The count is set once the array exists and is filled. After a failed allocation it stays
        // 0 beside the null pointer, so a reader under the mutex does not run past the array.
        g_nHitRects = static_cast<int>(hits.size());
      }
    }
  }
  window->RequestRepaint();
}

// Needs the page edges that PrintScoreFrame stored. A fixed range is read again here, while an
// automatic one is copied back to the range globals.
void CDiagramm::PrintScorePlot(CDC* dc, CPrintInfo* /*info*/) {
  if (!dc || !dc->IsValid()) return;
  ScorePlotFrame& f = g_PrintScoreFrame;
  if (g_nPcaRange == 1) {
    f.xMin = g_dPcaRangeWx1;
    f.xMax = g_dPcaRangeWx2;
    f.yMin = g_dPcaRangeWy1;
    f.yMax = g_dPcaRangeWy2;
  } else {
    g_dPcaRangeWx1 = f.xMin;
    g_dPcaRangeWx2 = f.xMax;
    g_dPcaRangeWy1 = f.yMin;
    g_dPcaRangeWy2 = f.yMax;
  }
  if (!ScoreRangeUsable(f) || f.right <= f.left || f.bottom <= f.top) return;
  dc->SaveDC();
  dc->SetBkColor(DiagramBackground());
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(f.right - f.left, f.bottom - f.top);
  dc->SetViewportExt(f.right - f.left, f.top - f.bottom);
  dc->SetViewportOrg(f.left, f.bottom);
  QPainter* painter = dc->Painter();
  painter->save();
  // Painter state and context state are nested: the clip is set after SaveDC and taken back before
  // RestoreDC, so it ends with the body.
  painter->setClipRect(QRect(QPoint(f.left + 2, f.top + 2), QPoint(f.right - 2, f.bottom - 2)));
  const double sx = (f.right - f.left) / std::fabs(f.xMax - f.xMin), sy = (f.bottom - f.top) / std::fabs(f.yMax - f.yMin);
  // The added 0.5 turns the later truncation into rounding for positions right of and above the
  // crossing: 12.6 becomes 13.1 and is drawn at 13.
  BodyMap map{sx, 0.5 - sx * f.xMin, sy, 0.5 - sy * f.yMin};
  DrawScoreBody(*dc, map, {true, g_nPcaDot * 0.05, 2}, nullptr);
  painter->restore();
  dc->RestoreDC(-1);
}
