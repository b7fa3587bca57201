#pragma once
// The frame's analysis and view commands: the method mask, the analysis run
// with its messages, the three diagram windows with their placements, the
// scales and charts, training mode, the bars, the configuration report,
// printing and help.
#include <QList>
#include <QRect>
#include <atomic>
#include <functional>

#include "app/main_frame.h"
#include "data/globals.h"
#include "data/method_params.h"
#include "platform/ui_services.h"


namespace velmora::app {

// ---- analysis ----

// The method mask after command ID on MASK (32777 ... 32851). *ends is set
// when the command changes nothing and ends at once (Neuronal without a net
// on an empty mask).
DWORD MethodMaskAfter(DWORD mask, UINT id, bool netLoaded, bool* ends = nullptr);
void OnZiradeziMethod(CMainFrame& frame, UINT id);
// The message string of an analysis result code (0: none).
UINT AnalyseResultString(int code);
// The one entry through which every command re-runs the analysis.
void RunZiradezi(CMainFrame& frame);
void OnRunZiradezi(CMainFrame& frame);
void OnCloseZiradezi(CMainFrame& frame);
// The options sheet; after OK a shown analysis runs again with the new
// options, its PLS model computed afresh.
void OnOptions(CMainFrame& frame);

// ---- diagram windows ----

enum class DiagramWindow { Mess, Balken, Text };

// Opens the window when it is closed, closes it when it is open.
void ToggleDiagramWindow(CMainFrame& frame, DiagramWindow window);
bool DiagramWindowOpen(DiagramWindow window);
// Marks a diagram window's frame for repainting (nothing while it is closed).
void RepaintFrame(const std::atomic<platform::WindowId>& handle);
// The window's child frame while it is open.
QWidget* DiagramWindowFrame(DiagramWindow window);
// The placement a window takes when none was saved, in a client area of
// width W and height H; the right-hand column (sensor values above the bars)
// is at least RIGHTWIDTH wide, as far as the area allows.
QRect DefaultPlacement(DiagramWindow window, int w, int h, int rightWidth = 0);
// The width of the sensor value window that shows its table whole.
int SensorWindowWidth(const QWidget& frame);
// RECT moved (and shrunk when it must) so that it lies on one of AREAS: a
// rectangle that overlaps none of them by a usable part goes onto PRIMARY.
QRect PlaceOnArea(const QRect& rect, const QList<QRect>& areas, const QRect& primary);
// The main window's saved rectangle on today's screens.
QRect OnScreenRect(const QRect& rect);

// Start-up: the windows of the last end and the display mode.
void RestoreDiagramWindows(CMainFrame& frame);
void OnResetWindowLayout(CMainFrame& frame);

// ---- scales, charts and bars ----

// 2 linear, 3 logarithmic.
void OnScale(CMainFrame& frame, int linLog);
// 0 bar chart, 1 polar chart.
void OnChartKind(CMainFrame& frame, int kreis);
// Shows a hidden bar, hides a visible one.
void ToggleBar(CMainFrame& frame, QWidget* bar);

// ---- other windows, printing, help ----

void OnShowDeviceConfiguration(CMainFrame& frame);
void OnFilePageSetup(CMainFrame& frame);
void OnFilePrint(CMainFrame& frame, bool preview);
// The active diagram window's picture onto the clipboard.
void OnEditCopy(CMainFrame& frame);
void OnHelp(CMainFrame& frame);

// The frame's states follow the program between commands (a short timer,
// as an idle handler would), and Escape stops a run wherever the focus is.
void StartFrameUpkeep(CMainFrame& frame);
// The freedesktop icon-theme name of a tool-bar command that is a standard
// action (open, save, print, start, stop, ...), else null.
const char* ThemeIconName(UINT id);
// A window title without the separators of empty parts.
QString TidyTitle(const QString& title);
// Qt's own dialogs speak German with the German bundle.
void LoadQtTranslations(bool german);

}  // namespace velmora::app
