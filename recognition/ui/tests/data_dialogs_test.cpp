/*
 * Drives the measurement data dialog, the pattern data dialog and the editable pattern table
 * through their own methods and checks the labels, cells and column widths they show. The dialogs
 * display global data, so the fixture reallocates it with known limits for each test and clears it
 * afterwards. A test first fills the globals, then calls Create and OnInitDialog, and only then
 * reads the controls.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>

#include "controls/tests/bundle_fixture.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "platform/qt/testing/qt_test_support.h"
#include "recognition/ui/data_dialogs.h"
#include "recognition/ui/pattern_list_ctrl.h"

namespace {

using velmora::recui::CDlgMeasurementData;
using velmora::recui::CDlgPatternData;
using velmora::recui::CPatternListCtrl;

class DataDialogs : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    // The old buffers are released before the limits change and new ones are made after, so that
    // allocation and limits belong together.
    CMuster::FreeData();
    g_nChannels = 14;
    g_nMaxDataVectors = 1000;
    g_nMaxPatterns = 400;
    CMuster::AllocData();
    CDatei::ClearPatterns();
  }
  void TearDown() override {
    CDatei::ClearPatterns();
    CMuster::FreeData();
    g_szMessFile.clear();
    g_nSamples = 0;
    BundleTest::TearDown();
  }
  // Fills patterns 1 to n, all indexes 1-based. The class is p % 2 + 1, so odd patterns are class
  // 2 (Aceton) and even ones class 1 (Ethanol); pattern 3, channel 2 holds 1.5 + 0.02 = 1.52.
  // Entry 0 of the names is blank because class numbers start at 1.
  static void Patterns(int n) {
    g_SubstanceNames.assign({"", "Ethanol", "Aceton"});
    g_nSubstances = 2;
    for (int p = 1; p <= n; ++p) {
      g_pMusterKlasse->SetAt(p % 2 + 1, p);
      for (int c = 1; c <= g_nChannels; ++c) g_pMusterDaten->SetAt(p * 0.5f + c * 0.01f, p, c);
    }
    g_nPatterns = n;
    g_nPatternChannels = g_nChannels;
  }
  QString Text(velmora::controls::CTemplateDialog& d, int id) { return d.ItemAs<QLabel>(id)->text(); }
};

TEST_F(DataDialogs, MeasurementDialogWithoutMeasurementIsEmptyAndHasNoReport) {
  CDlgMeasurementData dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.Table()->model()->rowCount(), 0);
  // Button 1039 depends on there being samples: disabled here, enabled in the next test with 30 of
  // them.
  EXPECT_FALSE(dlg.ItemAs<QAbstractButton>(1039)->isEnabled());
  // The limits set in SetUp are shown even without a measurement.
  EXPECT_EQ(Text(dlg, 1190), "14");
  EXPECT_EQ(Text(dlg, 1189), "1000");
}

TEST_F(DataDialogs, MeasurementDialogShowsHeaderAndSamples) {
  g_szMessFile = "/data/measurements/coffee 12.nos";
  g_szMessCreated = "12/19/26 01:11:00";
  g_fMessVersion = 2.0f;
  g_nMessStart = 1;
  g_nMeasChannels = 14;
  g_Method.m_fSampleInterval = 0.5f;
  g_nSamples = 30;
  // Quarter steps are exact in a float, so sample 1, channel 1 is 101.25 and prints as 101.2500
  // without rounding noise.
  for (int s = 1; s <= 30; ++s)
    for (int c = 1; c <= 14; ++c) g_pMessDaten->SetAt(100 + s + c * 0.25f, s, c);
  for (const char* language : {"vlresd", "vlrese"}) {
    Use(language);
    CDlgMeasurementData dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_EQ(Text(dlg, 1199), "2.0");
    EXPECT_EQ(Text(dlg, 1197), "0.500");
    EXPECT_EQ(Text(dlg, 1182), "30");
    EXPECT_TRUE(dlg.ItemAs<QAbstractButton>(1039)->isEnabled());
    auto* model = dlg.Table()->model();
    ASSERT_EQ(model->rowCount(), 30);
    // One leading column plus 14 channels; model column c is therefore channel c, while model row
    // 0 is sample 1.
    ASSERT_EQ(model->columnCount(), 15);
    EXPECT_EQ(model->headerData(14, Qt::Horizontal).toString(), "14");
    EXPECT_EQ(model->index(0, 1).data().toString(), "101.2500");
    // 14 widths for 15 columns: the last channel column is 45 wide.
    int widths[15] = {};
    EXPECT_TRUE(dlg.Table()->GetColumnWidths(widths, 15));
    EXPECT_EQ(widths[14], 45);
    EXPECT_GE(dlg.Table()->columnWidth(1), dlg.Table()->fontMetrics().horizontalAdvance("101.2500"))
        << "the values are not cut";
    dlg.Dialog()->show();
    QApplication::processEvents();
    EXPECT_FALSE(velmora::testing::SaveWidgetPng(dlg.Dialog(), std::string("measurement_data_dialog_") + language).empty());
    dlg.OnOK();
  }
}

TEST_F(DataDialogs, PatternDialogShowsClassesAndKeepsWidthsForTheRun) {
  Patterns(6);
  g_szMusterFile = "/data/patterns/solvents.mus";
  g_szMusterCreated = "12/18/26 09:30:00";
  {
    CDlgPatternData dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_EQ(Text(dlg, 1185), "6");
    EXPECT_EQ(Text(dlg, 1186), "2");
    auto* model = dlg.Table()->model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(), LoadString(4007));
    // Row 0 is pattern 1, whose class is 1 % 2 + 1 = 2; row 1 is pattern 2 with class 1.
    EXPECT_EQ(model->index(0, 1).data().toString(), "Aceton");
    EXPECT_EQ(model->index(1, 1).data().toString(), "Ethanol");
    int widths[2] = {};
    dlg.Table()->GetColumnWidths(widths, 2);
    EXPECT_EQ(widths[1], 80);
    // Doubling the pixel width doubles the reported width from 80 to 160 whatever the font scale;
    // the tolerance of 1 below absorbs rounding in the conversion.
    dlg.Table()->horizontalHeader()->resizeSection(1, 2 * dlg.Table()->columnWidth(1));
    dlg.Dialog()->show();
    QApplication::processEvents();
    EXPECT_FALSE(velmora::testing::SaveWidgetPng(dlg.Dialog(), "pattern_data_dialog").empty());
    dlg.OnCancel();
  }
  CDlgPatternData again;
  ASSERT_TRUE(again.Create());
  again.OnInitDialog();
  int widths[2] = {};
  again.Table()->GetColumnWidths(widths, 2);
  EXPECT_NEAR(widths[1], 160, 1) << "the widened column is kept";
  // The widths are shared by all dialogs of the run, so the default is put back for tests that
  // follow.
  CDlgPatternData::Widths()[1] = 80;
}

TEST_F(DataDialogs, EditableTableMarksRowsAndEditsClassesInPlace) {
  Patterns(3);
  CPatternListCtrl table;
  table.SetEditable(true);
  table.FillPatterns(&g_nPatterns, g_pMusterDaten, &g_SubstanceNames, g_pMusterKlasse, nullptr, nullptr, 0);
  table.resize(600, 300);
  table.show();
  // A double click in column 0 marks the row, one in column 1 opens the class box.
  table.OnDoubleClick(0, 0);
  EXPECT_EQ(table.Table().Rows()[0].image, 2);
  table.OnDoubleClick(1, 1);
  ASSERT_TRUE(table.IsEditing());
  EXPECT_EQ(table.ClassCombo()->count(), 2);
  // A name outside the offered classes is accepted, so the box takes new classes too.
  table.ClassCombo()->setEditText("Wasser");
  table.EndClassEdit();
  EXPECT_FALSE(table.IsEditing());
  EXPECT_EQ(table.GetClassText(1), "Wasser");
  EXPECT_TRUE(table.IsChanged());
  QApplication::processEvents();
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(&table, "pattern_table_editable").empty());
}

}  // namespace
