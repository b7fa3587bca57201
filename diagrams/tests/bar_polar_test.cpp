// Bar and polar charts: the value mapping of the bars, the add and erase
// rectangles of an incremental update, screen and paper state kept apart,
// the polygon corners and spokes, and pixels of the rendered charts.
#include <QImage>
#include <cmath>

#include "diagram_fixture.h"
#include "platform/qt/testing/qt_test_support.h"

namespace {

// The 600 x 400 surface: the axes cross at device (50, 360); the value
// axis's top is at device 20.
constexpr int kAxisBottom = 360, kAxisTop = 20;

class Charts : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    g_nSensors = 3;
    g_nKreis = 0;
    g_bFastMachine = false;
    g_pMessViewWnd = nullptr;
    g_hMessFrame = 0;
    g_pBalkenViewWnd = wnd;
    g_hBalkenFrame = 2;
    g_DiagramStyle = 0x0393;
    for (int& f : g_KreisEn) f = 0;
    savedBackground_[0] = g_nHintergrundRot;
    savedBackground_[1] = g_nHintergrundGruen;
    savedBackground_[2] = g_nHintergrundBlau;
  }
  void TearDown() override {
    g_nHintergrundRot = savedBackground_[0];
    g_nHintergrundGruen = savedBackground_[1];
    g_nHintergrundBlau = savedBackground_[2];
    g_bFastMachine = false;
    for (int& f : g_KreisEn) f = 1;
    DiagramFixture::TearDown();
  }

  // A background that differs from colour 0 (white), so that erasing with
  // the wrong colour shows.
  static void TintBackground() {
    g_nHintergrundRot = 255;
    g_nHintergrundGruen = 250;
    g_nHintergrundBlau = 200;
  }

  static std::vector<DrawRecord::Fill> FillsIn(const DrawRecord& rec, COLORREF colour) {
    std::vector<DrawRecord::Fill> out;
    for (const auto& f : rec.fills)
      if (f.colour == colour) out.push_back(f);
    return out;
  }

  static int Height(int ch) { return g_pBarLastHeight->GetAt(ch); }
  int savedBackground_[3] = {};
};

QImage PaperImage(CPrintInfo* info) {
  QImage page(1240, 1754, QImage::Format_RGB32);
  page.fill(Qt::white);
  info->m_rectDraw = CRect(120, 120, 1120, 1634);
  return page;
}

}  // namespace

TEST_F(Charts, BarHeightsFollowTheLinearAndLogarithmicMapping) {
  struct Case {
    float yMin, yMax, signal;
    int linLog;
    int height;  // last height (client 400 units high), 0 = no bar
  } cases[] = {
      {-1, 1, 0.0f, 2, 200},   // zero of a symmetric axis: half the axis
      {0, 10, 5.0f, 2, 200},   // half the range
      {0, 10, 25.0f, 2, 399},  // above the axis: cut at its top
      {0, 10, -3.0f, 2, 0},    // below: no bar
      {0.1f, 10, 1.0f, 3, 200},  // logarithmic: one decade of two
      {0.1f, 10, 0.05f, 3, 0},   // below the lower limit
      {0.1f, 10, 10.0f, 3, 399},
  };
  Fill(1, [](int, int) { return 1.0; });
  for (const Case& c : cases) {
    g_fYMin = c.yMin;
    g_fYMax = c.yMax;
    g_nLinLog = c.linLog;
    g_pMessDaten->SetAt(c.signal, 1, 1);
    if (c.linLog == 3)
      CDiagramm().DrawBalkenLog(wnd);
    else
      CDiagramm().DrawBalken(wnd);
    EXPECT_EQ(Height(1), c.height) << c.yMin << ".." << c.yMax << " signal " << c.signal;
  }
  // Six intervals on the symmetric axis; one sensor interval per sensor.
  g_fYMin = -1;
  g_fYMax = 1;
  g_nYPoints = 5;
  g_nLinLog = 2;
  CDiagramm().DrawBalken(wnd);
  EXPECT_EQ(g_BarScale.yIntervals, 6);
  EXPECT_EQ(g_BarScale.xIntervals, 3);
  EXPECT_EQ(g_BarScale.xMinorSteps, 1);
}

