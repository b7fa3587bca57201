// The measurement curves: linear and logarithmic diagrams on screen and on
// paper, and the newest segment during a run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/device_identity.h"
#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "platform/language.h"


bool CDiagramm::IsChannelValid(double zeroValue) {
  int type = g_DeviceInfo.GetType();
  double version = g_DeviceInfo.GetVersion();
  if (type == DEVICE_VXN3) return version > 2.445 ? zeroValue >= 0 : zeroValue > 0;
  if (type == DEVICE_QUENRA) return version > 1.015 ? zeroValue >= 0 : zeroValue > 0;
  return true;
}

void ShownWindowOf(int cursorSample, int* first, int* last) {
  int w = ShownWindowWidth();
  int f = (w / 2) * std::max(0, 2 * cursorSample / w - 1);
  if (first) *first = f;
  if (last) *last = f + w;
}

namespace curves {

int SafeInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

ValueRange EffectiveRange(bool log) {
  double lo = g_fYMin, hi = g_fYMax;
  if (!std::isfinite(lo)) lo = 0;
  if (!std::isfinite(hi)) hi = 10;
  if (log) {
    // log10 needs positive limits: a lower limit at or below 0 becomes three
    // decades below the upper one.
    if (!(hi > 0)) hi = 10;
    if (!(lo > 0)) lo = hi / 1000;
    if (lo >= hi) lo = hi / 10;
  } else if (hi == lo) {
    hi = lo + 1;  // an empty range shows one unit
  }
  return {lo, hi};
}

double ScaleFactor(const ValueRange& r) {
  double span = r.high - r.low;
  double f = span < 10 ? 1000 : span < 100 ? 100 : 10;
  // Tiny ranges would map onto fewer than 100 logical units (or none).
  while (std::fabs(span) * f < 100 && f < 1e9) f *= 10;
  return f;
}

LogMap MakeLogMap(const ValueRange& r, bool log) {
  if (!log) return {1.0, 0.0};
  double factor = (r.high - r.low) / (std::log10(r.high) - std::log10(r.low));
  return {factor, r.high - factor * std::log10(r.high)};
}

int CurveY(double u, const ValueRange& r, bool log, const LogMap& m, double f, int extent) {
  double y;
  if (std::isnan(u)) return 0;
  if (log) {
    if (u < r.low) return 0;
    y = (m.factor * (std::log2(static_cast<float>(u)) * 0.30102999566398120) + m.offset - r.low) * f;
  } else {
    y = (u - r.low) * f;
  }
  // Far outside the plot a curve only needs to leave it.
  int bound = std::max(1, std::abs(extent));
  return SafeInt(std::clamp(y, -4.0 * bound, 5.0 * bound));
}

double ChannelValue(int sample, int ch) {
  double u = g_pMessDaten->GetAt(sample, ch);
  if (g_Method.m_Correction.GetCount() > 0) u = g_Method.m_Correction.Correct(ch, u);
  if (ch >= 1 && ch <= METHOD_CHANNELS && g_Method.m_G_G0Channels[ch - 1] != 0) u = 1.0 / u;
  return u;
}

bool ChannelShown(int ch) {
  if (!g_pKanalFlag || g_pKanalFlag->GetAt(ch) != 1) return false;
  if (ch <= 10 && g_pDNull && !CDiagramm::IsChannelValid(g_pDNull->GetAt(ch))) return false;
  return true;
}

int LastChannel() {
  int n = std::min(g_nMeasChannels, g_nChannels);
  if (g_pMessDaten) n = std::min(n, g_pMessDaten->GetColHi());
  return n;
}

std::vector<CPen> CurvePens() {
  std::vector<CPen> pens;
  pens.reserve(kCurveStyles);
  for (int k = 0; k < kCurveStyles; ++k) pens.emplace_back(PS_SOLID, g_nPenWidth, CDiagramm::GetCurveColour(k));
  return pens;
}

// Axes, y title and scales in the frame mapping the caller has set.
void DrawFrame(CDC& dc, const FrameLayout& g, const ChartFrame& rec, bool log) {
  const char style = static_cast<char>(g_DiagramStyle & 0xFF);
  const int Lx = g.Lx, Ty = g.Ty, W = g.W, H = g.H;
  const int PW = W - Lx, PH = H - Ty;
  CPen axisPen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen gridPen(PS_DASH, 1, RGB(128, 128, 128));
  CPen oldPen = dc.SelectObject(axisPen);
  auto line = [&dc](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };
  auto gridLine = [&](int x0, int y0, int x1, int y1) {
    dc.SelectObject(gridPen);
    line(x0, y0, x1, y1);
    dc.SelectObject(axisPen);
  };
  auto tickLabel = [&](int x, int y, int e, double v, int axisFlag) {
    if (g.paper)
      CDiagramm::PrintTickLabel(&dc, x, y, e, static_cast<float>(v), axisFlag, style);
    else
      CDiagramm::DrawTickLabel(&dc, x, y, e, static_cast<float>(v), axisFlag, style);
  };

  if (g_DiagramStyle & DS_AXES) {
    line(Lx - 10, Ty, W + 10, Ty);
    if (g_DiagramStyle & DS_ARROW_X) {
      line(W + 6, Ty - 4, W + 10, Ty);
      line(W + 10, Ty, W + 6, Ty + 4);
    }
    line(Lx, Ty - 10, Lx, H + 10);
    if (g_DiagramStyle & DS_ARROW_Y) {
      line(Lx - 4, H + 6, Lx, H + 10);
      line(Lx, H + 10, Lx + 4, H + 6);
    }
  }

  if (std::abs(PH) >= 35 && std::abs(PW) >= 150) {
    const double yLow = rec.yLow, yHigh = rec.yHigh;
    if (!log) {
      int e = CDiagramm::GetDecade(std::fabs(yLow) < std::fabs(yHigh) ? yHigh : yLow);
      if ((e < 0 || e > 3) && (g_DiagramStyle & DS_LABELS_Y))
        CDiagramm::DrawPowerOfTen(&dc, Lx + g.valuePower.x, g.valuePower.y, e, 0);
      int n = std::max<int>(1, rec.yIntervals);
      float s = static_cast<float>(PH) / n;
      float dv = static_cast<float>(yHigh - yLow) / n;
      int minor = std::max<int>(1, rec.yMinorSteps);
      for (int i = 0; i <= n; ++i) {
        int y = Ty + SafeInt(std::trunc(i * s + 0.5));
        double v = yLow + i * dv;
        if (g_DiagramStyle & DS_LABELS_Y) tickLabel(Lx + g.valueLabel.x, y + g.valueLabel.y, e, v, 0);
        if (y > Ty && y <= H) line(Lx, y, Lx - 6, y);
        if ((g_DiagramStyle & DS_GRID_Y) && y > Ty && y < H) gridLine(Lx + 1, y, W, y);
        for (int j = 1; j < minor; ++j) {
          int y2 = H - SafeInt(std::trunc(j * s / minor + i * s + 0.5));
          if (y2 > Ty) line(Lx, y2, Lx - 3, y2);
        }
      }
    } else {
      double l0 = std::log10(yLow), D = std::log10(yHigh) - l0;
      int eL = CDiagramm::GetDecade(yLow), eH = CDiagramm::GetDecade(yHigh);
      for (int e = eL; e <= eH + 1; ++e) {
        int y = Ty + SafeInt(std::trunc(PH * (e - l0) / D + 0.5));
        if (y >= Ty && y <= H) {
          line(Lx, y, Lx - 6, y);
          if ((g_DiagramStyle & DS_GRID_Y) && y > Ty && y < H) gridLine(Lx + 1, y, W, y);
          CDiagramm::DrawPowerOfTen(&dc, Lx + g.decadeLabel.x, y + g.decadeLabel.y, e, 0);
        }
        for (int k = 2; k <= 9; ++k) {
          int y2 = Ty + SafeInt(std::trunc(PH * (std::log10(k * std::pow(10.0, e)) - l0) / D + 0.5));
          if (y2 >= Ty && y2 <= H) line(Lx, y2, Lx - 3, y2);
        }
      }
    }

    const double xLow = rec.xLow, xHigh = rec.xHigh;
    int e = CDiagramm::GetDecade(std::fabs(xLow) < std::fabs(xHigh) ? xHigh : xLow);
    if ((e < 0 || e > 3) && (g_DiagramStyle & DS_LABELS_X))
      CDiagramm::DrawPowerOfTen(&dc, g.timePower.x, g.timePower.y, e, 0);
    int n = std::max<int>(1, rec.xIntervals);
    float s = static_cast<float>(PW) / n;
    float dv = static_cast<float>(xHigh - xLow) / n;
    int minor = std::max<int>(1, rec.xMinorSteps);
    for (int i = 0; i <= n; ++i) {
      int x = Lx + SafeInt(std::trunc(i * s + 0.5));
      double v = xLow + i * dv;
      if (!(g_DiagramStyle & DS_COUNT_X)) {
        if (g_DiagramStyle & DS_LABELS_X) tickLabel(x + g.timeLabel.x, Ty + g.timeLabel.y, e, v, 1);
        if (x > Lx && x <= W) line(x, Ty, x, Ty - 6);
      }
      if ((g_DiagramStyle & DS_GRID_X) && x > Lx && x < W) gridLine(x, Ty, x, H - 1);
      for (int j = 1; j < minor; ++j) {
        int x2 = Lx + SafeInt(std::trunc(j * s / minor + i * s + 0.5));
        if (x2 < W) line(x2, Ty, x2, Ty - 3);
      }
    }
  }
  dc.SelectObject(oldPen);

  // The y title, in the title font only, lies inside the plot's upper left
  // corner: drawn after the grid, its box in the diagram background keeps
  // the grid lines from cutting through its letters.
  CFont title;
  title.CreateFont(g.titleFontHeight, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  CFont oldFont = dc.SelectObject(title);
  const int oldMode = dc.SetBkMode(OPAQUE);
  const char* text = g_nMessStart == 1 ? "F[Hz]" : log ? "G/G0" : "G/G0(G0/G)";
  // Its own alignment: the tick labels before it leave theirs behind. On the
  // screen it hangs from the plot's top into the plot, clear of the client
  // area's edge and of the cursor's time label above the plot; on paper it
  // stands on its point above the plot.
  const UINT oldAlign = dc.SetTextAlign(TA_LEFT | (g.paper ? TA_BOTTOM : TA_TOP));
  dc.TextOut(g.yTitle.x, g.yTitle.y, text);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SelectObject(oldFont);
}

// Set by tests to draw every sample, for comparing against the reduced curve.
bool g_drawEverySample = false;

// The device column of each shown sample, as the DC maps the curve's points
// (window origin 0, set by SetCurveMapping): the start of every run of
// samples that fall into one column. Empty when the DC does not draw the
// curve's lines per column (wide or patterned pens, XOR).
std::vector<int> ColumnRuns(const CDC& dc, int first, int start, int n) {
  std::vector<int> runs;
  if (g_drawEverySample || g_nPenWidth > 1 || dc.GetROP2() == R2_XORPEN) return runs;
  const CSize vp = dc.GetViewportExt(), win = dc.GetWindowExt();
  const double sx = static_cast<double>(vp.cx) / win.cx;
  const double ox = dc.GetViewportOrg().x - 0 * sx;
  int column = 0;
  for (int k = 0; k < n; ++k) {
    const double x = ox + ((start + k - first) * 10) * sx;
    if (!(x > -1.0e6 && x < 1.0e6)) return {};  // beyond the range the mapping rounds alike
    const int c = static_cast<int>(std::floor(x + 0.5));
    if (k == 0 || c != column) runs.push_back(k);
    column = c;
  }
  runs.push_back(n);
  return runs;
}

void DrawCurves(CDC& dc, const ChartFrame& rec, int first, int last, double f, int extentY) {
  if (g_nSamples <= 0 || !g_pMessDaten) return;
  int n = std::min(g_nSamples, last) - first + (first > 0 ? 1 : 0);
  if (n <= 0) return;
  int start = std::max(first, 1);
  ValueRange r{rec.yLow, rec.yHigh};
  LogMap m{rec.logFactor, rec.logOffset};
  std::vector<CPoint> points(static_cast<std::size_t>(n));
  std::vector<CPen> pens = CurvePens();
  CPen old = dc.GetCurrentPen();
  // Thin solid lines are drawn per device column from the column's lowest to
  // its highest point, joined to the neighbours: the first sample of a
  // column, its extremes in their order and its last give the same pixels as
  // all its samples, because the curve's height grows with the value.
  const std::vector<int> runs = ColumnRuns(dc, first, start, n);
  const int rowLo = g_pMessDaten->GetRowLo(), rowHi = g_pMessDaten->GetRowHi();
  // The plain case (no correction, no reciprocal) reads the matrix rows
  // directly: these loops run for every shown sample of every channel.
  auto isPlain = [](int ch) {
    return g_Method.m_Correction.GetType(ch) == 0 && !(ch <= METHOD_CHANNELS && g_Method.m_G_G0Channels[ch - 1] != 0);
  };
  auto value = [&](int s, int ch, bool plain) {
    return plain ? (s >= rowLo && s <= rowHi ? g_pMessDaten->data[s][ch] : 0.0) : ChannelValue(s, ch);
  };
  auto point = [&](int k, double u) { return CPoint((start + k - first) * 10, CurveY(u, r, rec.logScale, m, f, extentY)); };
  std::vector<int> shown;
  for (int ch = 1; ch <= LastChannel(); ++ch)
    if (ChannelShown(ch)) shown.push_back(ch);
  if (runs.empty()) {
    for (int ch : shown) {
      dc.SelectObject(pens[static_cast<std::size_t>(CurveStyleIndex(ch))]);
      const bool plain = isPlain(ch);
      for (int k = 0; k < n; ++k) points[static_cast<std::size_t>(k)] = point(k, value(start + k, ch, plain));
      dc.Polyline(points.data(), n);
    }
    dc.SelectObject(old);
    return;
  }
  // One pass over the samples, all channels at once (the matrix is stored by
  // sample): per column and channel the samples of the lowest and highest
  // value, and whether a value has no height at all.
  struct Extremes {
    int lo, hi;
    double low, high;
    bool nan;
  };
  const std::size_t channels = shown.size(), columns = runs.size() - 1;
  std::vector<char> plain(channels);
  for (std::size_t j = 0; j < channels; ++j) plain[j] = isPlain(shown[j]);
  std::vector<Extremes> ext(columns * channels);
  for (std::size_t i = 0; i < columns; ++i) {
    Extremes* e = &ext[i * channels];
    for (int k = runs[i]; k < runs[i + 1]; ++k) {
      const int s = start + k;
      const bool inRows = s >= rowLo && s <= rowHi;
      const float* row = inRows ? g_pMessDaten->data[s] : nullptr;
      for (std::size_t j = 0; j < channels; ++j) {
        const double u = plain[j] ? (row ? row[shown[j]] : 0.0) : ChannelValue(s, shown[j]);
        Extremes& x = e[j];
        if (k == runs[i]) {
          x = {k, k, u, u, std::isnan(u)};
          continue;
        }
        x.nan |= std::isnan(u);
        if (u < x.low) x.low = u, x.lo = k;
        if (u > x.high) x.high = u, x.hi = k;
      }
    }
  }
  for (std::size_t j = 0; j < channels; ++j) {
    const int ch = shown[j];
    dc.SelectObject(pens[static_cast<std::size_t>(CurveStyleIndex(ch))]);
    std::size_t count = 0;
    auto add = [&](int k) { points[count++] = point(k, value(start + k, ch, plain[j])); };
    for (std::size_t i = 0; i < columns; ++i) {
      const int a = runs[i], b = runs[i + 1];
      const Extremes& x = ext[i * channels + j];
      if (x.nan || b - a <= 4) {  // a value without height: the column as it stands
        for (int k = a; k < b; ++k) add(k);
        continue;
      }
      add(a);
      add(std::min(x.lo, x.hi));
      add(std::max(x.lo, x.hi));
      add(b - 1);
    }
    dc.Polyline(points.data(), static_cast<int>(count));
  }
  dc.SelectObject(old);
}

void SetCurveMapping(CDC& dc, const CRect& R, bool paper, int first, int last, double f, const ChartFrame& rec,
                     int* extentY) {
  dc.SetMapMode(MM_ANISOTROPIC);
  int ext = SafeInt(std::trunc((rec.yHigh - rec.yLow) * f));
  if (ext == 0) ext = 1;
  int extX = SafeInt(std::trunc((static_cast<double>(last) - first) * 10));
  if (extX == 0) extX = 1;
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(extX, ext);
  dc.SetViewportOrg(R.left + 50, R.bottom - (paper ? 90 : 40));
  int vx = R.right - R.left - 80, vy = R.top - R.bottom + (paper ? 110 : 60);
  dc.SetViewportExt(vx != 0 ? vx : 1, vy != 0 ? vy : -1);
  if (extentY) *extentY = ext;
}

void FillRecord(ChartFrame& rec, const CRect& R, int first, int last, bool log) {
  rec.left = R.left;
  rec.right = R.right;
  rec.top = R.top;
  rec.bottom = R.bottom;
  ValueRange r = EffectiveRange(log);
  rec.yLow = r.low;
  rec.yHigh = r.high;
  rec.xLow = first;
  rec.xHigh = last;
  rec.logScale = log;
  LogMap m = MakeLogMap(r, log);
  rec.logFactor = m.factor;
  rec.logOffset = m.offset;
  rec.yIntervals = static_cast<short>(std::clamp(g_nYPoints + (g_fYMax * g_fYMin < 0 ? 1 : 0), 0, 1000));
  rec.xIntervals = static_cast<short>(std::clamp(g_nXPoints, 0, 1000));
  if (!g_bCurveFrameInit) {
    rec.yMinorSteps = 5;
    rec.xMinorSteps = 5;
    g_bCurveFrameInit = true;
  }
}

}  // namespace curves

using namespace curves;

void CDiagramm::DrawMessdaten(const CWndPtr& window) { DrawCurvesScreen(window, false); }
void CDiagramm::DrawMessdatenLog(const CWndPtr& window) { DrawCurvesScreen(window, true); }
void CDiagramm::PrintMessdaten(CDC* dc, CPrintInfo* info) { PrintCurves(dc, info, false); }
void CDiagramm::PrintMessdatenLog(CDC* dc, CPrintInfo* info) { PrintCurves(dc, info, true); }

void CDiagramm::DrawCurvesScreen(const CWndPtr& window, bool log) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    CRect R = window->GetClientRect();
    dc.FillSolidRect(R, DiagramBackground());
    dc.SetBkColor(DiagramBackground());

