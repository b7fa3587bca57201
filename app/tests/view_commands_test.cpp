// The analysis and view commands on a started frame: the method mask, the
// analysis run's messages, the three diagram windows with their placements,
// the layout at start and its reset, scales, bars, printing without a window,
// and the frame's upkeep (states between commands, Escape, the title).
#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <cstring>

#include "controls/small_dialogs.h"
#include "app/file_commands.h"
#include "app/page_setup_dialog.h"
#include "app/tests/frame_fixture.h"
#include "app/training_commands.h"
#include "app/view_commands.h"
#include "app/wiring.h"
#include "data/datei.h"
#include "diagrams/display_globals.h"
#include "diagrams/views.h"
#include "instruments/ui/device_info_ctrl.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/qt/testing/qt_test_support.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"
#include "recognition/training.h"
#include "recognition/ui/training_bar.h"
#include "recognition/ui/value_table_dialog.h"

using namespace velmora::app;
using frametest::FrameTest;
using frametest::Str;

namespace {

// Delivers what is already queued; with a positive ms it then keeps the event loop running that
// long, so that timers and later messages get their turn too.
void Pump(int ms = 0) {
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
}

// The subwindow's rectangle in the coordinates of the MDI viewport. Without a frame it is a null
// rectangle, so a comparison fails instead of crashing.
QRect Geometry(DiagramWindow w) {
  QWidget* sub = DiagramWindowFrame(w);
  return sub ? sub->geometry() : QRect();
}

// Has its origin at 0,0 and not at the viewport's place in the frame, so it can be compared
// directly with what Geometry returns.
QRect Client(CMainFrame* frame) { return QRect(QPoint(0, 0), frame->MdiArea()->viewport()->size()); }

// Gives each test the same start: no diagram window open, no saved placement, a normal frame of
// 1200 by 800 and no recorded message box. The tests work on program-wide globals, so many of them
// put their values back at the end.
class ViewCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Start-up restored the windows of the settings: begin with none open.
    for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Balken, DiagramWindow::Text})
      if (DiagramWindowOpen(w)) ToggleDiagramWindow(*frame, w);
    // Cleared only after the windows are closed, because an open window writes its placement back
    // when it moves. With an empty placement a window opens at its default place.
    for (WindowPlacement* wp : {&g_wpDiagWindow, &g_wpBarPolarWindow, &g_wpTextWindow}) *wp = WindowPlacement();
    frame->showNormal();
    frame->resize(1200, 800);
    Pump();
    // Forgets boxes recorded during start-up, so that BoxIds and ui.boxes() hold only what the
    // test itself causes.
    ui.Clear();
  }
};

}  // namespace

// Each row is one command on one start mask. Mask 0x3 with 32777 loses bit 0x1 and leaves 0x2,
// while mask 0x1 with the same command stays 0x1, as it would otherwise become empty. In the last
// row 0x12 loses both of its bits to 0x1000.
TEST(MethodMask, ClassifiersToggleProjectionsReplaceAndTheLastClassifierStays) {
  struct Case {
    DWORD mask;
    UINT id;
    // Whether a trained net is at hand; the rows for 32810 show that the bit 0x8 is added only
    // when this is true.
    bool net;
    DWORD expected;
    // The flag MethodMaskAfter reports through its last argument. Of these rows only the one with
    // an empty mask and no net expects it to be set.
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
    // Starts as false in each round, so the true of the one row that sets it cannot carry over
    // into the next.
    bool ends = false;
    EXPECT_EQ(MethodMaskAfter(c.mask, c.id, c.net, &ends), c.expected) << std::hex << c.mask << " " << std::dec << c.id;
    EXPECT_EQ(ends, c.ends) << c.id;
  }
}

TEST(AnalyseResult, EveryCodeHasItsMessage) {
  // Code 0 is success and gives string 0, which means no message. Several codes share 4176, among
  // them the negative one, and 13 and 14 share 285.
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
    // The id is taken from the mapping and not written as 285, so the test follows the text a user
    // would get. Code 14 maps to the same string and is covered with it.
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
    // Compared without regard to case and anywhere in the text, so that a German compound ending
    // in "datei" is found as well as the word by itself.
    EXPECT_FALSE(QString::fromStdString(*text).contains(QLatin1String(file), Qt::CaseInsensitive))
        << bundle << ": " << *text;
  }
}

