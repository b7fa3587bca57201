// The PLS prediction plot: the label rule of a descriptor axis, the band
// layout, the grid and time axis, the axis mappings, the curves, and the
// printed page.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <atomic>
#include <thread>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/pls_plot.h"
#include "diagrams/views.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "recognition/projection_globals.h"

namespace {

// Prepares a prediction of 60 samples for three descriptors whose ranges differ by several powers
// of ten, so that one plot needs different exponents and decimals on its axes. The tests paint
// through Paint or print to a page, then pick out a descriptor's lines and texts by its colour.
class PlsPlot : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    g_hMessFrame = 0;
    g_pMessViewWnd = nullptr;
    g_nXPoints = 10;
    g_nYPoints = 5;
    g_nGridX = g_nGridY = 1;
    // Descriptors 1 to 3 get the distinct colours (50,30,150), (100,30,100) and (150,30,50). The
    // tests tell the axes and curves apart by these alone, so two equal entries would mix their
    // counts.
    for (int c = 0; c <= 3; ++c) g_PcaColours.SetAtGrow(c, RGB(50 * c, 30, 200 - 50 * c));
    g_pPlsReference->ReSize(12, 3);
    // Row 1 gives 0 and row 12 gives 11/11 of the range, so the reference data reach both ends of
    // the axes that the tests expect.
    for (int p = 1; p <= 12; ++p) {
      (*g_pPlsReference)(p, 1) = (p - 1) / 11.0;          // 0 .. 1
      (*g_pPlsReference)(p, 2) = 600.0 * (p - 1) / 11.0;  // 0 .. 600
      (*g_pPlsReference)(p, 3) = 0.008 * (p - 1) / 11.0;  // 0 .. 0.008
    }
    *g_pDescriptorNames = CStringArray{"Ethanol", "Acid", "Sugar"};
    g_nSamples = 60;
    g_pPlsPrediction->ReSize(60, 3);
    // The predictions stay inside the reference ranges: 0.1 to 0.9, 100 to 500 and 0.001 to 0.007.
    for (int s = 1; s <= 60; ++s) {
      (*g_pPlsPrediction)(s, 1) = 0.5 + 0.4 * std::sin(s * 0.2);
      (*g_pPlsPrediction)(s, 2) = 300 + 200 * std::cos(s * 0.1);
      (*g_pPlsPrediction)(s, 3) = 0.004 + 0.003 * std::sin(s * 0.05);
      g_pPhase->SetAt(s == 30 ? 1 : 0, s);
    }
    // The mappings are global and outlive a paint, so they are dropped here and the first paint
    // derives them from the reference data above.
    DeletePlsAxisMappings();
    g_nViewFirstSample = 0;
    g_nViewLastSample = 100;
  }
  void TearDown() override {
    DeletePlsAxisMappings();
    g_pPlsReference->ReSize(0, 0);
    DiagramFixture::TearDown();
  }

  DrawRecord Paint() {
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    CDiagramm().DrawPlsPlot(wnd);
    // The recorder is a local variable, so the window has to let go of it before this function
    // returns.
    wnd->SetRecorder(nullptr);
    return rec;
  }

  // Segments of a descriptor's curve: right of the axis bands.
  static int CurveSegments(const DrawRecord& rec, COLORREF colour) {
    int n = 0;
    // The third axis stands at x = 120 exactly, and the strict comparison on the smaller x leaves
    // it out together with the strokes to its left.
    for (const auto& l : rec.lines) n += l.colour == colour && std::min(l.from.x(), l.to.x()) > 120 ? 1 : 0;
    return n;
  }

  static std::vector<std::string> TextsIn(const DrawRecord& rec, COLORREF colour) {
    std::vector<std::string> out;
    for (const auto& t : rec.texts)
      if (t.colour == colour) out.push_back(t.text);
    return out;
  }
};

}  // namespace

TEST_F(PlsPlot, ExponentAndDecimalsOfAnAxis) {
  struct Case {
    double low, high;
    int divisions, exponent, decimals;
  } cases[] = {
      {0, 1, 5, 0, 1}, {0, 600, 5, 1, 3}, {0, 0.008, 4, -3, 0},
      {-1000, 0.005, 5, -3, 0},  // the rule gives -1: clamped
      {0, 0, 5, 0, 0},           // no range: no logarithm
      {5, 1, 4, 0, 0},           // inverted
      {0, 1, 0, 0, 0},           // no divisions: one
  };
  for (const Case& c : cases) {
    // A label is the tick value divided by ten to the exponent. For 0 to 600 in five steps the
    // first tick is 120, and with exponent 1 and three decimals it reads 12.000. An empty or
    // inverted range and zero divisions fall back to 0 and 0.
    PlsAxisScale s = PlsAxisScaleOf(c.low, c.high, c.divisions);
    EXPECT_EQ(s.exponent, c.exponent) << c.low << ".." << c.high;
    EXPECT_EQ(s.decimals, c.decimals) << c.low << ".." << c.high;
  }
}

