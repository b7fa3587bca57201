// The PLS prediction plot: the predicted value of every descriptor over the
// shown samples, one curve per descriptor with a value axis of its own at
// the left, below a grid and a time axis with the sample numbers; on screen
// with the phase markers and the time cursor, and on a printed page.
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "diagrams/pls_plot.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "recognition/projection_globals.h"

using curves::SafeInt;

namespace {

constexpr UINT IDS_PATTERN_FILE_LABEL = 180;
constexpr UINT IDS_MEASUREMENT_FILE_LABEL = 186;
// The style word of the plot itself: axes and labels, the grid from the
// division counts.
constexpr WORD kPlsStyle = 0x031B;

// Descriptors count from 1, so entry 0 of the colour table is not used here and the highest usable
// j is GetUpperBound().
COLORREF DescriptorColour(int j) {
  if (j >= 1 && j <= g_PcaColours.GetUpperBound()) return g_PcaColours.GetAt(j);
  return CDiagramm::GetCurveColour(CurveStyleIndex(j));
}

int DescriptorCount() { return g_pPlsReference ? g_pPlsReference->Ncols() : 0; }

// The value range of reference column j (0..1 without references).
void ReferenceRange(int j, double* low, double* high) {
  *low = 0.0;
  *high = 1.0;
  // The defaults stand when the column does not exist or has no rows, so the minimum and maximum
  // are taken from existing values only.
  if (!g_pPlsReference || j < 1 || j > g_pPlsReference->Ncols() || g_pPlsReference->Nrows() == 0) return;
  *low = g_pPlsReference->Column(j).Minimum();
  *high = g_pPlsReference->Column(j).Maximum();
}

std::string DescriptorName(int j) {
  if (!g_pDescriptorNames || j < 1 || j > static_cast<int>(g_pDescriptorNames->size())) return std::string();
  return (*g_pDescriptorNames)[static_cast<std::size_t>(j - 1)];
}

// The sign carries the grid switch to DrawPlsGrid: 10 divisions with the grid off become -10,
// which still yields ticks and labels on the time axis but no grid lines.
int SignedDivisions(int count, int grid) { return grid == 0 ? -count : count; }

// Text drawn reading upward with its bottom centre at the logical point, in
// the context's text colour.
void DrawUpwardText(CDC& dc, int x, int y, const std::string& text, const CFont& font, COLORREF c) {
  QPainter* p = dc.Painter();
  if (!p || text.empty()) return;
  const LOGFONT& lf = font.GetLogFont();
  QFont qf(DeviceFontFamily(lf));
  // The text goes directly to the painter, past the context's mapping, so the font height has to
  // be turned from logical units into pixels by the ratio of viewport to window height. A height
  // of 12 at ratio 1 gives 10 pixels after the factor 0.87.
  const double scale = std::fabs(static_cast<double>(dc.GetViewportExt().cy) / std::max(1, std::abs(dc.GetWindowExt().cy)));
  qf.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * scale * 0.87))));
  qf.setWeight(lf.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  const QString s = QString::fromStdString(text);
  QFontMetricsF fm(qf);
  const QPoint at = dc.LPtoDP(x, y);
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // After the turn by -90 degrees the painter's x runs up the screen and its y to the right. Going
  // back half the advance width centres the text on the point, and lifting the baseline by the
  // descent puts the lower edge of the letters on it.
  p->translate(at);
  p->rotate(-90);
  p->setFont(qf);
  p->setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  p->drawText(QPointF(-fm.horizontalAdvance(s) / 2, -fm.descent()), s);
  p->restore();
}

