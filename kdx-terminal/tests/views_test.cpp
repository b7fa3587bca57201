// The phase list view with its cell bars, the scheme view and the ratio splitter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include "kdx-terminal/kdx_document.h"
#include "kdx-terminal/views.h"
#include "platform/language.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/test_support.h"

namespace kdx {
namespace {

// The test calls OnTimer itself, so it does not depend on real seconds. After 29 calls the timer
// still runs; the 30th reaches the upper end and stops it.
TEST(KdxCellProgress, CountsUpOnceASecondAndStopsAtItsEnd) {
  CCellProgressCtrl bar;
  bar.resize(200, 20);
  bar.SetRange(0, 30);
  EXPECT_EQ(bar.Text(), "0/30 sec.");
  bar.StartTimer();
  EXPECT_TRUE(bar.IsTimerRunning());
  EXPECT_TRUE(bar.IsTextShown());
  for (int i = 0; i < 29; ++i) bar.OnTimer();
  EXPECT_EQ(bar.Text(), "29/30 sec.");
  EXPECT_TRUE(bar.IsTimerRunning());
  bar.OnTimer();
  EXPECT_EQ(bar.Text(), "30/30 sec.");
  EXPECT_FALSE(bar.IsTimerRunning());
}

TEST(KdxCellProgress, FillWidthAndRepaints) {
  CCellProgressCtrl bar;
  bar.resize(300, 20);
  struct Case {
    int lower, upper, pos, fill;
  };
  // The filled width is the share of the range covered: 300 * 15 / 30 = 150. Positions outside the
  // range are held to its ends, so 45 fills the bar and 5 in 10..20 leaves it empty. A range of
  // 0..0 counts as full.
  for (const Case c : {Case{0, 30, 0, 0}, Case{0, 30, 15, 150}, Case{0, 30, 30, 300}, Case{0, 0, 0, 300},
                       Case{0, 30, 45, 300}, Case{10, 20, 5, 0}}) {
    bar.SetRange(c.lower, c.upper);
    bar.SetPos(c.pos);
    EXPECT_EQ(bar.FillWidth(300), c.fill) << c.lower << ".." << c.upper << " at " << c.pos;
  }
  // A range of 0 s (a wait of nothing) never starts a timer.
  bar.SetRange(0, 0);
  bar.StartTimer();
  EXPECT_FALSE(bar.IsTimerRunning());
  // A tick that does not move the filled part repaints nothing.
  bar.show();
  bar.SetRange(0, 3000);
  bar.SetPos(0);
  // Pending paint events are handled before the count is taken, so that the first showing is not
  // mistaken for a repaint.
  QApplication::processEvents();
  const int painted = bar.Repaints();
  bar.SetPos(1);  // 0.1 pixel
  QApplication::processEvents();
  EXPECT_EQ(bar.Repaints(), painted);
  bar.SetPos(1500);
  QApplication::processEvents();
  EXPECT_GT(bar.Repaints(), painted);
}

TEST(KdxPhaseListView, RowsShowTheirStates) {
  CKDXDoc doc;
  CTheListView view(&doc);
  view.resize(500, 300);
  CKdxPhaseList rows;
  // Three selected bits make three rows. The bit 0x20, the second of them, is missing from the
  // second argument, so its row shows the error.
  rows.BuildSelfCheck(0x80 | 0x20 | 0x04, 0x80 | 0x01, 0x80 | 0x20 | 0x04);
  view.List()->FillRows(rows.Rows());
  ASSERT_EQ(view.List()->topLevelItemCount(), 3);
  EXPECT_EQ(view.List()->topLevelItem(1)->text(1), QString::fromStdString(LoadString(61258)));
  CCellProgressCtrl* failed = view.List()->Bar(1);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->Text(), "Error");
  EXPECT_TRUE(failed->IsTextShown());
  // A failed row is filled completely, so the colour covers the whole cell and not a share of it.
  EXPECT_EQ(failed->FillWidth(100), 100);
  EXPECT_EQ(view.List()->Bar(0)->Text(), "OK");

  CKdxMethodParams m;
  m.samplingTime = 30;
  m.desorptionTime = 60;
  m.firmware = 3.0f;
  rows.BuildCycle(m, 10);
  view.List()->FillRows(rows.Rows());
  // Only the current phase counts; the rows still to come show neither a running timer nor a text.
  EXPECT_TRUE(view.List()->Bar(0)->IsTimerRunning());
  EXPECT_EQ(view.List()->Bar(0)->Text(), "0/30 sec.");
  EXPECT_FALSE(view.List()->Bar(1)->IsTimerRunning());
  EXPECT_FALSE(view.List()->Bar(1)->IsTextShown());