TEST_F(PlsPlot, AxesStandInTheirBandsWithTheirLabels) {
  DrawRecord rec = Paint();
  // Three axis bands of 40 pixels make 120, and a right margin of 25 leaves 600 - 120 - 25 = 455
  // pixels for the curves.
  EXPECT_EQ(g_nPlotLeft, 120);
  EXPECT_EQ(g_nPlotWidth, kWidth - 120 - 25);
  ASSERT_NE(g_pAxisMappings, nullptr);
  ASSERT_EQ(g_pAxisMappings->size(), 3u);
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[1].valueTo, 600);
  // Pixels of a mapping count upwards from the bottom edge: 375 is device y 400 - 375 = 25, the
  // upper end of the axis line checked below.
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[1].pixelTo, kHeight - 25);
  // Each value axis a vertical line at 40 j from y = 40 up to h - 25.
  for (int j = 1; j <= 3; ++j) {
    bool found = false;
    for (const auto& l : rec.lines)
      found = found || (l.colour == g_PcaColours.GetAt(j) && l.from == QPoint(40 * j, kHeight - 40) &&
                        l.to == QPoint(40 * j, 25));
    EXPECT_TRUE(found) << j;
  }
  // With exponent 0 there is no "x10" among the texts.
  EXPECT_EQ(TextsIn(rec, g_PcaColours.GetAt(1)), (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
  EXPECT_EQ(TextsIn(rec, g_PcaColours.GetAt(2)),
            (std::vector<std::string>{"0.000", "12.000", "24.000", "36.000", "48.000", "60.000", "1", "x10"}));
  // 0 .. 0.008 in five steps of 0.0016, without decimals.
  EXPECT_EQ(TextsIn(rec, g_PcaColours.GetAt(3)), (std::vector<std::string>{"0", "2", "3", "5", "6", "8", "-3", "x10"}));
  // The exponent stands higher than its "x10".
  const DrawRecord::Text *e = nullptr, *x10 = nullptr;
  for (const auto& t : rec.texts) {
    if (t.colour != g_PcaColours.GetAt(2)) continue;
    // The tick labels of this axis carry three decimals, so a bare "1" can only be the exponent.
    if (t.text == "1") e = &t;
    if (t.text == "x10") x10 = &t;
  }
  ASSERT_TRUE(e && x10);
  EXPECT_LT(e->anchor.y(), x10->anchor.y());
  EXPECT_LT(x10->anchor.x(), e->anchor.x());
  // One curve per descriptor through its mapping, time labels under the axis.
  EXPECT_EQ(CurveSegments(rec, g_PcaColours.GetAt(1)), 59) << "samples 1..60";
  EXPECT_TRUE(HasText(rec, "0.0"));
  // Ten divisions of the view from 0 to 100 put a label at every tenth sample.
  EXPECT_TRUE(HasText(rec, "90.0"));
  wnd->Snapshot().save(QString::fromStdString(velmora::testing::ArtefactDir() + "/pls_plot.png"));
}

TEST_F(PlsPlot, GridFollowsTheSettingsAndTheBackground) {
  auto dashed = [](const DrawRecord& rec, bool vertical) {
    int n = 0;
    for (const auto& l : rec.lines)
      if (l.style == PS_DASH && (l.from.x() == l.to.x()) == vertical) ++n;
    return n;
  };
  DrawRecord rec = Paint();
  // One vertical line per x division and one horizontal line per y division, as set by g_nXPoints
  // = 10 and g_nYPoints = 5.
  EXPECT_EQ(dashed(rec, true), 10);
  EXPECT_EQ(dashed(rec, false), 5);
  for (const auto& l : rec.lines)
    if (l.style == PS_DASH) {
      EXPECT_EQ(l.colour, RGB(192, 192, 192));
    }
  g_nGridX = 0;
  rec = Paint();
  EXPECT_EQ(dashed(rec, true), 0);
  EXPECT_TRUE(HasText(rec, "50.0")) << "the time axis keeps its labels";
  // Without divisions the labels go too, whereas switching off the grid above removed just the
  // lines.
  g_nXPoints = 0;
  rec = Paint();
  EXPECT_FALSE(HasText(rec, "50.0"));
  // A dark background: dark-grey grid, white labels.
  int saved[3] = {g_nHintergrundRot, g_nHintergrundGruen, g_nHintergrundBlau};
  g_nHintergrundRot = g_nHintergrundGruen = g_nHintergrundBlau = 100;
  g_nXPoints = 10;
  rec = Paint();
  for (const auto& l : rec.lines)
    if (l.style == PS_DASH) {
      EXPECT_EQ(l.colour, RGB(64, 64, 64));
    }
  EXPECT_FALSE(TextsIn(rec, RGB(255, 255, 255)).empty());
  // The base fixture does not set the background colour, so a dark one left behind would change
  // the colours in later tests.
  g_nHintergrundRot = saved[0];
  g_nHintergrundGruen = saved[1];
  g_nHintergrundBlau = saved[2];
}

TEST_F(PlsPlot, MappingsFollowTheDescriptorCountAndEmptyWindowsDrawNoCurve) {
  // One mapping for three descriptors is a mismatch, and its start of -5 differs from the
  // reference minimum of 0. That makes a rebuild from the reference data visible in the values
  // too.
  g_pAxisMappings = new std::vector<PlsAxisMapping>(1);
  (*g_pAxisMappings)[0].valueFrom = -5;
  Paint();
  ASSERT_EQ(g_pAxisMappings->size(), 3u) << "rebuilt for three descriptors";
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[0].valueFrom, 0);
  // A range set by the user stays over the next paints.
  (*g_pAxisMappings)[0].valueTo = 2;
  // The count now matches, so the 2 has to survive although the reference data end at 1.
  Paint();
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[0].valueTo, 2);

  // First and last sample are equal, so the view spans nothing and no segment may appear.
  g_nViewLastSample = g_nViewFirstSample = 20;
  DrawRecord rec = Paint();
  EXPECT_EQ(CurveSegments(rec, g_PcaColours.GetAt(1)), 0);
  // A descriptor without spread says so instead of drawing an axis.
  g_nViewLastSample = 100;
  (*g_pAxisMappings)[2].valueFrom = (*g_pAxisMappings)[2].valueTo = 1;
  rec = Paint();
  EXPECT_TRUE(TextsIn(rec, g_PcaColours.GetAt(3)).empty());
}

