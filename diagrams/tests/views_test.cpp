// The three views hosted in an MDI area: painting, titles, printing to PDF,
// margins, clicks, the clipboard, and a view closing while a run draws.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/views.h"
#include "instruments/acquisition_state.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/lock_probe.h"
#include "platform/testing/recording_ui_services.h"

namespace {

class Views : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    g_pMessViewWnd = nullptr;
    g_hMessFrame = 0;
    g_bMessViewDrawNow = 0;
    g_nPatterns = 0;
    area = diagramtest::ShownArea();
  }
  void TearDown() override {
    area.reset();
    DiagramFixture::TearDown();
  }

  template <typename View>
  View* Open() {
    return diagramtest::OpenView<View>(*area, 0);
  }

  static int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QByteArray data = f.readAll();
    return static_cast<int>(data.count("/Type /Page") - data.count("/Type /Pages"));
  }

  std::unique_ptr<QMdiArea> area;
  velmora::testing::RecordingUiServices ui;
};

}  // namespace

TEST_F(Views, OneInvalidationGivesTwoPaintsOfWhichTheSecondDraws) {
  Fill(50, [](int s, int ch) { return ch + s * 0.1; });
  g_nCurSample = 50;
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 5 && g_nPlotWidth == 0; ++i) QApplication::processEvents();
  ASSERT_GT(g_nPlotWidth, 0) << "the view has drawn the curves";
  EXPECT_EQ(g_pMessViewWnd.get(), view->Surface());
  EXPECT_EQ(view->parentWidget()->windowTitle().toStdString(), g_szMessdatenTitle);

  // One more invalidation: the first paint draws nothing, the next draws.
  g_nPlotWidth = 0;
  view->viewport()->repaint();
  EXPECT_EQ(g_nPlotWidth, 0);
  EXPECT_EQ(g_bMessViewDrawNow, 1);
  view->viewport()->repaint();
  EXPECT_GT(g_nPlotWidth, 0);
  EXPECT_EQ(g_bMessViewDrawNow, 0);
  velmora::testing::SaveWidgetPng(area.get(), "views_mdi");
}

TEST_F(Views, WithoutPatternsTheDiagramViewShowsCurvesEvenWhenAnAnalysisWasChosen) {
  Fill(20, [](int, int) { return 5.0; });
  g_nAnalyseView = 1;
  g_MethodFlags = ALGO_PCA;
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(g_nAnalyseView, 0);
  EXPECT_EQ(view->Surface()->GetFrameTitle(), g_szMessdatenTitle);
}

// A view paints the measurement and the analysis's results only between two
// samples: while the clock or the reader thread stores and analyses one (under
// the measurement lock), the paint waits.
TEST_F(Views, APaintWaitsForTheSampleBeingProcessed) {
  Fill(20, [](int s, int ch) { return ch + s * 0.1; });
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 5 && g_nPlotWidth == 0; ++i) QApplication::processEvents();
  std::atomic<bool> held{false}, released{false};
  std::thread sample([&] {
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    released = true;
  });
  while (!held) std::this_thread::yield();
  view->viewport()->repaint();
  EXPECT_TRUE(released.load()) << "the view painted while a sample was being processed";
  sample.join();
}

// A page (and the text view's copy) shows finished samples only: while the
// clock or the reader thread stores one under the measurement lock, the
// print and the preview's pages wait.
TEST_F(Views, APrintWaitsForTheSampleBeingProcessed) {
  Fill(20, [](int s, int ch) { return ch + s * 0.1; });
  g_nCurSample = 20;
  CExtView* views[] = {Open<CVelmoraView>(), Open<CWinBalkenView>(), Open<CWinTextView>()};
  QApplication::processEvents();
  const QString path = QString::fromStdString(velmora::testing::TestDir() + "/locked.pdf");
  for (CExtView* view : views) {
    std::atomic<bool> stored{false};
    velmora::testing::LockedChange sample(MeasurementLock(), [&] { stored = true; });
    QPdfWriter pdf(path);
    EXPECT_TRUE(view->PrintTo(&pdf));
    EXPECT_TRUE(stored.load()) << view->metaObject()->className() << " printed while a sample was being stored";
  }
  std::atomic<bool> stored{false};
  velmora::testing::LockedChange sample(MeasurementLock(), [&] { stored = true; });
  EXPECT_TRUE(views[2]->CopyToClipboard());
  EXPECT_TRUE(stored.load()) << "the text page was copied while a sample was being stored";
}

TEST_F(Views, PrintsOnePdfPageAndRefusesAPlotWithoutPaperForm) {
  Fill(40, [](int s, int ch) { return ch + (s % 7) * 0.3; });
  g_nCurSample = 40;
  auto* view = Open<CVelmoraView>();
  QApplication::processEvents();
  QString path = QString::fromStdString(velmora::testing::ArtefactDir() + "/diagram_view.pdf");
  {
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    EXPECT_TRUE(view->PrintTo(&pdf));
    EXPECT_NEAR(pdf.width(), 2480, 60);  // A4 at 300 dpi, without Qt's page margins
  }
  EXPECT_EQ(PdfPages(path), 1);
  EXPECT_GT(QFile(path).size(), 2000);

  // The classifier plot has no paper form: a message, no page.
  g_nPatterns = 5;
  g_nAnalyseView = 1;
  g_MethodFlags = ALGO_EUKLID;
  EXPECT_FALSE(view->HasPaperForm());
  QString none = QString::fromStdString(velmora::testing::ArtefactDir() + "/classifier.pdf");
  {
    QPdfWriter pdf(none);
    EXPECT_FALSE(view->PrintTo(&pdf));
  }
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, IDS_NO_PAPER_FORM);
  // During the zero-point phase the curves are printed whatever is shown.
  g_bZeroPointPhase = 1;
  EXPECT_TRUE(view->HasPaperForm());
}