// The screen's descriptor axes: the program-wide array, with one mapping per
// descriptor; rebuilt from the references when its count differs. The
// caller holds g_AxisMappingsMutex.
std::vector<PlsAxisMapping>* ScreenAxes(int n) {
  // An array of matching size is handed out as it is, so ranges changed in it survive a repaint. A
  // different count deletes the array, and every range starts again from the references; pointers
  // into the old one are then dangling, which is why the mutex must be held for as long as the
  // result is used.
  if (g_pAxisMappings && static_cast<int>(g_pAxisMappings->size()) == n) return g_pAxisMappings;
  delete g_pAxisMappings;
  g_pAxisMappings = new std::vector<PlsAxisMapping>(static_cast<std::size_t>(n));
  for (int j = 1; j <= n; ++j) {
    PlsAxisMapping& m = (*g_pAxisMappings)[static_cast<std::size_t>(j - 1)];
    ReferenceRange(j, &m.valueFrom, &m.valueTo);
  }
  return g_pAxisMappings;
}

// Grid, axes and curves of the plot over a logical page of W by H units.
void DrawPlsBody(CDiagramm& d, CDC& dc, int W, int H, std::vector<CAxisMapping>& axes) {
  const int n = static_cast<int>(axes.size());
  // Axis j stands at 40 j, so the curves begin at the last axis. Three descriptors on a width of
  // 600 give axes at 40, 80 and 120 and a plot from 120 to 575.
  CAxisMapping xAxis(g_nViewFirstSample, g_nViewLastSample, n > 0 ? 40.0 * n : 40.0, W - 25.0);
  // This mapping serves DrawPlsGrid, which reads its device ends only, so the empty value range
  // does no harm. The curves use the mapping of their own descriptor instead.
  CAxisMapping yAxis(0.0, 0.0, 40.0, H - 25.0);
  d.DrawPlsGrid(&dc, SignedDivisions(g_nXPoints, g_nGridX), SignedDivisions(g_nYPoints, g_nGridY), xAxis, yAxis);
  for (int j = 1; j <= n; ++j) d.DrawPlsAxis(&dc, j, 40 * j, axes[static_cast<std::size_t>(j - 1)]);
  // A window of one sample has no time scale to draw a curve on.
  if (!g_pPlsPrediction || g_pPlsPrediction->Ncols() == 0 || g_nViewFirstSample == g_nViewLastSample) return;
  // The matrix rows count from 1, so a view starting at sample 0 begins at row 1, and a view
  // reaching past the computed predictions ends at the last row.
  const int s0 = std::max(g_nViewFirstSample, 1), s1 = std::min(g_nViewLastSample, g_pPlsPrediction->Nrows());
  if (s1 < s0) return;
  std::vector<double> xy(2 * static_cast<std::size_t>(s1 - s0 + 1));
  for (int j = 1; j <= std::min(n, g_pPlsPrediction->Ncols()); ++j) {
    for (int s = s0; s <= s1; ++s) {
      xy[2 * static_cast<std::size_t>(s - s0)] = s;
      xy[2 * static_cast<std::size_t>(s - s0) + 1] = (*g_pPlsPrediction)(s, j);
    }
    d.DrawScaledPolyline(&dc, j, xy.data(), s1 - s0 + 1, xAxis, axes[static_cast<std::size_t>(j - 1)]);
  }
}

}  // namespace

// Chooses exponent and decimals for labels that show value / 10^exponent. Zero or non-finite input
// leaves the default of 0 for the part that it would have decided.
PlsAxisScale PlsAxisScaleOf(double low, double high, int divisions) {
  PlsAxisScale s;
  const double top = std::fabs(high);
  // The upper end alone decides. From 0.01 to 100 no exponent is used; 5000 gives trunc(3.69) - 1
  // = 2 and so a top label of 50, and 0.005 gives -2 - 1 = -3 and a top label of 5.
  if (top > 0 && std::isfinite(top) && (top < 0.01 || top > 100)) s.exponent = static_cast<int>(std::trunc(std::log10(top))) - 1;
  const double step = std::fabs(high - low) / std::max(1, divisions);
  // A range from 0 to 0.8 in 4 divisions has a step of 0.2, whose logarithm is rounded down to -1,
  // and so gets one decimal.
  if (step > 0 && std::isfinite(step)) s.decimals = std::abs(static_cast<int>(std::floor(std::log10(step)))) + s.exponent;
  // The sum can be negative with a negative exponent, and DrawPlsAxis builds a printf format from
  // it, so it is kept within 0 to 15.
  s.decimals = std::clamp(s.decimals, 0, 15);
  return s;
}

