// The bar chart of one sample: a bar per enabled channel over a sensor-number
// axis, with a linear or a logarithmic value axis, on screen and on paper.
// The full painters draw the frame and record its geometry in g_BarScale;
// the body painters then grow or shrink each bar by the difference to its
// last drawn height, so that a run or a cursor move updates without flicker.
#include <algorithm>
#include <cmath>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "platform/language.h"

using curves::SafeInt;

namespace {

constexpr UINT IDS_SENSOR_NUMBER = 4002;
// Channel 16 reads a 12-bit converter on paper: 15 units over 4096 steps.
constexpr double kPaperChannel16Scale = 0.003662109375;

// Where a full painter draws: the axes cross at (L, T); X and Y are the ends
// of the sensor-number and the value axis in the same logical units.
struct BarLayout {
  bool paper = false;
  int L = 0, T = 0, X = 0, Y = 0;
  int titleFont = 14;
  int sensorLabelY = -22;  // relative to T
  // Value and decade labels, relative to (L, y): on paper they are set in
  // the larger paper font and stand clear of the axis.
  CPoint valueLabel{-45, -10};
};

bool g_bScreenBarsReset = false;
// The paper's scale record: a print never changes the geometry that the
// screen's incremental updates use (g_BarScale).
ChartFrame g_PrintBarScale;
bool g_bPaperBarsReset = false;

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

void ResetHeights(CIntVector* heights) {
  if (!heights) return;
  for (int ch = 1; ch <= std::min(g_nChannels, heights->GetHi()); ++ch) heights->SetAt(0, ch);
}

// The scale record of a full paint: rectangle, value range and mapping.
void FillScale(ChartFrame& s, const CRect& r, bool log) {
  s.left = r.left;
  s.right = r.right;
  s.top = r.top;
  s.bottom = r.bottom;
  curves::ValueRange range = curves::EffectiveRange(log);
  s.yLow = range.low;
  s.yHigh = range.high;
  s.xLow = 0;
  s.xHigh = g_nSensors;
  s.logScale = log;
  curves::LogMap m = curves::MakeLogMap(range, log);
  s.logFactor = m.factor;
  s.logOffset = m.offset;
  // One interval per sensor, from the sensor count of this paint, so that
  // the numbers always stand under the bars.
  s.xIntervals = static_cast<short>(std::clamp(g_nSensors, 0, 1000));
  s.xMinorSteps = 1;
  s.yMinorSteps = 5;
  s.yIntervals = static_cast<short>(std::clamp(g_nYPoints + (g_fYMax * g_fYMin < 0 ? 1 : 0), 0, 1000));
}

void TickLabel(CDC& dc, bool paper, int x, int y, int e, double v, int axisFlag) {
  const char style = static_cast<char>(g_DiagramStyle & 0xFF);
  if (paper)
    CDiagramm::PrintTickLabel(&dc, x, y, e, static_cast<float>(v), axisFlag, style);
  else
    CDiagramm::DrawTickLabel(&dc, x, y, e, static_cast<float>(v), axisFlag, style);
}

void LogValueAxis(CDC& dc, const BarLayout& g, const ChartFrame& s) {
  const double lmin = std::log10(s.yLow), lmax = std::log10(s.yHigh), D = lmax - lmin;
  if (!std::isfinite(D) || D == 0) return;
  const int H = g.Y - g.T;
  const int dLow = CDiagramm::GetDecade(s.yLow), dHigh = CDiagramm::GetDecade(s.yHigh);
  for (int d = dLow; d <= dHigh + 1; ++d) {
    int y = g.T + SafeInt(std::trunc(H * (d - lmin) / D + 0.5));
    if (y >= g.T && y <= g.Y) {
      Line(dc, g.L, y, g.L - 6, y);
      CFont oldFont = dc.GetCurrentFont();
      if (g.paper) dc.SelectObject(DiagramFont(3 * g_nFontGroesse));
      CDiagramm::DrawPowerOfTen(&dc, g.L + g.valueLabel.x, y + g.valueLabel.y, d, 0);
      dc.SelectObject(oldFont);
    }
    const double decade = std::exp(d * std::log(10.0));
    for (int m = 2; m <= 9; ++m) {
      int y2 = g.T + SafeInt(std::trunc(H * (std::log10(m * decade) - lmin) / D + 0.5));
      if (y2 >= g.T && y2 <= g.Y) Line(dc, g.L, y2, g.L - 3, y2);
    }
  }
}

void LinearValueAxis(CDC& dc, const BarLayout& g, const ChartFrame& s) {
  int e = CDiagramm::GetDecade(std::fabs(s.yLow) < std::fabs(s.yHigh) ? s.yHigh : s.yLow);
  if ((e < 0 || e > 3) && (g_DiagramStyle & DS_LABELS_Y)) CDiagramm::DrawPowerOfTen(&dc, g.L - 40, g.Y - 32, e, 0);
  const int n = std::max<int>(1, s.yIntervals);
  const float step = static_cast<float>(g.Y - g.T) / n;
  const float vstep = static_cast<float>(s.yHigh - s.yLow) / n;
  const int m = s.yMinorSteps;
  if (m < 0) return;
  for (int i = 0; i <= n; ++i) {
    int py = g.T + SafeInt(std::trunc(i * step + 0.5));
    double value = i * vstep + s.yLow;
    if (g_DiagramStyle & DS_LABELS_Y) TickLabel(dc, g.paper, g.L + g.valueLabel.x, py + g.valueLabel.y, e, value, 0);
    if (py > g.T && py <= g.Y) Line(dc, g.L, py, g.L - 6, py);
    for (int j = 1; j < m; ++j) {
      int q = g.Y - SafeInt(std::trunc(j * step / m + i * step + 0.5));
      if (q > g.T) Line(dc, g.L, q, g.L - 3, q);
    }
  }
}

void SensorAxis(CDC& dc, const BarLayout& g, const ChartFrame& s) {
  int e = CDiagramm::GetDecade(std::fabs(s.xLow) < std::fabs(s.xHigh) ? s.xHigh : s.xLow);
  if ((e < 0 || e > 3) && (g_DiagramStyle & DS_LABELS_X)) CDiagramm::DrawPowerOfTen(&dc, g.X + 17, g.Y - 10, e, 0);
  const int n = std::max<int>(1, s.xIntervals);
  const float step = static_cast<float>(g.X - g.X / 20 - g.L) / n;
  const float vstep = static_cast<float>(s.xHigh - s.xLow) / n;
  const int m = s.xMinorSteps;
  if (m < 0) return;
  for (int i = 0; i <= n; ++i) {
    int px = g.L + SafeInt(std::trunc(i * step + 0.5));
    double value = i * vstep + s.xLow;
    if (!((g_DiagramStyle & DS_COUNT_X) && i == 0)) {
      if ((g_DiagramStyle & DS_LABELS_X) && (g.X - g.L >= 300 || i % 5 == 0))
        TickLabel(dc, g.paper, px - 12, g.T + g.sensorLabelY, e, value, 1);
      if (px > g.L && px < g.X) Line(dc, px, g.T, px, g.T - 6);
    }
    for (int j = 1; j < m; ++j) {
      int p = g.L + SafeInt(std::trunc(j * step / m + i * step + 0.5));
      if (p < g.X) Line(dc, p, g.T, p, g.T - 3);
    }
  }
}

// Axes, titles and scales of a full paint, in the mapping the caller set.
void DrawBarFrame(CDC& dc, const BarLayout& g, const ChartFrame& scale, bool log) {
  CPen axisPen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen oldPen = dc.SelectObject(axisPen);
  {
    CFont oldFont = dc.SelectObject(DiagramFont(g.titleFont));
    Line(dc, g.L - 10, g.T, g.X, g.T);
    Line(dc, g.L, g.T - 10, g.L, g.Y + 10);
    Line(dc, g.L - 4, g.Y + 6, g.L, g.Y + 10);
    Line(dc, g.L, g.Y + 10, g.L + 4, g.Y + 6);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut((g.L + g.X - 10) / 2 - 30, g.T - 20, log ? std::string("Sensor-Nr") : LoadString(IDS_SENSOR_NUMBER));
    dc.TextOut(g.L + 10, g.Y + 15, g_nMessStart == 1 ? "F[Hz]" : "G/G0");
    dc.SelectObject(oldFont);
  }
  if (std::abs(g.Y - g.T) >= 35 && std::abs(g.X - g.L) >= 150) {
    if (log)
      LogValueAxis(dc, g, scale);
    else
      LinearValueAxis(dc, g, scale);
  }
  SensorAxis(dc, g, scale);
  dc.SelectObject(oldPen);
}

// The geometry of the bars in the body painters' mapping: bar tops in
// 0..height - 1 over the value range, x over the sensor-number axis.
struct BarGeometry {
  ChartFrame scale;
  int height = 1;  // logical units of the full value axis
  bool log = false;
};

// Plotted height of value V, or false when the channel gets no bar update.
bool BarTop(const BarGeometry& g, double v, int* y) {
  const ChartFrame& s = g.scale;
  if (!std::isfinite(v)) return false;
  double h = v;
  if (g.log) h = v >= s.yLow ? s.logFactor * std::log10(v) + s.logOffset : s.yLow;
  double span = s.yHigh - s.yLow;
  if (!std::isfinite(h) || span == 0 || !std::isfinite(span)) return false;
  int top = SafeInt(std::trunc(g.height * (h - s.yLow) / span + 0.5));
  *y = std::clamp(top, 0, std::max(0, g.height - 1));
  return true;
}

// The channel's value as the bar shows it (the reciprocal for inverted
// channels); false for a channel without a bar or a value to show.
bool BarValue(int sample, int ch, double* v) {
  if (ch <= 10 && g_pDNull && !CDiagramm::IsChannelValid(g_pDNull->GetAt(ch))) return false;
  double u = g_pMessDaten->GetAt(sample, ch);
  if (ch <= METHOD_CHANNELS && g_Method.m_G_G0Channels[ch - 1] != 0) {
    if (u == 0) return false;  // no finite reciprocal
    u = 1.0 / u;
  }
  if (!g_pKanalFlag || g_pKanalFlag->GetAt(ch) != 1) return false;
  *v = u;
  return true;
}

// Grows or shrinks every bar of SAMPLE from its last height in HEIGHTS. The
// mapping is set; erasing paints the background colour.
void UpdateBars(CDC& dc, const BarGeometry& g, int sample, CIntVector* heights, bool paper) {
  const ChartFrame& s = g.scale;
  const int R0 = s.right, L0 = s.left;
  const double Wb = R0 - R0 / 50 - L0;
  const double D = s.xHigh + 0.5 - s.xLow;
  if (D == 0) return;
  const COLORREF background = DiagramBackground();
  const CPen erasePen(PS_SOLID, 1, background);
  const CBrush eraseBrush(background);
  CPen oldPen = dc.SelectObject(erasePen);
  CBrush oldBrush = dc.SelectObject(eraseBrush);
  for (int ch = 1; ch <= curves::LastChannel(); ++ch) {
    double v;
    if (!BarValue(sample, ch, &v)) continue;
    if (paper && ch == 16) v *= kPaperChannel16Scale;
    int y;
    if (!BarTop(g, v, &y)) continue;
    int x1 = SafeInt(std::trunc(Wb * (ch - 0.4) / D + 0.5));
    int x2 = SafeInt(std::trunc(Wb * (ch + 0.4) / D + 0.5));
    int prev = heights ? heights->GetAt(ch) : 0;
    if (y < prev) {
      dc.SelectObject(erasePen);
      dc.SelectObject(eraseBrush);
      dc.Rectangle(x1, prev + 2, x2, y);
    } else if (y > prev) {
      COLORREF c = CDiagramm::GetCurveColour(CurveStyleIndex(ch));
      dc.SelectObject(CPen(PS_SOLID, 1, c));
      dc.SelectObject(CBrush(c));
      dc.Rectangle(x1, y, x2, prev);
    }
    if (heights) heights->SetAt(y, ch);
  }
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

}  // namespace

namespace {

void DrawBarChart(CDiagramm& d, const CWndPtr& window, bool log) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    g_pBalkenViewWnd = window;
    const CRect R = window->GetClientRect();
    const int Wc = R.Width(), Hc = R.Height();
    dc.FillSolidRect(R, DiagramBackground());
    dc.SetBkColor(DiagramBackground());
    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(Wc != 0 ? Wc : 1, Hc != 0 ? Hc : 1);
    dc.SetViewportExt(Wc != 0 ? Wc : 1, Hc != 0 ? -Hc : -1);
    dc.SetViewportOrg(50, Hc - 40);
    FillScale(g_BarScale, R, log);
    BarLayout g;
    g.X = Wc - Wc / 5;
    g.Y = Hc - 60;
    g.titleFont = g_nFontGroesse;
    DrawBarFrame(dc, g, g_BarScale, log);
    dc.RestoreDC(-1);
    ResetHeights(g_pBarLastHeight);
    d.DrawBars(window, g_nCurSample);
  }
  window->RequestRepaint();
}

}  // namespace

