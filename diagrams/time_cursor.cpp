// The time cursor (moved by keys and clicks, drawn by XOR), the phase
// markers and the display buffers.
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagram_hooks.h"
#include "diagrams/diagramm.h"
#include "instruments/acquisition_state.h"
#include "recognition/projection_globals.h"
#include "platform/language.h"
#include "platform/ui_services.h"

using curves::SafeInt;

namespace {

// Where the paper cursor stands; the screen's is g_nCursorSample.
int g_nPrintCursorSample = 0;

// XOR with this colour flips green and blue and leaves red alone. Drawing the same shape a second
// time restores the pixels, which is how the cursor is removed without repainting the curves.
constexpr COLORREF kCursorColour = RGB(0, 255, 255);

// A measurement that carries its own method section is timed by that method's interval; otherwise
// the current method's interval applies.
double SampleInterval() {
  return (g_MessMethod.m_nSections & METHOD_MEASUREMENT) ? g_MessMethod.m_fSampleInterval
                                                         : g_Method.m_fSampleInterval;
}

// The value axis has ten logical units per unit of value, so a range of 5.5 gives 55. A range that
// truncates to zero becomes 1, because a zero window extent cannot be mapped.
int CursorExtentY() {
  int h = SafeInt(std::trunc((static_cast<double>(g_fYMax) - g_fYMin) * 10));
  return h != 0 ? h : 1;
}

// Ten logical units per sample: a window from 100 to 200 is 1000 wide, and sample 150 lies at (150
// - 100) * 10 = 500, its middle. Cursor and markers compute x with the same factor.
int WindowExtentX() {
  int w = SafeInt(std::trunc((static_cast<double>(g_nViewLastSample) - g_nViewFirstSample) * 10));
  return w != 0 ? w : 1;
}

// The screen mapping of cursor and markers: the time axis of the last
// screen paint. False when there is no plot to map onto.
bool SetScreenCursorMapping(CDC& dc, const CRect& R, int extentY) {
  int height = R.Height() - 60;
  if (g_nPlotWidth <= 0 || height <= 0) return false;
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetViewportOrg(g_nPlotLeft, R.bottom - 40);
  // The negative height turns the y axis upwards, with its zero 40 pixels above the bottom of the
  // client area.
  dc.SetViewportExt(g_nPlotWidth, -height);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(WindowExtentX(), extentY);
  return true;
}

bool SetPaperCursorMapping(CDC& dc, const CRect& R, int extentY) {
  // The height is computed as top minus bottom and is therefore already negative, for the same
  // upward axis as on screen. A result of zero or more means the rectangle is too low to hold a
  // plot.
  int w = R.right - R.left - 80, h = R.top - R.bottom + 60;
  if (w <= 0 || h >= 0) return false;
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetViewportOrg(R.left + 50, R.bottom - 95);
  dc.SetViewportExt(w, h);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(WindowExtentX(), extentY);
  return true;
}

// The y range of the markers: the class axis of the classifier plot when an
// analysis is shown, else the value axis.
void MarkerRange(double* low, double* high) {
  // On the value axis the range is shifted to start at 0: with g_fYMin 1 and g_fYMax 6 the markers
  // run from 0 to 5.
  if (g_nAnalyseView == 1) {
    *low = 0;
    *high = (g_MethodFlags & 0x41077) ? g_nSubstances : g_nNetClasses;
  } else {
    *low = 0;
    *high = static_cast<double>(g_fYMax) - g_fYMin;
  }
  if (*high == *low) *high = *low + 0.1;  // at least one logical unit
}

void ShowCursorStatus(int sample) {
  // While a measurement or the zero-point phase runs, the cursor leaves the status text alone.
  if (g_bZeroPointPhase == 1 || g_bMessungRunning) return;
  auto& hooks = GetDiagramHooks();
  if (!hooks.setStatusText) return;
  // The current method's interval, as the score plot's status text uses.
  double t = (g_pSampleTime ? g_pSampleTime->GetAt(sample) : 0) * static_cast<double>(g_Method.m_fSampleInterval);
  hooks.setStatusText(2, FormatString(IDS_CURSOR_STATUS, sample, g_nSamples, t));
}

CFont LabelFont() {
  CFont f;
  f.CreateFont(g_nFontGroesse, 0, 0, 0, FW_MEDIUM, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  return f;
}

// XORs the label of a sample onto the client area.
void XorLabel(CDC& dc, const CRect& R, int sample) {
  // Drawing and erasing go through this same path, so the label disappears only if text, window
  // position and client size are what they were when it was drawn.
  std::string text = CDiagramm::CursorLabelText(sample);
  if (text.empty()) return;
  CFont font = LabelFont();
  CFont old = dc.SelectObject(font);
  CSize ext = dc.GetTextExtent(text);
  dc.SelectObject(old);
  if (ext.cx <= 0 || ext.cy <= 0) return;
  int w = ShownWindowWidth();
  // The label travels along with the cursor but stays inside the client width. In an 800 pixel
  // area with a text 110 wide, the middle of the shown window gives (800 - 90 - 110) * 50 / 100 +
  // 60 = 360.
  int x = SafeInt(std::trunc(static_cast<double>(R.Width() - 90 - ext.cx) * (sample - g_nViewFirstSample) / w + 60));
  CMemoryDC mem(ext.cx, ext.cy);
  mem.SelectObject(font);
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(kCursorColour);
  mem.SetTextAlign(TA_LEFT | TA_TOP);
  mem.TextOut(0, 0, text);
  // SRCINVERT XORs the picture onto the target, so a second identical blit takes the label away
  // again.
  dc.BitBlt(x, 0, ext.cx, ext.cy, &mem, 0, 0, SRCINVERT);
}

}  // namespace

// The label is the clock time of a sample, counted from the last event at or before it. An empty
// string means there is no event or no valid date, and XorLabel then draws nothing.
std::string CDiagramm::CursorLabelText(int sample) {
  if (!g_pEventList || g_pEventList->empty()) return {};
  const CEventRecord* rec = &g_pEventList->front();
  for (const CEventRecord& r : *g_pEventList) {
    // Stopping at the first later event requires the list to be in ascending sample order. With
    // events at 1 and 100, sample 150 is counted from 100; a sample before the first event uses
    // that first one, with a negative difference.
    if (r.sample > sample) break;
    rec = &r;
  }
  double interval = SampleInterval();
  double delta = static_cast<double>(sample) - rec->sample;
  const SYSTEMTIME& st = rec->time;
  QDateTime dt(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond));
  if (!dt.isValid()) return {};
  // The small addition keeps a product that falls just short of a whole second from being cut
  // down: 2.9999 becomes 3, not 2.
  double seconds = std::trunc(delta * interval + 0.005);
  if (!std::isfinite(seconds)) return {};
  // The clamp keeps the conversion to an integer defined for extreme intervals.
  dt = dt.addSecs(static_cast<qint64>(std::clamp(seconds, -1.0e12, 1.0e12)));
  QLocale loc = QLocale::system();
  QString timeFormat = loc.timeFormat(QLocale::ShortFormat);
  // Short time formats often leave out the seconds, so they are inserted after the minutes:
  // "HH:mm" becomes "HH:mm:ss".
  if (!timeFormat.contains('s')) timeFormat.replace("mm", "mm:ss");
  std::string text = (loc.toString(dt.date(), QLocale::ShortFormat) + " " + loc.toString(dt.time(), timeFormat)).toStdString();
  // The interval decides how many decimals are needed. 0.25 s gives 25 hundredths and two digits,
  // 0.5 s gives 5 tenths and one digit, and 1 s gives none. Three steps of 0.25 s add ",75".
  long hundredths = static_cast<long>(std::trunc(interval * 100 + 0.5));
  long tenths = static_cast<long>(std::trunc(interval * 10 + 0.5));
  if (hundredths % 10 != 0) {
    long frac = static_cast<long>(std::trunc(delta * interval * 100 + 0.5)) % 100;
    text += platform::StringFormat(",%02i", static_cast<int>(std::labs(frac)));
  } else if (tenths % 10 != 0) {
    long frac = static_cast<long>(std::trunc(delta * interval * 10 + 0.5)) % 10;
    text += platform::StringFormat(",%i", static_cast<int>(std::labs(frac)));
  }
  return text;
}