// PlaceOnArea gets the window, the screens there are now and the primary one as plain rectangles,
// so the cases don't depend on the screens of the machine that runs the test.
TEST(Placement, AWindowOffEveryScreenComesOntoThePrimaryOne) {
  const QRect primary(0, 0, 1920, 1080);
  const QRect second(1920, 0, 1280, 1024);
  // On a screen of today: kept, also partly off its edge.
  EXPECT_EQ(PlaceOnArea(QRect(100, 100, 800, 600), {primary, second}, primary), QRect(100, 100, 800, 600));
  EXPECT_EQ(PlaceOnArea(QRect(2000, 50, 800, 600), {primary, second}, primary), QRect(2000, 50, 800, 600));
  // Columns 1500 to 2299 pass the right edge of the only screen, but 420 columns and 180 rows stay
  // visible, which is enough to leave the window alone.
  EXPECT_EQ(PlaceOnArea(QRect(1500, 900, 800, 600), {primary}, primary), QRect(1500, 900, 800, 600));
  // On a screen that is gone, or above every screen: onto the primary one.
  EXPECT_EQ(PlaceOnArea(QRect(3500, 200, 800, 600), {primary}, primary), QRect(1120, 200, 800, 600));
  // Each axis is pulled in by itself and no further than needed. Above, x 3500 becomes 1920 - 800
  // = 1120 while y stays 200; here both coordinates are negative and become 0.
  EXPECT_EQ(PlaceOnArea(QRect(-3000, -2000, 800, 600), {primary}, primary), QRect(0, 0, 800, 600));
  // Rows -500 to 99 still overlap the screen, yet the window moves: its top edge lies above the
  // screen, and there the title bar could not be reached. Only y changes, from -500 to 0.
  EXPECT_EQ(PlaceOnArea(QRect(100, -500, 800, 600), {primary}, primary), QRect(100, 0, 800, 600));
  // Larger than the screen: shrunk to it.
  EXPECT_EQ(PlaceOnArea(QRect(5000, 5000, 4000, 3000), {primary}, primary), primary);
}

// The title is joined from the program name and two file names, each of which may be empty. The
// cases leave out the first, the second and both; the last one has both and must come through
// unchanged.
TEST(Title, EmptyPartsLeaveNoSeparator) {
  EXPECT_EQ(TidyTitle("Velmora -  - C:/m/a.mus"), "Velmora - C:/m/a.mus");
  EXPECT_EQ(TidyTitle("Velmora - /m/a.nos - "), "Velmora - /m/a.nos");
  EXPECT_EQ(TidyTitle("Velmora -  - "), "Velmora");
  EXPECT_EQ(TidyTitle("Velmora - a.nos - b.mus"), "Velmora - a.nos - b.mus");
}

TEST(QtTranslations, TheGermanBundleTranslatesQtsOwnDialogs) {
  LoadQtTranslations(true);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  // Switching off has to take the German translator out again, so that Qt falls back to its own
  // source text. It also leaves English behind for the tests that follow.
  LoadQtTranslations(false);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(QtTranslations, FileDialogsShowTypesAndDatesInTheBundlesLanguage) {
  // Calls the protected, virtual initStyleOption of the dialog's delegate.
  struct Open : QStyledItemDelegate {
    // Naming the inherited member through Open satisfies the access check for a protected member.
    // The call through the pointer is still virtual, so the override of the dialog's own delegate
    // runs.
    static void Init(const QStyledItemDelegate* delegate, QStyleOptionViewItem* option, const QModelIndex& index) {
      (delegate->*(&Open::initStyleOption))(option, index);
    }
  };
  const QString folder = QString::fromStdString(velmora::testing::TestDir()) + "/file_dialog";
  QDir().mkpath(folder);
  QFile file(folder + "/notes.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("text\r\n");
  // Closed before a dialog looks at the folder, so that the text is on disk and the modification
  // time has settled.
  file.close();
  // Keeps the type text of each round, since the two can be compared only after both languages
  // have run.
  std::map<bool, QString> types;
  for (bool german : {true, false}) {
    // Comes before the dialog is built, so that the dialog is created and filled under the
    // language being tested.
    LoadQtTranslations(german);
    QFileDialog dialog(nullptr, QString(), folder);
    // The platform's native dialog has no Qt widgets inside, so the lookups of the tree and the
    // model below would find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(500, 300);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(tree && model);
    QModelIndex source;
    // The model reads folders in the background, so the entry is polled for up to five seconds.
    // The lambda also stores the index it finds in source, which the rest of the round uses.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (source = model->index(folder + "/notes.txt")).isValid() && model->rowCount(source.parent()) > 0;
        },
        5000));
    // The entry can be there before its details have been gathered. Column 2 holds the file type,
    // and an empty text there means it has not arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->data(source.siblingAtColumn(2)).toString().isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    types[german] = model->data(source.siblingAtColumn(2)).toString();
    // The date as the view shows it.
    QModelIndex shown = source.siblingAtColumn(3);
    // The tree may show the files through a proxy model. Its delegate works with indexes of the
    // model the view holds, so the source index is mapped first.
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(tree->model())) shown = proxy->mapFromSource(shown);
    QStyleOptionViewItem option;
    auto* delegate = qobject_cast<QStyledItemDelegate*>(tree->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    Open::Init(delegate, &option, shown);
    const QLocale language =
        german ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedStates);
    // The expected text is formatted with an explicit locale, so the result doesn't depend on the
    // regional settings of the machine.
    EXPECT_EQ(option.text, language.toString(model->lastModified(source), QLocale::ShortFormat)) << german;
    // The type and date columns are as wide as their texts.
    EXPECT_GE(tree->header()->sectionSize(2), tree->fontMetrics().horizontalAdvance(types[german])) << german;
    EXPECT_GE(tree->header()->sectionSize(3), tree->fontMetrics().horizontalAdvance(option.text)) << german;
  }
  EXPECT_NE(types[true], types[false]) << "the file type in German";
}

