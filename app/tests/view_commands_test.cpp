// The analysis and view commands on a started frame: the method mask, the
// analysis run's messages, the three diagram windows with their placements,
// the layout at start and its reset, scales, bars, printing without a window,
// and the frame's upkeep (states between commands, Escape, the title).
#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cstring>

#include "app/page_setup_dialog.h"
#include "app/tests/frame_fixture.h"
#include "app/view_commands.h"
#include "recognition/training.h"
#include "diagrams/display_globals.h"
#include "diagrams/views.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"

using namespace velmora::app;
using frametest::FrameTest;
using frametest::Str;

namespace {

void Pump(int ms = 0) {
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
}

QRect Geometry(DiagramWindow w) {
  QWidget* sub = DiagramWindowFrame(w);
  return sub ? sub->geometry() : QRect();
}

QRect Client(CMainFrame* frame) { return QRect(QPoint(0, 0), frame->MdiArea()->viewport()->size()); }

class ViewCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Start-up restored the windows of the settings: begin with none open.
    for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Balken, DiagramWindow::Text})
      if (DiagramWindowOpen(w)) ToggleDiagramWindow(*frame, w);
    for (WindowPlacement* wp : {&g_wpDiagWindow, &g_wpBarPolarWindow, &g_wpTextWindow}) *wp = WindowPlacement();
    frame->showNormal();
    frame->resize(1200, 800);
    Pump();
    ui.Clear();
  }
};

}  // namespace

TEST(MethodMask, ClassifiersToggleProjectionsReplaceAndTheLastClassifierStays) {
  struct Case {
    DWORD mask;
    UINT id;
    bool net;
    DWORD expected;
    bool ends;
  } cases[] = {
      {0x1, 32777, false, 0x1, false},       // the last classifier cannot be switched off
      {0x100, 32808, false, 0x2, false},     // a classifier drops the projection
      {0x11, 32778, false, 0x100, false},    // a projection replaces every classifier
      {0x0, 32810, false, 0x0, true},        // Neuronal without a net on an empty mask
      {0x1, 32810, false, 0x1, false},       // Neuronal without a net keeps the mask
      {0x1, 32810, true, 0x9, false},        // with a net it joins
      {0x3, 32777, false, 0x2, false},       // the others stay
      {0x40000, 32826, false, 0x10, false},  // "all" goes
      {0x12, 32851, false, 0x1000, false},
  };
  for (const Case& c : cases) {
    bool ends = false;
    EXPECT_EQ(MethodMaskAfter(c.mask, c.id, c.net, &ends), c.expected) << std::hex << c.mask << " " << std::dec << c.id;
    EXPECT_EQ(ends, c.ends) << c.id;
  }
}

TEST(AnalyseResult, EveryCodeHasItsMessage) {
  const std::pair<int, UINT> cases[] = {{0, 0},       {1, 4171},  {3, 4173},  {4, 4176},  {5, 4176}, {9, 4201},
                                        {13, 285},    {14, 285},  {15, 4176}, {60, 4216}, {64, 4220},
                                        {65, 4176},   {-1, 4176}, {2, 4172}};
  for (const auto& [code, string] : cases) EXPECT_EQ(AnalyseResultString(code), string) << code;
}

