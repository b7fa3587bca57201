// The analysis plots: the score plots' tick rule, range, titles, ellipses,
// hit rectangles and loadings, the classifier plot's curves, the live
// painters, and screen and paper renderings of a small wine-like data set.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/score_plot.h"
#include "diagrams/views.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"
#include "recognition/tests/data/projections_reference.h"

namespace {

// The plots read and write global state, so each test starts from the values set here and changes
// only the globals it is about. Tests that need real points call ProjectReference first and then
// PaintScores; the others fill the arrays by hand.
class AnalysisPlots : public DiagramFixture {
 protected:
  // The base fixture comes first, and the pattern limit is set before the arrays are freed and
  // allocated again. The frames go back to their default state so that no layout from an earlier
  // test is reused.
  void SetUp() override {
    DiagramFixture::SetUp();
    g_nMaxPatterns = 50;
    CMuster::FreeData();
    CMuster::AllocData();
    CAnalyseResults::FreeResults();
    CAnalyseResults::AllocResults();
    g_ScoreFrame = ScorePlotFrame();
    g_ClassifierFrame = ClassifierPlotFrame();
    g_nPcaRange = 0;
    g_nPcaDot = 300;
    g_bPcaDrawEllipses = g_bPcaDrawStdDev = false;
    g_nPlotState = 1;
    g_nPatterns = 0;
    g_nSubstances = 0;
    // Entries 1 to 3 become (40,160,60), (80,120,60) and (120,80,60). None of them is pure black
    // or pure red, so the tests can tell class squares from the trajectory and the cross by colour
    // alone.
    for (int c = 0; c < 4; ++c) g_PcaColours.SetAtGrow(c, RGB(40 * c, 200 - 40 * c, 60));
    // Only the text of pane 2 is kept; texts for other panes are dropped.
    GetDiagramHooks().setStatusText = [this](int pane, const std::string& text) {
      if (pane == 2) status = text;
    };
  }
  void TearDown() override {
    CAnalyseResults::FreeResults();
    g_nPatterns = g_nSubstances = g_nUsedSensors = 0;
    g_SubstanceNames.clear();
    DiagramFixture::TearDown();
  }

  // The reference patterns (12 of 3 classes, 4 channels) and their 5
  // samples, projected by the PCA into the plot arrays.
  void ProjectReference() {
    // Fills the same globals a measurement and a stored pattern set would, then runs the PCA on
    // them. It returns void because ASSERT_EQ leaves the function with a plain return.
    g_nPatterns = ref::kPatterns;
    g_nPatternChannels = g_nMeasChannels = ref::kChannels;
    // The channel flags count from 0, while the pattern and sample matrices below count rows and
    // columns from 1.
    for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c < ref::kChannels ? 1 : 0;
    for (auto& code : g_Method.NormCode) code = 0;
    for (int p = 1; p <= ref::kPatterns; ++p) {
      // The reference table is flat, row after row: pattern 2, channel 3 of 4 is entry (2 - 1) * 4
      // + 3 - 1 = 6.
      for (int c = 1; c <= ref::kChannels; ++c)
        g_pMusterDaten->SetAt(static_cast<float>(ref::kX[(p - 1) * ref::kChannels + c - 1]), p, c);
      g_pMusterKlasse->SetAt(ref::kClasses[p - 1], p);
    }
    g_nSubstances = 3;
    g_SubstanceNames = {"none", "red", "white", "rose"};
    g_nSamples = ref::kSamples;
    for (int s = 1; s <= ref::kSamples; ++s) {
      for (int c = 1; c <= ref::kChannels; ++c)
        g_pMessDaten->SetAt(static_cast<float>(ref::kSampleValues[(s - 1) * ref::kChannels + c - 1]), s, c);
      // Sample 1 lies at time 0, hence s - 1.
      g_pSampleTime->SetAt(s - 1, s);
    }
    g_nPlotCompX = 1;
    g_nPlotCompY = 2;
    g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
    g_bPcaDrawMeasurementLine = true;
    g_bDiscrPowerDone = 1;
    g_MethodFlags = ALGO_PCA;
    // The training set must be prepared from the patterns and channel flags above before the PCA
    // can use it; both calls report success as 0.
    ASSERT_EQ(CAnalyse::PrepareTrainingSet(0), 0);
    ASSERT_EQ(CAnalyse::Pca(), 0);
  }

