/*
 * Drives the real options sheet through its widgets and checks what reaches the program's globals.
 * The fixture loads a language bundle for each test, and a test then calls Reset for known
 * globals, creates a sheet, finds controls by their numeric object names, and ends with OnOK or
 * OnCancel. OnOK checks the pages before it stores, while the page shown last is kept in a global
 * that the next sheet opens on, so tests set it when the starting page matters.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "controls/small_controls.h"
#include "app/options/options_sheet.h"
#include "data/datei_files.h"
#include "data/globals.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "recognition/analyse.h"

using namespace velmora::options;

namespace {

class OptionsSheet : public ::testing::Test {
 protected:
  void SetUp() override { Use("vlrese"); }
  void TearDown() override {
    platform::SetResourceLibrary(nullptr);
    if (previous_) platform::SetActiveStringTable(previous_);
  }
  void Use(const std::string& bundle) {
    // Only the first call remembers the table to restore; a second bundle in the same test would
    // otherwise save the first bundle's table as the original.
    if (!previous_) previous_ = platform::ActiveStringTable();
    auto loaded = platform::LanguageLibrary::Load(bundle, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << loaded.message;
    // The strings are taken before the next line moves the library away and leaves loaded.library
    // empty.
    platform::SetActiveStringTable(loaded.library->Strings());
    platform::SetResourceLibrary(std::move(loaded.library));
  }
  static void Reset() {
    g_nLastOptionsPage = 0;
    g_nLastNormMethod = 0;
    g_nPatternChannels = 4;
    g_nChannels = 14;
    g_nMaxDataVectors = 86400;
    // With an analysis shown the diagram page refuses a new window width, so tests that store one
    // need 0 here.
    g_nAnalyseView = 0;
    g_nLinLog = 2;
    g_nWerteZahl = 100;
    g_nSubstances = 0;
    CMethodParams defaults;
    defaults.m_nSections = 127;
    g_Method.m_nSections = 127;
    g_Method = defaults;
  }
  static QLineEdit* EditOf(COptionsPage* page, int id) { return page->findChild<QLineEdit*>(QString("id_%1").arg(id)); }
  // Replaces a field's text by real key events, which emit textEdited where setText would not.
  // Without the selection the keys would be inserted into the old text.
  static void Type(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  velmora::testing::RecordingUiServices ui;
  std::shared_ptr<const platform::StringTable> previous_;
};

}  // namespace

TEST_F(OptionsSheet, EveryPageInBothLanguages) {
  for (const char* bundle : {"vlrese", "vlresd"}) {
    Use(bundle);
    Reset();
    COptionsPropSheet sheet(nullptr);
    sheet.Create();
    sheet.Dialog()->resize(640, 560);
    const char* names[] = {"analysis", "preprocessing", "channels", "diagram", "display"};
    for (int i = 0; i < 5; ++i) {
      sheet.SetActivePage(i);
      // Both bundle names have six letters, so bundle + 5 is the last one, e or d, and keeps the
      // pictures of the two languages apart.
      velmora::testing::SaveWidgetPng(sheet.Dialog(), std::string("options_") + names[i] + "_" + (bundle + 5));
    }
    EXPECT_EQ(sheet.Dialog()->windowTitle().toStdString(), LoadString(IDS_OPTIONS));
    sheet.OnCancel();
  }
}

TEST_F(OptionsSheet, EachPageStoresAtOk) {
  Reset();
  g_Method.m_bChannels[0] = 1;
  COptionsPropSheet sheet(nullptr);
  sheet.Create();
  sheet.Dialog()->show();

  // Analysis: a typed DFA probability of 250 is 100 %.
  auto* analysis = sheet.Page(0);
  Type(EditOf(analysis, 1131), "250");
  // Preprocessing: Euklid with T, S, none, L.
  sheet.SetActivePage(1);
  auto* norm = sheet.Page(1);
  // One button for each of the four steps. The ids fit 1447 + 6 * step + button, counting steps
  // from 0: 1455 is step 1, button 2, and 1470 is step 3, button 5.
  for (int id : {1448, 1455, 1459, 1470}) norm->findChild<QRadioButton*>(QString("id_%1").arg(id))->click();
  // Channels: channel 1 off.
  sheet.SetActivePage(2);
  sheet.Page(2)->findChild<QCheckBox*>("id_1472")->setChecked(false);
  EXPECT_FALSE(sheet.Page(2)->findChild<QCheckBox*>("id_1476")->isVisibleTo(sheet.Page(2)));  // channel 5 of 4
  // Diagram: window width 333 stores 330.
  sheet.SetActivePage(3);
  Type(EditOf(sheet.Page(3), 1142), "333");
  // Display: a line width of 0 keeps the sheet open on that page.
  sheet.SetActivePage(4);
  Type(EditOf(sheet.Page(4), 1214), "0");
  // Leaving the page with the bad value is allowed. OK is pressed from another page, so the sheet
  // must go back to page 4 by itself, and the width already typed must stay unstored.
  sheet.SetActivePage(0);
  EXPECT_FALSE(sheet.OnOK());
  EXPECT_EQ(ui.last().stringId, IDS_RANGE_INT);
  EXPECT_EQ(sheet.ActiveIndex(), 4);
  EXPECT_EQ(g_nWerteZahl, 100);  // nothing stored yet
  Type(EditOf(sheet.Page(4), 1214), "3");
  ASSERT_TRUE(sheet.OnOK());

  EXPECT_FLOAT_EQ(g_Method.m_fDfaProbability, 1.0f);
  EXPECT_EQ(g_Method.NormCode[0], 0x01040010u);
  EXPECT_EQ(g_Method.m_bChannels[0], 0);
  EXPECT_EQ(g_nWerteZahl, 330);
  EXPECT_EQ(g_nPenWidth, 3);
  EXPECT_EQ(g_nLastOptionsPage, 4);

  // Reopened on the page shown last.
  COptionsPropSheet again(nullptr);
  again.Create();
  EXPECT_EQ(again.ActiveIndex(), 4);
}

TEST_F(OptionsSheet, CancelKeepsOnlyThePcaRangeTyped) {
  Reset();
  g_nPcaRange = 1;
  g_dPcaRangeWx1 = 0;
  g_nWerteZahl = 100;
  COptionsPropSheet sheet(nullptr);
  sheet.Create();
  sheet.SetActivePage(4);
  // The PCA range is written to its global while it is typed, so Cancel cannot take it back; the
  // window width below waits for OK and is dropped.
  Type(EditOf(sheet.Page(4), 1143), "-2.5");
  sheet.SetActivePage(3);
  Type(EditOf(sheet.Page(3), 1142), "200");
  sheet.OnCancel();
  EXPECT_EQ(sheet.Result(), IDCANCEL);
  EXPECT_DOUBLE_EQ(g_dPcaRangeWx1, -2.5);
  EXPECT_EQ(g_nWerteZahl, 100);
}

// The report check box and file of the analysis page are what the
// classifier writes its report by.
TEST_F(OptionsSheet, ReportSwitchAndFileReachTheClassifier) {
  Reset();
  // Reset does not touch these two globals, so the test sets them before it starts and clears the
  // file name at its end.
  g_bAutoRecognition = 0;
  g_strAutoRecStoff.clear();
  COptionsPropSheet sheet(nullptr);
  sheet.Create();
  sheet.Dialog()->show();
  auto* analysis = sheet.Page(0);
  analysis->findChild<QCheckBox*>("id_1342")->setChecked(true);
  Type(EditOf(analysis, 1098), "/tmp/report.dfa");
  ASSERT_TRUE(sheet.OnOK());
  EXPECT_EQ(g_bAutoRecognition, 1);
  EXPECT_EQ(g_strAutoRecStoff, "/tmp/report.dfa");

  // Shown again: the page holds them; unticked, the classifier stops writing.
  COptionsPropSheet again(nullptr);
  // The starting page is read after construction, so setting it here still opens this sheet on the
  // analysis page.
  g_nLastOptionsPage = 0;
  again.Create();
  again.Dialog()->show();
  auto* box = again.Page(0)->findChild<QCheckBox*>("id_1342");
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(EditOf(again.Page(0), 1098)->text(), "/tmp/report.dfa");
  box->setChecked(false);
  ASSERT_TRUE(again.OnOK());
  EXPECT_EQ(g_bAutoRecognition, 0);
  g_strAutoRecStoff.clear();
}

// An unusable DFA probability is reset when the analysis page is shown, and
// only then.
TEST_F(OptionsSheet, DfaProbabilityIsResetOnlyWhenTheAnalysisPageIsShown) {
  Reset();
  g_Method.m_fDfaProbability = 2.0f;
  g_nLastOptionsPage = 3;
  {
    // The first sheet opens on the diagram page and is confirmed without a visit to the analysis
    // page: even OK leaves the unusable 2.0 alone. The second sheet then goes to page 0.
    COptionsPropSheet sheet(nullptr);
    sheet.Create();
    ASSERT_TRUE(sheet.OnOK());
  }
  EXPECT_FLOAT_EQ(g_Method.m_fDfaProbability, 2.0f);
  g_nLastOptionsPage = 3;
  COptionsPropSheet sheet(nullptr);
  sheet.Create();
  sheet.SetActivePage(0);
  EXPECT_FLOAT_EQ(g_Method.m_fDfaProbability, 0.0f);
  EXPECT_EQ(EditOf(sheet.Page(0), 1131)->text(), "0.00");
  sheet.OnCancel();
}

// Line width, font size and dot size have spin controls with their ranges;
// a step writes the field as typing would (the font counts as changed).
TEST_F(OptionsSheet, DisplaySpinControlsStepTheirFieldsWithinTheirRanges) {
  Reset();
  g_nPenWidth = 19;
  g_nFontGroesse = 7;
  g_nLastOptionsPage = 4;
  COptionsPropSheet sheet(nullptr);
  sheet.Create();
  auto* page = sheet.Page(4);
  // These are the limits of the arrows only. The line width stops at 20 here, while the page's own
  // check accepts a typed 100.
  const struct {
    int spin, edit, lower, upper;
  } spins[] = {{1559, 1214, 1, 20}, {1560, 1120, 6, 100}, {1561, 1137, 1, 10}};
  for (const auto& c : spins) {
    auto* spin = page->findChild<velmora::controls::CSpinButtonCtrl*>(QString("id_%1").arg(c.spin));
    ASSERT_NE(spin, nullptr) << c.spin;
    EXPECT_EQ(spin->Lower(), c.lower) << c.spin;
    EXPECT_EQ(spin->Upper(), c.upper) << c.spin;
  }
  auto* width = page->findChild<velmora::controls::CSpinButtonCtrl*>("id_1559");
  // The fields start one step from their ends, so the second step has to be held: 19 goes to 20
  // and stays, and the font size goes from 7 to 6 and stays.
  width->Step(1);
  width->Step(1);
  EXPECT_EQ(EditOf(page, 1214)->text(), "20");  // not beyond the upper end
  auto* font = page->findChild<velmora::controls::CSpinButtonCtrl*>("id_1560");
  font->Step(-1);
  font->Step(-1);
  EXPECT_EQ(EditOf(page, 1120)->text(), "6");
  ASSERT_TRUE(sheet.OnOK());
  EXPECT_EQ(g_nPenWidth, 20);
  EXPECT_EQ(g_nFontGroesse, 6);
}