TEST(AnalyseResult, MissingReferenceValuesAreNamedInBothLanguages) {
  // Codes 13 and 14: the PLS has no reference values that fit the patterns.
  const std::pair<const char*, const char*> bundles[] = {{"vlrese", "reference values"}, {"vlresd", "Referenzwerte"}};
  for (const auto& [bundle, cause] : bundles) {
    auto loaded = platform::LanguageLibrary::Load(bundle, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << bundle;
    const std::string* text = loaded.library->Strings()->Find(AnalyseResultString(13));
    ASSERT_NE(text, nullptr) << bundle;
    EXPECT_NE(text->find(cause), std::string::npos) << bundle << ": " << *text;
  }
}

TEST(PrintedLabels, TheMeasurementLabelFitsTheCursorLineInBothLanguages) {
  // String 186 labels the printed cursor line ("...: 50(60)") as well as the
  // measurement file of the PLS plot and the report's measurement section:
  // it names the measurement, not a file.
  const std::pair<const char*, const char*> bundles[] = {{"vlrese", "file"}, {"vlresd", "datei"}};
  for (const auto& [bundle, file] : bundles) {
    auto loaded = platform::LanguageLibrary::Load(bundle, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << bundle;
    const std::string* text = loaded.library->Strings()->Find(186);
    ASSERT_NE(text, nullptr) << bundle;
    EXPECT_FALSE(QString::fromStdString(*text).contains(QLatin1String(file), Qt::CaseInsensitive))
        << bundle << ": " << *text;
  }
}

TEST(Placement, AWindowOffEveryScreenComesOntoThePrimaryOne) {
  const QRect primary(0, 0, 1920, 1080);
  const QRect second(1920, 0, 1280, 1024);
  // On a screen of today: kept, also partly off its edge.
  EXPECT_EQ(PlaceOnArea(QRect(100, 100, 800, 600), {primary, second}, primary), QRect(100, 100, 800, 600));
  EXPECT_EQ(PlaceOnArea(QRect(2000, 50, 800, 600), {primary, second}, primary), QRect(2000, 50, 800, 600));
  EXPECT_EQ(PlaceOnArea(QRect(1500, 900, 800, 600), {primary}, primary), QRect(1500, 900, 800, 600));
  // On a screen that is gone, or above every screen: onto the primary one.
  EXPECT_EQ(PlaceOnArea(QRect(3500, 200, 800, 600), {primary}, primary), QRect(1120, 200, 800, 600));
  EXPECT_EQ(PlaceOnArea(QRect(-3000, -2000, 800, 600), {primary}, primary), QRect(0, 0, 800, 600));
  EXPECT_EQ(PlaceOnArea(QRect(100, -500, 800, 600), {primary}, primary), QRect(100, 0, 800, 600));
  // Larger than the screen: shrunk to it.
  EXPECT_EQ(PlaceOnArea(QRect(5000, 5000, 4000, 3000), {primary}, primary), primary);
}

TEST(Title, EmptyPartsLeaveNoSeparator) {
  EXPECT_EQ(TidyTitle("Velmora -  - C:/m/a.mus"), "Velmora - C:/m/a.mus");
  EXPECT_EQ(TidyTitle("Velmora - /m/a.nos - "), "Velmora - /m/a.nos");
  EXPECT_EQ(TidyTitle("Velmora -  - "), "Velmora");
  EXPECT_EQ(TidyTitle("Velmora - a.nos - b.mus"), "Velmora - a.nos - b.mus");
}

TEST(QtTranslations, TheGermanBundleTranslatesQtsOwnDialogs) {
  LoadQtTranslations(true);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  LoadQtTranslations(false);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(QtTranslations, FileDialogsShowTypesAndDatesInTheBundlesLanguage) {
  struct Open : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
  };
  const QString folder = QString::fromStdString(velmora::testing::TestDir()) + "/file_dialog";
  QDir().mkpath(folder);
  QFile file(folder + "/notes.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("text\r\n");
  file.close();
  std::map<bool, QString> types;
  for (bool german : {true, false}) {
    LoadQtTranslations(german);
    QFileDialog dialog(nullptr, QString(), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(500, 300);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(tree && model);
    QModelIndex source;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (source = model->index(folder + "/notes.txt")).isValid() && model->rowCount(source.parent()) > 0;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->data(source.siblingAtColumn(2)).toString().isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    types[german] = model->data(source.siblingAtColumn(2)).toString();
    // The date as the view shows it.
    QModelIndex shown = source.siblingAtColumn(3);
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(tree->model())) shown = proxy->mapFromSource(shown);
    QStyleOptionViewItem option;
    static_cast<Open*>(static_cast<QStyledItemDelegate*>(tree->itemDelegate()))->initStyleOption(&option, shown);
    const QLocale language =
        german ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(option.text, language.toString(model->lastModified(source), QLocale::ShortFormat)) << german;
    // The type and date columns are as wide as their texts.
    EXPECT_GE(tree->header()->sectionSize(2), tree->fontMetrics().horizontalAdvance(types[german])) << german;
    EXPECT_GE(tree->header()->sectionSize(3), tree->fontMetrics().horizontalAdvance(option.text)) << german;
  }
  EXPECT_NE(types[true], types[false]) << "the file type in German";
}

TEST_F(ViewCommands, MethodCommandsRerunAnOpenAnalysisAndTickTheMenu) {
  g_MethodFlags = 0x1;
  ASSERT_TRUE(frame->ExecuteCommand(32808));
  EXPECT_EQ(g_MethodFlags, 0x3u);
  EXPECT_TRUE(frame->IsChecked(32808));
  EXPECT_TRUE(frame->IsChecked(32777));
  EXPECT_TRUE(ui.boxes().empty()) << "no analysis shown: none runs";
  // With an analysis shown the command re-runs it (here: no patterns).
  g_nAnalyseView = 1;
  g_nPatterns = 0;
  ASSERT_TRUE(frame->ExecuteCommand(32778));
  EXPECT_EQ(g_MethodFlags, 0x100u);
  EXPECT_FALSE(frame->IsChecked(32777));
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4167});
}

TEST_F(ViewCommands, AnalysisRunRefusesWithoutPatternsAndDuringTheZeroPointPhase) {
  g_nAnalyseView = 1;
  g_nPatterns = 0;
  ASSERT_TRUE(frame->ExecuteCommand(32812));
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4167});
  EXPECT_EQ(g_nAnalyseView, 1) << "left as it was";
  ui.Clear();
  g_nPatterns = 3;
  g_bRunMode = 0;
  g_bZeroPointPhase = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32812));
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4168});
  g_bZeroPointPhase = 0;
  g_nPatterns = 0;
}