  // Paints the frame before the plot, as the points are placed by the ranges and edges in
  // g_ScoreFrame. The recorder is detached before returning because it points to the local record.
  DrawRecord PaintScores() {
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    CDiagramm d;
    d.DrawScoreFrame(wnd);
    d.DrawScorePlot(wnd);
    wnd->SetRecorder(nullptr);
    return rec;
  }

  // Counts recorded line segments, not shapes: a cross counts as 2 and an ellipse as many.
  static int LinesIn(const DrawRecord& rec, COLORREF colour) {
    int n = 0;
    for (const auto& l : rec.lines) n += l.colour == colour ? 1 : 0;
    return n;
  }

  // Last text sent to status bar pane 2. A test clears it before painting to see whether that
  // paint wrote anything.
  std::string status;
  velmora::testing::RecordingUiServices ui;
};

}  // namespace

// The count follows from the other columns as (last - first) / step + 1: for -0.42 to 0.37 the
// ticks run from -0.4 to 0.3, which gives 0.7 / 0.1 + 1 = 8. The format suits the step after
// division by ten to the power: 500 / 1000 = 0.5 needs one decimal.
TEST_F(AnalysisPlots, TickRuleStepsPowersAndFormats) {
  struct Case {
    double lo, hi;
    double step;
    int power;
    const char* format;
    double first, last;
    int count;
  } cases[] = {
      {-2500, 2500, 500, 3, "%.1f", -2500, 2500, 11},
      {0, 0.5, 0.05, 0, "%.2f", 0.05, 0.5, 10},  // no tick at 0 for a range from 0
      {-0.42, 0.37, 0.1, 0, "%.1f", -0.4, 0.3, 8},
      {0, 8, 1, 0, "%.0f", 1, 8, 8},
      {0.001, 0.004, 0.0005, -3, "%.1f", 0.0015, 0.004, 6},
  };
  for (const Case& c : cases) {
    ScoreAxisTicks t = MakeScoreAxisTicks(c.lo, c.hi);
    EXPECT_NEAR(t.step, c.step, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_EQ(t.power, c.power) << c.lo << ".." << c.hi;
    EXPECT_EQ(t.format, c.format) << c.lo << ".." << c.hi;
    EXPECT_EQ(t.count, c.count) << c.lo << ".." << c.hi;
    EXPECT_NEAR(t.first, c.first, 1e-12);
    // The last tick is reached through At, so this also checks that the index counts from 0. The
    // tolerance is wider than for the first tick to allow for rounding in the multiples of the
    // step.
    EXPECT_NEAR(t.At(t.count - 1), c.last, 1e-9);
  }
  // Ranges that cannot be divided give no ticks at all.
  for (auto [lo, hi] : {std::pair{1.0, 1.0}, {NAN, 1.0}, {0.0, INFINITY}, {-1e308, 1e308}})
    EXPECT_EQ(MakeScoreAxisTicks(lo, hi).count, 0) << lo << ".." << hi;
}

// In mode 0 the range is the data's span widened by 5 percent on both sides: x from -1 to 3 spans
// 4, so 0.2 is added at each end, and y from 10 to 20 gains 0.5.
TEST_F(AnalysisPlots, RangeFromTheDataOrTheStoredValuesAndTheAxisTitles) {
  g_fPlotXMin = -1;
  g_fPlotXMax = 3;
  g_fPlotYMin = 10;
  g_fPlotYMax = 20;
  ScorePlotFrame f;
  EXPECT_TRUE(ScorePlotRange(f, false));
  EXPECT_DOUBLE_EQ(f.xMin, -1.2);
  EXPECT_DOUBLE_EQ(f.xMax, 3.2);
  EXPECT_DOUBLE_EQ(f.yMin, 9.5);
  EXPECT_DOUBLE_EQ(g_dPcaRangeWy2, 20.5) << "the shown range is stored";
  // Mode 1 takes the stored values instead. The changed lower limit shows up, and the upper one
  // stays at the 3.2 stored by the first call although the data now reach 100.
  g_nPcaRange = 1;
  g_dPcaRangeWx1 = -7;
  g_fPlotXMax = 100;
  EXPECT_TRUE(ScorePlotRange(f, false));
  EXPECT_DOUBLE_EQ(f.xMin, -7);
  EXPECT_DOUBLE_EQ(f.xMax, 3.2);
  g_nPcaRange = 0;
  g_fPlotYMin = g_fPlotYMax = 4;
  EXPECT_FALSE(ScorePlotRange(f, false)) << "no spread on y";

  EXPECT_EQ(ScoreAxisTitle(2, 45.237f), "2. component (variance: 45.24%)");
}

TEST_F(AnalysisPlots, EllipseHalfAxesFollowTheClassesPrincipalAxes) {
  // Points along a tilted line with some spread across it.
  std::vector<std::pair<double, double>> pts;
  // In C++ the remainder of a negative number is negative or zero, so odd negative i still count
  // as true and i % 3 changes the sign of its offset: i = -5 gives x = 100 - 40 + 3 = 63 and y =
  // 50 - 20 + 2 = 32.
  for (int i = -5; i <= 5; ++i) pts.emplace_back(100 + 8.0 * i + (i % 2 ? 3 : -3), 50 + 4.0 * i - (i % 3));
  ClassEllipse e;
  ASSERT_TRUE(ComputeClassEllipse(pts, 5, &e));
  // A direct eigen decomposition of the 2 x 2 scatter matrix.
  double mx = 0, my = 0;
  for (auto [x, y] : pts) mx += x, my += y;
  mx /= pts.size();
  my /= pts.size();
  double sxx = 0, sxy = 0, syy = 0;
  for (auto [x, y] : pts) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my), syy += (y - my) * (y - my);
  // Eigenvalues of a symmetric 2 x 2 matrix are half of the trace plus or minus this root, so l1
  // is the larger one and belongs to the long axis.
  const double root = std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy);
  const double l1 = (sxx + syy + root) / 2, l2 = (sxx + syy - root) / 2;
  // This vector solves the first row of the eigenvalue equation for l1. It is usable because sxy
  // is not 0 here, x and y both growing with i.
  double vx = sxy, vy = l1 - sxx;
  const double norm = std::hypot(vx, vy);
  vx /= norm;
  vy /= norm;
  EXPECT_NEAR(e.mx, mx, 1e-9);
  EXPECT_NEAR(e.my, my, 1e-9);
  // An eigenvector's sign is arbitrary, so the absolute value of the dot product is compared; 1
  // means the two unit vectors are parallel.
  EXPECT_NEAR(std::fabs(e.v11 * vx + e.v21 * vy), 1.0, 1e-9) << "the first axis is the principal one";
  double along = 0, across = 0;
  for (auto [x, y] : pts) {
    along = std::max(along, std::fabs((x - mx) * vx + (y - my) * vy));
    across = std::max(across, std::fabs(-(x - mx) * vy + (y - my) * vx));
  }
  // The extents reach 10 percent beyond the farthest point and are rounded to the nearest whole
  // number. Across the axis they do not fall below 25, five times the 5 passed in.
  EXPECT_EQ(e.extentAlong, static_cast<int>(std::trunc(1.1 * along + 0.5)));
  EXPECT_EQ(e.extentAcross, std::max(static_cast<int>(std::trunc(1.1 * across + 0.5)), 25));
  // The deviations divide by the number of points, not by one less, and are cut off rather than
  // rounded.
  EXPECT_EQ(e.sdAlong, static_cast<int>(std::trunc(std::sqrt(l1 / pts.size()))));
  EXPECT_EQ(e.sdAcross, static_cast<int>(std::trunc(std::sqrt(l2 / pts.size()))));
  EXPECT_EQ(e.hasStdDev, e.sdAcross >= 5);

  // Two patterns at one place: a circle of 5 d, no deviation ellipse.
  ASSERT_TRUE(ComputeClassEllipse({{10, 10}, {10, 10}}, 5, &e));
  EXPECT_EQ(e.extentAlong, 25);
  EXPECT_EQ(e.extentAcross, 25);
  EXPECT_FALSE(e.hasStdDev);
  EXPECT_FALSE(ComputeClassEllipse({}, 5, &e));
}

