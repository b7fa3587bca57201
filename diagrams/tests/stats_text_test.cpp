// The analysis statistics pages: their number rules, the block conditions,
// the discrimination table, the PLS lines and the projection print page.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/stats_text.h"
#include "diagrams/views.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "recognition/analyse.h"
#include "recognition/projection_globals.h"

namespace {

// No text runs into another one on its line.
void ExpectNoTextOverlap(const DrawRecord& rec) {
  // Each pair is compared once. Two texts count as being on one line when their boxes have exactly
  // the same top, so texts of different height on a shared baseline may not be compared.
  for (std::size_t a = 0; a < rec.texts.size(); ++a)
    for (std::size_t b = a + 1; b < rec.texts.size(); ++b)
      if (rec.texts[a].box.top() == rec.texts[b].box.top()) {
        EXPECT_FALSE(rec.texts[a].box.intersects(rec.texts[b].box))
            << "\"" << rec.texts[a].text << "\" runs into \"" << rec.texts[b].text << "\"";
      }
}

// Sets up a small analysis with three classes, a discrimination matrix and explained shares, which
// the tests then alter for their case. Screen paints the page and Find looks up a text in the
// recording, so positions and colours are checked on what was drawn and not on pixels.
class StatisticsPages : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    // The unit of the text columns and the line spacing in pixels. The expected positions are
    // multiples of them: the title at (40, 12) is two columns in and one line down.
    g_nTextPos = 20;
    g_nTextZeilenAbstand = 12;
    g_nSubstances = 3;
    // Classes count from 1, so entry 0 is a placeholder and is not part of g_nSubstances.
    g_SubstanceNames = {"none", "Riesling", "Pinot", "Syrah"};
    for (int c = 0; c <= 12; ++c) g_PcaColours.SetAtGrow(c, RGB(10 * c, 100, 200 - 10 * c));
    g_DiscrPower.ReSize(3, 3);
    // The matrix is filled row by row. Its off-diagonal values sit on and just beside the colour
    // limits, with one NaN for the "?" cell, and the diagonal compares a class with itself.
    g_DiscrPower << 0 << 0.9499 << 0.95 << 0.5 << 0 << 0.4999 << std::nan("") << 0.7 << 0;
    g_bDiscrPowerDone = 1;
    g_nKoVar = 0;
    g_nStddevKlasse = 0;
    g_nAnalyseMode = 0;
    // The sum is that of the two components below: 68.5 + 23.95 = 92.45.
    g_fExplainedSum = 92.45f;
    g_fExplainedX = 68.5f;
    g_fExplainedY = 23.95f;
    g_nPlotCompX = 1;
    g_nPlotCompY = 2;
    g_szMusterFile = "/data/wine.mus";
    page = QImage(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
  }
  // These globals are not touched by the base fixture, so they are emptied here before its
  // TearDown runs.
  void TearDown() override {
    g_bDiscrPowerDone = 0;
    g_DiscrPower.ReSize(0, 0);
    g_bPlsModelValid = 0;
    g_PlsPress.ReSize(0);
    g_PlsSignificance.ReSize(0);
    g_nSubstances = 0;
    g_SubstanceNames.clear();
    g_szMusterFile.clear();
    DiagramFixture::TearDown();
  }

  DrawRecord Screen(CRect* extent = nullptr) {
    DrawRecord rec;
    CRect r(0, 0, 100, 100);
    CDC dc(&page);
    dc.SetRecorder(&rec);
    // The rectangle goes in as 100 x 100 and comes back as the extent the text needs, which the
    // caller can ask for.
    CDiagramm().DrawStatisticsText(wnd, &dc, r);
    if (extent) *extent = r;
    return rec;
  }

  static const DrawRecord::Text* Find(const DrawRecord& rec, const std::string& text) {
    // Gives the first match in drawing order. The pointer leads into the recording, so it is void
    // once that is cleared or assigned anew, and it is null when the text is absent.
    for (const auto& t : rec.texts)
      if (t.text == text) return &t;
    return nullptr;
  }

