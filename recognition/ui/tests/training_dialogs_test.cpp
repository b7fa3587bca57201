/*
 * Tests the value table window, the training dialog and the automatic training started from it.
 * The training dialog works on its own table rows and writes the pattern globals and the reference
 * matrix only on OK, so the tests compare the globals before and after OnOK. Message boxes are
 * answered from a queue in the recording UI services, and the hooks m_choosePair, m_runAutomatic
 * and m_chooseFiles take the place of nested dialogs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "controls/tests/bundle_fixture.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "recognition/ui/pattern_list_ctrl.h"
#include "recognition/ui/training_dialogs.h"
#include "recognition/ui/value_table_dialog.h"

namespace {

using velmora::recui::CDlgMusterLern;
using velmora::recui::CDlgTrainingAutomatic;
using velmora::recui::CDlgValueTable;

class TrainingDialogs : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    // The window's placement outlives the window, so a position left by one test would shift the
    // next.
    CDlgValueTable::ForgetPlacement();
    CMuster::FreeData();
    g_nChannels = 4;
    g_nMaxDataVectors = 200;
    g_nMaxPatterns = 20;
    CMuster::AllocData();
    CDatei::ClearPatterns();
    g_SubstanceNames.assign({"", "Arabica", "Robusta"});
    g_nSubstances = 2;
    for (int p = 1; p <= 4; ++p) {
      ++g_nPatterns;
      // Patterns 1 and 3 become class 2 (Robusta), 2 and 4 class 1 (Arabica); table rows 0 and 2
      // are therefore Robusta.
      g_pMusterKlasse->SetAt(p % 2 + 1, p);
      for (int c = 1; c <= 4; ++c) g_pMusterDaten->SetAt(p + c * 0.1f, p, c);
    }
    g_nPatternChannels = 4;
    // Starts as saved, so that a test can see a change clear the flag.
    g_bMusterSaved = 1;
  }
  void TearDown() override {
    CDatei::ClearPatterns();
    CMuster::FreeData();
    g_nSamples = 0;
    g_szMessFile.clear();
    BundleTest::TearDown();
  }
  velmora::testing::RecordingUiServices ui;
};

// The value table opens over its parent window, also after a window that
// was never shown (a training dialog closed without it) went away: its
// unplaced corner (0, 0), where the title bar is off-screen, is not kept.
TEST_F(TrainingDialogs, ValueTableOpensOverItsParent) {
  QWidget parent;
  parent.setGeometry(300, 200, 800, 600);
  parent.show();
  NEWMAT::Matrix values(3, 1);
  // Assigning a scalar sets every element; the constructor alone leaves them undefined.
  values = 0.0;
  CStringArray names = {"Bitter"};
  CValueTable table(&values, &names);
  {
    CDlgValueTable unseen(&table, &parent);
    ASSERT_TRUE(unseen.CreateWindow());
  }
  CDlgValueTable dlg(&table, &parent);
  ASSERT_TRUE(dlg.CreateWindow());
  dlg.Dialog()->show();
  QApplication::processEvents();
  const QRect shown = dlg.Dialog()->frameGeometry();
  EXPECT_TRUE(parent.frameGeometry().contains(shown.center())) << shown.x() << "," << shown.y();
}

TEST_F(TrainingDialogs, ValueTableEditsNamesAndValuesAndOnlyHides) {
  NEWMAT::Matrix values(3, 1);
  values = 0.0;
  CStringArray names = {"Bitter"};
  CValueTable table(&values, &names);
  std::vector<std::pair<int, int>> told;
  table.notify = [&](int code, int row) { told.push_back({code, row}); };
  CDlgValueTable dlg(&table, nullptr);
  ASSERT_TRUE(dlg.CreateWindow());
  // Both selected rows take the next value entered, while row 3 has to stay at 0.
  dlg.SetRows({1, 2});
  dlg.Dialog()->show();
  dlg.EditValue(0);
  ASSERT_TRUE(dlg.EditBox()->isVisible());
  EXPECT_EQ(dlg.StatusText().toStdString(), LoadString(281));
  // The whole text must be a number: the leading 3.5 is not taken, and the matrix keeps its 0.
  dlg.EditBox()->setText("3.5x");
  dlg.OnOK();
  EXPECT_EQ(dlg.StatusText().toStdString(), LoadString(279)) << "not a number";
  EXPECT_DOUBLE_EQ(values(1, 1), 0.0);
  dlg.EditValue(0);
  dlg.EditBox()->setText("3.5");
  // Return in the edit box has to commit the value just as OnOK does.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dlg.EditBox(), &enter);
  EXPECT_DOUBLE_EQ(values(2, 1), 3.5);
  EXPECT_DOUBLE_EQ(values(3, 1), 0.0);
  EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1), "3.5000");
  dlg.EditName(0);
  dlg.EditBox()->setText("Bitterness");
  dlg.OnOK();
  EXPECT_EQ(names[0], "Bitterness");
  // One notice for the value and one for the name, in that order; the refused 3.5x sent none. The
  // value edit reports once although it wrote two rows.
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{4, 1}, {1, 1}}));
  QApplication::processEvents();
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(dlg.Dialog(), "value_table").empty());
  dlg.Dialog()->close();
  EXPECT_FALSE(dlg.Dialog()->isVisible());
  EXPECT_TRUE(dlg.Dialog()) << "closing only hides the window";
}

TEST_F(TrainingDialogs, TrainingDialogStoresOnlyOnOkAndRefusesASetTooLarge) {
  NEWMAT::Matrix reference(4, 1);
  // Each reference value equals its pattern number, so the values left at the end tell which row
  // was removed.
  for (int r = 1; r <= 4; ++r) reference(r, 1) = r;
  CStringArray names = {"Acidity"};
  CDlgMusterLern dlg(&reference, &names, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  ASSERT_EQ(dlg.Table()->model()->rowCount(), 4);
  EXPECT_TRUE(dlg.Item(1524)->isEnabled());
  // Table rows count from 0, so this is pattern 2.
  dlg.Table()->selectRow(1);
  dlg.OnMarkRowsDeleted();
  EXPECT_EQ(g_nPatterns, 4) << "nothing reaches the set before OK";
  dlg.Dialog()->show();
  dlg.OnShowValueTable();
  QApplication::processEvents();
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(dlg.Dialog(), "pattern_training_dialog").empty());

  // Cancel after a change asks; No keeps the dialog.
  ui.QueueAnswer(IDNO);
  dlg.OnCancel();
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(ui.last().stringId, 109u);

  // Too many kept rows: message 136, nothing stored, the dialog stays.
  g_nMaxPatterns = 2;
  dlg.OnOK();
  EXPECT_EQ(ui.last().stringId, 136u);
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(g_nPatterns, 4);
  EXPECT_EQ(reference.Nrows(), 4);
  // With room again, the same dialog can still be confirmed, and its deletion mark has survived
  // the refusal.
  g_nMaxPatterns = 20;
  dlg.OnOK();
  ASSERT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(g_nPatterns, 3);
  ASSERT_EQ(reference.Nrows(), 3);
  // Patterns 1, 3 and 4 remain, so the second reference row holds 3: the matrix loses the same row
  // as the set.
  EXPECT_DOUBLE_EQ(reference(2, 1), 3.0);
}

// Return in the table is OK, the dialog's default button, never one of the
// side buttons such as Automatic training.
TEST_F(TrainingDialogs, OkIsTheDefaultButton) {
  CDlgMusterLern dlg(nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.Item(IDOK))->isDefault());
  for (int id : {1521, 1522, 1523, 1524, 1525})
    EXPECT_FALSE(qobject_cast<QPushButton*>(dlg.Item(id))->isDefault()) << id;
}

TEST_F(TrainingDialogs, ChangeClassReplacesInTheSelectedRows) {
  CDlgMusterLern dlg(nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  EXPECT_FALSE(dlg.Item(1524)->isEnabled()) << "no reference values to edit";
  // Nothing is selected yet, so message 126 appears and the chooser, which is not set at this
  // point, is not needed.
  dlg.OnChangeClass();
  EXPECT_EQ(ui.last().stringId, 126u);
  dlg.Table()->selectRow(0);  // Robusta
  QStringList offered;
  dlg.m_choosePair = [&](const QStringList& selected, const QStringList&, QString* pattern, QString* replacement) {
    offered = selected;
    *pattern = "Rob*";
    *replacement = "Liberica";
    return true;
  };
  dlg.OnChangeClass();
  EXPECT_EQ(offered, QStringList{"Robusta"});
  EXPECT_EQ(dlg.Table()->GetClassText(0), "Liberica");
  // Row 2 matches Rob* as well but was not selected, so it keeps its class.
  EXPECT_EQ(dlg.Table()->GetClassText(2), "Robusta");
  dlg.OnOK();
  // The class list is rebuilt on OK: Liberica is number 1, the class of the first row, and not
  // number 3 as it would be if appended. Robusta stays because row 2 still uses it, which makes
  // three classes.
  EXPECT_EQ(g_SubstanceNames[1], "Liberica");
  EXPECT_EQ(g_nSubstances, 3);
  EXPECT_EQ(g_bMusterSaved, 0);
}

TEST_F(TrainingDialogs, AutomaticTrainingAddsRowsFromFiles) {
  // A measurement file of 12 samples.
  g_nSamples = 12;
  g_nMeasChannels = 4;
  for (int s = 1; s <= 12; ++s)
    for (int c = 1; c <= 4; ++c) g_pMessDaten->SetAt(50.0f + s, s, c);
  const std::string path = velmora::testing::TestDir() + "/auto.nos";
  ASSERT_EQ(CDatei::WriteMeasurementFile(path.c_str(), false), 0);
  g_Method.m_nProcedure = PROCEDURE_TIME_RANGE;
  g_Method.m_nFirst = 2;
  g_Method.m_nLast = 4;

  CDlgMusterLern dlg(nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  // The hook returns nothing, which the fatal assertion inside it requires.
  dlg.m_runAutomatic = [&](CDlgTrainingAutomatic& automatic) {
    ASSERT_TRUE(automatic.Create());
    automatic.m_chooseFiles = [&](const QString&) { return QStringList{QString::fromStdString(path)}; };
    automatic.OnInitDialog();
    EXPECT_FALSE(automatic.Item(1235)->isEnabled()) << "the time range derives its range";
    EXPECT_EQ(automatic.ItemAs<QComboBox>(1248)->count(), 2);
    automatic.OnAddFiles();
    automatic.ItemAs<QComboBox>(1248)->setEditText("Excelsa");
    automatic.ItemAs<QLineEdit>(1236)->setText("5");
    automatic.Dialog()->show();
    QApplication::processEvents();
    EXPECT_FALSE(velmora::testing::SaveWidgetPng(automatic.Dialog(), "automatic_training_dialog").empty());
    // Queued ahead for the message box that the run puts up.
    ui.QueueAnswer(IDOK);
    automatic.OnOK();
    EXPECT_EQ(automatic.LastResult().patterns, 4);
    EXPECT_EQ(automatic.ItemAs<QListWidget>(1090)->count(), 0);
    EXPECT_EQ(automatic.ItemAs<QLineEdit>(1235)->text(), "4");
  };
  dlg.OnAutomaticTraining();
  // The four patterns of the fixture plus the four from the file; until OK they are in the table
  // only.
  ASSERT_EQ(dlg.Table()->model()->rowCount(), 8);
  dlg.OnOK();
  EXPECT_EQ(g_nPatterns, 8);
  // The stored class number is an index into the names, so the last pattern must lead to the class
  // typed in the automatic dialog.
  EXPECT_EQ(g_SubstanceNames[static_cast<std::size_t>(g_pMusterKlasse->GetAt(8))], "Excelsa");
}

}  // namespace

// This test stands outside the unnamed namespace, whose fixture and using declarations are still
// visible in this source file. The first dialog is destroyed without OK or Cancel, and its
// geometry has to be kept even so.
TEST_F(TrainingDialogs, TheDialogComesBackWithItsSizeAndPosition) {
  const QRect placed(120, 90, 700, 520);
  {
    CDlgMusterLern dlg(nullptr, nullptr, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    dlg.Dialog()->setGeometry(placed);
  }
  CDlgMusterLern again(nullptr, nullptr, nullptr);
  ASSERT_TRUE(again.Create());
  again.OnInitDialog();
  EXPECT_EQ(again.Dialog()->geometry(), placed);
}