TEST_F(AnalysisPlots, ScorePlotSquaresHitRectanglesCrossAndStatus) {
  ProjectReference();
  // The last sample is current, so the cross must stand at the end of the trajectory.
  g_nCurSample = ref::kSamples;
  g_Method.m_fSampleInterval = 0.5f;
  DrawRecord rec = PaintScores();
  const ScorePlotFrame f = g_ScoreFrame;
  ASSERT_GT(f.right, 0);
  ASSERT_EQ(g_nHitRects, ref::kPatterns);
  // Entry 0 is the 10-pixel square of the first pattern, centred on its point.
  const CRect hit = g_pHitRects[0];
  EXPECT_EQ(hit.Width(), 10);
  EXPECT_EQ(hit.Height(), 10);
  EXPECT_NEAR((hit.left + hit.right) / 2.0, ScoreScreenX(f, g_pPatternPoints[0].x), 1.5);
  EXPECT_NEAR((hit.top + hit.bottom) / 2.0, ScoreScreenY(f, kHeight, g_pPatternPoints[0].y), 1.5);
  // Squares in their class colours; the trajectory in black; the red cross
  // at the end of the last segment and the sample in the status bar.
  int classSquares[4] = {};
  for (const auto& fill : rec.fills)
    for (int c = 1; c <= 3; ++c) classSquares[c] += fill.colour == g_PcaColours.GetAt(c) ? 1 : 0;
  EXPECT_EQ(classSquares[1], 4);
  EXPECT_EQ(classSquares[2], 4);
  EXPECT_EQ(classSquares[3], 4);
  // The cross is one horizontal and one vertical red line. The loop below skips the horizontal
  // one, as only the vertical line has a single x to compare.
  EXPECT_EQ(LinesIn(rec, RGB(255, 0, 0)), 2);
  for (const auto& l : rec.lines) {
    if (l.colour != RGB(255, 0, 0) || l.from.x() != l.to.x()) continue;
    // Samples are joined by segments, one fewer than there are samples, so with indexes from 0 the
    // last segment is kSamples - 2 and its end is x1.
    EXPECT_NEAR(l.from.x(), ScoreScreenX(f, g_pMeasPoints[ref::kSamples - 2].x1), 1.5);
  }
  EXPECT_EQ(status, FormatString(IDS_CURSOR_STATUS, ref::kSamples, ref::kSamples, (ref::kSamples - 1) * 0.5));
  EXPECT_FALSE(rec.texts.empty());

  // Samples without a point: no cross and no status text.
  for (int cur : {0, ref::kSamples + 1}) {
    status.clear();
    g_nCurSample = cur;
    rec = PaintScores();
    EXPECT_EQ(LinesIn(rec, RGB(255, 0, 0)), 0) << cur;
    EXPECT_TRUE(status.empty()) << cur;
  }
  // A single sample has no neighbour to form a segment with, so even the valid current sample 1
  // gets no cross.
  g_nSamples = 1;
  g_nCurSample = 1;
  rec = PaintScores();
  EXPECT_EQ(LinesIn(rec, RGB(255, 0, 0)), 0) << "a one-sample measurement has no point";
}