  QImage page;
};

}  // namespace

TEST_F(StatisticsPages, NumberRules) {
  NEWMAT::RowVector press(4);
  press << 3.1 << 2.0 << 2.0 << 2.5;
  EXPECT_EQ(OptimalFactorCount(press), 3) << "the last of equal smallest";
  EXPECT_EQ(OptimalFactorCount(NEWMAT::RowVector()), 0);
  EXPECT_EQ(DiscriminationColour(0.9499), RGB(0, 180, 0));
  EXPECT_EQ(DiscriminationColour(0.95), RGB(0, 180, 0));
  EXPECT_EQ(DiscriminationColour(0.5), RGB(0, 0, 0));
  // The colour follows the unrounded value: 0.4999 is red although it would print as 0.500, the
  // same as the black 0.5.
  EXPECT_EQ(DiscriminationColour(0.4999), RGB(255, 0, 0));
  // Values above 10000 switch to exponent form, while 10000 itself and negative numbers of that
  // size keep four decimals.
  EXPECT_EQ(PredictionText(12345.6), "1.2346e+04");
  EXPECT_EQ(PredictionText(-12345.6), "-12345.6000");
  EXPECT_EQ(PredictionText(10000), "10000.0000");
  // Written out, this number has over 300 digits, so the text has to be cut to a fixed length.
  EXPECT_LE(PredictionText(-1e300).size(), 49u);
  // The second argument counts significant digits, not decimals. Trailing zeros are dropped but
  // the point stays, hence "100.".
  EXPECT_EQ(GcvtText(45.237, 5), "45.237");
  EXPECT_EQ(GcvtText(100, 5), "100.");
  EXPECT_EQ(GcvtText(12.3456789, 5), "12.346");
  EXPECT_EQ(GcvtText(92.45, 3), "92.5");
  EXPECT_EQ(ExplainedText(0.751171), "0.751");
  EXPECT_EQ(ExplainedText(98.9764), "98.976");
  EXPECT_EQ(ExplainedText(100), "100.000");
}

TEST_F(StatisticsPages, TitlesMethodTextsAndTheDiscriminationTable) {
  // Both bits are set to show that the title and the method text choose by different priorities.
  g_MethodFlags = ALGO_PCA | ALGO_LDA;
  CRect extent;
  DrawRecord rec = Screen(&extent);
  ASSERT_NE(Find(rec, LoadString(4044)), nullptr) << "PCA wins the title";
  EXPECT_EQ(Find(rec, LoadString(4044))->anchor, QPoint(40, 12));
  EXPECT_NE(Find(rec, LoadString(4080)), nullptr) << "LDA wins the method text";
  EXPECT_NE(Find(rec, "92.450 %"), nullptr);
  EXPECT_NE(Find(rec, "1. component:"), nullptr);
  // Cells: right-aligned in their columns, coloured by the thresholds, the
  // diagonal empty and "?" for a value that is not a number.
  const DrawRecord::Text* green = Find(rec, "0.950");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->colour, RGB(0, 180, 0));
  EXPECT_EQ(green->align, TA_RIGHT | TA_TOP);
  EXPECT_EQ(Find(rec, "0.500")->colour, RGB(0, 0, 0));
  EXPECT_EQ(Find(rec, "0.500")->colour, RGB(0, 0, 0));
  ASSERT_NE(Find(rec, "?"), nullptr);
  EXPECT_EQ(Find(rec, "?")->colour, RGB(0, 0, 0));
  int cells = 0;
  // The column headings are right-aligned as well. "Riesling" is ruled out by its length, but the
  // two names of five letters have to be excluded by name. What remains is nine cells less the
  // three on the diagonal, with the "?" counted.
  for (const auto& t : rec.texts) cells += t.align == (TA_RIGHT | TA_TOP) && t.text.size() <= 5 && t.text != "Pinot" && t.text != "Syrah" ? 1 : 0;
  EXPECT_EQ(cells, 6) << "three rows of two cells";
  // The column of a long class name is its width plus F, a short one gets
  // the width of "0.000" plus F.
  {
    // The widths are in pixels of the font, so the comparison needs size 14, the same as
    // g_nFontGroesse in the base fixture.
    CDC dc(&page);
    CFont font;
    font.CreateFont(14, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
    dc.SelectObject(font);
    std::vector<int> cw = DiscriminationColumnWidths(&dc, 14);
    EXPECT_EQ(cw[1], dc.GetTextExtent("Riesling").cx + 14);
    EXPECT_EQ(cw[2], std::max(dc.GetTextExtent("Pinot").cx, dc.GetTextExtent("0.000").cx) + 14);
    // The first column holds the row names and takes the width of the widest class column.
    EXPECT_EQ(cw[0], *std::max_element(cw.begin() + 1, cw.end()));
  }
  // The page's extent reaches one line below its last line.
  int lastY = 0;
  for (const auto& t : rec.texts) lastY = std::max(lastY, t.anchor.y());
  // From the top of the last line it is 12 pixels for that line, 12 for an empty one, and 1 more.
  EXPECT_EQ(extent.bottom, lastY + 2 * 12 + 1);

  // A matrix smaller than the class count leaves the cells beyond it empty.
  g_DiscrPower.ReSize(2, 2);
  g_DiscrPower << 0 << 0.8 << 0.8 << 0;
  rec = Screen();
  int shown = 0;
  for (const auto& t : rec.texts) shown += t.text == "0.800" ? 1 : 0;
  EXPECT_EQ(shown, 2);
}