TEST_F(Charts, ReciprocalChannelsShowOneOverTheSignalAndSkipAZeroSample) {
  g_nMeasChannels = 2;
  Fill(2, [](int s, int ch) { return ch == 1 ? (s == 1 ? 0.5 : 0.0) : 5.0; });
  g_Method.m_G_G0Channels[0] = 1;
  g_nCurSample = 1;
  CDiagramm().DrawBalken(wnd);
  EXPECT_EQ(Height(1), 80) << "1 / 0.5 = 2 of 10";
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  EXPECT_EQ(CDiagramm().DrawBars(wnd, 2), 0);
  wnd->SetRecorder(nullptr);
  EXPECT_EQ(Height(1), 80) << "a zero sample leaves the bar as it was";
  EXPECT_TRUE(rec.fills.empty()) << "no infinite bar, no change of channel 2";
}

TEST_F(Charts, ACursorMoveErasesTheExcessInTheBackgroundAndAddsTheGrowth) {
  TintBackground();
  const COLORREF bg = DiagramBackground();
  // Channel 1 falls from 8 to 4, channel 2 rises from 2 to 6, channel 3 stays.
  Fill(2, [](int s, int ch) { return ch == 1 ? (s == 1 ? 8 : 4) : ch == 2 ? (s == 1 ? 2 : 6) : 5; });
  g_nCurSample = 1;
  CDiagramm().DrawBalken(wnd);
  ASSERT_EQ(Height(1), 320);
  ASSERT_EQ(Height(2), 80);

  DrawRecord rec;
  wnd->SetRecorder(&rec);
  EXPECT_EQ(CDiagramm().MoveTimeCursor(wnd, 1, 1), 2);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.fills.size(), 2u) << "one rectangle per changed bar, nothing else";
  // Bars map logical units onto the axis: 400 units over the 340 pixels.
  auto deviceY = [](int units) { return kAxisBottom - static_cast<int>(std::lround(units * 340.0 / 400)); };
  const DrawRecord::Fill& erase = rec.fills[0];
  EXPECT_EQ(erase.colour, bg) << "erased in the background colour, not colour 0";
  EXPECT_EQ(erase.rect.top(), deviceY(320 + 2));
  EXPECT_EQ(erase.rect.bottom() + 1, deviceY(160));
  const DrawRecord::Fill& grow = rec.fills[1];
  EXPECT_EQ(grow.colour, CDiagramm::GetCurveColour(2));
  EXPECT_EQ(grow.rect.top(), deviceY(240));
  EXPECT_EQ(grow.rect.bottom() + 1, deviceY(80));
  EXPECT_LT(erase.rect.right(), grow.rect.left()) << "channel 1 stands left of channel 2";

  // Back again: the excess of channel 1 is drawn again in its colour.
  rec.Clear();
  wnd->SetRecorder(&rec);
  CDiagramm().MoveTimeCursor(wnd, 2, -1);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.fills.size(), 2u);
  EXPECT_EQ(rec.fills[0].colour, CDiagramm::GetCurveColour(1));
  EXPECT_EQ(rec.fills[0].rect.top(), deviceY(320));
  EXPECT_EQ(rec.fills[1].colour, bg);
  EXPECT_EQ(Height(1), 320);
  EXPECT_EQ(Height(2), 80);

  // Pixels: inside the bar of channel 1 its colour; the erased part of
  // channel 2 is background again.
  QImage img = wnd->Snapshot();
  const int x1 = (rec.fills[0].rect.left() + rec.fills[0].rect.right()) / 2;
  const int x2 = (rec.fills[1].rect.left() + rec.fills[1].rect.right()) / 2;
  EXPECT_EQ(img.pixel(x1, deviceY(300)) & 0xFFFFFF, qRgb(GetRValue(CDiagramm::GetCurveColour(1)),
                                                          GetGValue(CDiagramm::GetCurveColour(1)),
                                                          GetBValue(CDiagramm::GetCurveColour(1))) & 0xFFFFFF);
  EXPECT_EQ(img.pixel(x2, deviceY(200)) & 0xFFFFFF, qRgb(255, 250, 200) & 0xFFFFFF);
  EXPECT_EQ(img.pixel(x2, deviceY(40)) & 0xFFFFFF, qRgb(GetRValue(CDiagramm::GetCurveColour(2)),
                                                         GetGValue(CDiagramm::GetCurveColour(2)),
                                                         GetBValue(CDiagramm::GetCurveColour(2))) & 0xFFFFFF);
  img.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/bar_chart_cursor.png"));
}