    int first, last;
    ShownWindowOf(g_nCurSample, &first, &last);
    g_nViewFirstSample = first;
    g_nViewLastSample = last;
    FillRecord(g_CurveFrame, R, first, last, log);

    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(R.right != 0 ? R.right : 1, R.bottom != 0 ? R.bottom : 1);
    dc.SetViewportExt(R.right != 0 ? R.right : 1, R.bottom != 0 ? -R.bottom : -1);
    dc.SetViewportOrg(R.left + 50, R.bottom - 40);
    FrameLayout g;
    g.W = R.right - 80;
    g.H = R.bottom - 60;
    g.titleFontHeight = g_nFontGroesse;
    g.yTitle = CPoint(10, g.H);
    g.valueLabel = CPoint(-45, -10);
    g.valuePower = CPoint(-40, g.H - 32);
    g.decadeLabel = CPoint(-45, -10);
    g.timeLabel = CPoint(-15, -35);
    g.timePower = log ? CPoint(g.W - 10, 5) : CPoint(g.W - 10, g.H + 15);
    DrawFrame(dc, g, g_CurveFrame, log);

    if (g_nSamples > 0) {
      double f = ScaleFactor({g_CurveFrame.yLow, g_CurveFrame.yHigh});
      g_nPlotLeft = R.left + 50;
      g_nPlotWidth = R.right - R.left - 80;
      int ext = 1;
      SetCurveMapping(dc, R, false, first, last, f, g_CurveFrame, &ext);
      DrawCurves(dc, g_CurveFrame, first, last, f, ext);
      for (int s = first + 1; s <= std::min(last, g_nSamples); ++s) {
        int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
        if (phase > 0) DrawMarkers(window, s, phase, PS_DOT);
      }
      if (!g_bMessungRunning && !g_bZeroPointPhase) DrawTimeCursor(g_nCurSample, 1);
    }
  }
  window->RequestRepaint();
}