TEST_F(PlsPlot, PrintedPageAndAnEmptyDrawingRectangle) {
  QImage page(1240, 1754, QImage::Format_RGB32);
  page.fill(Qt::white);
  g_szMusterFile = "/data/wine.mus";
  CPrintInfo info;
  info.m_rectDraw = CRect(120, 120, 1120, 1634);
  {
    CDC dc(&page);
    DrawRecord rec;
    dc.SetRecorder(&rec);
    CDiagramm().PrintPlsPlot(&dc, &info);
    EXPECT_TRUE(HasText(rec, LoadString(180) + ": /data/wine.mus"));
    EXPECT_GT(CurveSegments(rec, g_PcaColours.GetAt(2)), 10);
    // The first rectangle has no width, the second has its right edge left of its left edge and
    // its bottom above its top. Neither may leave a single line or text.
    for (CRect empty : {CRect(100, 100, 100, 900), CRect(500, 900, 100, 100)}) {
      rec.Clear();
      info.m_rectDraw = empty;
      CDiagramm().PrintPlsPlot(&dc, &info);
      EXPECT_TRUE(rec.lines.empty() && rec.texts.empty());
    }
  }
  page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/pls_plot_paper.png"));
  g_szMusterFile.clear();

  // Through the diagram view: screen and a printed PDF.
  velmora::testing::RecordingUiServices ui;
  // SetUp leaves the analysis view and the method flags at 0, so the PLS plot is selected here
  // before the view opens.
  g_nPatterns = 12;
  g_nAnalyseView = 1;
  g_MethodFlags = ALGO_PLS_PREDICTION;
  const auto area = diagramtest::ShownArea();
  auto* view = diagramtest::OpenView<CVelmoraView>(*area, 4);
  velmora::testing::SaveWidgetPng(area.get(), "pls_plot_view");
  const QString path = QString::fromStdString(velmora::testing::ArtefactDir() + "/pls_plot.pdf");
  {
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_TRUE(view->PrintTo(&pdf));
  }
  // Read after the block, when the PDF writer is gone and has finished its file.
  EXPECT_GT(QFile(path).size(), 2000);
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(PlsPlot, TheAnalysisReplacingTheMappingsNeverPullsThemFromUnderAPaint) {
  // What a recomputed model does on the run's thread: drop the mappings,
  // and the next live prediction creates them again.
  std::atomic<bool> stop{false};
  // From here to the join there is no ASSERT, because it could return early, and destroying a
  // std::thread that is still joinable ends the process.
  std::thread analysis([&] {
    while (!stop) {
      DeletePlsAxisMappings();
      std::lock_guard lock(g_AxisMappingsMutex);
      // Between the deletion and this lock a paint may already have created new mappings. The test
      // for null keeps those instead of overwriting the pointer and losing them.
      if (!g_pAxisMappings) g_pAxisMappings = new std::vector<PlsAxisMapping>(3, PlsAxisMapping{0, 1, 40, 375});
    }
  });
  // The loop checks no values: it gives screen and page painting 200 chances each to meet a
  // deletion, and a use of freed mappings would show as a crash or a sanitizer report.
  for (int i = 0; i < 200; ++i) {
    CDiagramm().DrawPlsPlot(wnd);
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 0, 600, 800);
    QImage sheet(600, 800, QImage::Format_RGB32);
    CDC dc(&sheet);
    CDiagramm().PrintPlsPlot(&dc, &info);
  }
  // The flag is read at the top of the thread's loop, so a round that has begun still puts the
  // mappings back before the thread ends. That is why they can be expected to exist below.
  stop = true;
  analysis.join();
  std::lock_guard lock(g_AxisMappingsMutex);
  ASSERT_NE(g_pAxisMappings, nullptr);
  EXPECT_EQ(g_pAxisMappings->size(), 3u);
}
