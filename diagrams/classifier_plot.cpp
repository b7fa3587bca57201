// The classifier result plot: one step curve of the assigned class per
// classifier over the shown samples, with a legend, the class names, the
// time cursor and the phase markers. It exists on screen only.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "recognition/analyse_results.h"

using curves::SafeInt;


namespace {

constexpr UINT IDS_CLASSIFIER_AXIS = 4038;
constexpr UINT IDS_LEGEND_EUKLID = 4039;      // takes the k text
constexpr UINT IDS_LEGEND_KORRELATION = 4040; // takes the k text
constexpr UINT IDS_LEGEND_MAHALANOBIS = 4041;
constexpr UINT IDS_LEGEND_NEURONAL = 4042;
constexpr UINT IDS_LEGEND_DFA = 4101;
constexpr UINT IDS_NO_SUBSTANCE = 4008;

// Set by the first DrawClassifierFrame only. DrawClassifierPlot fills in the same defaults without
// setting it, so the frame still runs its own initialisation afterwards.
bool g_bClassifierFrameInit = false;

// Classes on the y axis: the pattern set's, unless only the net classifies.
int ClassCount() { return (g_MethodFlags & 0x40077) ? g_nSubstances : g_nNetClasses; }

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// k of the nearest-neighbour classifiers with four significant digits, no
// decimal point for a whole number.
std::string KnnText() { return platform::CFormat("%.4g", static_cast<double>(g_Method.m_nKnn)); }

// The record of classifier m (0..4) that starts at sample s: the step from
// s to s + 1; null outside the array.
const ClassChangeRecord* ChangeAt(int m, int s) {
  if (!g_pClassChanges || s < 0) return nullptr;
  // Five records per sample, one per classifier: s = 3, m = 2 gives index 17. The 5LL makes the
  // product 64 bits wide, so a large s cannot overflow before the bounds check.
  long long index = 5LL * s + m;
  if (index >= ClassChangeCount()) return nullptr;
  return &g_pClassChanges[index];
}

// An index outside the list gives an empty string, so a class without a name leaves its row on the
// axis blank.
std::string ClassName(const CNameArray& names, int i) {
  return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
}

}  // namespace