TEST_F(ViewCommands, AFailedAnalysisShowsItsMessageRestoresTheModeAndClearsEveryDoneByte) {
  ASSERT_EQ(CAnalyseResults::AllocResults(), 0);
  ASSERT_NE(g_pMethodDone, nullptr);
  std::memset(g_pMethodDone, 1, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
  g_nPatterns = 2;
  g_MethodFlags = 0;  // no method: the analysis answers 1
  g_nAnalyseMode = 5;
  g_nAnalyseView = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32814));  // back to the measurement display
  EXPECT_EQ(g_nAnalyseView, 0);
  EXPECT_EQ(g_szTextTitle, Str(4162));
  ASSERT_EQ(CAnalyseResults::AllocResults(), 0);
  std::memset(g_pMethodDone, 1, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
  g_nAnalyseMode = 5;
  RunZiradezi(*frame);
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4171});
  EXPECT_EQ(g_nAnalyseView, 0);
  EXPECT_EQ(g_nAnalyseMode, 5) << "the kept mode comes back";
  EXPECT_EQ(g_szTextTitle, Str(4170));
  EXPECT_EQ(g_pMethodDone[0], 0);
  EXPECT_EQ(g_pMethodDone[g_nMaxDataVectors], 0) << "the last sample's byte too";
  CAnalyseResults::FreeResults();
  g_nPatterns = 0;
}