TEST_F(Charts, DisabledChannelsGetNoBar) {
  g_nMeasChannels = 3;
  Fill(1, [](int, int) { return 5.0; });
  g_pKanalFlag->SetAt(0, 2);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawBalken(wnd);
  wnd->SetRecorder(nullptr);
  EXPECT_EQ(FillsIn(rec, CDiagramm::GetCurveColour(1)).size(), 1u);
  EXPECT_TRUE(FillsIn(rec, CDiagramm::GetCurveColour(2)).empty());
  EXPECT_EQ(FillsIn(rec, CDiagramm::GetCurveColour(3)).size(), 1u);
  // Sensor numbers 1..3 under the axis; without a measurement only the frame.
  EXPECT_TRUE(HasText(rec, "    1"));
  EXPECT_TRUE(HasText(rec, "    3"));
  EXPECT_TRUE(HasText(rec, "G/G0"));
  g_nSamples = 0;
  EXPECT_EQ(CDiagramm().DrawBars(wnd, 1), 1);
}

TEST_F(Charts, ANarrowWindowHasNoValueScaleButItsSensorTicks) {
  Fill(1, [](int, int) { return 5.0; });
  wnd->SetClientSize(140, 300);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawBalken(wnd);
  wnd->SetRecorder(nullptr);
  EXPECT_FALSE(HasText(rec, "  0.0"));
  int sensorTicks = 0;
  for (const auto& l : rec.lines)
    if (l.from.x() == l.to.x() && l.to.y() - l.from.y() == 6 && l.colour == RGB(0, 0, 0)) ++sensorTicks;
  EXPECT_EQ(sensorTicks, 3);
}

TEST_F(Charts, EveryChannelHasAStyleAndNoTableIsReadPastItsEnd) {
  g_nMeasChannels = 25;  // more than the data model holds
  g_nSensors = 18;
  for (int ch = 1; ch <= 18; ++ch) g_pKanalFlag->SetAt(1, ch);
  for (int& f : g_KreisEn) f = 1;
  Fill(1, [](int, int) { return 5.0; });
  for (int ch = 1; ch <= 18; ++ch) g_pMessDaten->SetAt(5.0f, 1, ch);
  g_Method.m_G_G0Channels[17] = 1;
  g_pMessDaten->SetAt(0.2f, 1, 18);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawBalken(wnd);
  wnd->SetRecorder(nullptr);
  EXPECT_EQ(Height(18), 200) << "channel 18 has its inversion flag and its style";
  EXPECT_EQ(FillsIn(rec, CDiagramm::GetCurveColour(18)).size(), 1u);
  EXPECT_TRUE(HasText(rec, "   18"));
  rec.Clear();
  wnd->SetRecorder(&rec);
  CDiagramm().DrawKreis(wnd);
  wnd->SetRecorder(nullptr);
  EXPECT_TRUE(HasText(rec, "18"));
  EXPECT_FALSE(HasText(rec, "19"));
}

TEST_F(Charts, APrintNeitherChangesTheScreenHeightsNorTheScreenGeometry) {
  Fill(2, [](int s, int) { return s == 1 ? 8.0 : 4.0; });
  g_nCurSample = 1;
  CDiagramm().DrawBalken(wnd);
  const ChartFrame screen = g_BarScale;
  CPrintInfo info;
  QImage page = PaperImage(&info);
  {
    CDC dc(&page);
    DrawRecord rec;
    dc.SetRecorder(&rec);
    g_nCurSample = 2;
    CDiagramm().PrintBalken(&dc, &info);
    // The paper bars span the printed axis: from B - 110 up to T + 20.
    auto bars = FillsIn(rec, CDiagramm::GetCurveColour(1));
    ASSERT_EQ(bars.size(), 1u);
    const int bottom = 1634 - 110, top = 120 + 20;
    EXPECT_NEAR(bars[0].rect.top(), bottom - 0.4 * (bottom - top), 2);
    EXPECT_EQ(bars[0].rect.bottom() + 1, bottom);
    EXPECT_TRUE(HasText(rec, "Datei: " + g_szMessFile));
  }
  page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/bar_chart_paper.png"));
  EXPECT_EQ(Height(1), 320) << "the screen's bars are as they were drawn";
  EXPECT_EQ(g_BarScale.right, screen.right);
  EXPECT_EQ(g_BarScale.bottom, screen.bottom);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawBars(wnd, 2);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.fills.size(), 3u) << "each bar shrinks by its excess on screen";
  EXPECT_EQ(rec.fills[0].rect.bottom() + 1, kAxisBottom - static_cast<int>(std::lround(160 * 340.0 / 400)));
}