TEST_F(Views, PrintMarginsInMillimetres) {
  PageMargins saved = g_rcMargins;
  g_rcMargins = {0, 0, 0, 0};
  EXPECT_EQ(CExtView::ApplyMargins(CRect(0, 0, 4960, 7016), 600, 600), CRect(0, 0, 4960, 7016));
  g_rcMargins = {25, 10, 25, 10};
  EXPECT_EQ(CExtView::ApplyMargins(CRect(0, 0, 4960, 7016), 600, 600), CRect(590, 236, 4960 - 590, 7016 - 236));
  g_rcMargins = saved;
}

TEST_F(Views, ClicksSetTheCursorToTheSampleUnderTheMouse) {
  Fill(300, [](int, int) { return 5.0; });
  g_nCurSample = 150;
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_EQ(g_nViewFirstSample, 100);
  // Left of the axis: the first sample of the window; right: the last.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 100));
  EXPECT_EQ(g_nCurSample, 100);
  int last = g_nViewLastSample;  // the window scrolled back with the cursor
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(g_nPlotLeft + g_nPlotWidth + 20, 100));
  EXPECT_EQ(g_nCurSample, last);
  // A window of more samples than pixels still maps clicks.
  g_nViewFirstSample = 0;
  g_nViewLastSample = 2000;
  EXPECT_EQ(SampleAtClick(g_nPlotLeft + g_nPlotWidth / 2), 1000);
  // Nothing drawn yet, or an empty window: the click is ignored.
  g_nPlotWidth = 0;
  EXPECT_EQ(SampleAtClick(100), -1);
  g_nPlotWidth = 500;
  g_nViewLastSample = g_nViewFirstSample;
  EXPECT_EQ(SampleAtClick(100), -1);
}

TEST_F(Views, CopiesThePictureToTheClipboard) {
  Fill(20, [](int, int) { return 5.0; });
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(view->CopyToClipboard());
  QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), view->viewport()->size());
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(Views, BarAndTextViewsTakeTheirTitlesAndSlots) {
  g_nKreis = 0;
  auto* bars = Open<CWinBalkenView>();
  auto* text = Open<CWinTextView>();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(g_pBalkenViewWnd.get(), bars->Surface());
  EXPECT_EQ(g_pTextViewWnd.get(), text->Surface());
  EXPECT_EQ(bars->parentWidget()->windowTitle().toStdString(), g_szBalkenTitle);
  EXPECT_EQ(text->parentWidget()->windowTitle().toStdString(), g_szTextTitle);
  g_hBalkenFrame = 7;
  delete bars->parentWidget();
  EXPECT_EQ(g_pBalkenViewWnd.get(), nullptr);
  EXPECT_EQ(g_hBalkenFrame, 0);
}

TEST_F(Views, AViewClosingWhileARunDrawsIsNotTouchedAfterwards) {
  Fill(1000, [](int s, int ch) { return ch + (s % 13) * 0.2; });
  g_nCurSample = 10;
  auto* view = Open<CVelmoraView>();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::thread run([&] {
    while (!stop) {
      CWndPtr wnd = g_pMessViewWnd;  // what the acquisition does per sample
      CDiagramm().DrawMessdatenLive(wnd);
      ++drawn;
    }
  });
  while (drawn < 20) QApplication::processEvents();
  delete view->parentWidget();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  stop = true;
  run.join();
  EXPECT_EQ(g_pMessViewWnd.get(), nullptr);
  EXPECT_EQ(g_hMessFrame, 0);
}

// A live drawing that waits to be copied does not stand in for the redraw
// an invalidation of the window asks for (an analysis draws live while the
// command that started it has invalidated the window).
TEST_F(Views, AnInvalidatedWindowRedrawsAlthoughLiveDrawingWaitsToBeCopied) {
  platform::qt::QtUiServices qt;
  platform::UiServices* previous = platform::InstallUiServices(&qt);
  Fill(20, [](int s, int ch) { return ch + s * 0.1; });
  g_nKreis = 1;
  auto* curves = Open<CVelmoraView>();
  auto* polar = Open<CWinBalkenView>();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  for (CExtView* view : std::initializer_list<CExtView*>{curves, polar}) {
    SCOPED_TRACE(view->metaObject()->className());
    const platform::WindowId id = qt.RegisterWindow(view->parentWidget());
    const CWndPtr& wnd = view->Surface();
    {
      CClientDC dc(wnd);
      dc.FillSolidRect(wnd->GetClientRect(), RGB(255, 0, 0));  // the stale picture
    }
    platform::InvalidateFrame(id);
    wnd->RequestRepaint();  // a live drawing after the invalidation
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_NE(wnd->Snapshot().pixel(2, 2), qRgb(255, 0, 0));
  }
  platform::InstallUiServices(previous);
}