// Stores the view and the y range in g_ClassifierFrame, then draws the axes, legend, ticks and
// class names in pixel units. DrawClassifierPlot later scales its curves with the yMin and yMax
// left here.
void CDiagramm::DrawClassifierFrame(const CWndPtr& window) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect rc = window->GetClientRect();
    const char style = static_cast<char>(g_DiagramStyle & 0xFF);
    dc.SetBkColor(DiagramBackground());
    // RestoreDC at the end undoes the mapping, font and pen while the local pens still exist. The
    // background colour is set before the save and so outlives it.
    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    // Window and viewport extents have the same size, so one unit is one pixel; the negative
    // viewport height makes y grow upwards. Zero sizes become 1 because an extent must not be 0.
    dc.SetWindowExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? rc.bottom : 1);
    dc.SetViewportExt(rc.right != 0 ? rc.right : 1, rc.bottom != 0 ? -rc.bottom : -1);

    ClassifierPlotFrame& f = g_ClassifierFrame;
    const int n = ClassCount();
    f.left = rc.left;
    f.right = rc.right;
    f.top = rc.top;
    f.bottom = rc.bottom;
    f.xFirst = g_nViewFirstSample;
    f.xLast = g_nViewLastSample;
    f.yMax = n;
    f.classCount = static_cast<short>(std::clamp(n, 0, 32767));
    if (!g_bClassifierFrameInit) {
      f.yMin = 0;
      f.minorTicks = 2;
      f.divisions = 10;
      g_bClassifierFrameInit = true;
    }
    dc.SetViewportOrg(rc.left + 70, rc.bottom - 40);
    // The margins are 70 left, 30 right, 40 below and 20 above: a client area of 600 x 400 gives W
    // = 500 and H = 340.
    const int W = rc.right - 100, H = rc.bottom - 60;

    dc.SelectObject(DiagramFont(g_nFontGroesse));
    const CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    const CPen grid(PS_DASH, 1, RGB(128, 128, 128));
    dc.SelectObject(black);
    dc.TextOut(-65, H + 20, LoadString(IDS_CLASSIFIER_AXIS));

    struct Legend {
      DWORD bit;
      std::string text;
      int colour, x;
    };
    // The entries stand a fifth of the width apart: W = 520 gives x = 100, 200, 300, 400 and 500.
    // The colour must stay the classifier's record index plus one, as DrawClassifierPlot picks its
    // pens that way; DFA and the net therefore have 5 and 4 although DFA stands first.
    const Legend legend[] = {
        {ALGO_EUKLID, FormatString(IDS_LEGEND_EUKLID, KnnText().c_str()), 1, (W - 20) / 5},
        {ALGO_KORRELATION, FormatString(IDS_LEGEND_KORRELATION, KnnText().c_str()), 2, (2 * W - 40) / 5},
        {ALGO_MAHALANOBIS, LoadString(IDS_LEGEND_MAHALANOBIS), 3, (3 * W - 60) / 5},
        {ALGO_DFA, LoadString(IDS_LEGEND_DFA), 5, (4 * W - 80) / 5},
        {ALGO_NEURONAL, LoadString(IDS_LEGEND_NEURONAL), 4, W - 20},
    };
    // The last legend ends inside the view rather than beyond its edge.
    const int right = rc.right - (rc.left + 70) - 2;
    for (const Legend& l : legend) {
      if (!IsMethodSelected(l.bit)) continue;
      dc.SetTextColor(GetCurveColour(l.colour));
      dc.TextOut(std::min(l.x, right - dc.GetTextExtent(l.text).cx), H + 15, l.text);
    }
    dc.SetTextColor(RGB(0, 0, 0));
    // Replaces the initial 10 on every call, so the tick spacing follows the setting; a negative
    // setting becomes 0.
    f.divisions = static_cast<short>(std::clamp(g_nXPoints, 0, 1000));

    if (g_DiagramStyle & DS_AXES) {
      Line(dc, -20, 0, W + 10, 0);
      if (g_DiagramStyle & DS_ARROW_X) {
        Line(dc, W + 6, -4, W + 10, 0);
        Line(dc, W + 10, 0, W + 6, 4);
      }
      Line(dc, 0, -20, 0, H);
      if (g_DiagramStyle & DS_ARROW_Y) {
        Line(dc, -4, H - 4, 0, H);
        Line(dc, 0, H, 4, H - 4);
      }
    }
    if (std::abs(H) >= 35 && std::abs(W) >= 150) {
      // The limit with the larger magnitude decides the decade; a separate power of ten is drawn
      // only when that decade lies outside 0 to 3.
      int e = GetDecade(std::fabs(f.yMin) < std::fabs(f.yMax) ? f.yMax : f.yMin);
      if ((e < 0 || e > 3) && (g_DiagramStyle & DS_LABELS_Y)) DrawPowerOfTen(&dc, 3, -15, e, 0);
    }
    const int ex = GetDecade(std::fabs(f.xFirst) < std::fabs(f.xLast) ? f.xLast : f.xFirst);
    if ((ex < 0 || ex > 3) && (g_DiagramStyle & DS_LABELS_X)) DrawPowerOfTen(&dc, W + 17, H - 10, ex, 0);

    // Without divisions there is no tick spacing: the axis stays bare.
    const int d = f.divisions;
    if (d > 0) {
      const float stepPx = static_cast<float>(W) / d;
      const float stepVal = static_cast<float>(f.xLast - f.xFirst) / d;
      for (int i = 0; i <= d; ++i) {
        // Adding 0.5 before truncating rounds to the nearest pixel: W = 500 with 8 divisions gives
        // a step of 62.5, so tick 1 stands at 63.
        const int x = SafeInt(std::trunc(i * stepPx + 0.5));
        const float value = i * stepVal + static_cast<float>(f.xFirst);
        // DS_COUNT_X suppresses the labels and main ticks only; the grid lines and minor ticks
        // below are still drawn.
        if (!(g_DiagramStyle & DS_COUNT_X)) {
          if (g_DiagramStyle & DS_LABELS_X) DrawTickLabel(&dc, x - 15, -40, ex, value, 1, style);
          if (x > 0 && x <= W) Line(dc, x, 0, x, -6);
        }
        if ((g_DiagramStyle & DS_GRID_X) && x > 0 && x < W) {
          dc.SelectObject(grid);
          Line(dc, x, 0, x, H - 1);
          dc.SelectObject(black);
        }
        for (int j = 1; j < f.minorTicks; ++j) {
          const short mx = static_cast<short>(SafeInt(std::trunc(j * stepPx / f.minorTicks + i * stepPx + 0.5)));
          dc.MoveTo(mx, 0);
          // The pass for i = d places its minor ticks beyond the last division, and this test
          // drops them.
          if (mx < W) dc.LineTo(mx, -3);
        }
      }
    }

    dc.TextOut(-65, 3, LoadString(IDS_NO_SUBSTANCE));
    const bool net = (g_MethodFlags & 0x40008) != 0;
    const CNameArray& names = net ? g_NetClassNames : g_SubstanceNames;
    const int count = net ? g_nNetClasses : g_nSubstances;
    // Row 0 already carries the no-substance text, so the names start at index 1. The count test
    // also keeps the division from dividing by 0. With H = 340 and 4 classes the names stand at
    // 83, 163, 243 and 323.
    for (int i = 1; count > 0 && i <= count; ++i)
      dc.TextOut(-65, static_cast<int>(static_cast<long long>(i) * (H - 20) / count) + 3, ClassName(names, i));
    dc.RestoreDC(-1);
  }
  window->RequestRepaint();
}