TEST_F(ViewCommands, MethodCommandsRerunAnOpenAnalysisAndTickTheMenu) {
  // One classifier to begin with. The command 32808 adds bit 0x2, which gives 0x3, and both menu
  // entries must then be ticked.
  g_MethodFlags = 0x1;
  ASSERT_TRUE(frame->ExecuteCommand(32808));
  EXPECT_EQ(g_MethodFlags, 0x3u);
  EXPECT_TRUE(frame->IsChecked(32808));
  EXPECT_TRUE(frame->IsChecked(32777));
  EXPECT_TRUE(ui.boxes().empty()) << "no analysis shown: none runs";
  // With an analysis shown the command re-runs it (here: no patterns).
  g_nAnalyseView = 1;
  // Without patterns a run stops at once with box 4167. That box is the sign that the command did
  // start the analysis again.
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
  // Three patterns get past the refusal tested above, so the next box can only come from the zero
  // point phase.
  g_nPatterns = 3;
  g_bRunMode = 0;
  g_bZeroPointPhase = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32812));
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4168});
  // The phase and the pattern count are globals that outlive this test, so they go back to their
  // idle values.
  g_bZeroPointPhase = 0;
  g_nPatterns = 0;
}

TEST_F(ViewCommands, AFailedAnalysisShowsItsMessageRestoresTheModeAndClearsEveryDoneByte) {
  ASSERT_EQ(CAnalyseResults::AllocResults(), 0);
  ASSERT_NE(g_pMethodDone, nullptr);
  // One byte more than g_nMaxDataVectors, because samples count from 1 and the last one uses the
  // index g_nMaxDataVectors itself. Everything is set to 1 so that a byte the run forgets to clear
  // shows up.
  std::memset(g_pMethodDone, 1, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
  g_nPatterns = 2;
  g_MethodFlags = 0;  // no method: the analysis answers 1
  g_nAnalyseMode = 5;
  g_nAnalyseView = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32814));  // back to the measurement display
  EXPECT_EQ(g_nAnalyseView, 0);
  EXPECT_EQ(g_szTextTitle, Str(4162));
  // Allocated and filled again, so that the run below starts with each byte at 1, whatever the
  // command above did with the results.
  ASSERT_EQ(CAnalyseResults::AllocResults(), 0);
  std::memset(g_pMethodDone, 1, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
  g_nAnalyseMode = 5;
  // Called directly and not through a command. With the empty method mask the analysis answers 1,
  // which AnalyseResultString turns into 4171.
  RunZiradezi(*frame);
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4171});
  EXPECT_EQ(g_nAnalyseView, 0);
  EXPECT_EQ(g_nAnalyseMode, 5) << "the kept mode comes back";
  EXPECT_EQ(g_szTextTitle, Str(4170));
  // The first and the last byte stand for the whole block: a clear that is one byte short would
  // leave the last one at 1.
  EXPECT_EQ(g_pMethodDone[0], 0);
  EXPECT_EQ(g_pMethodDone[g_nMaxDataVectors], 0) << "the last sample's byte too";
  CAnalyseResults::FreeResults();
  g_nPatterns = 0;
}

TEST_F(ViewCommands, EachWindowOpensAtItsDefaultPlaceAndClosesWithItsCommand) {
  const QRect area = Client(frame);
  const int w = area.width(), h = area.height();
  // Uses the same expression and the same truncation as the layout, so both round alike. For a
  // client area of 1000 by 600 it gives 700: the measurement window takes columns 0 to 699, the
  // other two 700 to 999.
  const int split = static_cast<int>(0.75 * w - 50);
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  ASSERT_TRUE(DiagramWindowOpen(DiagramWindow::Balken));
  // A QRect built from two points includes both corners, hence the -1 in w - 1 and h - 1.
  EXPECT_EQ(Geometry(DiagramWindow::Balken), QRect(QPoint(split, h / 2), QPoint(w - 1, h - 1)))
      << "the lower right quarter beside the measurement window";
  // Opening has to set the tick, the frame's flag, the value start-up reads to reopen the window,
  // the frame handle and the view slot together. Closing it further down must undo each of these.
  EXPECT_TRUE(frame->IsChecked(32793));
  EXPECT_TRUE(frame->m_bBalkenOpen);
  EXPECT_EQ(g_nIsBalkKreisDispl, 1);
  EXPECT_NE(g_hBalkenFrame.load(), platform::kNoWindow);
  EXPECT_TRUE(g_pBalkenViewWnd);

  ASSERT_TRUE(frame->ExecuteCommand(32805));
  // The text window ends at row h / 2 - 1 and the bar window begins at row h / 2, so the two share
  // the right-hand column without overlapping.
  EXPECT_EQ(Geometry(DiagramWindow::Text), QRect(QPoint(split, 0), QPoint(w - 1, h / 2 - 1)));
  EXPECT_EQ(DiagramWindowFrame(DiagramWindow::Text)->windowTitle().toStdString(), Str(4162));
  ASSERT_TRUE(frame->ExecuteCommand(32794));
  EXPECT_EQ(Geometry(DiagramWindow::Mess), QRect(QPoint(0, 0), QPoint(split - 1, h - 1)));
  EXPECT_TRUE(g_pMessViewWnd);
  // Lets the three windows paint before the picture of the frame is saved.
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
  // Closing by the box doesn't go through the command, so the frame learns of it only from a
  // message that has to be delivered first.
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
    // This command opens all three windows at their default places, whichever were open before, so
    // both rounds can use it.
    ASSERT_TRUE(frame->ExecuteCommand(32861));
    Pump(20);
    const QRect area = Client(frame);
    const QRect text = Geometry(DiagramWindow::Text), bars = Geometry(DiagramWindow::Balken),
                mess = Geometry(DiagramWindow::Mess);
    auto* view = qobject_cast<QAbstractScrollArea*>(static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Text))->widget());
    ASSERT_NE(view, nullptr);
    // Measured on the viewport, because a scroll bar and the frame take their share of the
    // subwindow's width and the table can't use it.
    EXPECT_GE(view->viewport()->width(), SensorTableWidth());
    EXPECT_EQ(text.right(), area.width() - 1);
    EXPECT_EQ(bars.left(), text.left());
    EXPECT_EQ(mess.right(), text.left() - 1) << "side by side, not over each other";
    // Only the wide frame keeps the plain split. A client width of 800 would put it at 0.75 * 800
    // - 50 = 550 and leave 250 pixels for the table.
    if (frameWidth == 1200)
      EXPECT_EQ(text.left(), static_cast<int>(0.75 * area.width() - 50));
    else
      velmora::testing::SaveWidgetPng(frame, "main_window_three_diagrams_narrow");
    // Clears what this round stored, so that the second width doesn't start from placements made
    // for the first.
    for (WindowPlacement* wp : {&g_wpDiagWindow, &g_wpBarPolarWindow, &g_wpTextWindow}) *wp = WindowPlacement();
  }
}