TEST_F(ViewCommands, EachWindowOpensAtItsDefaultPlaceAndClosesWithItsCommand) {
  const QRect area = Client(frame);
  const int w = area.width(), h = area.height();
  const int split = static_cast<int>(0.75 * w - 50);
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  ASSERT_TRUE(DiagramWindowOpen(DiagramWindow::Balken));
  EXPECT_EQ(Geometry(DiagramWindow::Balken), QRect(QPoint(split, h / 2), QPoint(w - 1, h - 1)))
      << "the lower right quarter beside the measurement window";
  EXPECT_TRUE(frame->IsChecked(32793));
  EXPECT_TRUE(frame->m_bBalkenOpen);
  EXPECT_EQ(g_nIsBalkKreisDispl, 1);
  EXPECT_NE(g_hBalkenFrame.load(), platform::kNoWindow);
  EXPECT_TRUE(g_pBalkenViewWnd);

  ASSERT_TRUE(frame->ExecuteCommand(32805));
  EXPECT_EQ(Geometry(DiagramWindow::Text), QRect(QPoint(split, 0), QPoint(w - 1, h / 2 - 1)));
  EXPECT_EQ(DiagramWindowFrame(DiagramWindow::Text)->windowTitle().toStdString(), Str(4162));
  ASSERT_TRUE(frame->ExecuteCommand(32794));
  EXPECT_EQ(Geometry(DiagramWindow::Mess), QRect(QPoint(0, 0), QPoint(split - 1, h - 1)));
  EXPECT_TRUE(g_pMessViewWnd);
  Pump(50);
  frame->resize(1200, 800);
  velmora::testing::SaveWidgetPng(frame, "main_window_three_diagrams");

  // The command closes it again.
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  EXPECT_FALSE(DiagramWindowOpen(DiagramWindow::Balken));
  EXPECT_EQ(g_hBalkenFrame.load(), platform::kNoWindow);
  EXPECT_FALSE(g_pBalkenViewWnd);
  EXPECT_FALSE(frame->IsChecked(32793));
  EXPECT_FALSE(frame->m_bBalkenOpen);
  EXPECT_EQ(g_nIsBalkKreisDispl, 0);

  // Its own close box: button, flag and reopen value follow at the next message.
  DiagramWindowFrame(DiagramWindow::Text)->close();
  Pump(20);
  EXPECT_FALSE(DiagramWindowOpen(DiagramWindow::Text));
  EXPECT_FALSE(frame->IsChecked(32805));
  EXPECT_FALSE(frame->m_bTextOpen);
  EXPECT_EQ(g_nIsWiederstandWerteDispl, 0);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ViewCommands, TheDefaultLayoutGivesTheSensorValueTableItsWholeWidth) {
  // At 1200 pixels the right-hand quarter holds the table; at 800 it would
  // clip its ratio column, so the column widens and the measurement window
  // gives way.
  for (int frameWidth : {1200, 800}) {
    SCOPED_TRACE(frameWidth);
    frame->resize(frameWidth, 700);
    Pump();
    ASSERT_TRUE(frame->ExecuteCommand(32861));
    Pump(20);
    const QRect area = Client(frame);
    const QRect text = Geometry(DiagramWindow::Text), bars = Geometry(DiagramWindow::Balken),
                mess = Geometry(DiagramWindow::Mess);
    auto* view = qobject_cast<QAbstractScrollArea*>(static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Text))->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->viewport()->width(), SensorTableWidth());
    EXPECT_EQ(text.right(), area.width() - 1);
    EXPECT_EQ(bars.left(), text.left());
    EXPECT_EQ(mess.right(), text.left() - 1) << "side by side, not over each other";
    if (frameWidth == 1200)
      EXPECT_EQ(text.left(), static_cast<int>(0.75 * area.width() - 50));
    else
      velmora::testing::SaveWidgetPng(frame, "main_window_three_diagrams_narrow");
    for (WindowPlacement* wp : {&g_wpDiagWindow, &g_wpBarPolarWindow, &g_wpTextWindow}) *wp = WindowPlacement();
  }
}

