// Time cursor moves and scrolling, its label, the XOR line, markers and the
// display buffers.
#include "diagram_fixture.h"
#include "recognition/projection_globals.h"

using TimeCursor = DiagramFixture;

namespace {

// Columns of a pixel row that hold the XOR cursor over the white background.
int CursorColumns(const QImage& img, int y) {
  // Counts only exact matches of the cursor colour; the mask drops the alpha byte before
  // comparing.
  int n = 0;
  for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
  return n;
}

}  // namespace

TEST_F(TimeCursor, MovesClampAndScrollTheShownWindow) {
  g_nSamples = 500;
  struct {
    // The start comes from cur, not from g_nCurSample. 95 + 10 = 105 leaves 0..100 and brings up
    // 80..180; 450 - 1000 is held at sample 1; 490 + 100 is held at 500, in a window 480..580 that
    // reaches past the last sample.
    int first, cur, step, result, newFirst;
  } cases[] = {{0, 95, 10, 105, 80}, {0, 85, -1, 84, 0}, {400, 450, -1000, 1, 0}, {0, 490, 100, 500, 480},
               {80, 100, 0, 100, 80}};
  for (auto c : cases) {
    g_nViewFirstSample = c.first;
    g_nViewLastSample = c.first + 100;
    // Without a window to draw in, the sample and the shown range are still worked out.
    int s = CDiagramm().MoveTimeCursor(nullptr, c.cur, c.step);
    EXPECT_EQ(s, c.result) << c.cur << " " << c.step;
    EXPECT_EQ(g_nViewFirstSample, c.newFirst) << c.cur << " " << c.step;
    EXPECT_EQ(g_nViewLastSample, c.newFirst + 100);
    if (c.step != 0) {
      EXPECT_EQ(g_nCurSample, c.result);
    }
  }
  // No samples: nothing moves.
  g_nSamples = 0;
  g_nCurSample = 7;
  EXPECT_EQ(CDiagramm().MoveTimeCursor(nullptr, 7, 5), 7);
  EXPECT_EQ(g_nCurSample, 7);
}

TEST_F(TimeCursor, AStoredWindowWidthBelowFiveStillScrolls) {
  g_nSamples = 500;
  g_nWerteZahl = 3;  // would give a scroll step of 0
  g_nViewFirstSample = 0;
  g_nViewLastSample = 3;
  EXPECT_EQ(CDiagramm().MoveTimeCursor(nullptr, 1, 200), 201);
  // Only visibility is required: 201 must lie at or after the first shown sample and before first
  // plus width.
  EXPECT_LE(g_nViewFirstSample, 201);
  EXPECT_GT(g_nViewFirstSample + ShownWindowWidth(), 201);
}

TEST_F(TimeCursor, ScrollingRerunsTheAnalysisAndRepaintsTheOtherViews) {
  g_nSamples = 500;
  std::vector<int> analysed;
  // The hook holds a reference to the local vector, so it must not be called after this test
  // returns.
  GetDiagramHooks().runAnalysis = [&](int s) {
    analysed.push_back(s);
    return 0;
  };
  g_nAnalyseView = 1;
  CDiagramm().MoveTimeCursor(nullptr, 50, 1);  // within the window
  EXPECT_TRUE(analysed.empty());
  CDiagramm().MoveTimeCursor(nullptr, 95, 10);
  EXPECT_EQ(analysed, std::vector<int>{105});
}

TEST_F(TimeCursor, LabelDecimalsFollowTheSamplingInterval) {
  // Sample 1 gets the start time 10:20:30 and sample s lies (s - 1) intervals later, so at 0.5 s
  // sample 3 reads 10:20:31,0.
  g_pEventList->push_back({1, SYSTEMTIME{2024, 3, 0, 5, 10, 20, 30, 0}});
  g_Method.m_fSampleInterval = 0.5f;
  auto tail = [](int s, std::size_t n) {
    std::string t = CDiagramm::CursorLabelText(s);
    // A label shorter than n would make the unsigned subtraction wrap, and substr throws when its
    // start lies past the end.
    return t.size() >= n ? t.substr(t.size() - n) : t;
  };
  EXPECT_EQ(tail(2, 2), ",5");
  EXPECT_EQ(tail(3, 2), ",0");
  EXPECT_NE(CDiagramm::CursorLabelText(3).find("10:20:31"), std::string::npos);
  g_Method.m_fSampleInterval = 0.25f;
  EXPECT_EQ(tail(2, 3), ",25");
  EXPECT_EQ(tail(3, 3), ",50");
  EXPECT_EQ(tail(4, 3), ",75");
  EXPECT_EQ(tail(5, 3), ",00");
  // The measurement's own method wins over the current one.
  g_MessMethod.m_nSections = METHOD_MEASUREMENT;
  g_MessMethod.m_fSampleInterval = 2.0f;
  EXPECT_NE(CDiagramm::CursorLabelText(3).find("10:20:34"), std::string::npos);
  EXPECT_EQ(CDiagramm::CursorLabelText(3).find(','), std::string::npos);
  // Without a start event there is no time to count from, and the label is empty.
  g_pEventList->clear();
  EXPECT_EQ(CDiagramm::CursorLabelText(3), "");
}