TEST_F(AnalysisPlots, ClassesOutsideTheSetDrawInClassZeroAndStayOutOfTheEllipses) {
  ProjectReference();
  g_bPcaDrawEllipses = true;
  // The class is changed both in the plotted point and in the stored pattern, so that the two
  // agree on the unknown class 9.
  g_pPatternPoints[0].nClass = 9;   // no such class
  g_pMusterKlasse->SetAt(9, 1);
  DrawRecord rec = PaintScores();
  int black = 0;
  for (const auto& fill : rec.fills) black += fill.colour == RGB(0, 0, 0) ? 1 : 0;
  EXPECT_EQ(black, 1);
  // One extent ellipse per class, drawn in the class colour.
  for (int c = 1; c <= 3; ++c) EXPECT_GE(LinesIn(rec, g_PcaColours.GetAt(c)), 72) << c;

  // A range without spread: frame without ticks, no points at all.
  g_fPlotXMin = g_fPlotXMax = 1;
  rec = PaintScores();
  EXPECT_TRUE(rec.fills.empty());
  // The number of hit rectangles still matches the patterns even though no square was filled.
  EXPECT_EQ(g_nHitRects, ref::kPatterns);
}

// Plot state 0 selects the loadings, where the fixture's 1 selects the scores.
TEST_F(AnalysisPlots, LoadingsShowTheUsedChannelsInTheirColours) {
  g_nPlotState = 0;
  g_nSensors = 6;
  g_nUsedSensors = 3;
  // The loading points are packed, one per used channel, so point j has to be matched to the j-th
  // set flag. Flags 1, 3 and 4 count from 0 and curve colours from 1, hence colours 2, 4 and 5
  // below.
  for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = (c == 1 || c == 3 || c == 4) ? 1 : 0;
  for (int j = 0; j < 3; ++j) g_pLoadingPoints[j] = PlotPoint{0.2f * j, -0.1f * j, j, 1};
  g_fPlotXMin = -0.5f;
  g_fPlotXMax = 0.5f;
  g_fPlotYMin = -0.5f;
  g_fPlotYMax = 0.5f;
  DrawRecord rec = PaintScores();
  std::vector<COLORREF> colours;
  for (const auto& fill : rec.fills) colours.push_back(fill.colour);
  EXPECT_EQ(colours, (std::vector<COLORREF>{CDiagramm::GetCurveColour(2), CDiagramm::GetCurveColour(4),
                                            CDiagramm::GetCurveColour(5)}));
}

