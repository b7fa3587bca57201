// The drawing layer on its own: mapping, rectangle edges, text placement,
// fonts and XOR, probed on images.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "diagrams/dc.h"

namespace {

QImage White(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST(DrawingLayer, AnisotropicMappingPutsYUpFromTheViewportOrigin) {
  QImage img = White(200, 100);
  CDC dc(&img);
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1000, 50);
  dc.SetViewportExt(100, -50);
  dc.SetViewportOrg(50, 80);
  EXPECT_EQ(dc.LPtoDP(0, 0), QPoint(50, 80));
  EXPECT_EQ(dc.LPtoDP(1000, 50), QPoint(150, 30));
  EXPECT_EQ(dc.LPtoDP(500, 25), QPoint(100, 55));
  // A zero extent is refused and the old mapping stays.
  EXPECT_FALSE(dc.SetWindowExt(0, 50));
  EXPECT_EQ(dc.LPtoDP(1000, 50), QPoint(150, 30));
  EXPECT_EQ(dc.DPtoLP(150, 30), CPoint(1000, 50));

  DrawRecord rec;
  dc.SetRecorder(&rec);
  dc.SelectObject(CPen(PS_SOLID, 1, RGB(255, 0, 0)));
  dc.MoveTo(0, 0);
  dc.LineTo(0, 50);
  ASSERT_EQ(rec.lines.size(), 1u);
  EXPECT_EQ(rec.lines[0].from, QPoint(50, 80));
  EXPECT_EQ(rec.lines[0].to, QPoint(50, 30));
  EXPECT_EQ(At(img, 50, 55), 0xFF0000u);
  EXPECT_EQ(At(img, 51, 55), 0xFFFFFFu);
}

TEST(DrawingLayer, FilledRectanglesLeaveOutTheRightAndBottomEdges) {
  QImage img = White(20, 20);
  CDC dc(&img);
  dc.FillSolidRect(CRect(2, 3, 6, 8), RGB(0, 0, 255));
  EXPECT_EQ(At(img, 2, 3), 0x0000FFu);
  EXPECT_EQ(At(img, 5, 7), 0x0000FFu);
  EXPECT_EQ(At(img, 6, 7), 0xFFFFFFu);
  EXPECT_EQ(At(img, 5, 8), 0xFFFFFFu);
  EXPECT_EQ(At(img, 1, 3), 0xFFFFFFu);

  // Rectangle: outline on the inside of the same edges, brush within.
  dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
  dc.SelectObject(CBrush(RGB(0, 255, 0)));
  dc.Rectangle(10, 10, 15, 14);
  EXPECT_EQ(At(img, 10, 10), 0x000000u);
  EXPECT_EQ(At(img, 14, 13), 0x000000u);
  EXPECT_EQ(At(img, 12, 12), 0x00FF00u);
  EXPECT_EQ(At(img, 15, 12), 0xFFFFFFu);
  EXPECT_EQ(At(img, 12, 14), 0xFFFFFFu);
}

TEST(DrawingLayer, TextAlignmentRefersToTheUprightDeviceBox) {
  QImage img = White(300, 200);
  CDC dc(&img);
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(300, 200);
  dc.SetViewportExt(300, -200);
  dc.SetViewportOrg(0, 200);  // y up
  CFont font;
  font.CreateFont(20, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  dc.SelectObject(font);
  DrawRecord rec;
  dc.SetRecorder(&rec);

  struct Case {
    UINT align;
    int dx, dy;  // expected box corner relative to the anchor: 0 left/top, 1 right/bottom, 2 centre
  } cases[] = {{TA_LEFT | TA_TOP, 0, 0}, {TA_LEFT | TA_BOTTOM, 0, 1}, {TA_RIGHT | TA_TOP, 1, 0},
               {TA_CENTER | TA_BOTTOM, 2, 1}};
  for (const Case& c : cases) {
    rec.Clear();
    dc.SetTextAlign(c.align);
    dc.TextOut(150, 100, "10.0");
    ASSERT_EQ(rec.texts.size(), 1u);
    const auto& t = rec.texts[0];
    EXPECT_EQ(t.anchor, QPoint(150, 100));
    // The cell is as high as the font asked for, in device pixels.
    EXPECT_NEAR(t.box.height(), 20, 1);
    int x = c.dx == 0 ? t.box.left() : c.dx == 1 ? t.box.left() + t.box.width() : t.box.left() + t.box.width() / 2;
    int y = c.dy == 0 ? t.box.top() : t.box.top() + t.box.height();
    EXPECT_NEAR(x, 150, 1) << c.align;
    EXPECT_NEAR(y, 100, 1) << c.align;
  }
  // The extent is measured in logical units of the mapping.
  CSize ext = dc.GetTextExtent("10.0");
  EXPECT_NEAR(ext.cy, 20, 1);
  EXPECT_GT(ext.cx, 20);
  EXPECT_EQ(DeviceFontFamily(font.GetLogFont()), "Liberation Sans");
}

TEST(DrawingLayer, HeavierFontsDrawWiderStrokes) {
  auto ink = [](LONG weight) {
    QImage img = White(200, 60);
    CDC dc(&img);
    CFont f;
    f.CreateFont(40, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
    dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(5, 5, "IIII");
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    return dark;
  };
  EXPECT_GT(ink(FW_BOLD), ink(FW_LIGHT) * 5 / 4);
}

TEST(DrawingLayer, XorLinesInvertAndVanishWhenDrawnTwice) {
  QImage img = White(50, 50);
  CDC dc(&img);
  dc.SetROP2(R2_XORPEN);
  dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 255, 255)));
  dc.MoveTo(10, 5);
  dc.LineTo(10, 40);
  EXPECT_EQ(At(img, 10, 20), 0xFF0000u);  // cyan over white gives red
  dc.MoveTo(10, 5);
  dc.LineTo(10, 40);
  for (int y = 0; y < 50; ++y) ASSERT_EQ(At(img, 10, y), 0xFFFFFFu) << y;