void CDiagramm::DrawBalken(const CWndPtr& window) { DrawBarChart(*this, window, false); }
void CDiagramm::DrawBalkenLog(const CWndPtr& window) { DrawBarChart(*this, window, true); }

int CDiagramm::DrawBars(const CWndPtr& window, int sample) {
  if (g_nSamples <= 0 || !g_pMessDaten) return 1;
  if (!window) return 0;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return 0;
    if (!g_bScreenBarsReset) {
      ResetHeights(g_pBarLastHeight);
      g_bScreenBarsReset = true;
    }
    const CRect R = window->GetClientRect();
    const int Wc = R.Width(), Hc = R.Height();
    BarGeometry g;
    g.scale = g_BarScale;  // the full paint that set it holds the same lock
    g.height = g.scale.bottom - g.scale.top;
    g.log = g.scale.logScale;  // the value mapping of the frame on screen
    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(Wc != 0 ? Wc : 1, Hc != 0 ? Hc : 1);
    dc.SetViewportOrg(50, Hc - 40);
    int vx = Wc - g.scale.right / 5, vy = -(Hc - 60);
    dc.SetViewportExt(vx != 0 ? vx : 1, vy != 0 ? vy : -1);
    dc.SetWindowOrg(0, 0);
    UpdateBars(dc, g, sample, g_pBarLastHeight, false);
    dc.RestoreDC(-1);
  }
  window->RequestRepaint();
  return 0;
}