namespace {

// Moves the cursor with LOCK (on MeasurementLock) held; the analysis is called
// without it.
int MoveCursorLocked(CDiagramm& d, std::unique_lock<platform::CriticalSection>& lock, int currentSample, int step) {
  if (step == 0 || g_nSamples <= 0) return currentSample;
  // The sum is formed in a wider type so that a very large step cannot overflow. The clamp then
  // stops the cursor at the first or last sample.
  long long target = static_cast<long long>(currentSample) + step;
  int s = static_cast<int>(std::clamp<long long>(target, 1, g_nSamples));
  const int w = ShownWindowWidth();
  // The window scrolls by four fifths of its width, so neighbouring windows overlap. With width
  // 100 and a start of 0, sample 150 moves the start to 80, showing 80 to 180. Going back,
  // reaching the left edge itself already scrolls.
  const int dStep = 4 * w / 5;
  int first = g_nViewFirstSample;
  while (s <= first && first > 0) first = std::max(0, first - dStep);
  while (s >= first + w) first += dStep;

  // If the shown window stays the same, moving the XOR cursor is enough. Otherwise the curves
  // themselves change place and the frame has to be repainted.
  if (first == g_nViewFirstSample && first + w == g_nViewLastSample) {
    d.DrawTimeCursor(s, 0);
  } else {
    g_nViewFirstSample = first;
    g_nViewLastSample = first + w;
    if (g_nAnalyseView == 1 && GetDiagramHooks().runAnalysis) {
      // The new window bounds are stored before the lock is released, so the analysis already
      // finds them. It gets the sample as an argument because g_nCurSample still holds the old one
      // here. Other threads may change the shared state until the lock is taken again.
      lock.unlock();
      GetDiagramHooks().runAnalysis(s);
      lock.lock();
    }
    if (g_hMessFrame) platform::InvalidateFrame(g_hMessFrame);
  }
  g_nCurSample = s;
  if (g_hBalkenFrame) {
    if (g_nKreis != 0)
      d.DrawKreis(g_pBalkenViewWnd);
    else
      d.DrawBars(g_pBalkenViewWnd, s);
  }
  if (g_hTextFrame) platform::InvalidateFrame(g_hTextFrame);
  return s;
}

}  // namespace

