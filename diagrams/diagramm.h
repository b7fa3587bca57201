#pragma once
// CDiagramm: the drawing class. It holds no data; every painter reads the
// global data model and the display globals, draws and returns. Callers make
// one as a short-lived local and call one painter.
//
// Screen forms take a view's surface and make their own client context (so
// they can be called outside a paint and from other threads); they fill the
// client area first and ask the view to show the result. Paper forms take a
// printer context and the print information, whose drawing rectangle already
// has the margins applied.
#include <QImage>
#include <functional>
#include <string>

#include "data/muster.h"
#include "diagrams/axis_mapping.h"
#include "diagrams/dc.h"
#include "diagrams/display_globals.h"
#include "diagrams/view_window.h"

// String ids of the diagrams.
constexpr UINT IDS_PRINT_HEADER = 465;         // line under the file name of a printed page
constexpr UINT IDS_CURSOR_STATUS = 4003;       // "sample %d of %d, %.2f s"
constexpr UINT IDS_NO_PAPER_FORM = 5501;       // the view has nothing to print
constexpr UINT IDS_CLIPBOARD_FAILED = 5502;    // the clipboard could not be opened
constexpr UINT IDB_LOGO = 146;                 // logo of the printed pages

// The diagram background colour of the settings.
COLORREF DiagramBackground();
// Arial (the Swiss family) of a cell height and weight: the font of every
// diagram text.
CFont DiagramFont(int height, LONG weight = FW_LIGHT);
// Colour of class C in the score plots and statistics: its PCA class
// colour, black for class 0 and classes without one.
COLORREF PcaClassColour(int c);

class CDiagramm : public CMuster {
 public:
  CDiagramm() = default;
  ~CDiagramm() override = default;

  // --- shared helpers ------------------------------------------------------
  // Colour of the curve colour table: white below 0, black from 20 on.
  static COLORREF GetCurveColour(int index);
  // Decimal exponent of v (0 for 0 and for values that are not finite).
  static short GetDecade(double v);
  // Label text of a tick value.
  static void FormatTickValue(std::string& out, float value, int exponent, int axisFlag, char style);
  static void DrawTickLabel(CDC* dc, int x, int y, int exponent, float value, int axisFlag, char style);
  static void PrintTickLabel(CDC* dc, int x, int y, int exponent, float value, int axisFlag, char style);
  // "10" with the exponent raised, in the context's current font.
  static void DrawPowerOfTen(CDC* dc, int x, int y, int exponent, int align);
  static void PrintPowerOfTen(CDC* dc, int x, int y, int exponent, int align);
  // Text with "^" (superscript) and "_" (subscript) marks; align 0 left,
  // 1 centre, 2 right within the box.
  static void DrawRichText(CDC* dc, const std::string& text, const CRect* box, int align);
  // The bitmap resource of the language library (null image: FALSE).
  static BOOL LoadLogoBitmap(UINT resourceId, QImage* bitmap);
  // Label of an analysis method with its preprocessing letters; false (and
  // an empty text) when the method is not selected or unknown.
  static bool GetMethodLabel(std::string& out, unsigned method);

  // --- measurement curves --------------------------------------------------
  void DrawMessdaten(const CWndPtr& window);
  void DrawMessdatenLog(const CWndPtr& window);
  void PrintMessdaten(CDC* dc, CPrintInfo* info);
  void PrintMessdatenLog(CDC* dc, CPrintInfo* info);
  // The newest segment of every curve during a run (any thread).
  void DrawMessdatenLive(const CWndPtr& window);
  static bool IsChannelValid(double zeroValue);

  // --- time cursor, markers, display buffers -------------------------------
  int MoveTimeCursor(const CWndPtr& window, int currentSample, int step);
  // The same from g_nCurSample by the step that STEP gives for the current
  // sample and the sample count: the clock moves the cursor with every sample
  // it stores, so both are read, and the new cursor kept, under
  // MeasurementLock. Returns the new current sample.
  int MoveCurrentTimeCursor(const CWndPtr& window, const std::function<int(int current, int samples)>& step);
  void DrawTimeCursor(int sample, int redraw);
  void PrintTimeCursor(CDC* dc, CPrintInfo* info, int sample, int redraw);
  void DrawMarkers(const CWndPtr& window, int sample, int colourIndex, int lineStyle);
  void PrintMarkers(CDC* dc, CPrintInfo* info, int sample, int colourIndex, int lineStyle);
  static int AllocDisplayBuffers();
  static int FreeDisplayBuffers();
  // Text of the cursor label of a sample: wall-clock time from the time
  // records; empty when the measurement has none.
  static std::string CursorLabelText(int sample);

