// The polar chart of one sample: a spoke per taking-part channel, clockwise
// from straight up, and a light-grey polygon with its corner on each spoke at
// the channel's signal relative to the sample's largest.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "platform/c_locale.h"
#include "platform/language.h"

using curves::SafeInt;

namespace {

constexpr COLORREF kPolygonGrey = RGB(192, 192, 192);

// A channel with its shown value.
struct Spoke {
  int channel;
  double value;
};

// The channels that take part, in channel order: a polar flag (channels
// 1..18 have one), a valid zero value for channels 1..10, and a value (the
// reciprocal for inverted channels; a reciprocal of 0 counts as 0).
std::vector<Spoke> TakingPart(int sample) {
  std::vector<Spoke> spokes;
  const int last = std::min(curves::LastChannel(), METHOD_CHANNELS);
  for (int ch = 1; ch <= last; ++ch) {
    // The flag and method arrays count channels from 0, while the data containers are asked with
    // the channel number itself.
    if (g_KreisEn[ch - 1] == 0) continue;
    if (ch <= 10 && g_pDNull && !CDiagramm::IsChannelValid(g_pDNull->GetAt(ch))) continue;
    double v = g_pMessDaten ? g_pMessDaten->GetAt(sample, ch) : 0.0;
    if (g_Method.m_G_G0Channels[ch - 1] != 0) v = v != 0 ? 1.0 / v : 0.0;
    // An infinite or undefined signal would spoil the maximum that scales all the other corners.
    // The channel keeps its spoke, with the value 0.
    if (!std::isfinite(v)) v = 0;
    spokes.push_back({ch, v});
  }
  return spokes;
}

CPen SpokePen(int channel, int width) {
  return CPen(PS_SOLID, width, CDiagramm::GetCurveColour(CurveStyleIndex(channel)));
}

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// The whole screen chart into DC (device units, client of W x H).
void DrawPolar(CDC& dc, int Wc, int Hc) {
  const int cx = Wc / 2, cy = Hc / 2;
  // The spokes reach 10 R and the numbers stand at 11 R, so 23 parts leave half an R of margin on
  // both sides. A client of 460 by 600 gives R = 20, spokes of 200 pixels and numbers 220 from the
  // centre.
  const int R = std::min(Wc, Hc) / 23;
  const int width = std::min(Wc, Hc) >= 300 ? 2 : 1;
  const COLORREF background = DiagramBackground();
  CPen oldPen = dc.SelectObject(CPen(PS_SOLID, width, CDiagramm::GetCurveColour(0)));
  dc.FillSolidRect(CRect(0, 0, Wc, Hc), background);
  dc.SetBkColor(background);

  const std::vector<Spoke> spokes = TakingPart(g_nCurSample);
  const int n = static_cast<int>(spokes.size());
  double max = 0.0;
  for (const Spoke& s : spokes) max = std::max(max, s.value);
  const double full = 10.0 * R;

  // An area needs three corners, and the maximum is a divisor below. With fewer channels, or
  // without a positive value, the spokes are drawn alone.
  if (n > 2 && max > 0) {
    std::vector<CPoint> corners;
    corners.reserve(spokes.size());
    double a = 3.1415926535;
    for (std::size_t k = 0; k < spokes.size(); ++k) {
      // Screen y grows downward, so straight up is (0, -1), which is set exactly for the first
      // spoke. The angle then falls from pi by a full turn over n, which goes clockwise: with four
      // spokes the second points to the right.
      double sa = k == 0 ? 0.0 : std::sin(a), ca = k == 0 ? -1.0 : std::cos(a);
      double r = spokes[k].value / max;
      corners.emplace_back(cx + SafeInt(std::trunc(full * sa * r)), cy + SafeInt(std::trunc(full * ca * r)));
      a -= 6.283185307 / n;
    }
    CPen polyPen(PS_SOLID, 1, background);
    dc.SelectObject(polyPen);
    CBrush oldBrush = dc.SelectObject(CBrush(kPolygonGrey));
    // The polygon goes down before the spokes, or its grey fill would cover them and their ticks.
    dc.Polygon(corners.data(), n);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
  }

  const int fh = g_nFontGroesse * R / 11;
  CFont oldFont = dc.SelectObject(DiagramFont(fh));
  UINT oldAlign = dc.SetTextAlign(TA_TOP | TA_CENTER);
  double a = 3.1415926535;
  for (std::size_t k = 0; k < spokes.size(); ++k) {
    const double s = k == 0 ? 0.0 : std::sin(a), c = k == 0 ? -1.0 : std::cos(a);
    dc.SelectObject(SpokePen(spokes[k].channel, width));
    Line(dc, cx, cy, cx + SafeInt(std::trunc(full * s)), cy + SafeInt(std::trunc(full * c)));
    for (int i = 1; i <= 10; ++i) {
      // The ticks cross the spoke at a right angle, along (c, -s), at every R. With R = 20 the
      // fifth and tenth are about 20 pixels long and the others about 10.
      double h = (i == 5 || i == 10) ? 0.5 : 0.25;
      Line(dc, cx + SafeInt(std::trunc(R * (i * s + h * c))), cy + SafeInt(std::trunc(R * (i * c - h * s))),
           cx + SafeInt(std::trunc(R * (i * s - h * c))), cy + SafeInt(std::trunc(R * (i * c + h * s))));
    }
    dc.SelectObject(SpokePen(0, width));
    // The text hangs from its top edge, so half the font height is taken off to centre it on the
    // spoke's end.
    dc.TextOut(cx + SafeInt(std::trunc(11.0 * R * s)), cy + SafeInt(std::trunc(11.0 * R * c - fh / 2.0)),
               platform::CFormat("%i", spokes[k].channel));
    a -= 6.283185307 / n;
  }
  dc.SelectObject(oldFont);
  dc.SetTextAlign(oldAlign);
  dc.SelectObject(oldPen);
}

}  // namespace

