/*
 * Checks progress shown in several ways: a dialog that keeps its owner disabled while it exists,
 * bars that paint their own text or advance on a timer, and a bar laid over a pane of the status
 * bar. Tests set range and position first and then read back the derived text, width, geometry or
 * pixels. The dialog needs a template from the resource library, and one test removes that library
 * to see Create fail. Timer steps are called directly instead of being waited for.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include "controls/progress.h"
#include "controls/status_bar.h"
#include "bundle_fixture.h"
#include "platform/qt/testing/qt_test_support.h"

using namespace velmora::controls;

// The percentage is (pos - lower) * 100 / (upper - lower) in whole numbers, so 2 of 3 gives 66. A
// full bar reads 100%, but beyond it the value starts over: 110 of 100 gives 10% and 200 gives 0%.
TEST(ProgressPercent, WholeNumbersModulo100AndNothingForAnEmptyRange) {
  struct Case { int pos, lower, upper; const char* text; };
  for (const Case& c : {Case{3, 0, 3, "100%"}, Case{2, 0, 3, "66%"}, Case{0, 0, 3, "0%"},
                        Case{110, 0, 100, "10%"}, Case{200, 0, 100, "0%"}, Case{15, 10, 20, "50%"},
                        Case{5, 5, 5, ""}}) {
    EXPECT_EQ(ProgressPercentText(c.pos, c.lower, c.upper).toStdString(), c.text)
        << c.pos << " in " << c.lower << ".." << c.upper;
  }
}

class ProgressDialog : public BundleTest {};

TEST_F(ProgressDialog, DisablesItsOwnerShowsPercentAndReportsCancelOnce) {
  QMainWindow owner;
  owner.show();
  {
    // The block destroys the dialog while the owner still exists, so the destructor's effect on
    // the owner can be checked after it.
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(&owner));
    EXPECT_FALSE(owner.isEnabled());
    // The dialog has to stay usable while its owner is disabled, or Cancel could not be clicked.
    EXPECT_TRUE(dlg.Dialog()->isEnabled());
    EXPECT_EQ(dlg.Dialog()->windowTitle(), "Progress");
    dlg.SetRange(0, 3);
    dlg.SetStatus(QStringLiteral("Searching COM3"));
    // SetPos returns the position before the call, hence 0 here and 2 at the next one.
    EXPECT_EQ(dlg.SetPos(2), 0);
    EXPECT_EQ(dlg.PercentText(), "66%");
    velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_105_progress");
    EXPECT_EQ(dlg.SetPos(3), 2);
    EXPECT_EQ(dlg.PercentText(), "100%");

    // Cancel twice before the check: one true answer.
    auto* cancel = dlg.ItemAs<QPushButton>(IDCANCEL);
    ASSERT_TRUE(cancel);
    cancel->click();
    cancel->click();
    EXPECT_TRUE(dlg.Dialog()->isVisible());  // the caller ends it
    // A click only sets a mark, and asking for it clears it, so two clicks before one check count
    // as a single request.
    EXPECT_TRUE(dlg.CheckCancelButton());
    EXPECT_FALSE(dlg.CheckCancelButton());

    dlg.SetRange(7, 7);  // an empty range shows no percentage and does not fault
    dlg.SetPos(7);
    EXPECT_EQ(dlg.PercentText(), "");
  }
  EXPECT_TRUE(owner.isEnabled());  // the destructor enables the owner again
}

TEST_F(ProgressDialog, StepItWrapsAndShowsPercentModulo100) {
  CProgressDlg dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  dlg.SetRange(0, 100);
  dlg.SetStep(10);
  dlg.SetPos(100);
  // StepIt returns the old position. 100 + 10 lies past the upper bound, and the text starts over
  // at 10%.
  EXPECT_EQ(dlg.StepIt(), 100);
  EXPECT_EQ(dlg.PercentText(), "10%");
}

TEST(ProgressDialogNoTemplate, CreateFailsAndLeavesTheOwnerEnabled) {
  platform::SetResourceLibrary(nullptr);
  QWidget owner;
  CProgressDlg dlg;
  EXPECT_FALSE(dlg.Create(&owner));
  // A failed Create must not leave the owner disabled, since there would be no dialog whose end
  // enables it again.
  EXPECT_TRUE(owner.isEnabled());
}

TEST(TextProgress, TextModesAndTwoColoursAcrossTheBar) {
  CTextProgressCtrl bar;
  bar.resize(200, 20);
  bar.SetRange(0, 20);
  bar.SetPos(5);
  struct Case { int mode; const char* prefix; const char* suffix; const char* text; };
  // Prefix and suffix surround the middle part in all modes: nothing for 0, the position for 1,
  // position and upper bound for 2, the percentage for 3.
  for (const Case& c : {Case{2, "", " s", "5/20 s"}, Case{1, "n=", "", "n=5"}, Case{3, "", "%", "25%"},
                        Case{0, "wait", "...", "wait..."}}) {
    bar.SetTextMode(c.mode);
    bar.SetWindowText(QString::fromUtf8(c.prefix));
    bar.SetSuffix(QString::fromUtf8(c.suffix));
    EXPECT_EQ(bar.Text().toStdString(), c.text);
  }
  EXPECT_EQ(bar.GetWindowText(), "wait");
  // 200 pixels * 5 / 20 = 50, so below column 10 has the bar colour and column 150 the background.
  EXPECT_EQ(bar.BarWidth(), 50);

  bar.SetBarColour(Qt::blue);
  bar.SetBgColour(Qt::white);
  // The text is switched off so that no glyph can lie on a sampled pixel.
  bar.SetShowText(false);
  const QImage img = bar.grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(150, 10), QColor(Qt::white));
  EXPECT_EQ(bar.SetPos(20), 5);
  EXPECT_EQ(bar.grab().toImage().pixelColor(190, 10), QColor(Qt::blue));
}

TEST(TextProgress, EmptyOrReversedRangePaintsNothingAndDoesNotDivide) {
  CTextProgressCtrl bar;
  bar.resize(100, 10);
  bar.SetRange(10, 10);
  bar.SetPos(10);
  EXPECT_EQ(bar.BarWidth(), 0);
  EXPECT_EQ(bar.Text(), "0%");
  // With the bounds reversed the plain formula would give 100 * (15 - 20) / (10 - 20) = 50, so
  // this case needs a check of its own besides the one for a zero span.
  bar.SetRange(20, 10);
  bar.SetPos(15);
  EXPECT_EQ(bar.BarWidth(), 0);
  EXPECT_FALSE(bar.grab().isNull());
}

TEST(TimerProgress, StepsUntilTheUpperBoundThenStops) {
  CTimerProgressCtrl bar;
  bar.SetRange(0, 3);
  bar.Start(1000);
  EXPECT_TRUE(bar.IsRunning());
  bar.OnTimer();
  bar.OnTimer();
  EXPECT_TRUE(bar.IsRunning());
  // The third step reaches the upper bound of 3, and that same step stops the timer.
  bar.OnTimer();
  EXPECT_EQ(bar.GetPos(), 3);
  EXPECT_FALSE(bar.IsRunning());
  bar.Start(1000);
  bar.Stop();
  EXPECT_FALSE(bar.IsRunning());
}

TEST(StatusBarProgress, SitsInItsPaneOrOutOfSightWhenThePaneHasNoArea) {
  QMainWindow frame;
  auto* bar = new CPaneStatusBar(&frame);
  frame.setStatusBar(bar);
  bar->SetIndicators(5);
  bar->SetPaneInfo(0, 0, SBPS_STRETCH | SBPS_NOBORDERS, 150);
  for (int i = 1; i < 4; ++i) bar->SetPaneInfo(i, i, SBPS_NORMAL, i == 2 ? 200 : 150);
  bar->SetPaneInfo(4, 4, SBPS_DISABLED | SBPS_NOBORDERS, 150);
  bar->SetPaneText(4, QStringLiteral("old"));
  frame.resize(1000, 300);
  frame.show();
  // The layout has to run before the pane rectangles mean anything.
  QCoreApplication::processEvents();

  CStatusBarProgress progress;
  ASSERT_TRUE(progress.Create(bar, 4));
  EXPECT_EQ(progress.geometry(), bar->GetItemRect(4));
  EXPECT_EQ(bar->GetPaneText(4), "");
  frame.resize(1200, 300);
  QCoreApplication::processEvents();
  // The bar follows its pane on a resize without a call to Reposition().
  EXPECT_EQ(progress.geometry(), bar->GetItemRect(4));

  bar->PaneLabel(4)->hide();
  progress.Reposition();
  // A pane without area puts the bar one pixel wide just past the right edge of the status bar,
  // where it cannot be seen.
  EXPECT_EQ(progress.geometry(), QRect(bar->width(), 0, 1, bar->height()));
}