bool CDiagramm::DrawPlsGrid(CDC* dc, int xDivisions, int yDivisions, CAxisMapping& xAxis, CAxisMapping& yAxis) {
  if (!dc) return false;
  const double xLo = xAxis.GetDeviceLow(), xHi = xAxis.GetDeviceHigh();
  const double yLo = yAxis.GetDeviceLow(), yHi = yAxis.GetDeviceHigh();
  // One colour component of 128 or more is enough for the background to count as light; grid and
  // axis then turn to light grey and black instead of dark grey and white.
  const bool light = ((g_nHintergrundRot & 0xFF) | (g_nHintergrundGruen & 0xFF) | (g_nHintergrundBlau & 0xFF)) & 0x80;
  const COLORREF grid = light ? RGB(192, 192, 192) : RGB(64, 64, 64);
  const COLORREF axis = light ? RGB(0, 0, 0) : RGB(255, 255, 255);
  dc->SaveDC();
  dc->SelectObject(DiagramFont(g_nFontGroesse, FW_LIGHT));
  dc->SetTextColor(axis);
  dc->SetTextAlign(TA_CENTER | TA_TOP);
  dc->SetBkMode(TRANSPARENT);
  auto line = [dc](double x0, double y0, double x1, double y1) {
    dc->MoveTo(SafeInt(std::trunc(x0)), SafeInt(std::trunc(y0)));
    dc->LineTo(SafeInt(std::trunc(x1)), SafeInt(std::trunc(y1)));
  };
  dc->SelectObject(CPen(PS_DASH, 1, grid));
  // Each position is computed anew from i, so rounding does not add up. The line on the upper end
  // is left out, and the bound on i limits the work for a huge division count.
  if (yDivisions > 0 && yHi > yLo)
    for (int i = 0; i < 10000 && yLo + i * (yHi - yLo) / yDivisions < yHi; ++i) {
      const double y = yLo + i * (yHi - yLo) / yDivisions;
      line(xLo, y, xHi, y);
    }
  if (xDivisions > 0 && xHi > xLo)
    for (int i = 0; i < 10000 && xLo + i * (xHi - xLo) / xDivisions < xHi; ++i) {
      const double x = xLo + i * (xHi - xLo) / xDivisions;
      line(x, yLo, x, yHi);
    }
  dc->SelectObject(CPen(PS_SOLID, 1, axis));
  line(xLo, yLo, xHi, yLo);
  if (xDivisions != 0 && xHi > xLo) {
    // Every division gets five tick intervals, and each fifth tick is long and labelled. A plot
    // from 40 to 240 with -10 divisions has ticks 4 units apart and labels 20 units apart.
    const double step = (xHi - xLo) / std::abs(xDivisions) * 0.2;
    for (int k = 0; k < 50000 && xLo + k * step < xHi; ++k) {
      const double x = xLo + k * step;
      if (k % 5 != 0) {
        line(x, yLo, x, yLo - 2);
        continue;
      }
      line(x, yLo, x, yLo - 4);
      // The label is the sample position found by mapping the tick back through the axis, so it
      // may have a fraction when the divisions do not fall on samples.
      const double v = xAxis.ToValue(x);
      if (std::isfinite(v)) dc->TextOut(SafeInt(std::trunc(x)), SafeInt(std::trunc(yLo - 5)), platform::CFormat("%.1f", v));
    }
  }
  dc->RestoreDC(-1);
  return true;
}

