// The text view's pages from their recorded texts: the sensor value table
// (rows, columns, colours, alignment, extent) and the classifier summary.
#include <QImage>

#include "diagram_fixture.h"
#include "recognition/neuro.h"

namespace {

// Gives each test a white page and a known text layout. A test fills the measurement globals,
// draws onto the page through a CDC with a DrawRecord attached, and then checks the recorded texts
// instead of pixels. The layout values set in SetUp enter the expected anchors below.
class TextPages : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    // Screen columns count from x 20 and line n lies at y = n * 12, so sensor 2 is expected at
    // (20, 24).
    g_nTextPos = 20;
    g_nTextZeilenAbstand = 12;
    g_nFontGroesse = 14;
    page = QImage(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
  }
  void TearDown() override {
    // These are globals that outlive the fixture, so a value left here would reach whichever test
    // runs next in the process.
    for (int& c : g_NetPrepCodes) c = 0;
    g_nNetInputs = 0;
    g_bRunMode = 0;
    g_szMusterFile.clear();
    g_szNetFile.clear();
    g_szMessFile.clear();
    DiagramFixture::TearDown();
  }

  // Returns the first text that matches exactly, trailing spaces included, or null. The pointer
  // leads into rec.texts, so it holds only while the record is unchanged.
  static const DrawRecord::Text* Find(const DrawRecord& rec, const std::string& text) {
    for (const auto& t : rec.texts)
      if (t.text == text) return &t;
    return nullptr;
  }

  // The table of sample 1 on screen; returns the extent.
  CRect DrawTable(DrawRecord& rec) {
    CRect extent(0, 0, 10, 10);
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().DrawWiderstandwerte(wnd, &dc, extent);
    return extent;
  }

  QImage page;
};

}  // namespace

TEST_F(TextPages, SensorTableRowsColumnsAndExtent) {
  // Flags go up to 18 although g_nChannels is 14, so that the flagged channels 15 to 18 can be
  // shown to stay out of the table.
  for (int ch = 1; ch <= 18; ++ch) g_pKanalFlag->SetAt(1, ch);
  g_nChannels = 14;
  g_nSamples = 1;
  g_nCurSample = 1;
  for (int ch = 1; ch <= 14; ++ch) g_pMessDaten->SetAt(1.0f, 1, ch);
  // With 1000 here and a signal of 0.5, channel 2 must show the resistance 0.5 * 1000 = 500 and
  // the ratio 1 / 0.5 = 2.000.
  g_pDNull->SetAt(1000.0, 2);
  g_pMessDaten->SetAt(0.5f, 1, 2);
  g_Method.m_G_G0Channels[1] = 1;  // channel 2 shows G0/G
  g_pMessDaten->SetAt(1.234f, 1, 12);
  g_pMessDaten->SetAt(0.0f, 1, 14);
  DrawRecord rec;
  CRect extent = DrawTable(rec);

  const DrawRecord::Text* label = Find(rec, "R( 2) = ");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->anchor, QPoint(20, 24));
  EXPECT_EQ(label->colour, CDiagramm::GetCurveColour(2));
  EXPECT_EQ(label->align, TA_LEFT | TA_TOP);
  const DrawRecord::Text* unit = Find(rec, LoadString(4078));
  ASSERT_NE(unit, nullptr) << "the reciprocal channel's unit";
  EXPECT_EQ(unit->anchor, QPoint(140, 24));
  // Resistance from the signal itself, the ratio from its reciprocal; both
  // right-aligned at the ends of their columns.
  const DrawRecord::Text* resistance = Find(rec, "500 ");
  ASSERT_NE(resistance, nullptr);
  EXPECT_EQ(resistance->anchor, QPoint(140, 24));
  EXPECT_EQ(resistance->align, TA_RIGHT | TA_TOP);
  EXPECT_NEAR(resistance->box.right(), 140, 1);
  const DrawRecord::Text* ratio = Find(rec, "2.000 ");
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->anchor, QPoint(280, 24));
  EXPECT_EQ(ratio->colour, CDiagramm::GetCurveColour(2));

  // Row 11 stays empty; channel 12 on row 13 in percent of its flow.
  const DrawRecord::Text* flow = Find(rec, "123.40 ");
  ASSERT_NE(flow, nullptr);
  // Channels 12 and 14 lie one row below their own number, so channel 12 is at y = 13 * 12 = 156.
  // Its signal 1.234 is shown times 100.
  EXPECT_EQ(flow->anchor, QPoint(180, 13 * 12));
  ASSERT_NE(Find(rec, "ml/min"), nullptr);
  EXPECT_EQ(Find(rec, "ml/min")->anchor, QPoint(180, 13 * 12));
  for (const auto& t : rec.texts) EXPECT_NE(t.anchor.y(), 11 * 12) << t.text;
  // Channel 14 with a zero signal: label and unit, no number.
  ASSERT_NE(Find(rec, "%"), nullptr);
  EXPECT_EQ(Find(rec, "%")->anchor.y(), 15 * 12);
  for (const auto& t : rec.texts)
    if (t.anchor.y() == 15 * 12) {
      // Numbers in this table are right-aligned, so finding only left-aligned texts on the row
      // proves that no value was printed.
      EXPECT_EQ(t.align, TA_LEFT | TA_TOP) << t.text;
    }
  // Nothing for channels beyond the data model's 14.
  EXPECT_EQ(Find(rec, LoadString(4034)), nullptr);
  // The last used row is 15, and the extent ends one row below its top, at 192. The width has only
  // a lower bound, the right end of the ratio column.
  EXPECT_EQ(extent.bottom, 16 * 12);
  EXPECT_GE(extent.right, 280);
}