TEST_F(ViewCommands, ASavedPlacementComesBackAndOneOffTheClientAreaIsMovedOntoIt) {
  g_wpBarPolarWindow.left = 40;
  g_wpBarPolarWindow.top = 30;
  g_wpBarPolarWindow.right = 440;
  g_wpBarPolarWindow.bottom = 330;
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  EXPECT_EQ(Geometry(DiagramWindow::Balken), QRect(40, 30, 400, 300));
  // Moving the window stores its placement.
  DiagramWindowFrame(DiagramWindow::Balken)->move(60, 70);
  Pump();
  EXPECT_EQ(g_wpBarPolarWindow.left, 60);
  EXPECT_EQ(g_wpBarPolarWindow.top, 70);
  ASSERT_TRUE(frame->ExecuteCommand(32793));

  // A placement saved on a larger screen lies outside today's client area.
  g_wpBarPolarWindow.left = 5000;
  g_wpBarPolarWindow.top = 4000;
  g_wpBarPolarWindow.right = 5400;
  g_wpBarPolarWindow.bottom = 4300;
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  const QRect g = Geometry(DiagramWindow::Balken);
  EXPECT_EQ(g.size(), QSize(400, 300));
  EXPECT_TRUE(Client(frame).contains(g)) << g.x() << "," << g.y();
}

TEST_F(ViewCommands, StartUpRestoresTheWindowsOfTheLastEndAndTheDisplayMode) {
  g_nIsMessDispl = 1;
  g_nIsBalkKreisDispl = 1;
  g_nIsWiederstandWerteDispl = 0;
  g_nBalkKreisDiag = 1;
  g_nLinLog = 3;
  RestoreDiagramWindows(*frame);
  EXPECT_TRUE(DiagramWindowOpen(DiagramWindow::Mess));
  EXPECT_TRUE(DiagramWindowOpen(DiagramWindow::Balken));
  EXPECT_FALSE(DiagramWindowOpen(DiagramWindow::Text));
  EXPECT_EQ(g_nKreis, 1);
  EXPECT_TRUE(frame->IsChecked(32806));
  EXPECT_FALSE(frame->IsChecked(32792));
  EXPECT_TRUE(frame->IsChecked(32796));
  EXPECT_FALSE(frame->IsChecked(32795));
  EXPECT_EQ(frame->MdiArea()->activeSubWindow(), DiagramWindowFrame(DiagramWindow::Mess)) << "in front";
  g_nLinLog = 2;
  g_nBalkKreisDiag = 0;
}

TEST_F(ViewCommands, ResetLayoutOpensAllThreeAtTheirDefaultPlaces) {
  g_wpDiagWindow.left = 10;
  g_wpDiagWindow.top = 10;
  g_wpDiagWindow.right = 300;
  g_wpDiagWindow.bottom = 200;
  ASSERT_TRUE(frame->ExecuteCommand(32794));
  ASSERT_TRUE(frame->ExecuteCommand(32861));
  for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Balken, DiagramWindow::Text})
    EXPECT_TRUE(DiagramWindowOpen(w)) << static_cast<int>(w);
  const QRect area = Client(frame);
  EXPECT_EQ(Geometry(DiagramWindow::Mess), DefaultPlacement(DiagramWindow::Mess, area.width(), area.height()));
  EXPECT_EQ(frame->MdiArea()->activeSubWindow(), DiagramWindowFrame(DiagramWindow::Mess));
}