  view.OnUpdate();
  EXPECT_EQ(view.StatusText()->Text(), " ");
  doc.OnDeviceNotify(16, 0);
  // The view takes its text from the document only in OnUpdate, so each change needs this call
  // before it can be seen.
  view.OnUpdate();
  EXPECT_EQ(view.StatusText()->Text(), QString::fromStdString(LoadString(61233)));
}

// Only exact matches count, so the blended edges of smoothed text are left out.
int CountColour(const QImage& img, const QColor& c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

TEST(KdxSchemeView, PicturesFromTheCurrentFolderElseBesideTheProgram) {
  const QString previous = QDir::currentPath();
  const QString here = QString::fromStdString(velmora::testing::TestDir());
  CKDXDoc doc;
  // The value 185 sits in the high 16 bits and the code 18 in the low ones, giving the view a
  // temperature to draw.
  doc.OnDeviceNotify((185 << 16) | 18, 0);
  QDir::setCurrent(here);
  CKDXView installed(&doc);  // the current folder has none: the program's own
  EXPECT_TRUE(installed.HasPicture(0));
  EXPECT_TRUE(installed.HasPicture(1));
  const QImage full = installed.Render(QSize(600, 300));
  EXPECT_NE(full.pixelColor(60, 150), QColor(Qt::white));
  installed.resize(600, 300);
  velmora::testing::SaveWidgetPng(&installed, "kdx_scheme_view");

  // Files of the current folder come first; unreadable ones leave their pictures empty.
  for (const char* name : {"conf1.qvl", "conf2.qvl"}) {
    QFile f(QDir(here).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a bitmap");
  }
  // The view is created while the folder with the unreadable files is still current. The folder
  // belongs to the whole process, so it is put back at once for the tests that follow.
  CKDXView bare(&doc);
  QDir::setCurrent(previous);
  EXPECT_FALSE(bare.HasPicture(0));
  EXPECT_FALSE(bare.HasPicture(1));
  const QImage img = bare.Render(QSize(600, 300));
  const int blue = CountColour(img, QColor(0x00, 0x00, 0x8C));
  EXPECT_GT(blue, 50) << "the dark blue temperature text";
  // Outside the temperature band everything is white.
  EXPECT_EQ(CountColour(img.copy(0, 0, 600, 100), QColor(Qt::white)), 600 * 100);
  EXPECT_EQ(CountColour(img.copy(0, 200, 600, 100), QColor(Qt::white)), 600 * 100);
}

TEST(KdxRatioSplitter, PanesKeepTheirFractionsAndADraggedBarHolds) {
  QWidget top;
  top.resize(800, 600);
  // The splitter belongs to top and the labels to the splitter, so Qt deletes them all and nothing
  // is freed here.
  auto* s = new CRatioSplitterWnd(Qt::Vertical, &top);
  s->addWidget(new QLabel("upper"));
  s->addWidget(new QLabel("lower"));
  s->setGeometry(0, 0, 800, 600);
  top.show();
  s->SetRatios({0.7, 0.3});
  s->RecalcLayout();
  const QList<int> sizes = s->sizes();
  // The tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 0.7, 0.02);
  s->setGeometry(0, 0, 800, 1000);
  QApplication::processEvents();
  EXPECT_NEAR(static_cast<double>(s->sizes()[0]) / (s->sizes()[0] + s->sizes()[1]), 0.7, 0.02);
  s->setSizes({500, 500});
  // Moving the panes does not by itself change the fractions kept. Capturing them turns 500 and
  // 500 into one half each, which then holds at a height of 600.
  s->CaptureRatios();  // as after a drag
  s->setGeometry(0, 0, 800, 600);
  QApplication::processEvents();
  EXPECT_NEAR(static_cast<double>(s->sizes()[0]) / (s->sizes()[0] + s->sizes()[1]), 0.5, 0.02);
  // 0.7 * 601 = 420.7 is rounded to 421 and leaves 180 for the second pane, so the sizes add up to
  // the full 601.
  EXPECT_EQ(CRatioSplitterWnd::Sizes({0.7, 0.3}, 601), (std::vector<int>{421, 180}));
}

}  // namespace
}  // namespace kdx