TEST_F(ViewCommands, ASavedPlacementComesBackAndOneOffTheClientAreaIsMovedOntoIt) {
  // In a placement right and bottom lie one past the last pixel, unlike QRect::right(). So 40 to
  // 440 is a width of 400, and 30 to 330 a height of 300.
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
  // Closes the window, so that the values written next are read when it opens again and not
  // replaced by those of the open window.
  ASSERT_TRUE(frame->ExecuteCommand(32793));

  // A placement saved on a larger screen lies outside today's client area.
  g_wpBarPolarWindow.left = 5000;
  g_wpBarPolarWindow.top = 4000;
  g_wpBarPolarWindow.right = 5400;
  g_wpBarPolarWindow.bottom = 4300;
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  const QRect g = Geometry(DiagramWindow::Balken);
  EXPECT_EQ(g.size(), QSize(400, 300));
  // The size is kept and only the position changes. The whole rectangle must lie in the client
  // area, which is stricter than the partial overlap PlaceOnArea accepts for the main window.
  EXPECT_TRUE(Client(frame).contains(g)) << g.x() << "," << g.y();
}

TEST_F(ViewCommands, StartUpRestoresTheWindowsOfTheLastEndAndTheDisplayMode) {
  g_nIsMessDispl = 1;
  g_nIsBalkKreisDispl = 1;
  g_nIsWiederstandWerteDispl = 0;
  // The chart kept in the settings. Restoring has to carry it over into g_nKreis, the value in
  // use, and into the ticks of 32792 and 32806.
  g_nBalkKreisDiag = 1;
  g_nLinLog = 3;
  // Called directly because the frame of the fixture has already started and its restored windows
  // were closed in SetUp.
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
  // The scale and the chart go back to the values other tests expect, since nothing in SetUp
  // resets them.
  g_nLinLog = 2;
  g_nBalkKreisDiag = 0;
}

TEST_F(ViewCommands, ResetLayoutOpensAllThreeAtTheirDefaultPlaces) {
  // The measurement window opens first at a place of its own, so the reset must also move an open
  // window with a saved placement and not merely open the two that are missing.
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
  // 32795 and 32796 are a pair that excludes each other: the first sets g_nLinLog to 2, the second
  // to 3, and the tick moves along.
  ASSERT_TRUE(frame->ExecuteCommand(32796));
  EXPECT_EQ(g_nLinLog, 3);
  EXPECT_TRUE(frame->IsChecked(32796));
  EXPECT_FALSE(frame->IsChecked(32795));
  ASSERT_TRUE(frame->ExecuteCommand(32795));
  EXPECT_EQ(g_nLinLog, 2);

  ASSERT_TRUE(frame->ExecuteCommand(32806));
  // The command writes the value in use and the one kept for the next start. Without the second,
  // RestoreDiagramWindows would bring back the old chart.
  EXPECT_EQ(g_nKreis, 1);
  EXPECT_EQ(g_nBalkKreisDiag, 1);
  EXPECT_TRUE(frame->IsChecked(32806));
  EXPECT_FALSE(frame->IsChecked(32792));
  // The bar window takes the chart that is ticked.
  ASSERT_TRUE(frame->ExecuteCommand(32792));
  // Set behind the commands' back, so that it disagrees with the tick of 32792. Opening the bar
  // window has to put it back to 0.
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
  // Compares the bar with its tick and not with a fixed state, so it holds whether the command
  // showed the bar or hid it.
  EXPECT_EQ(frame->ToolBar2()->isVisible(), frame->IsChecked(32859));
}

