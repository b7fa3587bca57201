// Shared drawing helpers: colours, decades, tick texts, powers of ten, rich
// text and method labels.
#include <gtest/gtest.h>

#include <QImage>

#include "data/globals.h"
#include "diagrams/diagramm.h"

TEST(DiagramHelpers, CurveColoursOutsideTheTableAreWhiteOrBlack) {
  EXPECT_EQ(CDiagramm::GetCurveColour(-1), RGB(255, 255, 255));
  EXPECT_EQ(CDiagramm::GetCurveColour(20), RGB(0, 0, 0));
  EXPECT_EQ(CDiagramm::GetCurveColour(0), RGB(255, 255, 255));
  EXPECT_EQ(CDiagramm::GetCurveColour(1), RGB(128, 0, 0));
  EXPECT_EQ(CDiagramm::GetCurveColour(18), RGB(0, 255, 128));
  // Every channel has a style of its own or wraps, never onto the erasing
  // colour 0.
  EXPECT_EQ(CurveStyleIndex(1), 1);
  // The styles run from 1 to 18 and start over: channel 19 gives 1 and channel 36 gives 18, as
  // (channel - 1) % 18 + 1 does.
  EXPECT_EQ(CurveStyleIndex(18), 18);
  EXPECT_EQ(CurveStyleIndex(19), 1);
  EXPECT_EQ(CurveStyleIndex(36), 18);
}

TEST(DiagramHelpers, Decades) {
  struct {
    double v;
    short e;
  } cases[] = {{0, 0}, {950, 2}, {1, 0}, {-0.5, -1}, {0.05, -2}, {0.1, -2}, {0.01, -3}, {12345, 4}};
  // The sign does not count, so -0.5 is treated as 0.5 and gives -1. Exact powers of ten below one
  // land one decade under their logarithm: 0.1 gives -2 and 0.01 gives -3, while 1 stays at 0.
  // Zero, infinity and NaN have no usable logarithm and give 0.
  for (auto c : cases) EXPECT_EQ(CDiagramm::GetDecade(c.v), c.e) << c.v;
  EXPECT_EQ(CDiagramm::GetDecade(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(CDiagramm::GetDecade(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(DiagramHelpers, TickValueTexts) {
  struct {
    float v;
    int e, axis;
    char style;
    const char* text;
  } cases[] = {{250, 2, 0, 0, "  250"},   {0.05f, -2, 0, 0, "5.0000"}, {300000, 5, 0, 0, "3.0000"},
               {3, 7, 1, char(0x80), "    3"}, {2.5f, 0, 0, 0, "  2.5"}, {12.5f, 1, 1, 0, " 12.5"},
               {1500, 3, 0, 0, " 1500"}};
  // Large and small decades print the mantissa: 300000 with exponent 5 becomes 3.0000, and 0.05
  // with -2 becomes 5.0000. Middle decades print the value itself, padded to five characters. With
  // style 0x80 the 3 stays a 3 in spite of its exponent 7.
  for (auto c : cases) {
    std::string out;
    CDiagramm::FormatTickValue(out, c.v, c.e, c.axis, c.style);
    EXPECT_EQ(out, c.text) << c.v << " e" << c.e;
  }
}

TEST(DiagramHelpers, PowerOfTenRaisesTheExponentAndRichTextResolvesMarks) {
  QImage img(200, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc(&img);
  CFont font;
  font.CreateFont(30, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  dc.SelectObject(font);
  DrawRecord rec;
  dc.SetRecorder(&rec);
  CDiagramm::DrawPowerOfTen(&dc, 20, 60, 12, 0);
  // The exponent is drawn digit by digit, so 12 makes two texts after the "10".
  ASSERT_EQ(rec.texts.size(), 3u);
  EXPECT_EQ(rec.texts[0].text, "10");
  EXPECT_EQ(rec.texts[1].text, "1");
  EXPECT_EQ(rec.texts[2].text, "2");
  // Raised by a third of the height, in the smaller font, after the "10".
  EXPECT_LT(rec.texts[1].box.bottom(), rec.texts[0].box.bottom() - 5);
  EXPECT_LT(rec.texts[1].box.height(), rec.texts[0].box.height());
  // QRect::right() is left + width - 1, so this bound lets the boxes share up to two pixel
  // columns.
  EXPECT_GE(rec.texts[1].box.left(), rec.texts[0].box.right() - 1);
  EXPECT_GT(rec.texts[2].box.left(), rec.texts[1].box.left());
  // The context's font and alignment are as before.
  EXPECT_EQ(dc.GetCurrentFont().GetLogFont().lfHeight, 30);

  struct {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {{"a^^b", {"a^b"}}, {"x_", {"x"}}, {"H_2O", {"H", "2", "O"}}, {"10^-^3", {"10", "-", "3"}}};
  // A doubled mark stands for the character itself, and a mark at the end of the text is dropped.
  // Otherwise it shifts just the one character after it: in "H_2O" the O is back on the normal
  // line as a run of its own.
  for (const auto& c : cases) {
    rec.Clear();
    CRect box(0, 0, 100, 50);
    CDiagramm::DrawRichText(&dc, c.in, &box, 0);
    std::vector<std::string> got;
    for (const auto& t : rec.texts) got.push_back(t.text);
    EXPECT_EQ(got, c.out) << c.in;
  }
  // A subscript drops below the run's bottom.
  rec.Clear();
  CRect box(0, 0, 100, 50);
  CDiagramm::DrawRichText(&dc, "H_2", &box, 0);
  ASSERT_EQ(rec.texts.size(), 2u);
  EXPECT_GT(rec.texts[1].box.bottom(), rec.texts[0].box.bottom());
}

TEST(DiagramHelpers, MethodLabels) {
  // No fixture resets the globals here, so both are put back by hand. The checks are EXPECT, which
  // lets a failed case still reach the restoring lines.
  DWORD savedFlags = g_MethodFlags;
  DWORD savedCode = g_Method.NormCode[8];
  g_Method.NormCode[8] = 0x01100000;
  struct {
    DWORD flags;
    unsigned method;
    bool ok;
    const char* text;
  } cases[] = {{0x1000, 8, true, "PLS   : TL"}, {0x0800, 8, true, "PLS   : TL"}, {0, 8, false, ""},
               {0x40000, 10, false, ""},       {0x40000, 6, true, "Loading: "}, {0x1, 0, true, "Euklid: "},
               {0x2, 0, false, ""}};
  for (auto c : cases) {
    g_MethodFlags = c.flags;
    // The old content shows that a refused method empties the text instead of leaving it alone.
    std::string out = "old";
    EXPECT_EQ(CDiagramm::GetMethodLabel(out, c.method), c.ok) << c.method;
    EXPECT_EQ(out, c.text) << c.method;
  }
  g_MethodFlags = savedFlags;
  g_Method.NormCode[8] = savedCode;
}