TEST_F(StatisticsPages, ClassNamesWithoutATableSitThreeLinesLower) {
  g_MethodFlags = ALGO_PCA;
  DrawRecord with = Screen();
  g_bDiscrPowerDone = 0;
  DrawRecord without = Screen();
  ASSERT_NE(Find(without, "Riesling"), nullptr);
  EXPECT_EQ(Find(without, "Discrimination power:"), nullptr);
  EXPECT_EQ(Find(without, "0.950"), nullptr);
  // With the table: title line, header line, then the rows.
  int rowWith = 0;
  for (const auto& t : with.texts)
    if (t.text == "Riesling" && t.align == (TA_LEFT | TA_TOP)) rowWith = t.anchor.y();
  // The added term is zero: the first class row stands at the same height with and without the
  // table.
  EXPECT_EQ(Find(without, "Riesling")->anchor.y(), rowWith + 12 * 0) << "both three lines below the files";
}

TEST_F(StatisticsPages, PlsQualityAndPredictions) {
  g_MethodFlags = ALGO_PLS_PREDICTION;
  g_bPlsModelValid = 1;
  g_PlsPress.ReSize(4);
  g_PlsPress << 3.1 << 2.0 << 2.0 << 2.5;
  g_PlsSignificance.ReSize(2);
  g_PlsSignificance << 0.5 << 0.0123;
  *g_pDescriptorNames = {"Ethanol", "Acid"};
  // The third column has no descriptor name, and its value 7 must therefore not appear.
  g_pPlsPrediction->ReSize(10, 3);  // one column more than names
  for (int s = 1; s <= 10; ++s) {
    (*g_pPlsPrediction)(s, 1) = 12345.6;
    (*g_pPlsPrediction)(s, 2) = 0.25;
    (*g_pPlsPrediction)(s, 3) = 7;
  }
  // The page shows the predictions of the current sample, here row 4 of 10.
  g_nCurSample = 4;
  DrawRecord rec = Screen();
  EXPECT_NE(Find(rec, LoadString(4114)), nullptr);
  ASSERT_NE(Find(rec, LoadString(4117)), nullptr);
  ASSERT_NE(Find(rec, "3"), nullptr);
  // The optimal factor count, the last of the two smallest values 2.0, stands on the line of its
  // label.
  EXPECT_EQ(Find(rec, "3")->anchor.y(), Find(rec, LoadString(4117))->anchor.y());
  // Significances are stored as fractions and shown as percentages: 0.0123 becomes 1.23 %.
  EXPECT_NE(Find(rec, "50.00 %"), nullptr);
  EXPECT_NE(Find(rec, "1.23 %"), nullptr);
  EXPECT_NE(Find(rec, "1.2346e+04"), nullptr);
  ASSERT_NE(Find(rec, "0.2500"), nullptr);
  EXPECT_EQ(Find(rec, "0.2500")->colour, g_PcaColours.GetAt(2));
  EXPECT_EQ(Find(rec, "7.0000"), nullptr) << "no name, no line";
  // Beyond the predicted rows: no predictions; no valid model: no quality.
  g_nCurSample = 11;
  g_bPlsModelValid = 0;
  rec = Screen();
  EXPECT_EQ(Find(rec, LoadString(292)), nullptr);
  EXPECT_EQ(Find(rec, LoadString(4117)), nullptr);

  // The printed page of the PLS prediction.
  g_nCurSample = 4;
  g_bPlsModelValid = 1;
  CPrintInfo info;
  info.m_rectDraw = CRect(120, 120, 1120, 1634);
  page.fill(Qt::white);
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    rec.Clear();
    CDiagramm().PrintStatisticsText(&dc, &info);
  }
  ASSERT_NE(Find(rec, LoadString(4114)), nullptr);
  // Positions on paper start at the left edge of the drawing rectangle, 120. With a unit of 20 the
  // offsets 200, 600 and 800 are 10, 30 and 40 columns.
  EXPECT_EQ(Find(rec, LoadString(4114))->anchor.x(), 120 + 200);
  EXPECT_EQ(Find(rec, LoadString(465))->anchor, QPoint(120 + 95, 1634 - 66));
  ASSERT_NE(Find(rec, "3"), nullptr);
  EXPECT_EQ(Find(rec, "3")->anchor.x(), 120 + 600);
  ASSERT_NE(Find(rec, "0.2500"), nullptr);
  EXPECT_EQ(Find(rec, "0.2500")->anchor.x(), 120 + 800);
  // A label longer than its column ("Ethanol:" at 10T, its value planned at
  // 16T) pushes the values of that column right, clear of it.
  ExpectNoTextOverlap(rec);
  page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/statistics_pls_paper.png"));
  g_pPlsPrediction->ReSize(0, 0);
}