TEST_F(TimeCursor, XorCursorIsDrawnOnceAfterARepaintAndMovesWithoutTrails) {
  Fill(80, [](int, int) { return 0.0; });  // curves on the axis, out of the probed row
  g_pEventList->push_back({1, SYSTEMTIME{2024, 3, 0, 5, 10, 20, 30, 0}});
  g_Method.m_fSampleInterval = 1.0f;
  std::vector<std::string> status;
  GetDiagramHooks().setStatusText = [&](int pane, const std::string& text) {
    EXPECT_EQ(pane, 2);
    status.push_back(text);
  };
  g_nCurSample = 40;
  CDiagramm().DrawMessdaten(wnd);
  const int row = 200;
  EXPECT_EQ(CursorColumns(wnd->Snapshot(), row), 1);
  EXPECT_EQ(g_nCursorSample, 40);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "Sample 40 of 80 (39.00 s)");

  QImage label = wnd->Snapshot().copy(0, 0, kWidth, 16);
  // Two moves in opposite directions, 40 to 45 to 43; each has to erase the line and label it
  // leaves.
  g_nCurSample = CDiagramm().MoveTimeCursor(wnd, g_nCurSample, 5);
  g_nCurSample = CDiagramm().MoveTimeCursor(wnd, g_nCurSample, -2);
  EXPECT_EQ(g_nCurSample, 43);
  QImage img = wnd->Snapshot();
  EXPECT_EQ(CursorColumns(img, row), 1);
  // The one line stands at sample 43.
  QPoint at(g_nPlotLeft + static_cast<int>(std::lround(43 * g_nPlotWidth / 100.0)), row);
  EXPECT_EQ(img.pixel(at) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(img.copy(0, 0, kWidth, 16), label);  // the label moved with it
  // Back to 40: the label strip is as after the repaint.
  g_nCurSample = CDiagramm().MoveTimeCursor(wnd, g_nCurSample, -3);
  // Pixel equality shows that the XOR drawing was fully undone; a remnant of an earlier label
  // would differ.
  EXPECT_EQ(wnd->Snapshot().copy(0, 0, kWidth, 16), label);
  // The status time takes the current method's interval, not the loaded measurement's.
  g_MessMethod.m_nSections = METHOD_MEASUREMENT;
  g_MessMethod.m_fSampleInterval = 2.0f;
  g_nCurSample = CDiagramm().MoveTimeCursor(wnd, g_nCurSample, 1);
  // (41 - 1) * 1.0 = 40.00; the measurement's 2.0 would give 80.00.
  EXPECT_EQ(status.back(), "Sample 41 of 80 (40.00 s)");
}

TEST_F(TimeCursor, NoPlotNoSamplesNoCursor) {
  g_nSamples = 0;
  CDiagramm().DrawTimeCursor(10, 1);
  EXPECT_EQ(g_nCursorSample, 0);
  g_nSamples = 50;
  g_nPlotWidth = 0;  // nothing painted yet
  CDiagramm().DrawTimeCursor(10, 1);
  EXPECT_EQ(CursorColumns(wnd->Snapshot(), 200), 0);
}

TEST_F(TimeCursor, MarkersAreDottedInThePhaseColourOverThePlotHeight) {
  Fill(50, [](int, int) { return 0.0; });
  g_pPhase->SetAt(3, 20);
  g_nCurSample = 50;
  g_bMessungRunning = 1;  // no cursor
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMessdaten(wnd);
  // The record is a local of this test, so the window must let go of it before the test ends.
  wnd->SetRecorder(nullptr);
  int markers = 0;
  for (const auto& l : rec.lines) {
    if (l.style != PS_DOT) continue;
    ++markers;
    EXPECT_EQ(l.colour, CDiagramm::GetCurveColour(3));
    // 104 pixels for sample 20 are 5.2 a sample; the line runs upwards from y 360 to y 20.
    EXPECT_EQ(l.from, QPoint(g_nPlotLeft + 104, 360));
    EXPECT_EQ(l.to, QPoint(g_nPlotLeft + 104, 20));
  }
  EXPECT_EQ(markers, 1);
  // A sample at or below 0 draws nothing.
  rec.Clear();
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMarkers(wnd, 0, 3, PS_DOT);
  wnd->SetRecorder(nullptr);
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(TimeCursor, DisplayBuffersSpanTheChannelsAndReleaseTwiceSafely) {
  ASSERT_NE(g_pBarLastHeight, nullptr);
  // The bounds run from 0 to g_nChannels inclusive, so a channel number can serve as the index as
  // it stands.
  EXPECT_EQ(g_pBarLastHeight->GetLo(), 0);
  EXPECT_EQ(g_pBarLastHeight->GetHi(), g_nChannels);
  EXPECT_EQ(g_pKreisCornerY->GetHi(), g_nChannels);
  EXPECT_NE(g_pPrintBarLastHeight, g_pBarLastHeight);
  // FreeDisplayBuffers takes over what is allocated here: the vector comes from new and the
  // rectangles from new[], and its deletes have to match.
  g_pAxisMappings = new std::vector<PlsAxisMapping>(3);
  g_pHitRects = new CRect[4];
  g_nHitRects = 4;
  EXPECT_EQ(CDiagramm::FreeDisplayBuffers(), 0);
  // The second call finds the pointers already null and must still return 0.
  EXPECT_EQ(CDiagramm::FreeDisplayBuffers(), 0);
  EXPECT_EQ(g_pBarLastHeight, nullptr);
  EXPECT_EQ(g_pAxisMappings, nullptr);
  EXPECT_EQ(g_pHitRects, nullptr);
  // The count has to be reset with the array, or a loop over the rectangles would index a null
  // pointer.
  EXPECT_EQ(g_nHitRects, 0);
}
