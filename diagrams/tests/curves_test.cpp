// Measurement curves: shown window, scales, curve points on screen and paper,
// the live segment, and diagrams from settings that cannot be drawn as they
// stand.
#include <QImage>
#include <cmath>

#include "diagram_fixture.h"
#include "platform/qt/testing/qt_test_support.h"

namespace {

// Plot of the 600 x 400 surface: x from 50 over 520 pixels, y from 360 up
// over 340 pixels.
constexpr int kLeft = 50, kBottom = 360, kPlotW = 520, kPlotH = 340;

int ExpectedX(int sample, int first, int width) {
  return kLeft + static_cast<int>(std::lround(static_cast<double>(sample - first) * kPlotW / width));
}

}  // namespace

using CurveDiagrams = DiagramFixture;

TEST_F(CurveDiagrams, ShownWindowMovesByHalfItsWidth) {
  struct {
    int cur, width, first, last;
  } cases[] = {{149, 100, 50, 150}, {150, 100, 100, 200}, {49, 100, 0, 100}, {1, 100, 0, 100},
               // Stored widths below the options' minimum or off the grid of 5.
               {60, 3, 55, 65}, {60, 0, 55, 65}, {250, 103, 200, 300}};
  for (auto c : cases) {
    g_nWerteZahl = c.width;
    int f, l;
    ShownWindowOf(c.cur, &f, &l);
    EXPECT_EQ(f, c.first) << c.cur << "/" << c.width;
    EXPECT_EQ(l, c.last) << c.cur << "/" << c.width;
  }
}

TEST_F(CurveDiagrams, ScaleFactorByRange) {
  EXPECT_EQ(curves::ScaleFactor({0, 5}), 1000);
  EXPECT_EQ(curves::ScaleFactor({0, 50}), 100);
  EXPECT_EQ(curves::ScaleFactor({0, 500}), 10);
  // A tiny range still spans at least 100 logical units.
  EXPECT_GE(std::fabs(0.0001 * curves::ScaleFactor({1, 1.0001})), 100 * 0.99);
}

TEST_F(CurveDiagrams, LinearCurvesLieOnTheScaleAndReciprocalChannelsPlotOneOverValue) {
  Fill(60, [](int s, int ch) { return ch == 1 ? 5.0 : ch == 2 ? (s % 2 ? 0.0 : 10.0) : 4.0; });
  g_Method.m_G_G0Channels[2] = 1;  // channel 3 shows 1/4
  g_nCurSample = 60;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMessdaten(wnd);
  wnd->SetRecorder(nullptr);

  EXPECT_EQ(g_nPlotLeft, kLeft);
  EXPECT_EQ(g_nPlotWidth, kPlotW);
  EXPECT_EQ(g_nViewFirstSample, 0);
  EXPECT_EQ(g_nViewLastSample, 100);

  std::vector<QPoint> c1 = CurvePoints(rec, CDiagramm::GetCurveColour(1));
  ASSERT_EQ(c1.size(), 60u);
  EXPECT_EQ(c1.front(), QPoint(ExpectedX(1, 0, 100), kBottom - kPlotH / 2));
  EXPECT_EQ(c1.back(), QPoint(ExpectedX(60, 0, 100), kBottom - kPlotH / 2));
  // 0 on the time axis, 10 at the top of the value scale.
  std::vector<QPoint> c2 = CurvePoints(rec, CDiagramm::GetCurveColour(2));
  ASSERT_GE(c2.size(), 2u);
  EXPECT_EQ(c2[0].y(), kBottom);
  EXPECT_EQ(c2[1].y(), kBottom - kPlotH);
  std::vector<QPoint> c3 = CurvePoints(rec, CDiagramm::GetCurveColour(3));
  ASSERT_FALSE(c3.empty());
  EXPECT_NEAR(c3[0].y(), kBottom - 0.025 * kPlotH, 1);

  // Scales: value labels 0.0 .. 10.0, time labels 0 .. 100, the y title.
  EXPECT_TRUE(HasText(rec, "  0.0"));
  EXPECT_TRUE(HasText(rec, " 10.0"));
  EXPECT_TRUE(HasText(rec, "G/G0(G0/G)"));
  EXPECT_TRUE(HasText(rec, "  100"));
  // The value label of 10 sits by the top of the axis.
  for (const auto& t : rec.texts)
    if (t.text == " 10.0") {
      EXPECT_EQ(t.anchor, QPoint(kLeft - 45 - 1, kBottom - kPlotH + 10));
    }

  wnd->Snapshot().save(QString::fromStdString(velmora::testing::ArtefactDir() + "/curves_linear.png"));
}