  // The XOR block transfer of a label composed on black.
  CMemoryDC mem(30, 20);
  mem.SetTextColor(RGB(0, 255, 255));
  mem.SetBkMode(TRANSPARENT);
  mem.TextOut(0, 0, "12");
  QImage before = img.copy();
  dc.BitBlt(5, 5, 30, 20, &mem, 0, 0, SRCINVERT);
  EXPECT_NE(img, before);
  dc.BitBlt(5, 5, 30, 20, &mem, 0, 0, SRCINVERT);
  EXPECT_EQ(img, before);
}

TEST(DrawingLayer, PolylineReductionKeepsThePixels) {
  // Many points per device column: the reduced path must touch exactly the
  // pixels of the full one.
  std::vector<CPoint> pts;
  for (int i = 0; i < 5000; ++i) pts.emplace_back(i, static_cast<int>(1000 + 900 * std::sin(i * 0.013)));
  auto draw = [&](int style) {  // one polyline call
    QImage img = White(120, 120);
    CDC dc(&img);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(5000, 2000);
    dc.SetViewportExt(100, -100);
    dc.SetViewportOrg(10, 110);
    dc.SelectObject(CPen(style, 1, RGB(0, 0, 0)));
    dc.Polyline(pts.data(), static_cast<int>(pts.size()));
    return img;
  };
  QImage reduced = draw(PS_SOLID);
  // The same path drawn point by point as separate segments.
  QImage full = White(120, 120);
  {
    CDC dc(&full);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(5000, 2000);
    dc.SetViewportExt(100, -100);
    dc.SetViewportOrg(10, 110);
    dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.MoveTo(pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) dc.LineTo(pts[i].x, pts[i].y);
  }
  int diff = 0, inkFull = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      diff += At(reduced, x, y) != At(full, x, y);
      inkFull += At(full, x, y) != 0xFFFFFFu;
    }
  EXPECT_EQ(diff, 0) << "of " << inkFull;
}

TEST(DrawingLayer, LineSegmentsDrawWhatMoveToAndLineToDraw) {
  // Short and long, touching and apart, some twice in a row; then a dense
  // trajectory whose segments fall many to one device point.
  std::vector<CPoint> ends;
  for (int i = 0; i < 3000; ++i) {
    const int x = (i * 37) % 5000, y = static_cast<int>(1000 + 900 * std::sin(i * 0.07));
    ends.emplace_back(x, y);
    ends.emplace_back(x + (i % 7 == 0 ? 400 : i % 5) - 2, y + (i % 3) * 31 - 20);
    if (i % 4 == 0) {  // the same line again
      const CPoint from = ends[ends.size() - 2], to = ends.back();
      ends.push_back(from);
      ends.push_back(to);
    }
  }
  for (int i = 0; i < 20000; ++i) {
    auto at = [](int k) { return CPoint(k / 4, static_cast<int>(1000 + 800 * std::sin(k * 0.0007))); };
    ends.push_back(at(i));
    ends.push_back(at(i + 1));
  }
  auto draw = [&](bool together, int rop) {
    QImage img = White(120, 120);
    CDC dc(&img);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(5000, 2000);
    dc.SetViewportExt(100, -100);
    dc.SetViewportOrg(10, 110);
    dc.SetROP2(rop);
    dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 200)));
    if (together) {
      dc.LineSegments(ends.data(), static_cast<int>(ends.size() / 2));
    } else {
      for (std::size_t i = 0; i < ends.size(); i += 2) {
        dc.MoveTo(ends[i].x, ends[i].y);
        dc.LineTo(ends[i + 1].x, ends[i + 1].y);
      }
    }
    return img;
  };
  for (int rop : {R2_COPYPEN, R2_XORPEN}) {
    const QImage a = draw(true, rop), b = draw(false, rop);
    int diff = 0, ink = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        diff += At(a, x, y) != At(b, x, y);
        ink += At(b, x, y) != 0xFFFFFFu;
      }
    EXPECT_EQ(diff, 0) << "of " << ink << (rop == R2_XORPEN ? " (XOR)" : "");
    EXPECT_GT(ink, 0);
  }
}