TEST_F(ViewCommands, PrintingWithoutADiagramWindowDoesNothing) {
  // The fixture leaves no diagram window open. Both commands still count as handled, and neither
  // may put up a box.
  ASSERT_TRUE(frame->ExecuteCommand(57607));
  ASSERT_TRUE(frame->ExecuteCommand(57609));
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ViewCommands, TrainingModeNeedsSamplesAndShowsTheTrainingBar) {
  // Without samples the mode must stay off and the reason must appear as box 1415. With five
  // samples the same command switches the mode on, and a second call switches it off again.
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
  // No command runs in between; the wait gives the frame's own upkeep the time to notice the
  // changed value and refresh the states.
  Pump(300);
  EXPECT_FALSE(frame->IsEnabled(32791)) << "Start is greyed without an instrument";
  frame->m_bInstrumentPresent = 1;
  Pump(300);
  EXPECT_TRUE(frame->IsEnabled(32791));
  // Written directly, the way a worker thread would do it, so no command tells the frame that the
  // run has begun.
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
  // Keyboard focus works only in the active window, so the test can't go on until the frame has
  // become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  g_bMessungRunning = 1;
  QWidget* view = static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Mess))->widget();
  view->setFocus();
  // Sent to the view inside the subwindow and not to the frame, so the frame has to catch the key
  // on its way to a child.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(services->Count("EndMessung"), 1);
  EXPECT_EQ(g_bMessungRunning, 0);
}

TEST_F(ViewCommands, ArrowKeysInAViewMoveTheTimeCursor) {
  g_nSamples = 20;
  // Samples count from 1. Right moves from 5 to 6, and End goes to 20, which is g_nSamples itself
  // and not one less.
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
  // The test rectangles are built from the real screen's available area, so it works at any
  // resolution and with a task bar.
  const QRect avail = screen->availableGeometry();
  EXPECT_TRUE(avail.contains(OnScreenRect(QRect(avail.right() + 3000, avail.bottom() + 2000, 400, 300))));
  const QRect inside(avail.left() + 10, avail.top() + 10, 300, 200);
  EXPECT_EQ(OnScreenRect(inside), inside);
}

TEST_F(ViewCommands, PageSetupTakesTheMarginsAfterOkAndKeepsThemAfterCancel) {
  g_rcMargins = PageMargins{};  // 25 on every side
  // Prepares the answer before the command runs. ExecuteCommand doesn't return while the modal
  // dialog is open, but the dialog's event loop fires the zero timer, which fills in the fields
  // and clicks the button.
  auto answer = [](bool ok, std::vector<std::pair<int, const char*>> entries, const char* png) {
    // Captures by copy, because the parameters of answer are gone by the time the timer fires.
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (const auto& [id, text] : entries) qobject_cast<QLineEdit*>(platform::DialogItem(dialog, id))->setText(text);
      if (png) velmora::testing::SaveWidgetPng(dialog, png);
      qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, ok ? IDOK : IDCANCEL))->click();
    });
  };
  // The cancelled round enters 99 for the left margin, so the 25 checked below proves that the
  // entry was thrown away.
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
  // The two methods use different orders: SetMargins takes left, right, top, bottom and GetMargins
  // gives left, top, right, bottom. So 1, 2, 3, 4 comes out as 1, 3, 2, 4.
  dialog.SetMargins(1, 2, 3, 4);  // left, right, top, bottom
  int out[4] = {};
  EXPECT_EQ(dialog.GetMargins(out), out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 3, 2, 4}));
  // Creates and fills the dialog by hand, without a modal loop, so its controls can be used
  // directly. Before this point GetMargins works without any controls.
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.ItemAs<QLineEdit>(1109)->text(), "2");
  // A text that is no number leaves the top margin at its old 3, while -7 in the next field is a
  // number and is taken as the bottom margin.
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
  // The dialog comes back as a widget the caller owns, so it is held in a unique_ptr and deleted
  // at the end of the test.
  std::unique_ptr<QWidget> dialog(loaded.library->LoadDialog(211));
  ASSERT_TRUE(dialog);
  for (int id : {1107, 1108, 1109, 1110, IDOK, IDCANCEL}) EXPECT_NE(platform::DialogItem(dialog.get(), id), nullptr) << id;
  velmora::testing::SaveWidgetPng(dialog.get(), "dialog_211_page_setup_de");
}

TEST_F(ViewCommands, HelpOpensThePageOfTheBundlesLanguage) {
  QUrl opened;
  // Takes the place of the desktop's browser: the address is recorded, and true reports that it
  // was opened.
  platform::qt::SetHelpUrlOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  ASSERT_TRUE(frame->ExecuteCommand(57670));
  // Put back before the checks, because the lambda refers to a local variable and must not be
  // called once the test has ended.
  platform::qt::SetHelpUrlOpener(nullptr);
  EXPECT_TRUE(ui.boxes().empty()) << "the page is there";
  EXPECT_TRUE(opened.isLocalFile());
  EXPECT_TRUE(opened.toLocalFile().endsWith(QString::fromStdString("/help/" + Str(4223)))) << opened.toString().toStdString();
}