TEST_F(Charts, PaperChannel16PlotsFifteenOver4096) {
  g_nMeasChannels = 16;
  g_nSensors = 16;
  g_fYMax = 30;
  Fill(1, [](int, int) { return 0.0; });
  for (int ch = 1; ch <= 16; ++ch) g_pKanalFlag->SetAt(ch == 16 ? 1 : 0, ch);
  g_pMessDaten->SetAt(4096.0f, 1, 16);
  CPrintInfo info;
  QImage page = PaperImage(&info);
  CDC dc(&page);
  CDiagramm().PrintBalken(&dc, &info);
  const int axis = (1634 - 130) - 120;
  EXPECT_EQ(g_pPrintBarLastHeight->GetAt(16), static_cast<int>(std::trunc(axis * 15.0 / 30 + 0.5)));
  CDiagramm().DrawBalken(wnd);
  EXPECT_EQ(Height(16), 399) << "on screen the raw 4096 is above the axis";
}

// ---------------------------------------------------------------------------

TEST_F(Charts, PolarCornersLieOnTheSpokesAtTheirShareOfTheLargest) {
  g_nMeasChannels = 4;
  for (int ch = 1; ch <= 4; ++ch) {
    g_KreisEn[ch - 1] = 1;
    g_pKanalFlag->SetAt(1, ch);
  }
  // Signals 1, 2, 4 and a reciprocal channel whose 0.5 counts as 2.
  Fill(1, [](int, int ch) { return ch == 1 ? 1 : ch == 2 ? 2 : 4; });
  g_pMessDaten->SetAt(0.5f, 1, 4);
  g_Method.m_G_G0Channels[3] = 1;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawKreis(wnd);
  wnd->SetRecorder(nullptr);
  // 600 x 400: centre (300, 200), R = 17, full radius 170.
  std::vector<QPoint> polygon;
  for (const auto& l : rec.lines)
    if (l.colour == DiagramBackground()) polygon.push_back(l.from);
  ASSERT_EQ(polygon.size(), 4u);
  EXPECT_EQ(polygon[0], QPoint(300, 200 - 42));  // 2.5 R up
  EXPECT_EQ(polygon[1], QPoint(300 + 85, 200));  // 5 R right
  EXPECT_EQ(polygon[2], QPoint(300, 200 + 170)); // 10 R down
  EXPECT_EQ(polygon[3], QPoint(300 - 85, 200));  // 5 R left
  // Spokes from the centre to the full radius, clockwise from straight up,
  // each in its channel's colour with ten cross ticks.
  const QPoint ends[] = {{300, 30}, {470, 200}, {300, 370}, {130, 200}};
  for (int ch = 1; ch <= 4; ++ch) {
    int spokes = 0, ticks = 0;
    for (const auto& l : rec.lines) {
      if (l.colour != CDiagramm::GetCurveColour(ch)) continue;
      if (l.from == QPoint(300, 200)) {
        ++spokes;
        EXPECT_EQ(l.to, ends[ch - 1]) << ch;
      } else {
        ++ticks;
      }
    }
    EXPECT_EQ(spokes, 1) << ch;
    EXPECT_EQ(ticks, 10) << ch;
  }
  // Channel numbers 11 R out, centred over the spoke's end.
  for (const auto& t : rec.texts) {
    if (t.text != "2") continue;
    EXPECT_EQ(t.anchor.x(), 300 + 187);
    EXPECT_EQ(t.align, TA_TOP | TA_CENTER);
  }
  EXPECT_TRUE(HasText(rec, "4"));

  // A negative signal turns its corner to the other side of the centre.
  g_pMessDaten->SetAt(-2.0f, 1, 2);
  rec.Clear();
  wnd->SetRecorder(&rec);
  CDiagramm().DrawKreis(wnd);
  wnd->SetRecorder(nullptr);
  polygon.clear();
  for (const auto& l : rec.lines)
    if (l.colour == DiagramBackground()) polygon.push_back(l.from);
  ASSERT_EQ(polygon.size(), 4u);
  EXPECT_EQ(polygon[1], QPoint(300 - 85, 200));
}