void CDiagramm::DrawKreis(const CWndPtr& window) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    // The window is recorded as the current bar view, and the per-sample redraw in
    // CDiagramSampleViews takes its target from there.
    g_pBalkenViewWnd = window;
    const CRect R = window->GetClientRect();
    const int Wc = R.Width(), Hc = R.Height();
    if (g_bFastMachine && Wc > 0 && Hc > 0) {
      // Composed apart and copied in one step, so a live redraw never shows
      // a half-drawn chart.
      CMemoryDC mem(Wc, Hc);
      DrawPolar(mem, Wc, Hc);
      dc.BitBlt(0, 0, Wc, Hc, &mem, 0, 0, SRCCOPY);
    } else {
      DrawPolar(dc, Wc, Hc);
    }
  }
  window->RequestRepaint();
}

namespace {

// The chart's centre and full radius in the paper chart's mapping.
constexpr int kPaperCentreY = -245;
// In the mapping set up below, a side of 960 pixels makes 4 pixels per unit: the centre lies 480
// right of and 500 below the rectangle's corner, and the radius is 400 pixels.
constexpr double kPaperRadius = 100.0;

// The isotropic chart mapping: 240 by 240 units centred in the smaller
// dimension of the drawing rectangle, y growing upward.
void SetPaperChartMapping(CDC& dc, const CRect& P) {
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowOrg(-120, -120);
  dc.SetWindowExt(240, 240);
  dc.SetViewportOrg(P.left, P.top);
  int w = P.Width(), h = P.Height();
  // An empty rectangle still gets an extent of 1, and the signs follow the rectangle's direction,
  // so that y grows upward for one with positive height.
  int side = std::max(1, std::min(std::abs(w), std::abs(h)));
  dc.SetViewportExt(w < 0 ? -side : side, h > 0 ? -side : side);
}

}  // namespace