namespace {

// Qt's repaints, every box answered by its default button, the file dialog
// by one path.
struct QtRepaints : platform::qt::QtUiServices {
  // Installs itself and keeps the services that were active before. The destructor puts those
  // back, so the exchange lasts as long as the object does, even if an assertion leaves the test
  // early.
  QtRepaints() : previous(platform::InstallUiServices(this)) {}
  ~QtRepaints() override { platform::InstallUiServices(previous); }
  // Answers from the style of the box without showing it; a real box would wait for a click that
  // never comes.
  int MessageBox(const platform::MessageBoxRequest& r) override { return platform::DefaultMessageBoxAnswer(r.style); }
  int ShowErrorBox(const platform::MessageBoxRequest& r) override { return platform::DefaultMessageBoxAnswer(r.style); }
  platform::UiServices* previous;
};

struct OnePath : FileUi {
  std::string path;
  // An empty path stands for Cancel: the result is false and the command has no file to work on.
  bool RunFileDialog(FileDialogRequest& r) override {
    r.path = path;
    return !path.empty();
  }
};

}  // namespace

// What a command changes shows in every open window at once, whatever the
// windows held before (here a stale red picture).
TEST_F(ViewCommands, NewOpenAndAnalysisRepaintEveryOpenWindow) {
  // Stands in for the fixture's services until the test returns, so that a repaint request reaches
  // the real windows.
  QtRepaints qt;
  for (UINT id : {32794u, 32793u, 32805u}) ASSERT_TRUE(frame->ExecuteCommand(id));
  g_nSamples = 4;
  g_nMeasChannels = g_nChannels;
  // Samples and channels both count from 1. The values differ by sample and channel, for instance
  // 1.0 + 0.1 * 2 * 3 = 1.6 for sample 2 and channel 3.
  for (int s = 1; s <= 4; ++s)
    for (int c = 1; c <= g_nChannels; ++c) g_pMessDaten->SetAt(1.0f + 0.1f * s * c, s, c);
  const std::string path = velmora::testing::TestDir() + "/four.nos";
  ASSERT_EQ(CDatei::WriteMeasurementFile(path.c_str(), false), 0);
  g_bMessSaved = 1;
  for (int p = 1; p <= 4; ++p) {
    // Gives the classes 2, 1, 2, 1, so each of the two substances has two patterns to be compared
    // with.
    g_pMusterKlasse->SetAt(1 + p % 2, p);
    for (int c = 1; c <= g_nChannels; ++c) g_pMusterDaten->SetAt(1.0f + 0.1f * p * c, p, c);
  }
  g_SubstanceNames = {"A", "B"};
  g_nSubstances = 2;
  g_nPatterns = 4;
  g_nPatternChannels = g_nChannels;
  g_MethodFlags = ALGO_EUKLID;
  // Kept here as well as handed over, because the path is filled in only when the "open" step
  // runs.
  auto files = std::make_shared<OnePath>();
  InstallFileUi(files);
  // The order counts: "open" reads back the file written above after "new" has run, and the
  // analysis then has a measurement to work on.
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"new", [&] { frame->ExecuteCommand(32779); }},
      {"open",
       [&] {
         files->path = path;
         frame->ExecuteCommand(32780);
       }},
      {"analysis", [&] { frame->ExecuteCommand(32812); }},
  };
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    // Lets pending repaints finish first. One that arrived after the red fill would cover it and
    // hide a command that doesn't repaint.
    Pump(50);
    for (const CViewWindowSlot* slot : {&g_pMessViewWnd, &g_pBalkenViewWnd, &g_pTextViewWnd}) {
      CWndPtr wnd = slot->get();
      ASSERT_TRUE(wnd);
      // Draws straight onto the window's surface, past its own painting. The device context is
      // released at the end of each round.
      CClientDC dc(wnd);
      dc.FillSolidRect(wnd->GetClientRect(), RGB(255, 0, 0));
    }
    command();
    Pump(100);
    int n = 0;
    // One pixel near the corner is enough, since the red covered the whole client area; any other
    // colour there means the window was drawn again.
    for (const CViewWindowSlot* slot : {&g_pMessViewWnd, &g_pBalkenViewWnd, &g_pTextViewWnd})
      EXPECT_NE(slot->get()->Snapshot().pixel(2, 2), qRgb(255, 0, 0)) << "window " << n++;
  }
  InstallFileUi(nullptr);
  g_nPatterns = 0;
}