namespace {

void PrintBarChart(CDiagramm& d, CDC* dc, CPrintInfo* info, bool log) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect P = info->m_rectDraw;
  const int L = P.left, T = P.top, R = P.right, B = P.bottom;
  dc->SaveDC();
  dc->FillSolidRect(P, DiagramBackground());
  dc->SetBkColor(DiagramBackground());
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(R - L != 0 ? R - L : 1, B - T != 0 ? B - T : 1);
  dc->SetViewportExt(R - L != 0 ? R - L : 1, T - B != 0 ? T - B : -1);
  dc->SetViewportOrg(50, B + T - 110);
  FillScale(g_PrintBarScale, CRect(L, T, R, B - 70), log);

  BarLayout g;
  g.paper = true;
  g.L = L;
  g.T = T;
  g.X = R - R / 5;
  g.Y = B - 130;
  g.titleFont = (log ? 2 : 4) * g_nFontGroesse;
  g.sensorLabelY = log ? -22 : -26;
  g.valueLabel = CPoint(-8 * g_nFontGroesse, -20);
  {
    CFont old = dc->SelectObject(DiagramFont(g.titleFont));
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(L + 20, T - 66, "Datei: " + g_szMessFile);
    dc->TextOut(L + 95, T - 120, LoadString(IDS_PRINT_HEADER));
    dc->SelectObject(old);
    QImage logo;
    if (CDiagramm::LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(L + 50, T - 157, logo.copy(0, 0, 36, 37));
  }
  DrawBarFrame(*dc, g, g_PrintBarScale, log);
  dc->RestoreDC(-1);
  ResetHeights(g_pPrintBarLastHeight);
  d.PrintBars(dc, info, g_nCurSample);
}

}  // namespace