void CDiagramm::PrintKreis(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect P = info->m_rectDraw;
  const int L = P.left, T = P.top, R = P.right, B = P.bottom;
  dc->SaveDC();
  dc->FillSolidRect(P, DiagramBackground());
  dc->SetBkColor(DiagramBackground());
  dc->SelectObject(SpokePen(0, 1));

  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(R - L != 0 ? R - L : 1, B - T != 0 ? B - T : 1);
  dc->SetViewportExt(R - L != 0 ? R - L : 1, T - B != 0 ? T - B : -1);
  // With y growing upward from here, a text at T + 120 lands at B - 220, so the header block
  // stands near the lower edge of the page, whatever T is.
  dc->SetViewportOrg(50, B + T - 100);
  {
    CFont old = dc->SelectObject(DiagramFont(4 * g_nFontGroesse));
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(L + 20, T + 120, "Datei: " + g_szMessFile);
    dc->TextOut(L + 95, T + 66, LoadString(IDS_PRINT_HEADER));
    dc->SelectObject(old);
    QImage logo;
    if (LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(L + 50, T + 30, logo.copy(0, 0, 36, 37));
  }

  dc->SelectObject(DiagramFont(g_nFontGroesse));
  dc->SetTextAlign(TA_TOP | TA_CENTER);
  SetPaperChartMapping(*dc, P);
  // The grey area has to come first, as the spokes and ticks are drawn over it. The result is not
  // needed: without a polygon the spokes are still printed.
  PrintKreisPolygon(dc, info, g_nCurSample);

  const std::vector<Spoke> spokes = TakingPart(g_nCurSample);
  const int n = static_cast<int>(spokes.size());
  for (int k = 0; k < n; ++k) {
    const int ch = spokes[static_cast<std::size_t>(k)].channel;
    const double a = k * 6.283185308 / n, s = std::sin(a), c = std::cos(a);
    dc->SelectObject(SpokePen(ch, 1));
    Line(*dc, 0, kPaperCentreY, SafeInt(std::trunc(kPaperRadius * s)), kPaperCentreY + SafeInt(std::trunc(kPaperRadius * c)));
    for (int i = 1; i <= 10; ++i) {
      double h = (i == 5 || i == 10) ? 0.05 : 0.025;
      // The angle d places both tick ends on the circle of radius 10 i, at a - d and a + d. For i
      // = 5 the ratio is 0.05 / 0.5, so d is about 0.1 and the tick reaches about 5 units to
      // either side.
      double d = std::asin(h / std::sqrt((0.1 * i) * (0.1 * i) + h * h));
      Line(*dc, SafeInt(std::trunc(10.0 * i * std::sin(a - d))), kPaperCentreY + SafeInt(std::trunc(10.0 * i * std::cos(a - d))),
           SafeInt(std::trunc(10.0 * i * std::sin(a + d))), kPaperCentreY + SafeInt(std::trunc(10.0 * i * std::cos(a + d))));
    }
    dc->SelectObject(SpokePen(0, 1));
    // The offset is 5 units above the centre's -245, because the number hangs downward from its
    // top edge.
    dc->TextOut(SafeInt(std::trunc(110 * s)), SafeInt(std::trunc(110 * c - 240)),
                ch <= 9 ? platform::CFormat("%1i", ch) : platform::CFormat("%2i", ch));
  }
  dc->RestoreDC(-1);
}

// Returns 1 when fewer than three channels take part, and 0 otherwise, also when there is no
// context or all values are 0 and nothing is drawn.
int CDiagramm::PrintKreisPolygon(CDC* dc, CPrintInfo* info, int sample) {
  const std::vector<Spoke> spokes = TakingPart(sample);
  const int n = static_cast<int>(spokes.size());
  if (n < 3) return 1;
  if (!dc || !info || !dc->IsValid()) return 0;
  double max = 0;
  for (const Spoke& s : spokes) max = std::max(max, std::fabs(s.value));
  if (max == 0) return 0;
  // The closed outline: the last corner repeated in front.
  std::vector<CPoint> points(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k < n; ++k) {
    const double a = k * 6.283185308 / n;
    // Values count by magnitude, and a corner stays at least 1/75 of the radius from the centre: a
    // channel at 0 beside a maximum of 3 gets r = 0.0133.
    const double r = std::max(std::fabs(spokes[static_cast<std::size_t>(k)].value), max / 75) / max;
    points[static_cast<std::size_t>(k) + 1] = CPoint(SafeInt(std::trunc(kPaperRadius * r * std::sin(a))),
                                                     kPaperCentreY + SafeInt(std::trunc(kPaperRadius * r * std::cos(a))));
  }
  points[0] = points[static_cast<std::size_t>(n)];
  dc->SetBkColor(DiagramBackground());
  CPen oldPen = dc->SelectObject(CPen(PS_SOLID, 1, kPolygonGrey));
  CBrush oldBrush = dc->SelectObject(CBrush(kPolygonGrey));
  dc->Polygon(points.data(), n + 1);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  return 0;
}