  // --- painters for subsystems 2 and 4 -------------------------------------
  // Maps every (x, y) pair through the two axes and draws one polyline in the
  // style of the column; false and nothing drawn for fewer than 2 points.
  bool DrawScaledPolyline(CDC* dc, int column, const double* xy, int count, CAxisMapping& xAxis,
                          CAxisMapping& yAxis);
  void PlotScorePointsLive(const CWndPtr& window, float x, float y, int classIndex);
  void DrawScoreFrameLive(const CWndPtr& window, float x0, float y0, float x1, float y1, int colour);

  // --- bar and polar charts (bar_chart.cpp, polar_chart.cpp) --------------
  // The bars of a sample, grown or shrunk from their last drawn heights;
  // 1 (nothing drawn) without a measurement, else 0.
  int DrawBars(const CWndPtr& window, int sample);
  int PrintBars(CDC* dc, CPrintInfo* info, int sample);
  void DrawBalken(const CWndPtr& window);
  void DrawBalkenLog(const CWndPtr& window);
  void PrintBalken(CDC* dc, CPrintInfo* info);
  void PrintBalkenLog(CDC* dc, CPrintInfo* info);
  void DrawKreis(const CWndPtr& window);
  void PrintKreis(CDC* dc, CPrintInfo* info);
  // 1 (nothing drawn) when fewer than three channels take part, else 0.
  int PrintKreisPolygon(CDC* dc, CPrintInfo* info, int sample);

  // --- text views (text_views.cpp) ------------------------------------------
  // Labels and units of the sensor value table, then the values of the
  // cursor sample; EXTENT grows to what was drawn.
  void DrawWiderstandwerte(const CWndPtr& window, CDC* dc, CRect& extent);
  // 1 (nothing drawn) without a measurement, else 0.
  int DrawSensorValues(CDC* dc, int sample, CRect& extent);
  void PrintWiderstandwerte(CDC* dc, CPrintInfo* info);
  int PrintSensorValues(CDC* dc, CPrintInfo* info, int sample);
  void DrawClassifierText(const CWndPtr& window, CDC* dc, CRect& extent);
  void PrintClassifierText(CDC* dc, CPrintInfo* info);

  // --- PLS prediction plot (pls_plot.cpp) -----------------------------------
  void DrawPlsPlot(const CWndPtr& window);
  void PrintPlsPlot(CDC* dc, CPrintInfo* info);
  // Grid and time axis over the two mappings' device ranges; a negative
  // division count draws no grid lines in that direction. False without a
  // context.
  bool DrawPlsGrid(CDC* dc, int xDivisions, int yDivisions, CAxisMapping& xAxis, CAxisMapping& yAxis);
  // The value axis of descriptor J at x with its ticks, labels, exponent and
  // upright name. False without a context.
  bool DrawPlsAxis(CDC* dc, int j, int x, CAxisMapping& mapping);

  // --- analysis statistics (stats_text.cpp) --------------------------------
  // The statistics page of the shown projection; EXTENT grows to it.
  void DrawStatisticsText(const CWndPtr& window, CDC* dc, CRect& extent);
  // The page of the PLS prediction with footer and logo.
  void PrintStatisticsText(CDC* dc, CPrintInfo* info);
  // The statistics block under a printed score plot.
  void PrintProjectionStatistics(CDC* dc, CPrintInfo* info);

  // --- classifier plot and projection score plots ----------------------------
  // (classifier_plot.cpp, score_plot.cpp, live_analysis.cpp)
  void DrawClassifierFrame(const CWndPtr& window);
  void DrawClassifierPlot(const CWndPtr& window);
  // One step of classifier METHOD's curve; -1 (nothing drawn) when the step
  // lies outside the shown samples, else 0.
  int PlotClassifierLive(const CWndPtr& window, int prevSample, int prevClass, int sample, int classIndex,
                         int method);
  void DrawScoreFrame(const CWndPtr& window);
  void DrawScorePlot(const CWndPtr& window);
  void PrintScoreFrame(CDC* dc, CPrintInfo* info);
  void PrintScorePlot(CDC* dc, CPrintInfo* info);

 private:
  void DrawCurvesScreen(const CWndPtr& window, bool log);
  void PrintCurves(CDC* dc, CPrintInfo* info, bool log);
};

// Index of the curve style of a channel: channels 1..18 have styles of their
// own; any further channel wraps onto 1..18, never onto the erasing colour 0.
int CurveStyleIndex(int channel);
constexpr int kCurveStyles = 19;

// The shown window of a cursor sample: half a window of scroll per step, the
// cursor in the right half.
void ShownWindowOf(int cursorSample, int* first, int* last);