TEST_F(Charts, PolarWithTooFewChannelsOrASmallWindow) {
  g_nMeasChannels = 2;
  g_KreisEn[0] = g_KreisEn[1] = 1;
  Fill(1, [](int, int ch) { return ch; });
  wnd->SetClientSize(299, 600);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawKreis(wnd);
  wnd->SetRecorder(nullptr);
  for (const auto& l : rec.lines) EXPECT_NE(l.colour, DiagramBackground()) << "no polygon of two channels";
  EXPECT_TRUE(HasText(rec, "1"));
  EXPECT_TRUE(HasText(rec, "2"));
  // R = 13 and the label font of that unit.
  for (const auto& l : rec.lines)
    if (l.from == QPoint(149, 300) && l.colour == CDiagramm::GetCurveColour(1)) {
      EXPECT_EQ(l.to, QPoint(149, 300 - 130));
    }
  CPrintInfo info;
  QImage page = PaperImage(&info);
  CDC dc(&page);
  EXPECT_EQ(CDiagramm().PrintKreisPolygon(&dc, &info, 1), 1);
}

TEST_F(Charts, PaperPolygonCornersAndTheirLeastDistance) {
  g_nMeasChannels = 4;
  for (int ch = 1; ch <= 4; ++ch) g_KreisEn[ch - 1] = 1;
  Fill(1, [](int, int ch) { return ch == 1 ? 1 : ch == 2 ? 2 : ch == 3 ? 4 : 0; });
  // A drawing rectangle 240 units wide: one logical unit per pixel, the
  // centre (0, -245) at device (120, 125), y upward.
  QImage page(240, 400, QImage::Format_RGB32);
  page.fill(Qt::white);
  CPrintInfo info;
  info.m_rectDraw = CRect(0, 0, 240, 400);
  CDC dc(&page);
  DrawRecord rec;
  dc.SetRecorder(&rec);
  CDiagramm().PrintKreis(&dc, &info);
  std::vector<QPoint> polygon;
  for (const auto& l : rec.lines)
    if (l.colour == RGB(192, 192, 192)) polygon.push_back(l.from);
  ASSERT_EQ(polygon.size(), 5u) << "the last corner repeated in front";
  EXPECT_EQ(polygon[0], QPoint(120 - 1, 125));  // channel 4 (0 of 4): 1 unit out
  EXPECT_EQ(polygon[1], QPoint(120, 125 - 25));
  EXPECT_EQ(polygon[2], QPoint(120 + 50, 125));
  EXPECT_EQ(polygon[3], QPoint(120, 125 + 100));
  EXPECT_EQ(polygon[4], QPoint(120 - 1, 125));
  // Spoke numbers: one digit up to 9, two from 10.
  g_nMeasChannels = 10;
  for (int ch = 1; ch <= 10; ++ch) g_KreisEn[ch - 1] = ch >= 8;
  rec.Clear();
  CDiagramm().PrintKreis(&dc, &info);
  EXPECT_TRUE(HasText(rec, "9"));
  EXPECT_TRUE(HasText(rec, "10"));

  for (int ch = 1; ch <= 10; ++ch) {
    g_KreisEn[ch - 1] = 1;
    g_pMessDaten->SetAt(static_cast<float>(1 + ch % 4), 1, ch);
  }
  CPrintInfo a4;
  QImage sheet = PaperImage(&a4);
  CDC sheetDc(&sheet);
  CDiagramm().PrintKreis(&sheetDc, &a4);
  sheet.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/polar_chart_paper.png"));
}

TEST_F(Charts, PolarPolygonPixelsComposedOffScreen) {
  g_bFastMachine = true;
  TintBackground();
  g_nMeasChannels = 3;
  for (int ch = 1; ch <= 3; ++ch) g_KreisEn[ch - 1] = 1;
  Fill(1, [](int, int) { return 4.0; });
  CDiagramm().DrawKreis(wnd);
  QImage img = wnd->Snapshot();
  img.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/polar_chart.png"));
  EXPECT_EQ(img.pixel(300, 200 + 40) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF) << "inside the polygon";
  EXPECT_EQ(img.pixel(300, 200 + 120) & 0xFFFFFF, qRgb(255, 250, 200) & 0xFFFFFF) << "below its lower edge";
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, qRgb(255, 250, 200) & 0xFFFFFF);
  const COLORREF c1 = CDiagramm::GetCurveColour(1);
  EXPECT_EQ(img.pixel(300, 100) & 0xFFFFFF, qRgb(GetRValue(c1), GetGValue(c1), GetBValue(c1)) & 0xFFFFFF)
      << "the first spoke points up";
}