bool CDiagramm::DrawPlsAxis(CDC* dc, int j, int x, CAxisMapping& m) {
  if (!dc) return false;
  const double vLo = m.GetValueLow(), vHi = m.GetValueHigh();
  const double dLo = m.GetDeviceLow(), dHi = m.GetDeviceHigh();
  const COLORREF colour = DescriptorColour(j);
  dc->SaveDC();
  dc->SelectObject(CPen(PS_SOLID, 1, colour));
  dc->SetTextColor(colour);
  dc->SetBkColor(DiagramBackground());
  dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
  const CFont font = DiagramFont(g_nFontGroesse, FW_LIGHT);
  dc->SelectObject(font);
  auto line = [dc](int x0, double y0, int x1, double y1) {
    dc->MoveTo(x0, SafeInt(std::trunc(y0)));
    dc->LineTo(x1, SafeInt(std::trunc(y1)));
  };
  // Equal or non-finite ends have no scale. The axis line and ticks are then left out and the
  // upright label says so in place of the descriptor's name.
  const bool valid = vLo != vHi && std::isfinite(vLo) && std::isfinite(vHi);
  std::string label = valid ? DescriptorName(j) : std::string("invalid range");
  if (valid) {
    line(x, dLo, x, dHi);
    const int divisions = std::max(1, g_nYPoints);
    const PlsAxisScale scale = PlsAxisScaleOf(vLo, vHi, g_nYPoints);
    const double factor = std::pow(10.0, scale.exponent);
    const std::string format = "%." + std::to_string(scale.decimals) + "f";
    // Five divisions make 25 intervals, that is 26 ticks of which 6 are labelled. The loop
    // therefore has to include i == N to reach the upper end.
    const int N = 5 * divisions;
    const double step = (dHi - dLo) / N;
    double v = vLo;
    for (int i = 0; i <= N; ++i) {
      const double y = dLo + i * step;
      if (i % 5 == 0) {
        line(x, y, x - 4, y);
        dc->TextOut(x - 5, SafeInt(std::trunc(y)), platform::CFormat(format.c_str(), v / factor));
        // The value advances once per labelled tick, by the range over the same division count
        // that the ticks use; changing one count without the other would put labels beside the
        // wrong heights.
        v += (vHi - vLo) / divisions;
      } else {
        line(x, y, x - 2, y);
      }
    }
    if (scale.exponent != 0) {
      const std::string e = platform::CFormat("%i", scale.exponent);
      const int c = dc->GetTextExtent("?").cy;
      dc->TextOut(x - 5, SafeInt(std::trunc(dHi)) - c - 2, e);
      // The exponent is set right-aligned against the axis, and x10 ends to the left of it by the
      // exponent's measured width, so a two-digit or negative exponent does not overlap it.
      dc->TextOut(x - dc->GetTextExtent(e).cx - 6, SafeInt(std::trunc(dHi)) - g_nFontGroesse / 2 - c, "x10");
    }
  }
  DrawUpwardText(*dc, x - 5, SafeInt(std::trunc((dHi - dLo) / 2)), label, DiagramFont(g_nFontGroesse, FW_BOLD), colour);
  dc->RestoreDC(-1);
  return true;
}