TEST_F(ViewCommands, CtrlCCopiesTheActiveWindowsPictureAndTheTextWindowItsWholePage) {
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Text}) {
    ToggleDiagramWindow(*frame, w);
    auto* sub = static_cast<QMdiSubWindow*>(DiagramWindowFrame(w));
    ASSERT_TRUE(sub);
    // The shortcut copies from the active subwindow, so the window must be active and have the
    // focus before the key is sent.
    frame->MdiArea()->setActiveSubWindow(sub);
    sub->widget()->setFocus();
    Pump(20);
    // Replaces whatever the clipboard held. Without it the picture of the first round would still
    // be there in the second, and a shortcut that did nothing would pass.
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(sub->widget(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = clipboard->image();
    ASSERT_FALSE(copied.isNull()) << "window " << int(w);
    auto* view = qobject_cast<QAbstractScrollArea*>(sub->widget());
    ASSERT_TRUE(view);
    // The measurement window is copied at exactly its visible size. The text page may be longer
    // than its window, so only a lower limit can be given for its height.
    if (w == DiagramWindow::Mess)
      EXPECT_EQ(copied.size(), view->viewport()->size());
    else  // the whole page, more than the window shows
      EXPECT_GE(copied.height(), view->viewport()->height());
  }
  // The Edit menu has the same command.
  QAction* copy = frame->Action(57634);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

// The popup the program shows for context help (the desktop's "what's this" window).
QWidget* HelpPopup() {
  // The popup's class is private to Qt, so it can be recognised only by its class name and not by
  // a cast.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->inherits("QWhatsThat")) return w;
  return nullptr;
}

TEST_F(ViewCommands, F1OnADialogsControlShowsItsTopicFromTheBundlesHelpSourceAtItsCorner) {
  // The topics come from the help source that string 4224 names, beside the help pages.
  const std::string general = ContextHelpPopupText(10003);
  // Topic 10003 yields the general text, which makes it the yardstick: an unknown topic must equal
  // it, and topics with a text of their own must differ.
  EXPECT_NE(general.find("No help text"), std::string::npos) << general;
  EXPECT_EQ(ContextHelpPopupText(1234), general) << "a topic without a text shows the general one";
  EXPECT_NE(ContextHelpPopupText(10001), general);
  EXPECT_NE(ContextHelpPopupText(10101), general);

  float value = 1;
  velmora::controls::CDlgTextField dialog(&value, frame);
  std::vector<std::string> shown;
  // Runs inside the event loop of DoModal, which doesn't return until the last step closes the
  // dialog.
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    for (auto [id, topic] : {std::pair{IDOK, 10001}, {1387, 10003}}) {
      QWidget* control = dialog.Item(id);
      // Leaves the loop without an assertion, so that the dialog is still closed below and DoModal
      // can return. The list is then too short and the comparison at the end fails.
      if (!window || !control) break;
      window->activateWindow();
      if (!QTest::qWaitForWindowActive(window)) break;
      control->setFocus();
      QTest::keyClick(control, Qt::Key_F1);
      QWidget* popup = HelpPopup();
      shown.push_back(popup ? popup->windowTitle().toStdString() : "no popup");
      // Allows two pixels, horizontal and vertical offsets added together, between the popup's
      // corner and that of the control.
      if (popup && (popup->geometry().topLeft() - control->mapToGlobal(QPoint(0, 0))).manhattanLength() > 2)
        shown.back() += " (away from the control)";
      // Closed before the next control has its turn, or HelpPopup could find this one again.
      if (popup) popup->close();
    }
    if (window) window->close();
  });
  dialog.DoModal();
  EXPECT_EQ(shown, (std::vector<std::string>{ContextHelpPopupText(10001), ContextHelpPopupText(10003)}));
  EXPECT_TRUE(ui.boxes().empty()) << "no page-not-found box";
}

TEST_F(ViewCommands, TheMainTitleKeepsTheFileNamesOfLongPathsWhicheverCommandSetsIt) {
  const std::string folder = "/data/measurements/of/a/very/long/series/in/the/laboratory/of/the/second/floor/";
  g_szMessFile = folder + "coffee_sample_17.nos";
  g_szMusterFile = folder + "coffee_patterns.mus";
  velmora::app::RefreshMainTitle(*frame);
  const std::string title = frame->windowTitle().toStdString();
  // Whatever sets the title has to arrive at the same text. The font is passed in because the room
  // a path takes depends on it.
  EXPECT_EQ(title, MeasurementTitle(frame->font()));
  // The folders give way, the file names stay whole.
  EXPECT_NE(title.find(".../coffee_sample_17.nos"), std::string::npos) << title;
  EXPECT_NE(title.find("coffee_patterns.mus"), std::string::npos) << title;
  // This is the single ellipsis character Qt puts in when it shortens a text. The program's own
  // shortening writes three dots, so finding it would mean the title was cut a second time.
  EXPECT_EQ(title.find("\u2026"), std::string::npos) << title;
  g_szMessFile.clear();
  g_szMusterFile.clear();
}

