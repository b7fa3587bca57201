// The bar/polar view and the text view showing their charts and pages in an
// MDI area: screenshots, printed PDF pages, and live bar updates from the
// run's thread through the view's back buffer.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <cmath>
#include <thread>

#include "diagram_fixture.h"
#include "view_area.h"
#include "diagrams/sample_views.h"
#include "diagrams/views.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"

namespace {

// Fills the global sample data with 14 channels over 20 samples, opens a view in a shown MDI area
// and checks what it draws from the globals. The tests steer the charts by changing those globals
// and then repainting, so a setting takes effect only at the next paint. Screenshots and PDFs go
// to the artefact directory, while the assertions read bar heights, scale data and pixels.
class ChartViews : public DiagramFixture {
 protected:
  void SetUp() override {
    DiagramFixture::SetUp();
    g_pMessViewWnd = nullptr;
    g_hMessFrame = 0;
    g_nPatterns = 0;
    g_nKreis = 0;
    g_bFastMachine = true;
    g_nChannels = 14;
    g_nMeasChannels = 14;
    g_nSensors = 14;
    g_szMessFile = "/data/wine-07.nos";
    for (int ch = 1; ch <= 18; ++ch) g_pKanalFlag->SetAt(ch <= 14 ? 1 : 0, ch);
    for (int& f : g_KreisEn) f = 1;
    g_nSamples = 20;
    for (int s = 1; s <= 20; ++s) {
      for (int ch = 1; ch <= 14; ++ch)
        g_pMessDaten->SetAt(static_cast<float>(1.0 + ch * 0.5 + std::sin(s * 0.3 + ch)), s, ch);
      // Channels 12 and 14 get constants in place of the sine values: 0.35 lies far below the
      // other signals and 45 far above them.
      g_pMessDaten->SetAt(0.35f, s, 12);
      g_pMessDaten->SetAt(45.0f, s, 14);
      g_pSampleTime->SetAt(s - 1, s);
    }
    g_nCurSample = 10;
    area = diagramtest::ShownArea();
  }
  void TearDown() override {
    // The area goes first, so the views in it are gone before the globals they draw from are
    // reset.
    area.reset();
    g_bFastMachine = false;
    g_nKreis = 0;
    g_szMessFile.clear();
    DiagramFixture::TearDown();
  }

  template <typename View>
  View* Open() {
    return diagramtest::OpenView<View>(*area, 3);
  }

  static void Print(CExtView* view, const std::string& name) {
    QString path = QString::fromStdString(velmora::testing::ArtefactDir() + "/" + name + ".pdf");
    {
      // The inner block ends the writer's life, which finishes the file before its size is read.
      QPdfWriter pdf(path);
      pdf.setResolution(300);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      EXPECT_TRUE(view->PrintTo(&pdf)) << name;
    }
    EXPECT_GT(QFile(path).size(), 1500) << name;
  }

  static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

  std::unique_ptr<QMdiArea> area;
  velmora::testing::RecordingUiServices ui;
};

}  // namespace

TEST_F(ChartViews, BarViewShowsLinearLogarithmicAndPolarChartsAndPrintsThem) {
  auto* view = Open<CWinBalkenView>();
  EXPECT_EQ(g_pBalkenViewWnd.get(), view->Surface());
  velmora::testing::SaveWidgetPng(area.get(), "bar_view");
  Print(view, "bar_chart");
  const int h10 = g_pBarLastHeight->GetAt(10);
  EXPECT_GT(h10, 0);

  g_nLinLog = 3;
  // A logarithmic axis needs a lower limit above zero.
  g_fYMin = 0.1f;
  // repaint() paints at once, so g_BarScale already describes the new chart on the next line.
  view->viewport()->repaint();
  EXPECT_TRUE(g_BarScale.logScale);
  velmora::testing::SaveWidgetPng(area.get(), "bar_view_log");
  Print(view, "bar_chart_log");

  g_nKreis = 1;
  // Polar corners lie at their share of the largest signal. With channel 14 at 45, channels 1 to
  // 10, which stay at 7 or below, would shrink to a small patch round the centre and miss the grey
  // area expected below.
  for (int ch = 11; ch <= 14; ++ch) g_KreisEn[ch - 1] = 0;  // the sensors only
  view->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(view->parentWidget()->windowTitle().toStdString(), g_szKreisTitle);
  // The polygon fills a good part of the view.
  const QImage polar = view->Surface()->Snapshot();
  int grey = 0;
  for (int y = 0; y < polar.height(); ++y)
    for (int x = 0; x < polar.width(); ++x) grey += (polar.pixel(x, y) & 0xFFFFFF) == (qRgb(192, 192, 192) & 0xFFFFFF);
  EXPECT_GT(grey, polar.width() * polar.height() / 20);
  velmora::testing::SaveWidgetPng(area.get(), "polar_view");
  Print(view, "polar_chart");
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(ChartViews, LiveSamplesUpdateTheOpenBarViewFromTheRunThread) {
  auto* view = Open<CWinBalkenView>();
  g_hBalkenFrame = 3;
  CDiagramSampleViews views(0);
  ASSERT_TRUE(views.HasBalkenFrame());
  // Sample 20 gets a tall bar on channel 1; the run draws it from its thread.
  g_pMessDaten->SetAt(9.5f, 20, 1);
  std::thread run([&] {
    g_nCurSample = 20;
    views.DrawBars(20);
  });
  run.join();
  // The thread has been joined, so the heights can be read without a race; the event rounds let
  // the GUI thread carry out pending paints before the grab.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const int top = g_pBarLastHeight->GetAt(1);
  // 9.5 on an axis from 0 to 10 is 0.95 of the client height: 400 units give 380.5, cut to 380.
  EXPECT_EQ(top, static_cast<int>(std::trunc(view->viewport()->height() * 0.95 + 0.5)));
  // Just under the new top the bar has the channel's colour on screen.
  const QImage shown = view->viewport()->grab().toImage();
  const int h = view->viewport()->height();
  // Heights count in client units, but the axis has only h - 60 pixels and its foot at h - 40.
  // With h = 400 and top = 380, five units below the top is y = 360 - 319 = 41.
  const int y = h - 40 - static_cast<int>(std::lround((top - 5) * (h - 60.0) / h));
  bool found = false;
  for (int x = 50; x < view->viewport()->width() / 4 && !found; ++x)
    found = (shown.pixel(x, y) & 0xFFFFFF) == Rgb(CDiagramm::GetCurveColour(1));
  EXPECT_TRUE(found);
  g_hBalkenFrame = 0;
}

TEST_F(ChartViews, TextViewShowsTheSensorTableAndTheClassifierSummary) {
  auto* view = Open<CWinTextView>();
  EXPECT_GE(view->Extent().bottom, 15 * g_nTextZeilenAbstand);
  velmora::testing::SaveWidgetPng(area.get(), "sensor_values_view");
  Print(view, "sensor_values");

  g_nPatterns = 5;
  g_nAnalyseView = 1;
  g_MethodFlags = ALGO_EUKLID | ALGO_MAHALANOBIS;
  g_szMusterFile = "/data/wine.mus";
  // The same view now paints the summary, since the page follows the globals set above.
  view->viewport()->repaint();
  velmora::testing::SaveWidgetPng(area.get(), "classifier_summary_view");
  Print(view, "classifier_summary");
  g_szMusterFile.clear();
  EXPECT_EQ(ui.count(), 0u);
}