// Draws the curves over the frame in a mapping of 10 units per sample and 100 per class, then the
// cursor and phase markers. It does not clear the window or draw the axes.
void CDiagramm::DrawClassifierPlot(const CWndPtr& window) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    const CRect rc = window->GetClientRect();
    dc.SetBkColor(DiagramBackground());
    ClassifierPlotFrame& f = g_ClassifierFrame;
    f.left = rc.left;
    f.right = rc.right;
    f.top = rc.top;
    f.bottom = rc.bottom;
    f.xFirst = g_nViewFirstSample;
    f.xLast = g_nViewLastSample;
    // minorTicks is still 0 only while no frame has been initialised; otherwise the y range of the
    // last DrawClassifierFrame is kept.
    if (f.minorTicks == 0) {
      const int n = ClassCount();
      f.yMin = 0;
      f.yMax = n;
      f.classCount = static_cast<short>(std::clamp(n, 0, 32767));
      f.divisions = 10;
      f.minorTicks = 2;
    }
    // DrawCurvesScreen writes the same two globals with its own margins of 50 and 80, so they
    // describe whichever plot was painted last.
    g_nPlotLeft = rc.left + 70;
    g_nPlotWidth = rc.right - rc.left - 100;

    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(rc.left + 70, rc.bottom - 40);
    const int vx = rc.right - rc.left - 100, vy = rc.top - rc.bottom + 60;
    dc.SetViewportExt(vx != 0 ? vx : 1, vy != 0 ? vy : -1);
    dc.SetWindowOrg(0, 0);
    // Samples 0 to 50 and 4 classes give 500 x 400 units, stretched over the plot area whatever
    // its size in pixels.
    const int wx = SafeInt(std::trunc((f.xLast - f.xFirst) * 10)), wy = SafeInt(std::trunc((f.yMax - f.yMin) * 100));
    dc.SetWindowExt(wx != 0 ? wx : 1, wy != 0 ? wy : 1);

    const int first = g_nViewFirstSample;
    // Samples count from 1. A view from 0 to 50 has the 50 points 1 to 50, while one from 25 to 75
    // includes its first sample and has 51.
    const int N = std::min(g_nSamples, g_nViewLastSample) - first + (first > 0 ? 1 : 0);
    if (g_pClassChanges && N > 0) {
      std::vector<CPoint> points(static_cast<std::size_t>(N));
      const int s0 = first > 0 ? first : 1;
      for (int m = 0; m <= 4; ++m) {
        const ClassChangeRecord* start = ChangeAt(m, s0);
        // The record at the first shown sample decides for the whole curve: if it is not valid,
        // this classifier is left out.
        if (!start || start->valid != 1) continue;
        dc.SelectObject(CPen(PS_SOLID, g_nPenWidth, GetCurveColour(m + 1)));
        int drawn = 0;
        // N points need only N - 1 records, since each one covers the step to the next sample. If
        // the array ends early, the curve stops there.
        for (int j = 0; j + 1 < N; ++j) {
          const ClassChangeRecord* r = ChangeAt(m, s0 + j);
          if (!r) break;
          // A change from class 2 to 4 between samples 10 and 11, in a view from 0, runs from
          // (100, 200) to (110, 400).
          points[static_cast<std::size_t>(drawn++)] = CPoint((s0 + j - first) * 10, SafeInt(r->prevClass * 100.0));
        }
        // The last point has no record of its own and takes the new class of the step leading to
        // it. With N = 1 there is no such step, so the start record's previous class is used.
        if (drawn == N - 1) {
          const ClassChangeRecord* last = ChangeAt(m, s0 + N - 2);
          points[static_cast<std::size_t>(drawn++)] =
              CPoint((s0 + N - 1 - first) * 10, SafeInt((N >= 2 && last ? last->nClass : start->prevClass) * 100.0));
        }
        dc.Polyline(points.data(), drawn);
      }
    }
    dc.RestoreDC(-1);
  }
  if (!g_bMessungRunning && !g_bZeroPointPhase) DrawTimeCursor(g_nCurSample, 1);
  // Starts one past the view's first sample, so a phase on the left edge gets no marker, and ends
  // at the last recorded sample.
  for (int s = g_nViewFirstSample + 1; s <= std::min(g_nViewLastSample, g_nSamples); ++s) {
    const int phase = g_pPhase ? g_pPhase->GetAt(s) : 0;
    if (phase > 0) DrawMarkers(window, s, phase, 2);
  }
  // The inner block has already ended the client DC's lifetime when the repaint is requested.
  window->RequestRepaint();
}