TEST_F(TextPages, WithoutAMeasurementOnlyLabelsAndUnits) {
  g_nSamples = 0;
  g_nCurSample = 1;
  DrawRecord rec;
  DrawTable(rec);
  // Without this check an empty record would pass the loop below.
  EXPECT_NE(Find(rec, "R( 1) = "), nullptr);
  for (const auto& t : rec.texts) EXPECT_NE(t.align, TA_RIGHT | TA_TOP) << t.text;
  CRect extent;
  CDC dc(&page);
  EXPECT_EQ(CDiagramm().DrawSensorValues(&dc, 1, extent), 1);
}

TEST_F(TextPages, PaperTableColumnsAndTitleBlock) {
  for (int ch = 1; ch <= 16; ++ch) g_pKanalFlag->SetAt(1, ch);
  g_nChannels = 16;
  g_nSamples = 1;
  g_nCurSample = 1;
  for (int ch = 1; ch <= 16; ++ch) g_pMessDaten->SetAt(2.0f, 1, ch);
  g_pMessDaten->SetAt(0.0f, 1, 16);
  g_szMessFile = "/data/run.nos";
  CPrintInfo info;
  info.m_rectDraw = CRect(100, 100, 1140, 1654);
  DrawRecord rec;
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().PrintWiderstandwerte(&dc, &info);
  }
  const int L = 100, T = 100;
  ASSERT_NE(Find(rec, "Mess.  datei: /data/run.nos"), nullptr);
  EXPECT_EQ(Find(rec, "Mess.  datei: /data/run.nos")->anchor, QPoint(L + 50, 1654 - 120));
  ASSERT_NE(Find(rec, "R( 3) = "), nullptr);
  // Paper rows are 4 * 12 = 48 apart, against 12 on screen: sensor 3 lies at y = 100 + 144 = 244.
  EXPECT_EQ(Find(rec, "R( 3) = ")->anchor, QPoint(L + 60, T + 4 * 12 * 3));
  ASSERT_NE(Find(rec, "2 "), nullptr);
  EXPECT_EQ(Find(rec, "2 ")->anchor.x(), L + 600);
  ASSERT_NE(Find(rec, "2.000 "), nullptr);
  EXPECT_EQ(Find(rec, "2.000 ")->anchor.x(), L + 1160);
  ASSERT_NE(Find(rec, "200.00 "), nullptr);
  EXPECT_EQ(Find(rec, "200.00 ")->anchor, QPoint(L + 760, T + 4 * 12 * 13));
  // Channel 16 prints no value for a zero signal; its " = " follows P on.
  int concentration = 0;
  // Row 17 belongs to channel 16 and lies at y = 100 + 48 * 17 = 916. A printed value would be a
  // fourth text.
  for (const auto& t : rec.texts) concentration += t.anchor.y() == T + 4 * 12 * 17 ? 1 : 0;
  EXPECT_EQ(concentration, 3) << "label, \" = \" and unit";
  // A legend stroke in each sensor's colour.
  int strokes = 0;
  // Row 5 starts at y 340, and its stroke lies two line spacings lower, at 364.
  for (const auto& l : rec.lines)
    if (l.from == QPoint(L, T + (4 * 5 + 2) * 12) && l.colour == CDiagramm::GetCurveColour(5)) ++strokes;
  EXPECT_EQ(strokes, 1);
  page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/sensor_values_paper.png"));
}