TEST_F(AnalysisPlots, ClassifierCurvesFromTheClassChangeRecords) {
  g_nSamples = 300;
  g_nSubstances = 3;
  g_SubstanceNames = {"none", "A", "B", "C"};
  g_MethodFlags = ALGO_EUKLID | ALGO_MAHALANOBIS;
  // Euklid's class steps from 1 to 2 at sample 120; Mahalanobis has no
  // record at the first shown sample.
  for (int s = 1; s <= 300; ++s) {
    // Each sample owns five consecutive records, one slot per classifier: Euklid uses slot 0 and
    // Mahalanobis slot 2. Sample 120 therefore starts at entry 600.
    ClassChangeRecord& r = g_pClassChanges[5 * s + 0];
    // A record describes the piece from sample s to s + 1, so the step lies in the record of
    // sample 119, which goes from class 1 to class 2.
    const int from = s < 120 ? 1 : 2, to = s + 1 < 120 ? 1 : 2;
    r = {s, from, s + 1, to, 1, 1};
    if (s > 60) g_pClassChanges[5 * s + 2] = {s, 3, s + 1, 3, 3, 1};
  }
  // The first view starts at 0 but samples start at 1, so its curve begins one sample, 10 logical
  // units, to the right. The last view runs past the 300 samples and keeps only 250 to 300, which
  // are 51 points.
  struct Case {
    int first, last;
    std::size_t points;
    int firstX;  // logical x of the first point
  } cases[] = {{0, 100, 100, 10}, {50, 149, 100, 0}, {250, 350, 51, 0}};
  for (const Case& c : cases) {
    g_nViewFirstSample = c.first;
    g_nViewLastSample = c.last;
    {
      // Wipes the curves of the previous case. This happens before the recorder is attached, so
      // the fill does not appear in the record.
      CClientDC clear(wnd);
      clear.FillSolidRect(wnd->GetClientRect(), DiagramBackground());
    }
    DrawRecord rec;
    wnd->SetRecorder(&rec);
    CDiagramm d;
    d.DrawClassifierFrame(wnd);
    d.DrawClassifierPlot(wnd);
    wnd->SetRecorder(nullptr);
    std::vector<QPoint> euklid = CurvePoints(rec, CDiagramm::GetCurveColour(1));
    ASSERT_EQ(euklid.size(), c.points) << c.first;
    // Device x of a logical x: 70 + x * 500 / ((last - first) * 10).
    const double scale = 500.0 / ((c.last - c.first) * 10);
    // For the view from 0 to 100 the scale is 500 / 1000 = 0.5, which puts the first point at 70 +
    // 10 * 0.5 = 75.
    EXPECT_NEAR(euklid.front().x(), 70 + c.firstX * scale, 1) << c.first;
    // Mahalanobis has records from sample 61 on: no curve where the first
    // shown sample has none.
    EXPECT_EQ(CurvePoints(rec, CDiagramm::GetCurveColour(3)).size(), c.first == 250 ? 51u : 0u) << c.first;
    // Class 1 at y = 100 of 300 logical units above the axis, class 2 at 200.
    EXPECT_NEAR(euklid.front().y(), 360 - (c.first < 120 ? 340.0 / 3 : 680.0 / 3), 1) << c.first;
    EXPECT_TRUE(HasText(rec, "B"));
    EXPECT_TRUE(HasText(rec, LoadString(4041)));
    EXPECT_EQ(g_nPlotLeft, 70);
    EXPECT_EQ(g_nPlotWidth, 500);
  }
  wnd->Snapshot().save(QString::fromStdString(velmora::testing::ArtefactDir() + "/classifier_plot.png"));
}

