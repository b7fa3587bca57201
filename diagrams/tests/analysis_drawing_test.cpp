// The analysis's drawing into the open measurement view (the program installs
// it as the analysis's live and prediction drawing).
#include "diagrams/analysis_drawing.h"

#include "diagram_fixture.h"

namespace {

using AnalysisDrawing = DiagramFixture;

TEST_F(AnalysisDrawing, PredictionCurvesGoIntoTheOpenViewWithYGrowingUpwards) {
  CDiagramAnalysisDrawing drawing;
  int width = 0, height = 0;
  drawing.GetClientSize(width, height);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  DrawRecord rec;
  wnd->SetRecorder(&rec);
  EXPECT_TRUE(drawing.DrawScaledPolyline(1, {{40.0, 25.0}, {100.0, 300.0}}));
  EXPECT_FALSE(drawing.DrawScaledPolyline(1, {{40.0, 25.0}}));  // one point draws nothing
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.lines.size(), 1u);
  EXPECT_EQ(rec.lines[0].from, QPoint(40, kHeight - 25));
  EXPECT_EQ(rec.lines[0].to, QPoint(100, kHeight - 300));

  // With the view closed every call is skipped.
  g_pMessViewWnd = nullptr;
  drawing.GetClientSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_FALSE(drawing.DrawScaledPolyline(1, {{0.0, 0.0}, {10.0, 10.0}}));
  drawing.DrawMarkers(5, 1, 2);
  drawing.PlotClassifierLive(1, 1, 2, 1, 1);
}

TEST_F(AnalysisDrawing, PhaseMarkersOfTheRunAreDrawnInTheView) {
  Fill(20, [](int, int ch) { return ch; });
  g_nViewFirstSample = 0;
  g_nViewLastSample = 20;
  CDiagramm().DrawMessdaten(wnd);  // the view's full paint lays out the plot
  CDiagramAnalysisDrawing drawing;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  drawing.DrawMarkers(10, 1, 2);
  wnd->SetRecorder(nullptr);
  EXPECT_FALSE(rec.lines.empty());
}

}  // namespace