TEST_F(CurveDiagrams, ChannelsTheDeviceRejectsAreLeftOut) {
  Fill(10, [](int, int) { return 5.0; });
  g_pDNull->SetAt(0.0, 1);
  auto drawn = [&] {
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    CDiagramm().DrawMessdaten(wnd);
    wnd->SetRecorder(nullptr);
    return !CurvePoints(rec, CDiagramm::GetCurveColour(1)).empty();
  };
  std::string line(84, ' ');
  line.replace(14, 5, "33500");
  line.replace(40, 5, "2.440");
  ASSERT_EQ(g_DeviceInfo.ParseLine(line) & IDENTITY_NO_TYPE, 0);
  EXPECT_FALSE(drawn());
  line.replace(40, 5, "2.500");
  g_DeviceInfo.ParseLine(line);
  EXPECT_TRUE(drawn());
  g_DeviceInfo = CDeviceIdentity(14, 40, 62);
  EXPECT_TRUE(CDiagramm::IsChannelValid(-1));  // other devices take any zero value
}

TEST_F(CurveDiagrams, LogarithmicCurvesPutTheLimitsOnTheAxisAndTheTop) {
  g_fYMin = 1;
  g_fYMax = 100;
  Fill(20, [](int s, int ch) { return ch == 1 ? 1.0 : ch == 2 ? 100.0 : (s == 1 ? 0.5 : 10.0); });
  g_nCurSample = 20;
  g_DiagramStyle = 0x031F;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMessdatenLog(wnd);
  wnd->SetRecorder(nullptr);
  auto c1 = CurvePoints(rec, CDiagramm::GetCurveColour(1));
  auto c2 = CurvePoints(rec, CDiagramm::GetCurveColour(2));
  auto c3 = CurvePoints(rec, CDiagramm::GetCurveColour(3));
  ASSERT_FALSE(c1.empty());
  ASSERT_FALSE(c2.empty());
  ASSERT_GE(c3.size(), 2u);
  EXPECT_EQ(c1[0].y(), kBottom);
  EXPECT_EQ(c2[0].y(), kBottom - kPlotH);
  EXPECT_EQ(c3[0].y(), kBottom);                   // below the lower limit: on the axis
  EXPECT_NEAR(c3[1].y(), kBottom - kPlotH / 2, 1);  // 10 halfway up two decades
  EXPECT_TRUE(HasText(rec, "G/G0"));
  EXPECT_TRUE(g_CurveFrame.logScale);
  wnd->Snapshot().save(QString::fromStdString(velmora::testing::ArtefactDir() + "/curves_log.png"));
}

TEST_F(CurveDiagrams, SettingsThatCannotBeDrawnAsTheyStandGiveASoundDiagram) {
  Fill(30, [](int s, int) { return s * 0.5; });
  g_nCurSample = 30;
  struct {
    float yMin, yMax;
    int yPoints, xPoints;
    bool log;
  } cases[] = {{0, 100, 10, 10, true},  {-5, 50, 10, 10, true}, {5, 5, 10, 10, false},
               {3, 3, 10, 10, true},    {0, 10, 0, 0, false},   {0, 10, 0, 0, true},
               {-5, 5, 10, 10, false}};
  for (auto c : cases) {
    g_fYMin = c.yMin;
    g_fYMax = c.yMax;
    g_nYPoints = c.yPoints;
    g_nXPoints = c.xPoints;
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    if (c.log)
      CDiagramm().DrawMessdatenLog(wnd);
    else
      CDiagramm().DrawMessdaten(wnd);
    wnd->SetRecorder(nullptr);
    SCOPED_TRACE(testing::Message() << c.yMin << ".." << c.yMax << " log " << c.log << " n " << c.yPoints);
    EXPECT_TRUE(std::isfinite(g_CurveFrame.logFactor) && std::isfinite(g_CurveFrame.logOffset));
    EXPECT_LT(g_CurveFrame.yLow, g_CurveFrame.yHigh);
    auto pts = CurvePoints(rec, CDiagramm::GetCurveColour(1));
    ASSERT_EQ(pts.size(), 30u);
    for (QPoint p : pts) {
      EXPECT_GE(p.x(), kLeft);
      EXPECT_LE(p.x(), kLeft + kPlotW);
      EXPECT_LT(std::abs(p.y()), 100000);
    }
    // The scale has its ticks: at least one label on each axis.
    int labels = 0;
    for (const auto& t : rec.texts) labels += t.anchor.y() > kBottom;
    EXPECT_GT(labels, 0);
  }
  // Value range -5..5 with 10 points: one interval more.
  EXPECT_EQ(g_CurveFrame.yIntervals, 11);
}

TEST_F(CurveDiagrams, NarrowWindowsShowAxesWithoutScales) {
  Fill(10, [](int, int) { return 5.0; });
  wnd->SetClientSize(220, 300);  // plot 140 wide
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMessdaten(wnd);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].text, "G/G0(G0/G)");
  EXPECT_FALSE(rec.lines.empty());
}