TEST_F(AnalysisPlots, TheKohonenLegendEndsInsideTheView) {
  g_nSamples = 100;
  g_nNetClasses = 2;
  g_MethodFlags = ALGO_NEURONAL;
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  CDiagramm().DrawClassifierFrame(wnd);
  wnd->SetRecorder(nullptr);
  // Points into rec.texts, which stays valid because nothing is recorded after the recorder has
  // been detached.
  const DrawRecord::Text* legend = nullptr;
  for (const DrawRecord::Text& t : rec.texts)
    if (t.text == LoadString(4042)) legend = &t;
  ASSERT_NE(legend, nullptr);
  EXPECT_LE(legend->box.right(), wnd->GetClientRect().right) << legend->box.x() << "+" << legend->box.width();
}

TEST_F(AnalysisPlots, LivePaintersDrawWhereTheFullPlotsDo) {
  g_nSamples = 100;
  g_nSubstances = 4;
  g_MethodFlags = ALGO_EUKLID;
  g_nViewFirstSample = 10;
  g_nViewLastSample = 110;
  for (int s = 0; s <= 100; ++s) g_pSampleTime->SetAt(s, s);
  CDiagramm d;
  // Both calls are refused with -1: sample 9 lies before the view's first sample 10, and sample
  // 111 after its last sample 110.
  EXPECT_EQ(d.PlotClassifierLive(wnd, 9, 1, 10, 2, 1), -1);
  EXPECT_EQ(d.PlotClassifierLive(wnd, 100, 1, 111, 2, 1), -1);
  DrawRecord rec;
  wnd->SetRecorder(&rec);
  EXPECT_EQ(d.PlotClassifierLive(wnd, 20, 1, 21, 2, 1), 0);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.lines.size(), 1u);
  // The fixture left the frame in its default state, so this 4 comes from g_nSubstances. With 340
  // pixels for 4 classes, class 1 stands 85 and class 2 170 pixels above the axis.
  EXPECT_EQ(g_ClassifierFrame.yMax, 4) << "set up on the first live call";
  // Sample s at 10 (s - 10) of 1000 logical units over 500 pixels.
  EXPECT_EQ(rec.lines[0].from, QPoint(70 + 50, 360 - 85));
  EXPECT_EQ(rec.lines[0].to, QPoint(70 + 55, 360 - 170));

  // A live score point lands on the centre of the square the full plot draws.
  ProjectReference();
  // The full paint sets up the score frame and the hit rectangles that the live calls are compared
  // with. The record is then cleared so that it holds the live drawing only.
  PaintScores();
  rec.Clear();
  wnd->SetRecorder(&rec);
  d.PlotScorePointsLive(wnd, g_pPatternPoints[3].x, g_pPatternPoints[3].y, 2);
  d.DrawScoreFrameLive(wnd, g_pMeasPoints[0].x0, g_pMeasPoints[0].y0, g_pMeasPoints[0].x1, g_pMeasPoints[0].y1, -1);
  wnd->SetRecorder(nullptr);
  ASSERT_EQ(rec.fills.size(), 1u);
  const CRect hit = g_pHitRects[3];
  EXPECT_NEAR(rec.fills[0].rect.center().x(), (hit.left + hit.right) / 2.0, 1.5);
  EXPECT_NEAR(rec.fills[0].rect.center().y(), (hit.top + hit.bottom) / 2.0, 1.5);
  ASSERT_FALSE(rec.lines.empty());
  EXPECT_EQ(rec.lines.back().colour, RGB(0, 0, 0)) << "the trajectory is drawn visibly";
}