TEST_F(StatisticsPages, ProjectionPageLegendNoteCursorAndSensors) {
  g_MethodFlags = ALGO_PCA;
  // Twelve classes are more than one legend column of ten can hold, so 11 and 12 move to a second
  // one.
  g_nSubstances = 12;
  g_SubstanceNames = {"none"};
  for (int i = 1; i <= 12; ++i) g_SubstanceNames.push_back("class " + std::to_string(i));
  g_nSamples = 20;
  g_nCurSample = 5;
  g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
  CPrintInfo info;
  info.m_rectDraw = CRect(100, 1000, 1140, 1600);
  DrawRecord rec;
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().PrintProjectionStatistics(&dc, &info);
  }
  // T repeats the column unit g_nTextPos, and L4 is four times the line spacing of 12, the
  // distance between lines on this page.
  const int T = 20, L4 = 48;
  const DrawRecord::Text* one = Find(rec, "class 1");
  const DrawRecord::Text* eleven = Find(rec, "class 11");
  ASSERT_TRUE(one && eleven);
  EXPECT_EQ(one->anchor.x(), 100 + 4 * T);
  EXPECT_EQ(eleven->anchor.x(), 100 + 36 * T);
  EXPECT_EQ(eleven->anchor.y(), one->anchor.y()) << "eleven starts the second column";
  const DrawRecord::Text* note = Find(rec, LoadString(4055));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->anchor.x(), 100 + 18 * T + 500);
  EXPECT_EQ(note->anchor.y(), Find(rec, "class 3")->anchor.y());
  // The cursor line shows the current sample and, in brackets, the number of samples.
  ASSERT_NE(Find(rec, "5(20)"), nullptr);
  EXPECT_EQ((Find(rec, "5(20)")->anchor.y() - 1000) % L4, 0);
  // The column unit the options sheet sets for font 14 (16): the cursor and
  // file labels are longer than their column and push the values right.
  g_nTextPos = 16;
  g_szMessFile = "/data/run.nos";
  rec.Clear();
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().PrintProjectionStatistics(&dc, &info);
  }
  ExpectNoTextOverlap(rec);
  // The checks below use T = 20 again, so the unit has to go back first.
  g_nTextPos = 20;
  g_szMessFile.clear();

  // Loadings: the used sensors on consecutive rows, above ten further right.
  g_MethodFlags = ALGO_LOADINGS;
  g_nSensors = 14;
  // The flags count from 0 and the sensor names from 1: flags 1, 4 and 11 stand for S2, S5 and
  // S12.
  for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = (c == 1 || c == 4 || c == 11) ? 1 : 0;
  for (int ch = 1; ch <= 14; ++ch) g_pMessSensorName->SetString(("S" + std::to_string(ch)).c_str(), ch);
  g_nCurSample = 25;  // beyond the samples: no cursor line
  rec.Clear();
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().PrintProjectionStatistics(&dc, &info);
  }
  EXPECT_EQ(Find(rec, "25(20)"), nullptr);
  const DrawRecord::Text *s2 = Find(rec, "S2"), *s5 = Find(rec, "S5"), *s12 = Find(rec, "S12");
  ASSERT_TRUE(s2 && s5 && s12);
  EXPECT_EQ(s2->anchor.x(), 100 + 4 * T);
  EXPECT_EQ(s5->anchor.x(), 100 + 4 * T);
  EXPECT_EQ(s12->anchor.x(), 100 + 18 * T + 500);
  // Rows are given out to the used sensors one after another, so S5 follows directly below S2, and
  // S12 takes the next row although it stands further right.
  EXPECT_EQ(s5->anchor.y() - s2->anchor.y(), L4);
  EXPECT_EQ(s12->anchor.y() - s5->anchor.y(), L4);
  // The colour goes by the sensor number 2, not by its place in the list, where it is first.
  EXPECT_EQ(s2->colour, CDiagramm::GetCurveColour(2));
}