int CDiagramm::MoveTimeCursor(const CWndPtr& /*window*/, int currentSample, int step) {
  // The shown window, the current sample and the measurement the cursor and
  // the bars show change with every sample a run stores: the cursor moves
  // under MeasurementLock.
  std::unique_lock<platform::CriticalSection> lock(MeasurementLock());
  return MoveCursorLocked(*this, lock, currentSample, step);
}

// The callback is given the current sample and the sample count and returns the step. It runs with
// the lock held, so the values it decides on are the ones the move starts from.
int CDiagramm::MoveCurrentTimeCursor(const CWndPtr& /*window*/, const std::function<int(int, int)>& step) {
  std::unique_lock<platform::CriticalSection> lock(MeasurementLock());
  const int current = g_nCurSample;
  return MoveCursorLocked(*this, lock, current, step(current, g_nSamples));
}

// With redraw 0 the old cursor is erased by drawing it again before the new one is drawn; any
// other value skips the erasing, for a picture that no longer contains it. Sample 0 stands for no
// cursor.
void CDiagramm::DrawTimeCursor(int sample, int redraw) {
  CWndPtr wnd = g_pMessViewWnd;
  if (g_nSamples > 0 && g_hMessFrame && wnd) {
    sample = std::clamp(sample, 0, g_nSamples);
    {
      CClientDC dc(wnd);
      if (!dc.IsValid()) return;
      CRect R = wnd->GetClientRect();
      // The labels are placed in client pixels and must come before the mapping below. The old one
      // has to be erased while g_nCursorSample still names its sample.
      if (redraw == 0 && g_nCursorSample > 0) XorLabel(dc, R, g_nCursorSample);
      if (sample > 0) XorLabel(dc, R, sample);

      dc.SaveDC();
      int h = CursorExtentY();
      if (SetScreenCursorMapping(dc, R, h)) {
        dc.SetROP2(R2_XORPEN);
        dc.SelectObject(CPen(PS_SOLID, 1, kCursorColour));
        if (redraw == 0 && g_nCursorSample > 0) {
          int x = (g_nCursorSample - g_nViewFirstSample) * 10;
          dc.MoveTo(x, 0);
          dc.LineTo(x, h);
        }
        // Updated between erasing and drawing, so that the next call erases exactly the line drawn
        // here.
        g_nCursorSample = sample;
        if (sample > 0) {
          int x = (sample - g_nViewFirstSample) * 10;
          dc.MoveTo(x, 0);
          dc.LineTo(x, h);
        }
      } else {
        g_nCursorSample = sample;
      }
      dc.RestoreDC(-1);
    }
    wnd->RequestRepaint();
  }
  ShowCursorStatus(sample);
}

// Paper keeps its own last position in g_nPrintCursorSample. Printing must not touch
// g_nCursorSample, or the next move on screen would erase a line at the wrong place.
void CDiagramm::PrintTimeCursor(CDC* dc, CPrintInfo* info, int sample, int redraw) {
  if (dc && info && dc->IsValid() && g_nSamples > 0) {
    sample = std::clamp(sample, 0, g_nSamples);
    dc->SaveDC();
    int h = CursorExtentY();
    if (SetPaperCursorMapping(*dc, info->m_rectDraw, h)) {
      dc->SetROP2(R2_XORPEN);
      dc->SelectObject(CPen(PS_SOLID, 1, kCursorColour));
      if (redraw == 0 && g_nPrintCursorSample > 0) {
        int x = (g_nPrintCursorSample - g_nViewFirstSample) * 10;
        dc->MoveTo(x, 0);
        dc->LineTo(x, h - 1);
      }
      g_nPrintCursorSample = sample;
      if (sample > 0) {
        int x = (sample - g_nViewFirstSample) * 10;
        dc->MoveTo(x, 0);
        dc->LineTo(x, h - 1);
      }
    }
    dc->RestoreDC(-1);
  }
  // Clamped again because the branch above may have been skipped, leaving the sample as passed in;
  // without samples it becomes 0.
  ShowCursorStatus(std::clamp(sample, 0, std::max(0, g_nSamples)));
}