TEST_F(CurveDiagrams, PaperPutsTheLimitsOnThePrintedAxisAndScaleTop) {
  Fill(20, [](int, int ch) { return ch == 1 ? 0.0 : ch == 2 ? 10.0 : 5.0; });
  g_nCurSample = 20;
  for (bool log : {false, true}) {
    if (log) {
      g_fYMin = 1;
      g_fYMax = 100;
      Fill(20, [](int, int ch) { return ch == 1 ? 1.0 : ch == 2 ? 100.0 : 10.0; });
    }
    QImage page(1000, 1400, QImage::Format_RGB32);
    page.fill(Qt::white);
    CDC dc(&page);
    DrawRecord rec;
    dc.SetRecorder(&rec);
    CPrintInfo info;
    info.m_rectDraw = CRect(100, 100, 900, 1300);
    if (log)
      CDiagramm().PrintMessdatenLog(&dc, &info);
    else
      CDiagramm().PrintMessdaten(&dc, &info);
    SCOPED_TRACE(log ? "log" : "linear");
    const int axisY = 1300 - 90, topY = 100 + 20;
    auto c1 = CurvePoints(rec, CDiagramm::GetCurveColour(1));
    auto c2 = CurvePoints(rec, CDiagramm::GetCurveColour(2));
    ASSERT_FALSE(c1.empty());
    ASSERT_FALSE(c2.empty());
    EXPECT_EQ(c1[0].y(), axisY);
    EXPECT_EQ(c2[0].y(), topY);
    EXPECT_EQ(c1[0].x(), 100 + 50 + 1 * (800 - 80) / 100);
    // The printed x axis runs at the same height.
    bool axis = false;
    for (const auto& l : rec.lines)
      axis |= l.colour == RGB(0, 0, 0) && l.from.y() == axisY && l.to.y() == axisY && l.to.x() > 800;
    EXPECT_TRUE(axis);
    EXPECT_TRUE(HasText(rec, "Datei: " + g_szMessFile));
    EXPECT_EQ(g_CurveFrame.bottom, 1300 - 50);
    page.save(QString::fromStdString(velmora::testing::ArtefactDir() + (log ? "/paper_log.png" : "/paper_linear.png")));
  }
}

// The linear y title lies inside the plot's upper left corner: the grid
// lines must not cut through its letters, on screen or on paper.
TEST_F(CurveDiagrams, TheYTitleIsWholeAndClearOfTheCursorLabel) {
  // The cursor's time label runs along the client area's top, from x = 60 at
  // the window's first sample, as high as a text of the diagram font.
  QImage scratch(10, 10, QImage::Format_RGB32);
  CDC measure(&scratch);
  CFont font;
  font.CreateFont(g_nFontGroesse, 0, 0, 0, FW_MEDIUM, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  measure.SelectObject(font);
  const int labelHeight = measure.GetTextExtent("12/27/26 10:00:00").cy;
  ASSERT_GT(labelHeight, 0);
  Fill(20, [](int, int) { return 5.0; });
  g_fYMin = 1;
  g_fYMax = 100;
  g_nCurSample = 1;
  for (bool log : {false, true}) {
    SCOPED_TRACE(log ? "log" : "linear");
    g_DiagramStyle = log ? 0x031F : 0x031B;
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    if (log)
      CDiagramm().DrawMessdatenLog(wnd);
    else
      CDiagramm().DrawMessdaten(wnd);
    wnd->SetRecorder(nullptr);
    const char* title = log ? "G/G0" : "G/G0(G0/G)";
    QRect box;
    for (const auto& t : rec.texts)
      if (t.text == title) box = t.box;
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.top(), labelHeight) << "below the label's row, inside the client area";
    EXPECT_GE(box.left(), 60);
    EXPECT_LE(box.bottom(), kBottom - kPlotH + 2 * labelHeight) << "at the plot's top";
  }
}

TEST_F(CurveDiagrams, GridLinesLeaveTheYTitleWhole) {
  for (bool paper : {false, true}) {
    SCOPED_TRACE(paper ? "paper" : "screen");
    auto draw = [&](WORD style, QRect* titleBox) {
      g_DiagramStyle = style;
      DrawRecord rec;
      QImage page(1000, 1400, QImage::Format_RGB32);
      page.fill(Qt::white);
      if (paper) {
        CDC dc(&page);
        dc.SetRecorder(&rec);
        CPrintInfo info;
        info.m_rectDraw = CRect(100, 100, 900, 1300);
        CDiagramm().PrintMessdaten(&dc, &info);
      } else {
        wnd->SetRecorder(&rec);
        CDiagramm().DrawMessdaten(wnd);
        wnd->SetRecorder(nullptr);
        page = wnd->Snapshot();
      }
      for (const auto& t : rec.texts)
        if (t.text == "G/G0(G0/G)") *titleBox = t.box;
      return page;
    };
    QRect box, plainBox;
    const QImage grid = draw(0x031B | DS_GRID_X | DS_GRID_Y, &box);
    const QImage plain = draw(0x031B, &plainBox);
    ASSERT_FALSE(box.isEmpty());
    ASSERT_EQ(box, plainBox);
    EXPECT_EQ(grid.copy(box), plain.copy(box));
    if (!paper) grid.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/curves_grid_title.png"));
  }
}