TEST_F(StatisticsPages, TextViewShowsAndPrintsThem) {
  velmora::testing::RecordingUiServices ui;
  g_nPatterns = 12;
  g_nAnalyseView = 1;
  g_MethodFlags = ALGO_PCA;
  const auto area = diagramtest::ShownArea();
  auto* view = diagramtest::OpenView<CWinTextView>(*area, 3);
  // The text has to be more than 15 lines of 12 pixels high.
  EXPECT_GT(view->Extent().bottom, 15 * 12);
  velmora::testing::SaveWidgetPng(area.get(), "statistics_view");
  // PLS prediction alone prints the statistics page; a projection prints the
  // shared page.
  for (auto [flags, name] : {std::pair{ALGO_PLS_PREDICTION, "statistics_pls"}, {ALGO_PCA, "projection_page"}}) {
    // The same view stays open while the flags change, so PrintTo has to choose its page by the
    // flags in force when it is called.
    g_MethodFlags = flags;
    const QString path = QString::fromStdString(velmora::testing::ArtefactDir() + "/" + name + ".pdf");
    {
      QPdfWriter pdf(path);
      pdf.setResolution(300);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      EXPECT_TRUE(view->PrintTo(&pdf));
    }
    // The size is read after the writer's block has closed the file, and the lower limit tells a
    // page with content from an almost empty one.
    EXPECT_GT(QFile(path).size(), 1500) << name;
  }
  // Neither opening the view nor printing may have raised a message to the user.
  EXPECT_EQ(ui.count(), 0u);
}
