// The diagram view's mouse over the analysis plots, by injected events: the
// PLS axis bands, dragging, double click and the range dialog, and the
// hover over overlapping pattern squares.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/pls_drag.h"
#include "diagrams/views.h"
#include "instruments/acquisition_state.h"
#include "platform/testing/lock_probe.h"
#include "recognition/projection_globals.h"

namespace {

class ViewMouse : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    g_pMessViewWnd = nullptr;
    g_hMessFrame = 0;
    g_bMessViewDrawNow = 0;
    g_nPatterns = 12;
    g_nAnalyseView = 1;
    g_MethodFlags = ALGO_PLS_PREDICTION;
    g_pPlsReference->ReSize(12, 3);
    for (int p = 1; p <= 12; ++p)
      for (int j = 1; j <= 3; ++j) (*g_pPlsReference)(p, j) = j * (p - 1) / 11.0;
    *g_pDescriptorNames = {"Ethanol", "Acid", "Sugar"};
    g_nSamples = 50;
    g_pPlsPrediction->ReSize(50, 3);
    for (int s = 1; s <= 50; ++s)
      for (int j = 1; j <= 3; ++j) (*g_pPlsPrediction)(s, j) = 0.5 + 2.0 * (s - 1) / 49 * j / 3;
    DeletePlsAxisMappings();
    GetDiagramHooks().setStatusText = [this](int pane, const std::string& text) {
      if (pane == 0) status = text;
    };
    area = diagramtest::ShownArea();
    view = diagramtest::OpenView<CVelmoraView>(*area, 4);
  }
  void TearDown() override {
    area.reset();
    DeletePlsAxisMappings();
    g_pPlsReference->ReSize(0, 0);
    g_pPlsPrediction->ReSize(0, 0);
    DiagramFixture::TearDown();
  }

  QWidget* Port() { return view->viewport(); }
  // A move without buttons, straight to the view: QTest's moves go through
  // the application's cursor state, which a double click of an earlier test
  // can leave so that the next move is dropped.
  void Hover(QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), Port()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Port(), &move);
  }
  int Bottom() { return Port()->height(); }

  std::unique_ptr<QMdiArea> area;
  CVelmoraView* view = nullptr;
  std::string status;
};

}  // namespace

TEST_F(ViewMouse, AxisBandsOfThreeDescriptors) {
  const CRect client(0, 0, 640, 400);
  struct {
    int x, y, axis;
  } cases[] = {{20, 200, 1}, {39, 200, 1}, {40, 200, 0}, {60, 200, 2}, {119, 200, 3}, {120, 200, 0},
               {30, 26, 1},  {30, 25, 0},  {30, 358, 1}, {30, 359, 0}, {10, 200, 0}};
  for (auto c : cases) EXPECT_EQ(PlsAxisAt(CPoint(c.x, c.y), client, 3), c.axis) << c.x << "," << c.y;
  // The view follows the mouse over the bands.
  Hover(QPoint(70, Bottom() / 2));
  EXPECT_EQ(view->AxisUnderMouse(), 2);
  EXPECT_NE(Port()->cursor().shape(), Qt::ArrowCursor) << "the axis cursor";
  Hover(QPoint(300, Bottom() / 2));
  EXPECT_EQ(view->AxisUnderMouse(), 0);
}

TEST_F(ViewMouse, DragFormulasKeepTheGrabbedValueUnderTheMouse) {
  // Range 0..1 over the device heights 40..240, 0.5 grabbed.
  struct {
    bool shift;
    double y;  // device height of the mouse, y up
  } cases[] = {
      {false, 200},  // the upper end moves
      {false, 40},   // on the fixed lower end nothing changes
      {true, 100},   // the lower end moves, the upper end stays
      {true, 240},   // on the fixed upper end nothing changes
  };
  for (auto c : cases) {
    PlsAxisMapping m{0.0, 1.0, 40.0, 240.0};
    const double grab = 0.5;
    DragPlsAxis(m, grab, c.y, c.shift);
    EXPECT_NEAR(m.valueFrom, c.shift && c.y != 240 ? 1 - (1 - grab) * 200 / (240 - c.y) : 0, 1e-12);
    EXPECT_NEAR(m.valueTo, !c.shift && c.y != 40 ? grab * 200 / (c.y - 40) : 1, 1e-12);
    if (c.y != 40 && c.y != 240) {
      EXPECT_NEAR(PlsAxisValueAt(m, c.y), grab, 1e-12) << "the grabbed value follows";
    }
  }

  // By the mouse: grab axis 1 in the middle and pull it down a quarter.
  ASSERT_NE(g_pAxisMappings, nullptr);
  PlsAxisMapping& axis = (*g_pAxisMappings)[0];
  const PlsAxisMapping before = axis;
  const int x = 30, y0 = Bottom() / 2;
  Hover(QPoint(x, y0));
  ASSERT_EQ(view->AxisUnderMouse(), 1);
  QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(x, y0));
  const double grabbed = PlsAxisValueAt(before, Bottom() - y0);
  QMouseEvent move(QEvent::MouseMove, QPointF(x, y0 + 60), Port()->mapToGlobal(QPointF(x, y0 + 60)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Port(), &move);
  EXPECT_DOUBLE_EQ(axis.valueFrom, before.valueFrom) << "without Shift the lower end stays";
  EXPECT_NEAR(PlsAxisValueAt(axis, Bottom() - (y0 + 60)), grabbed, 1e-9);
  QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(x, y0 + 60));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_GT(axis.valueTo, before.valueTo) << "the range stays stretched over the repaint";
}