// Works in three steps: copy the descriptor axes under their mutex, draw the body through the
// view's context, then add phase markers and cursor once that context is released.
void CDiagramm::DrawPlsPlot(const CWndPtr& window) {
  if (!window) return;
  const CRect rc = window->GetClientRect();
  const int w = rc.right, h = rc.bottom;
  const int n = DescriptorCount();
  // The mappings are copied before the view's surface is locked: the
  // analysis takes the two locks the other way round.
  std::vector<CAxisMapping> axes;
  if (n > 0) {
    std::lock_guard lock(g_AxisMappingsMutex);
    for (PlsAxisMapping& m : *ScreenAxes(n)) {
      // The pixel ends are written into the shared mappings too, so that conversions between a
      // device height and an axis value there fit the current window height.
      m.pixelFrom = 40.0;
      m.pixelTo = h - 25.0;
      axes.emplace_back(m.valueFrom, m.valueTo, m.pixelFrom, m.pixelTo);
    }
  }
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    g_DiagramStyle = kPlsStyle | (g_nGridX == 1 ? DS_GRID_X : 0) | (g_nGridY == 1 ? DS_GRID_Y : 0);
    dc.SaveDC();
    dc.SetBkColor(DiagramBackground());
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(w != 0 ? w : 1, h != 0 ? h : 1);
    // One logical unit is one pixel, but the negative height with the origin at h makes y grow
    // upward: in a window 400 high, logical y 40 lies at pixel row 360.
    dc.SetViewportExt(w != 0 ? w : 1, h != 0 ? -h : -1);
    dc.SetViewportOrg(0, h);
    // These publish the horizontal span that DrawPlsBody gives its time axis and must change with
    // it. Three descriptors in a width of 600 give left 120 and width 455, ending at 575.
    g_nPlotLeft = n > 0 ? 40 * n : 40;
    g_nPlotWidth = n > 0 ? w - 40 * n - 25 : w - 65;
    CDiagramm d;
    DrawPlsBody(d, dc, w, h, axes);
    dc.RestoreDC(-1);
  }
  for (int s = g_nViewFirstSample + 1; s <= std::min(g_nViewLastSample, g_nSamples); ++s) {
    const int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
    if (phase > 0) DrawMarkers(window, s, phase, 2);
  }
  DrawTimeCursor(g_nCurSample, 1);
  window->RequestRepaint();
}

void CDiagramm::PrintPlsPlot(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect R = info->m_rectDraw;
  const int W = R.Width(), H = R.Height();
  // An empty or inverted page has no plot to print.
  if (W <= 0 || H <= 0) return;
  // The shorter side of the page becomes 1000 logical units and the other keeps the proportion:
  // 2000 by 3000 pixels give 1000 by 1500. The 64-bit factor keeps the product from overflowing an
  // int.
  const int lw = W < H ? 1000 : static_cast<int>(1000LL * W / H);
  const int lh = W < H ? static_cast<int>(1000LL * H / W) : 1000;
  const int b = static_cast<int>(std::trunc(0.04 * H));
  g_DiagramStyle = kPlsStyle | (g_nGridX == 1 ? DS_GRID_X : 0) | (g_nGridY == 1 ? DS_GRID_Y : 0);
  dc->SaveDC();
  dc->SetBkColor(DiagramBackground());
  dc->SetMapMode(MM_ANISOTROPIC);
  // The 40 extra units leave room above the logical page, while the strip b, 4 percent of the page
  // height, stays free below the origin for the second file line.
  dc->SetWindowExt(lw, lh + 40);
  dc->SetViewportExt(R.right != 0 ? R.right : 1, R.bottom - b != 0 ? -(R.bottom - b) : -1);
  dc->SetViewportOrg(0, R.bottom - b);
  const int n = DescriptorCount();
  std::vector<CAxisMapping> axes;
  std::unique_lock lock(g_AxisMappingsMutex);
  for (int j = 1; j <= n; ++j) {
    double low, high;
    // The ranges of the screen's axes are taken over where they exist, so the page shows the same
    // scaling; the array is not created here, and other descriptors use their reference range. The
    // mutex is held for the copying alone, not for the drawing.
    if (g_pAxisMappings && j <= static_cast<int>(g_pAxisMappings->size())) {
      low = (*g_pAxisMappings)[static_cast<std::size_t>(j - 1)].valueFrom;
      high = (*g_pAxisMappings)[static_cast<std::size_t>(j - 1)].valueTo;
    } else {
      ReferenceRange(j, &low, &high);
    }
    axes.emplace_back(low, high, 40.0, lh - 25.0);
  }
  lock.unlock();
  CDiagramm d;
  DrawPlsBody(d, *dc, lw, lh, axes);
  dc->SelectObject(DiagramFont(14, FW_LIGHT));
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->TextOut(0, 0, LoadString(IDS_PATTERN_FILE_LABEL) + ": " + g_szMusterFile);
  // With y growing upward, -20 is one line below the first and lies in the strip under the plot.
  dc->TextOut(0, -20, LoadString(IDS_MEASUREMENT_FILE_LABEL) + ": " + g_szMessFile);
  dc->RestoreDC(-1);
}
