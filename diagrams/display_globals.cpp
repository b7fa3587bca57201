/*
 * Defines the state the diagram painters share and its starting values: no plot drawn yet, no
 * buffers, no open frames; the one function turns the stored window setting into a usable width.
 */
#include "diagrams/display_globals.h"

#include "data/globals.h"

ChartFrame g_CurveFrame;
ChartFrame g_BarScale;
ClassifierPlotFrame g_ClassifierFrame;
ScorePlotFrame g_ScoreFrame;
bool g_bCurveFrameInit = false;

// Sets the axes, both arrows and both label bits (0x0003, 0x0018, 0x0300); logarithmic scale,
// grids and DS_COUNT_X start off.
WORD g_DiagramStyle = 0x031B;
int g_nPlotLeft = 0;
int g_nPlotWidth = 0;
int g_nCursorSample = 0;

std::mutex g_PlotMutex;
CRect* g_pHitRects = nullptr;
int g_nHitRects = 0;

CIntVector* g_pBarLastHeight = nullptr;
CIntVector* g_pPrintBarLastHeight = nullptr;
CIntVector* g_pKreisCornerX = nullptr;
CIntVector* g_pKreisCornerY = nullptr;

BYTE g_bMessViewDrawNow = 0;

CViewWindowSlot g_pMessViewWnd;
CViewWindowSlot g_pBalkenViewWnd;
CViewWindowSlot g_pTextViewWnd;
std::atomic<platform::WindowId> g_hMessFrame{platform::kNoWindow};
std::atomic<platform::WindowId> g_hBalkenFrame{platform::kNoWindow};
std::atomic<platform::WindowId> g_hTextFrame{platform::kNoWindow};

std::string g_szMessdatenTitle = "Messdatendiagramm";
std::string g_szAnalyseTitle = "Analysedatendiagramm";
std::string g_szBalkenTitle = "Balkendiagramm";
std::string g_szKreisTitle = "Kreisdiagramm";
std::string g_szTextTitle = "Widerstandwerte";

// Rounds down to a multiple of 5: 23 gives 20, while 7 or a negative setting gives 10.
int ShownWindowWidth() {
  int w = g_nWerteZahl;
  if (w < 10) return 10;
  return w - w % 5;
}