TEST_F(ViewMouse, AClickOnAProjectionPlotGrabsNoAxis) {
  for (DWORD projection : {ALGO_PCA, ALGO_LDA, ALGO_PLS_SCORES, ALGO_ALL}) {
    g_MethodFlags = ALGO_PLS_PREDICTION | projection;
    Hover(QPoint(30, Bottom() / 2));
    ASSERT_EQ(view->AxisUnderMouse(), 1);
    const PlsAxisMapping before = (*g_pAxisMappings)[0];
    QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(30, Bottom() / 2));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << projection;
    // Pulling with the button held changes no range either.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, Bottom() / 2 + 60),
                     Port()->mapToGlobal(QPointF(30, Bottom() / 2 + 60)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &move);
    EXPECT_EQ((*g_pAxisMappings)[0].valueTo, before.valueTo) << projection;
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(30, Bottom() / 2 + 60));
  }
  // The PLS plot alone: the click grabs the axis.
  g_MethodFlags = ALGO_PLS_PREDICTION;
  Hover(QPoint(30, Bottom() / 2));
  QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(30, Bottom() / 2));
  EXPECT_EQ(QWidget::mouseGrabber(), Port());
  QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(30, Bottom() / 2));
}

TEST_F(ViewMouse, DoubleClickResetsTheRangeToThePredictionsAndTheDialogEditsIt) {
  Hover(QPoint(70, Bottom() / 2));
  ASSERT_EQ(view->AxisUnderMouse(), 2);
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, QPoint(70, Bottom() / 2));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_NE(g_pAxisMappings, nullptr);
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[1].valueFrom, 0.5);
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[1].valueTo, 0.5 + 2.0 * 2 / 3);

  int askedFor = 0;
  std::vector<std::string> shownNames;
  GetDiagramHooks().editValueRanges = [&](const std::vector<std::string>& names, std::vector<CValueRange>& ranges,
                                          int item) {
    askedFor = item;
    shownNames = names;
    ranges[2] = CValueRange(-1, 7);
    return true;
  };
  Hover(QPoint(110, Bottom() / 2));
  QTest::mouseClick(Port(), Qt::RightButton, {}, QPoint(110, Bottom() / 2));
  EXPECT_EQ(askedFor, 3);
  EXPECT_EQ(shownNames, (std::vector<std::string>{"Ethanol", "Acid", "Sugar"}));
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[2].valueFrom, -1);
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[2].valueTo, 7);
  // Cancel changes nothing.
  GetDiagramHooks().editValueRanges = [](const std::vector<std::string>&, std::vector<CValueRange>& ranges, int) {
    ranges[2] = CValueRange(100, 200);
    return false;
  };
  QTest::mouseClick(Port(), Qt::RightButton, {}, QPoint(110, Bottom() / 2));
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[2].valueTo, 7);
}

// During a run the analysis redoes the predictions with every sample under
// the measurement lock: the double click and the range dialog take those of
// the finished sample.
TEST_F(ViewMouse, AxisResetAndRangeDialogTakeThePredictionsOfTheSampleJustAnalysed) {
  Hover(QPoint(70, Bottom() / 2));
  ASSERT_EQ(view->AxisUnderMouse(), 2);
  {
    velmora::testing::LockedChange sample(MeasurementLock(), [] { (*g_pPlsPrediction)(50, 2) = 9.0; });
    QTest::mouseDClick(Port(), Qt::LeftButton, {}, QPoint(70, Bottom() / 2));
  }
  EXPECT_DOUBLE_EQ((*g_pAxisMappings)[1].valueTo, 9.0);

  std::size_t shown = 0;
  GetDiagramHooks().editValueRanges = [&](const std::vector<std::string>&, std::vector<CValueRange>& ranges, int) {
    shown = ranges.size();
    return false;
  };
  {
    // A model of two descriptors' predictions comes in.
    velmora::testing::LockedChange sample(MeasurementLock(), [] { g_pPlsPrediction->ReSize(50, 2); });
    QTest::mouseClick(Port(), Qt::RightButton, {}, QPoint(70, Bottom() / 2));
  }
  EXPECT_EQ(shown, 2u);
}

// A click puts the cursor on the sample under it in the window shown when
// the cursor moves: the analysis of a run scrolls that window under the
// measurement lock.
TEST_F(ViewMouse, AClickTakesTheSampleUnderItInTheWindowTheRunHasScrolledTo) {
  g_nAnalyseView = 0;
  g_nSamples = 200;
  g_nCurSample = 10;
  g_nWerteZahl = 100;
  g_nViewFirstSample = 0;
  g_nViewLastSample = 100;
  g_nPlotLeft = 100;
  g_nPlotWidth = 400;  // 4 pixels a sample
  const QPoint at(300, Bottom() / 2);
  {
    velmora::testing::LockedChange sample(MeasurementLock(), [] {
      g_nViewFirstSample = 50;
      g_nViewLastSample = 150;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), Port()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &press);
  }
  EXPECT_EQ(g_nCurSample, 100);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), Port()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Port(), &release);
}

TEST_F(ViewMouse, HoverNamesThePatternDrawnLast) {
  g_MethodFlags = ALGO_PCA;
  {
    std::lock_guard lock(g_PlotMutex);
    delete[] g_pHitRects;
    g_pHitRects = new CRect[3]{CRect(10, 10, 30, 30), CRect(20, 20, 40, 40), CRect(100, 100, 110, 110)};
    g_nHitRects = 3;
  }
  Hover(QPoint(25, 25));
  EXPECT_EQ(status, FormatString(310, 2, 3));
  Hover(QPoint(12, 12));
  EXPECT_EQ(status, FormatString(310, 1, 3));
  Hover(QPoint(300, 300));
  EXPECT_EQ(status, "");
  // A click on the score plot does nothing.
  const int before = g_nCurSample;
  QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(g_nCurSample, before);
}