TEST_F(ViewCommands, WithTheMeasurementWindowClosedTheArrowKeysMoveTheBarsToTheNewSample) {
  g_nSamples = 3;
  g_nMeasChannels = g_nChannels;
  // Sample 1 rises from channel to channel by 10, while samples 2 and 3 are flat at 100, so the
  // bars of samples 1 and 2 can't look alike.
  for (int s = 1; s <= 3; ++s)
    for (int c = 1; c <= g_nChannels; ++c) g_pMessDaten->SetAt(s == 1 ? 10.0f * c : 100.0f, s, c);
  g_nCurSample = 1;
  g_nKreis = 0;
  ASSERT_TRUE(frame->ExecuteCommand(32793));
  ASSERT_FALSE(DiagramWindowOpen(DiagramWindow::Mess));
  QWidget* view = static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Balken))->widget();
  // Lets the first drawing finish, so that the later difference comes from the key and not from a
  // window still being painted.
  Pump(50);
  // What the window shows is its drawing surface (painting only copies it).
  const QImage before = g_pBalkenViewWnd.get()->Snapshot();
  // Goes to the bar view because the measurement window is closed, so this view has to handle the
  // arrow keys itself.
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(g_nCurSample, 2);
  EXPECT_NE(g_pBalkenViewWnd.get()->Snapshot(), before) << "the bars show sample 2";
  g_nSamples = 0;
}

TEST_F(ViewCommands, TheFloatingTrainingBarClosesLikeAWindowAndThatEndsTraining) {
  g_nSamples = 5;
  ASSERT_TRUE(frame->ExecuteCommand(32813));
  ASSERT_TRUE(g_bTrainingMode);
  QToolBar* bar = frame->TrainingBar();
  // A floating tool bar is a window of its own; only then do the title bar and the close box
  // checked next mean anything.
  EXPECT_TRUE(bar->isWindow());
  EXPECT_FALSE(bar->windowFlags() & Qt::FramelessWindowHint) << "a title bar to move it by";
  EXPECT_TRUE(bar->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(bar->windowTitle().isEmpty());
  bar->close();
  // Training ends in answer to the closing, so the messages have to be delivered before the flag
  // is read.
  Pump(20);
  EXPECT_FALSE(g_bTrainingMode);
  EXPECT_FALSE(bar->isVisible());
  // Refreshes the ticks at once instead of waiting for the frame's upkeep to do it.
  frame->UpdateCommandStates();
  EXPECT_FALSE(frame->IsChecked(32813));
  g_nSamples = 0;
}

TEST_F(ViewCommands, TheValueTableHandsTheFramesAcceleratorsToTheFrame) {
  int opened = 0;
  platform::qt::SetHelpUrlOpener([&](const QUrl&) {
    ++opened;
    return true;
  });
  velmora::recui::CTrainingBar* bar = TrainingBar();
  // Each link of the chain is checked before the next is used, as the table's dialog is reached
  // only through the bar.
  ASSERT_TRUE(bar && bar->ValueTable() && bar->ValueTable()->Dialog());
  QDialog* table = bar->ValueTable()->Dialog();
  g_nSamples = 5;
  ASSERT_TRUE(frame->ExecuteCommand(32813));  // training mode shows the bar, the table's owner
  table->show();
  QApplication::setActiveWindow(table);
  ASSERT_TRUE(QTest::qWaitForWindowActive(table));
  ASSERT_EQ(QApplication::activeWindow(), table);
  QTest::keyClick(table, Qt::Key_F1);  // the frame's help command
  // Put back before the table is hidden, since the lambda counts in a local variable.
  platform::qt::SetHelpUrlOpener(nullptr);
  table->hide();
  ASSERT_TRUE(frame->ExecuteCommand(32813));
  g_nSamples = 0;
  // Checked after everything has been put back, so a failure doesn't leave training mode on.
  // Exactly one page may open: the key must reach the frame, and only once.
  EXPECT_EQ(opened, 1);
}

TEST_F(ViewCommands, TheDataDialogsShowTheMethodInTheReportDialog) {
  g_szMessFile = "/data/run.nos";
  g_szMusterFile = "/data/patterns.mus";
  g_MessMethod.m_nSections = 0x01;  // the measurement section
  for (UINT command : {32815u, 32816u}) {
    std::string report;
    // Two modal dialogs run inside each other here. This timer fires in the loop of the data
    // dialog, which ExecuteCommand is waiting for.
    QTimer::singleShot(0, [&] {
      QWidget* data = QApplication::activeModalWidget();
      auto* show = data ? qobject_cast<QAbstractButton*>(platform::DialogItem(data, 1039)) : nullptr;
      if (show) {
        // Set up before the click, because click() returns only once the report dialog has closed;
        // this timer is what reads and closes it.
        QTimer::singleShot(0, [&] {
          QWidget* shown = QApplication::activeModalWidget();
          if (auto* dlg = qobject_cast<CReportDlg*>(shown)) {
            report = "report:" + dlg->Control()->toPlainText().toStdString();
            dlg->reject();
          }
        });
        show->click();
      }
      // Ends the outer dialog even if its button was not found, so that the command returns and
      // the test can fail instead of hanging.
      if (data) data->close();
    });
    ASSERT_TRUE(frame->ExecuteCommand(command));
    // The prefix tells two failures apart in the message: an empty string means no report dialog
    // was seen, the bare prefix that it had no text. Neither is longer than the prefix, so both
    // fail.
    EXPECT_GT(report.size(), std::string("report:").size()) << "command " << command << ": " << report;
  }
  g_szMessFile.clear();
  g_szMusterFile.clear();
}