TEST_F(ViewCommands, ScalesChartsAndBarsFollowTheirCommands) {
  g_nLinLog = 2;
  ASSERT_TRUE(frame->ExecuteCommand(32796));
  EXPECT_EQ(g_nLinLog, 3);
  EXPECT_TRUE(frame->IsChecked(32796));
  EXPECT_FALSE(frame->IsChecked(32795));
  ASSERT_TRUE(frame->ExecuteCommand(32795));
  EXPECT_EQ(g_nLinLog, 2);

  ASSERT_TRUE(frame->ExecuteCommand(32806));
  EXPECT_EQ(g_nKreis, 1);
  EXPECT_EQ(g_nBalkKreisDiag, 1);
  EXPECT_TRUE(frame->IsChecked(32806));
  EXPECT_FALSE(frame->IsChecked(32792));
  // The bar window takes the chart that is ticked.
  ASSERT_TRUE(frame->ExecuteCommand(32792));
  g_nKreis = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  EXPECT_EQ(g_nKreis, 0);

  ASSERT_TRUE(frame->ToolBar()->isVisible());
  ASSERT_TRUE(frame->ExecuteCommand(59392));
  EXPECT_FALSE(frame->ToolBar()->isVisible());
  EXPECT_FALSE(frame->IsChecked(59392));
  ASSERT_TRUE(frame->ExecuteCommand(59392));
  EXPECT_TRUE(frame->ToolBar()->isVisible());
  ASSERT_TRUE(frame->ExecuteCommand(59393));
  EXPECT_FALSE(frame->StatusBar()->isVisible());
  EXPECT_FALSE(frame->IsChecked(59393));
  ASSERT_TRUE(frame->ExecuteCommand(59393));
  ASSERT_TRUE(frame->ToolBar2());
  ASSERT_TRUE(frame->ExecuteCommand(32859));
  EXPECT_EQ(frame->ToolBar2()->isVisible(), frame->IsChecked(32859));
}

TEST_F(ViewCommands, PrintingWithoutADiagramWindowDoesNothing) {
  ASSERT_TRUE(frame->ExecuteCommand(57607));
  ASSERT_TRUE(frame->ExecuteCommand(57609));
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ViewCommands, TrainingModeNeedsSamplesAndShowsTheTrainingBar) {
  g_nSamples = 0;
  ASSERT_TRUE(frame->ExecuteCommand(32813));
  EXPECT_EQ(BoxIds(), std::vector<UINT>{1415});
  EXPECT_FALSE(g_bTrainingMode);
  g_nSamples = 5;
  ASSERT_TRUE(frame->ExecuteCommand(32813));
  EXPECT_TRUE(g_bTrainingMode);
  EXPECT_TRUE(frame->TrainingBar()->isVisible());
  EXPECT_TRUE(frame->IsChecked(32813));
  ASSERT_TRUE(frame->ExecuteCommand(32813));
  EXPECT_FALSE(g_bTrainingMode);
  EXPECT_FALSE(frame->TrainingBar()->isVisible());
  g_nSamples = 0;
}

TEST_F(ViewCommands, ButtonsAndKeysFollowTheStateRulesWithoutAMenuOpening) {
  frame->m_bInstrumentPresent = 0;
  Pump(300);
  EXPECT_FALSE(frame->IsEnabled(32791)) << "Start is greyed without an instrument";
  frame->m_bInstrumentPresent = 1;
  Pump(300);
  EXPECT_TRUE(frame->IsEnabled(32791));
  g_bMessungRunning = 1;
  Pump(300);
  EXPECT_FALSE(frame->IsEnabled(32791)) << "a run set by a worker greys it as well";
  EXPECT_TRUE(frame->IsEnabled(32797));
  g_bMessungRunning = 0;
}

TEST_F(ViewCommands, EscapeStopsTheRunWhereverTheFocusIs) {
  g_nDeviceType = 31;
  ASSERT_TRUE(frame->ExecuteCommand(32794));
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  g_bMessungRunning = 1;
  QWidget* view = static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Mess))->widget();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(services->Count("EndMessung"), 1);
  EXPECT_EQ(g_bMessungRunning, 0);
}

TEST_F(ViewCommands, ArrowKeysInAViewMoveTheTimeCursor) {
  g_nSamples = 20;
  g_nCurSample = 5;
  ASSERT_TRUE(frame->ExecuteCommand(32794));
  QWidget* view = static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Mess))->widget();
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(g_nCurSample, 6);
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(g_nCurSample, 20);
  g_nSamples = 0;
}

