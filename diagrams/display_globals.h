#pragma once
// Program-wide state of the diagrams: the style word, the chart frame
// records, the plot position of the last screen paint, the time cursor, the
// display buffers, the view slots, frame handles and window titles.
#include <atomic>
#include <mutex>
#include <string>

#include "data/arrays.h"
#include "diagrams/axis_mapping.h"
#include "diagrams/dc.h"
#include "diagrams/view_window.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"

// The last full paint of a chart: its rectangle, the logarithmic mapping
// mapped(v) = logFactor * log10(v) + logOffset (1 and 0 after a linear
// paint), the ranges, the interval and minor-step counts. logScale tells
// which of the two mappings the paint used, so that incremental drawing
// follows it.
struct ChartFrame {
  int left = 0, right = 0, top = 0, bottom = 0;
  double logFactor = 1.0, logOffset = 0.0;
  double xLow = 0.0, xHigh = 0.0;
  double yLow = 0.0, yHigh = 0.0;
  short yIntervals = 10, xIntervals = 10;
  short yMinorSteps = 5, xMinorSteps = 5;
  bool logScale = false;
};

// The classifier plot of the last paint: client rectangle, shown sample
// range, class range and count, x divisions and minor steps (0 until a
// classifier painter has set them up).
struct ClassifierPlotFrame {
  int left = 0, right = 0, top = 0, bottom = 0;
  double xFirst = 0.0, xLast = 0.0;
  double yMin = 0.0, yMax = 0.0;
  short classCount = 0, divisions = 0, minorTicks = 0;
};

// The score plot of the last frame paint. On screen left is the plot
// origin's x, right the plot width, top the x axis's distance above the
// client bottom and bottom the plot height; on paper the four edges of the
// plot; after the live set-up the client rectangle.
struct ScorePlotFrame {
  int left = 0, right = 0, top = 0, bottom = 0;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  short liveSetUp = 0;
};

extern ChartFrame g_CurveFrame;
extern ChartFrame g_BarScale;
extern ClassifierPlotFrame g_ClassifierFrame;
extern ScorePlotFrame g_ScoreFrame;
extern bool g_bCurveFrameInit;  // the minor steps have been set once

// Style word bits.
constexpr WORD DS_AXES = 0x0003;
constexpr WORD DS_LOG = 0x0004;
constexpr WORD DS_ARROW_X = 0x0008;
constexpr WORD DS_ARROW_Y = 0x0010;
constexpr WORD DS_GRID_X = 0x0020;
constexpr WORD DS_GRID_Y = 0x0040;
constexpr WORD DS_COUNT_X = 0x0080;
constexpr WORD DS_LABELS_X = 0x0100;
constexpr WORD DS_LABELS_Y = 0x0200;
extern WORD g_DiagramStyle;  // 0x031B at start

// Time axis of the last screen paint of the diagram view (device x).
extern int g_nPlotLeft;
extern int g_nPlotWidth;
// Sample at which the XOR time cursor stands (0 = none).
extern int g_nCursorSample;

// Hit rectangles of the score plot's pattern squares, guarded by g_PlotMutex:
// written by the score plot's drawing (any thread that draws it), read by the
// hover test on the user-interface thread. Taken after MeasurementLock.
extern std::mutex g_PlotMutex;
extern CRect* g_pHitRects;
extern int g_nHitRects;
// The axes of the PLS descriptors (g_pAxisMappings) belong to the analysis:
// recognition/projection_globals.h.

// Display buffers over channels 0..g_nChannels. The paper forms keep their
// own incremental state (g_pPrintBarLastHeight) apart from the screen's.
extern CIntVector* g_pBarLastHeight;
extern CIntVector* g_pPrintBarLastHeight;
extern CIntVector* g_pKreisCornerX;
extern CIntVector* g_pKreisCornerY;

// Alternates on every paint of the diagram view.
extern BYTE g_bMessViewDrawNow;

// The open views' surfaces and their child frames (0 = none).
extern CViewWindowSlot g_pMessViewWnd;
extern CViewWindowSlot g_pBalkenViewWnd;
extern CViewWindowSlot g_pTextViewWnd;
extern std::atomic<platform::WindowId> g_hMessFrame;
extern std::atomic<platform::WindowId> g_hBalkenFrame;
extern std::atomic<platform::WindowId> g_hTextFrame;

// Window titles (UTF-8).
extern std::string g_szMessdatenTitle;
extern std::string g_szAnalyseTitle;
extern std::string g_szBalkenTitle;
extern std::string g_szKreisTitle;
extern std::string g_szTextTitle;

// The drawing rectangle and state of one printed page.
struct CPrintInfo {
  CRect m_rectDraw;
  BOOL m_bPreview = FALSE;
  UINT m_nCurPage = 1;
};

// Shown-window width in samples: the "werteZahl" setting held to what the
// options page allows (at least 10, a multiple of 5), so that the window and
// its scroll step are never empty whatever a stored setting says.
int ShownWindowWidth();