TEST_F(AnalysisPlots, ProjectionPageTextIsReadableOnPaper) {
  ProjectReference();
  g_nCurSample = 3;
  g_nAnalyseView = 1;
  // An A4 page at the print commands' resolution, 10 mm margins.
  const int dpi = CExtView::kPaperResolution;
  // Converts millimetres to dots in whole numbers, with 254 tenths of a millimetre to the inch. At
  // 300 dots per inch, for example, the page would be 2480 by 3507 with margins of 118.
  const int w = 210 * dpi * 10 / 254, h = 297 * dpi * 10 / 254, m = 100 * dpi / 254;
  QImage page(w, h, QImage::Format_RGB32);
  page.fill(Qt::white);
  CPrintInfo info;
  info.m_rectDraw = CRect(m, m, w - m, h - m);
  CDC dc(&page);
  DrawRecord rec;
  dc.SetRecorder(&rec);
  PrintProjectionPage(&dc, &info);
  ASSERT_FALSE(rec.texts.empty());
  for (const auto& t : rec.texts) {
    // Texts made only of blanks, or empty ones, have nothing to read and are left out of the size
    // check.
    if (t.text.find_first_not_of(' ') == std::string::npos) continue;
    // A body text of at least 8 pt.
    EXPECT_GE(t.box.height() * 72.0 / dpi, 8.0) << t.text;
  }
}

TEST_F(AnalysisPlots, ScorePlotOnScreenAndPaper) {
  ProjectReference();
  g_bPcaDrawEllipses = g_bPcaDrawStdDev = true;
  g_nCurSample = 3;
  const auto area = diagramtest::ShownArea();
  g_nAnalyseView = 1;
  auto* view = diagramtest::OpenView<CVelmoraView>(*area, 4);
  EXPECT_EQ(g_nHitRects, ref::kPatterns);
  velmora::testing::SaveWidgetPng(area.get(), "score_plot_view");

  const QString path = QString::fromStdString(velmora::testing::ArtefactDir() + "/score_plot.pdf");
  {
    // The writer lives in its own block so that the PDF is finished and closed before its size is
    // read.
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_TRUE(view->PrintTo(&pdf));
  }
  EXPECT_GT(QFile(path).size(), 2000);
  // The same page as an image, with the paper frame's placement.
  QImage page(1240, 1754, QImage::Format_RGB32);
  page.fill(Qt::white);
  CPrintInfo info;
  info.m_rectDraw = CRect(120, 120, 1120, 1634);
  {
    CDC dc(&page);
    DrawRecord rec;
    dc.SetRecorder(&rec);
    PrintProjectionPage(&dc, &info);
    int squares = 0;
    for (const auto& fill : rec.fills) squares += fill.rect.width() == 30 ? 1 : 0;
    EXPECT_EQ(squares, ref::kPatterns) << "30-unit squares on paper";
    EXPECT_EQ(LinesIn(rec, RGB(255, 0, 0)), 2);
    // On paper the x title stands below the x axis' tick labels, clear of them.
    const std::string xTitle = ScoreAxisTitle(g_nPlotCompX, g_fExplainedX);
    const auto title =
        std::find_if(rec.texts.begin(), rec.texts.end(), [&](const auto& t) { return t.text == xTitle; });
    ASSERT_NE(title, rec.texts.end());
    int xLabels = 0;
    for (const auto& t : rec.texts) {
      // Tick labels are recognised by their centred alignment. TA_CENTER consists of more than one
      // bit and shares one with TA_RIGHT, so the masked value must equal the whole constant.
      if (t.text == xTitle || t.text.empty() || (t.align & TA_CENTER) != TA_CENTER) continue;
      ++xLabels;
      EXPECT_FALSE(t.box.intersects(title->box)) << t.text << " under the x title";
    }
    // Without this the overlap check would also pass if no label had been found.
    EXPECT_GT(xLabels, 2);
  }
  // Paper has a frame of its own, so printing must not move the screen's frame, which the live
  // drawing and the hit tests rely on.
  EXPECT_GT(g_PrintScoreFrame.left, 120);
  page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/score_plot_paper.png"));
  EXPECT_EQ(g_ScoreFrame.right, view->viewport()->width() - g_ScoreFrame.left - 10) << "the screen frame is kept";

  // The classifier plot in the same view.
  g_MethodFlags = ALGO_EUKLID;
  // Unlike update, repaint paints at once, so the classifier plot is on the widget before the
  // picture is saved.
  view->viewport()->repaint();
  view->viewport()->repaint();
  velmora::testing::SaveWidgetPng(area.get(), "classifier_plot_view");
}