void CDiagramm::PrintCurves(CDC* dc, CPrintInfo* info, bool log) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect R = info->m_rectDraw;
  dc->SaveDC();
  dc->SetBkColor(DiagramBackground());
  int first, last;
  ShownWindowOf(g_nCurSample, &first, &last);
  g_nViewFirstSample = first;
  g_nViewLastSample = last;
  CRect recRect(R.left, R.top, R.right, R.bottom - 50);
  FillRecord(g_CurveFrame, recRect, first, last, log);

  const int Lx = R.left, Ty = R.top;
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(R.Width() != 0 ? R.Width() : 1, R.Height() != 0 ? R.Height() : 1);
  dc->SetViewportExt(R.Width() != 0 ? R.Width() : 1, R.Height() != 0 ? -R.Height() : -1);
  dc->SetViewportOrg(50, R.bottom + R.top - 90);

  // Title block: file, header line and logo.
  int titleHeight = (log ? 4 : 3) * g_nFontGroesse;
  {
    CFont title;
    title.CreateFont(titleHeight, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
    CFont old = dc->SelectObject(title);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(Lx + 20, Ty - 66, "Datei: " + g_szMessFile);
    dc->TextOut(Lx + 95, Ty - 120, LoadString(IDS_PRINT_HEADER));
    dc->SelectObject(old);
    QImage logo;
    if (LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(Lx + 50, Ty - 157, logo.copy(0, 0, 36, 37));
  }

  FrameLayout g;
  g.paper = true;
  g.Lx = Lx;
  g.Ty = Ty;
  g.W = R.right - 80;
  g.H = R.bottom - 110;
  g.titleFontHeight = titleHeight;
  g.yTitle = log ? CPoint(Lx + 10, g.H + 15) : CPoint(Lx + 10, g.H + 20);
  g.valueLabel = CPoint(-80, -20);
  g.valuePower = CPoint(-40, g.H - 32);
  g.decadeLabel = CPoint(-45, -10);
  g.timeLabel = log ? CPoint(-15, -35) : CPoint(-40, -50);
  g.timePower = log ? CPoint(g.W - 10, Ty + 5) : CPoint(g.W - 10, g.H + 15);
  DrawFrame(*dc, g, g_CurveFrame, log);

  if (g_nSamples > 0) {
    double f = ScaleFactor({g_CurveFrame.yLow, g_CurveFrame.yHigh});
    int ext = 1;
    SetCurveMapping(*dc, R, true, first, last, f, g_CurveFrame, &ext);
    DrawCurves(*dc, g_CurveFrame, first, last, f, ext);
    for (int s = first + 1; s <= std::min(last, g_nSamples); ++s) {
      int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
      if (phase > 0) PrintMarkers(dc, info, s, phase, PS_DOT);
    }
    if (!g_bMessungRunning && !g_bZeroPointPhase) PrintTimeCursor(dc, info, g_nCurSample, 1);
  }
  dc->RestoreDC(-1);
}

void CDiagramm::DrawMessdatenLive(const CWndPtr& window) {
  if (!window) return;
  // The segment belongs to the shown window only; once the newest sample
  // needs another window the whole diagram is drawn again.
  {
    CClientDC dc(window);  // also keeps a full paint from changing the frame meanwhile
    if (!dc.IsValid()) return;
    int first, last;
    ShownWindowOf(g_nCurSample, &first, &last);
    if (first != g_nViewFirstSample || last != g_nViewLastSample || g_CurveFrame.xLow != first) {
      window->RequestFullRepaint();
      return;
    }
    CRect R = window->GetClientRect();
    const ChartFrame rec = g_CurveFrame;  // the mapping of the last full paint
    double f = ScaleFactor({rec.yLow, rec.yHigh});
    int ext = 1;
    SetCurveMapping(dc, R, false, first, last, f, rec, &ext);
    int c = g_nCurSample;
    if (g_nSamples > 1 && g_pMessDaten && c > 1) {
      ValueRange r{rec.yLow, rec.yHigh};
      LogMap m{rec.logFactor, rec.logOffset};
      std::vector<CPen> pens = CurvePens();
      for (int ch = 1; ch <= LastChannel(); ++ch) {
        if (!ChannelShown(ch)) continue;
        dc.SelectObject(pens[static_cast<std::size_t>(CurveStyleIndex(ch))]);
        dc.MoveTo((c - 1 - first) * 10, CurveY(ChannelValue(c - 1, ch), r, rec.logScale, m, f, ext));
        dc.LineTo((c - first) * 10, CurveY(ChannelValue(c, ch), r, rec.logScale, m, f, ext));
      }
    }
    for (int s = first + 1; s <= std::min(last, g_nSamples); ++s) {
      int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
      if (phase > 0) DrawMarkers(window, s, phase, PS_DOT);
    }
  }
  window->RequestRepaint();
}