// Markers are painted with an ordinary pen, not by XOR, so drawing one again does not remove it.
// They share the cursor's time axis but take their height from MarkerRange.
void CDiagramm::DrawMarkers(const CWndPtr& window, int sample, int colourIndex, int lineStyle) {
  if (!window || g_nSamples <= 0 || sample <= 0) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    CRect R = window->GetClientRect();
    double low, high;
    MarkerRange(&low, &high);
    int h = SafeInt(std::trunc((high - low) * 10));
    if (h == 0) h = 1;
    if (!SetScreenCursorMapping(dc, R, h)) return;
    // Width 0 gives a line one pixel wide under any mapping, which the broken line styles need.
    // The opaque mode fills their gaps with the background colour.
    dc.SelectObject(CPen(lineStyle, 0, GetCurveColour(colourIndex)));
    dc.SetBkColor(DiagramBackground());
    dc.SetBkMode(OPAQUE);
    int x = SafeInt(std::trunc((static_cast<double>(sample) - g_nViewFirstSample) * 10));
    dc.MoveTo(x, 0);
    dc.LineTo(x, h);
  }
  window->RequestRepaint();
}

void CDiagramm::PrintMarkers(CDC* dc, CPrintInfo* info, int sample, int colourIndex, int lineStyle) {
  if (!dc || !info || !dc->IsValid() || g_nSamples <= 0 || sample <= 0) return;
  const CRect& R = info->m_rectDraw;
  double low, high;
  MarkerRange(&low, &high);
  int h = SafeInt(std::trunc((high - low) * 10));
  if (h == 0) h = 1;
  dc->SaveDC();
  bool mapped;
  // The analysis plot has other margins on paper than the curves: its origin lies 70 in from the
  // left and on the bottom edge itself, so it needs its own mapping here.
  if (g_nAnalyseView == 1) {
    int w = R.right - R.left - 100, vh = R.top - R.bottom + 60;
    mapped = w > 0 && vh < 0;
    if (mapped) {
      dc->SetMapMode(MM_ANISOTROPIC);
      dc->SetViewportOrg(R.left + 70, R.bottom);
      dc->SetViewportExt(w, vh);
      dc->SetWindowOrg(0, 0);
      dc->SetWindowExt(WindowExtentX(), h);
    }
  } else {
    mapped = SetPaperCursorMapping(*dc, R, h);
  }
  if (mapped) {
    dc->SelectObject(CPen(lineStyle, 0, GetCurveColour(colourIndex)));
    dc->SetBkColor(DiagramBackground());
    dc->SetBkMode(OPAQUE);
    int x = SafeInt(std::trunc((static_cast<double>(sample) - g_nViewFirstSample) * 10));
    dc->MoveTo(x, SafeInt(std::trunc(low * 10)));
    dc->LineTo(x, SafeInt(std::trunc(high * 10 - 1)));
  }
  dc->RestoreDC(-1);
}

// Frees the old buffers first, so it can be called again when the number of channels changes. The
// vectors run from 0 to the channel count, which lets a channel number serve directly as the
// index; a negative count is taken as 0.
int CDiagramm::AllocDisplayBuffers() {
  FreeDisplayBuffers();
  int n = std::max(0, g_nChannels);
  g_pBarLastHeight = new CIntVector(0, n);
  g_pPrintBarLastHeight = new CIntVector(0, n);
  g_pKreisCornerX = new CIntVector(0, n);
  g_pKreisCornerY = new CIntVector(0, n);
  return 0;
}

int CDiagramm::FreeDisplayBuffers() {
  // The pointers are reset after deletion, and deleting null does nothing, so a second call is
  // harmless.
  for (CIntVector** p : {&g_pBarLastHeight, &g_pPrintBarLastHeight, &g_pKreisCornerX, &g_pKreisCornerY}) {
    delete *p;
    *p = nullptr;
  }
  {
    // The rectangles and their count change together under g_PlotMutex, so a reader holding it
    // cannot see a count that belongs to a deleted array.
    std::lock_guard lock(g_PlotMutex);
    delete[] g_pHitRects;
    g_pHitRects = nullptr;
    g_nHitRects = 0;
  }
  DeletePlsAxisMappings();
  return 0;
}