TEST(Placement, TheMainWindowsSavedRectangleLandsOnTodaysScreen) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect avail = screen->availableGeometry();
  EXPECT_TRUE(avail.contains(OnScreenRect(QRect(avail.right() + 3000, avail.bottom() + 2000, 400, 300))));
  const QRect inside(avail.left() + 10, avail.top() + 10, 300, 200);
  EXPECT_EQ(OnScreenRect(inside), inside);
}

TEST_F(ViewCommands, PageSetupTakesTheMarginsAfterOkAndKeepsThemAfterCancel) {
  g_rcMargins = PageMargins{};  // 25 on every side
  auto answer = [](bool ok, std::vector<std::pair<int, const char*>> entries, const char* png) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (const auto& [id, text] : entries) qobject_cast<QLineEdit*>(platform::DialogItem(dialog, id))->setText(text);
      if (png) velmora::testing::SaveWidgetPng(dialog, png);
      qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, ok ? IDOK : IDCANCEL))->click();
    });
  };
  answer(false, {{1108, "99"}}, nullptr);
  ASSERT_TRUE(frame->ExecuteCommand(57605));
  EXPECT_EQ(g_rcMargins.left, 25);
  // Left 10, top 15, right 20, bottom 25.
  answer(true, {{1108, "10"}, {1110, "15"}, {1109, "20"}, {1107, "25"}}, "dialog_211_page_setup_en");
  ASSERT_TRUE(frame->ExecuteCommand(57605));
  EXPECT_EQ(g_rcMargins.left, 10);
  EXPECT_EQ(g_rcMargins.top, 15);
  EXPECT_EQ(g_rcMargins.right, 20);
  EXPECT_EQ(g_rcMargins.bottom, 25);
  g_rcMargins = PageMargins{};
}

TEST_F(ViewCommands, PageSetupDialogGivesLeftTopRightBottomAndKeepsAFieldThatIsNoNumber) {
  CPageSetupDlg dialog(frame);
  dialog.SetMargins(1, 2, 3, 4);  // left, right, top, bottom
  int out[4] = {};
  EXPECT_EQ(dialog.GetMargins(out), out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 3, 2, 4}));
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.ItemAs<QLineEdit>(1109)->text(), "2");
  dialog.ItemAs<QLineEdit>(1110)->setText("x");
  dialog.ItemAs<QLineEdit>(1107)->setText("-7");
  dialog.OnOK();
  EXPECT_EQ(dialog.Result(), IDOK);
  dialog.GetMargins(out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 3, 2, -7}));
}

TEST(PageSetupDialog, GermanTemplateShowsItsFields) {
  auto loaded = platform::LanguageLibrary::Load("vlresd", QString::fromStdString(velmora::testing::BinDir()));
  ASSERT_TRUE(loaded.library);
  std::unique_ptr<QWidget> dialog(loaded.library->LoadDialog(211));
  ASSERT_TRUE(dialog);
  for (int id : {1107, 1108, 1109, 1110, IDOK, IDCANCEL}) EXPECT_NE(platform::DialogItem(dialog.get(), id), nullptr) << id;
  velmora::testing::SaveWidgetPng(dialog.get(), "dialog_211_page_setup_de");
}

TEST_F(ViewCommands, HelpOpensThePageOfTheBundlesLanguage) {
  QUrl opened;
  platform::qt::SetHelpUrlOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  ASSERT_TRUE(frame->ExecuteCommand(57670));
  platform::qt::SetHelpUrlOpener(nullptr);
  EXPECT_TRUE(ui.boxes().empty()) << "the page is there";
  EXPECT_TRUE(opened.isLocalFile());
  EXPECT_TRUE(opened.toLocalFile().endsWith(QString::fromStdString("/help/" + Str(4223)))) << opened.toString().toStdString();
}