TEST_F(CurveDiagrams, LiveSegmentFollowsTheLastFullPaint) {
  // A full linear paint while the setting is neither 2 nor 3: the live
  // segment must use the same linear mapping.
  g_nLinLog = 0;
  Fill(60, [](int s, int) { return s == 60 ? 10.0 : 5.0; });
  g_nCurSample = 59;
  CDiagramm().DrawMessdaten(wnd);
  g_nCurSample = 60;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawMessdatenLive(wnd);
  wnd->SetRecorder(nullptr);
  auto c1 = CurvePoints(rec, CDiagramm::GetCurveColour(1));
  ASSERT_EQ(c1.size(), 2u);
  EXPECT_EQ(c1[0], QPoint(ExpectedX(59, 0, 100), kBottom - kPlotH / 2));
  EXPECT_EQ(c1[1], QPoint(ExpectedX(60, 0, 100), kBottom - kPlotH));
}

TEST_F(CurveDiagrams, LiveSegmentAsksForAFullRepaintWhenTheWindowMoves) {
  int full = 0, copies = 0;
  wnd->SetRepaintHandler([&](bool f) { (f ? full : copies)++; });
  for (int width : {100, 35}) {
    SCOPED_TRACE(width);
    g_nWerteZahl = width;
    Fill(400, [](int, int) { return 5.0; });
    g_nCurSample = 1;
    CDiagramm().DrawMessdaten(wnd);
    int repaints = 0;
    for (int c = 2; c <= 400; ++c) {
      g_nCurSample = c;
      full = 0;
      CDiagramm().DrawMessdatenLive(wnd);
      if (full) {
        ++repaints;
        CDiagramm().DrawMessdaten(wnd);  // what the view does on the request
      }
      int f, l;
      ShownWindowOf(c, &f, &l);
      ASSERT_EQ(g_nViewFirstSample, f) << c;  // what is shown is always the window of the sample
    }
    EXPECT_GT(repaints, 400 / width);
  }
  EXPECT_GT(copies, 0);
}

// The reduced curve (per device column: first, extremes, last) has the pixels
// of the curve through every sample, on screen and on paper.
TEST_F(CurveDiagrams, ColumnReductionDrawsThePixelsOfEverySample) {
  // Far more samples than pixel columns, on screen and on paper.
  constexpr int kMany = 30000;
  g_nMaxDataVectors = kMany;
  CMuster::AllocData();
  CDiagramm::AllocDisplayBuffers();
  g_nMeasChannels = 3;
  for (int ch = 1; ch <= g_nChannels; ++ch) g_pKanalFlag->SetAt(ch <= 3 ? 1 : 0, ch);
  Fill(kMany, [](int s, int ch) {
    if (ch == 2 && s % 97 == 0) return std::nan("");
    return ch * 2.5 + 2 * std::sin(s * 0.01 * ch) + ((s * 7919 + ch) % 13) * 0.05;
  });
  g_nWerteZahl = kMany;
  g_nCurSample = kMany;
  for (bool log : {false, true}) {
    g_fYMin = log ? 0.5f : 0.0f;
    SCOPED_TRACE(log ? "log" : "linear");
    auto screen = [&](bool every) {
      curves::g_drawEverySample = every;
      log ? CDiagramm().DrawMessdatenLog(wnd) : CDiagramm().DrawMessdaten(wnd);
      curves::g_drawEverySample = false;
      return wnd->Snapshot();
    };
    auto paper = [&](bool every) {
      QImage page(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
      page.fill(Qt::white);
      CDC dc(&page);
      CPrintInfo info;
      info.m_rectDraw = CRect(100, 100, 2380, 3400);
      curves::g_drawEverySample = every;
      log ? CDiagramm().PrintMessdatenLog(&dc, &info) : CDiagramm().PrintMessdaten(&dc, &info);
      curves::g_drawEverySample = false;
      return page;
    };
    const QImage reduced = screen(false), every = screen(true);
    ASSERT_EQ(reduced.size(), every.size());
    EXPECT_TRUE(reduced == every);
    EXPECT_TRUE(paper(false) == paper(true));
  }
  g_fYMin = 0;
}