void CDiagramm::PrintBalken(CDC* dc, CPrintInfo* info) { PrintBarChart(*this, dc, info, false); }
void CDiagramm::PrintBalkenLog(CDC* dc, CPrintInfo* info) { PrintBarChart(*this, dc, info, true); }

int CDiagramm::PrintBars(CDC* dc, CPrintInfo* info, int sample) {
  if (g_nSamples <= 0 || !g_pMessDaten) return 1;
  if (!dc || !info || !dc->IsValid()) return 0;
  if (!g_bPaperBarsReset) {
    ResetHeights(g_pPrintBarLastHeight);
    g_bPaperBarsReset = true;
  }
  const CRect P = info->m_rectDraw;
  const int L = P.left, T = P.top, R = P.right, B = P.bottom;
  BarGeometry g;
  g.scale = g_PrintBarScale;
  // The bars span the printed value axis, from the crossing at device
  // B - 110 up to its top at Y = B - 130 (device T + 20).
  g.height = (B - 130) - T;
  g.log = g.scale.logScale;
  dc->SaveDC();
  dc->SetMapMode(MM_ANISOTROPIC);
  int wx = R - L, wy = B - T - 70;
  dc->SetWindowExt(wx != 0 ? wx : 1, wy != 0 ? wy : 1);
  dc->SetViewportOrg(L + 50, B - T - 110);
  int vx = R - g.scale.right / 5 - L, vy = T - B + 70;
  dc->SetViewportExt(vx != 0 ? vx : 1, vy != 0 ? vy : -1);
  dc->SetWindowOrg(0, T);
  UpdateBars(*dc, g, sample, g_pPrintBarLastHeight, true);
  dc->RestoreDC(-1);
  return 0;
}