TEST_F(TextPages, ClassifierSummaryLines) {
  struct Case {
    DWORD flags;
    BYTE runMode;
    // Each text must lie exactly one line below the one before it; the list may start and stop
    // anywhere in the summary.
    std::vector<std::string> order;  // texts from top to bottom
    // Whether the file names appear. The labels "Patterns:" and "Net:" are drawn even where both
    // are false, as the first case requires.
    bool patternPath, netPath;
  } cases[] = {
      {0, 0, {"Classifiers:", "Net prep.:", "Net inputs:", "Patterns:", "Net:", "File:"}, false, false},
      {ALGO_EUKLID, 0, {"Classifiers:", "Euklid: ", "Net prep.:"}, true, false},
      // Only the net: its file, but no pattern file.
      {ALGO_NEURONAL, 0, {"Classifiers:", "Neuro : ", "Net prep.:"}, false, true},
      // A run inserts its two lines before the file lines.
      {ALGO_EUKLID | ALGO_DFA, 1, {"Euklid: ", "DFA   : ", "Net prep.:", "Net inputs:", "Result:", "Share:", "Patterns:"},
       true, false},
  };
  // Three codes are nonzero and the expected text is TSL; the zeros leave no gap in it.
  const int NetPreCodes[8] = {1, 3, 0, 5, 0, 0, 0, 0};
  std::copy(std::begin(NetPreCodes), std::end(NetPreCodes), g_NetPrepCodes);
  g_nNetInputs = 11;
  for (int ch = 1; ch <= 11; ++ch) g_pNetChannel->SetAt(ch <= 3 || ch == 11 ? 1 : 0, ch);
  g_szMusterFile = "/data/wine.mus";
  g_szNetFile = "/data/wine.svq";
  g_szMessFile = "/data/run.nos";
  for (const Case& c : cases) {
    g_MethodFlags = c.flags;
    g_bRunMode = c.runMode;
    DrawRecord rec;
    CRect extent(0, 0, 50, 50);
    {
      CDC dc(&page);
      dc.SetRecorder(&rec);
      CDiagramm().DrawClassifierText(wnd, &dc, extent);
    }
    ASSERT_NE(Find(rec, LoadString(4037)), nullptr);
    EXPECT_EQ(Find(rec, LoadString(4037))->anchor, QPoint(15, 12));
    ASSERT_NE(Find(rec, "Classifiers:"), nullptr);
    EXPECT_EQ(Find(rec, "Classifiers:")->anchor, QPoint(20, 36));
    // 0 means that no line has been seen yet: the first text sets the start, and each later one
    // must lie at y + 12.
    int y = 0;
    for (const std::string& text : c.order) {
      const DrawRecord::Text* t = Find(rec, text);
      ASSERT_NE(t, nullptr) << text;
      EXPECT_EQ(t->anchor.y(), y == 0 ? t->anchor.y() : y + 12) << text << " follows on the next line";
      y = t->anchor.y();
    }
    ASSERT_NE(Find(rec, "TSL"), nullptr);
    EXPECT_EQ(Find(rec, "TSL")->anchor.x(), 120);
    ASSERT_NE(Find(rec, "1,2,3,11"), nullptr);
    EXPECT_EQ(Find(rec, "/data/wine.mus") != nullptr, c.patternPath) << c.flags;
    EXPECT_EQ(Find(rec, "/data/wine.svq") != nullptr, c.netPath) << c.flags;
    ASSERT_NE(Find(rec, "/data/run.nos"), nullptr);
    EXPECT_EQ(Find(rec, "/data/run.nos")->anchor.x(), 100);
    const int last = Find(rec, "/data/run.nos")->anchor.y() / 12;
    EXPECT_EQ(extent.bottom, (last + 1) * 12 + 1);
    EXPECT_GE(extent.right, 100 + 60);
    if (c.runMode) {
      EXPECT_NE(Find(rec, LoadString(4008)), nullptr);
    }
  }
  // On paper the title stays at top + L while line 3 lies at top + 12 L.
  g_MethodFlags = 0;
  g_bRunMode = 0;
  CPrintInfo info;
  info.m_rectDraw = CRect(100, 200, 1140, 1654);
  DrawRecord rec;
  {
    CDC dc(&page);
    dc.SetRecorder(&rec);
    CDiagramm().PrintClassifierText(&dc, &info);
  }
  EXPECT_EQ(Find(rec, LoadString(4037))->anchor, QPoint(115, 212));
  EXPECT_EQ(Find(rec, "Classifiers:")->anchor, QPoint(160, 200 + 4 * 3 * 12));
  EXPECT_EQ(Find(rec, "TSL")->anchor.x(), 100 + 160);
  EXPECT_EQ(Find(rec, "/data/run.nos")->anchor.x(), 100 + 140);
}
