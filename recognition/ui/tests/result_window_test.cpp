/*
 * Runs the result window on made-up classification globals and checks its rows, status texts,
 * deletion, report and file round trip. Every run classifies the same four samples, so blocks
 * differ only in the file name, which tells the window whether to add a block or replace one. The
 * globals and the recording UI services are declared before the window, so they exist before it
 * and outlive it.
 */
#include "recognition/ui/result_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTreeWidget>
#include <fstream>

#include "data/tests/result_globals.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

class ResultWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MethodFlags = ALGO_EUKLID | ALGO_MAHALANOBIS | ALGO_DFA | ALGO_PLS_PREDICTION;
    // Samples 3 to 5 get class 2 and sample 6 class 1 in the fourth argument, which gives one
    // method a split vote of three to one.
    for (int s = 3; s <= 6; ++s) ResultGlobals::Mark(s, 1, 0, s < 6 ? 2 : 1, 0, 2, 0.8f);
    *g_pDescriptorNames = {"Caffeine"};
    g_pPlsPrediction->ReSize(10, 1);
    // Rows 3 to 6 hold 3.75, 5, 6.25 and 7.5, so the mean over the marked samples is 22.5 / 4 =
    // 5.625.
    for (int r = 1; r <= 10; ++r) (*g_pPlsPrediction)(r, 1) = 1.25 * r;
    g_Method.m_bChannels[0] = g_Method.m_bChannels[1] = g_Method.m_bChannels[4] = 1;
  }
  void TearDown() override { g_szMessFile.clear(); }
  // The file name must be set first, because the block is filed under it.
  void Run(const std::string& file) {
    g_szMessFile = file;
    dlg.ReplaceCurrentResults();
  }
  QString Cell(int row, int column) const { return dlg.List()->topLevelItem(row)->text(column); }

  ResultGlobals globals_;
  velmora::testing::RecordingUiServices ui_;
  CDlgResult dlg;
};

TEST_F(ResultWindowTest, HeadRowsShowTheWinnersAndTheMeans) {
  Run("/data/measurements/coffee_morning.nos");
  Run("/data/measurements/tea.nos");
  Run("/data/measurements/coffee_morning.nos");  // replaces its first run
  ASSERT_EQ(dlg.RowCount(), 2);
  EXPECT_EQ(Cell(0, 1), "3-6");
  EXPECT_EQ(Cell(0, 3), "Coffee");
  EXPECT_EQ(Cell(0, 5), "Tea");  // three of four samples
  EXPECT_EQ(Cell(0, 7), "Tea:80.00%");
  EXPECT_EQ(Cell(0, 8), "Caffeine:5.6250; ");
  EXPECT_EQ(dlg.List()->columnWidth(4), 0);  // Korrelation did not run
  EXPECT_GE(dlg.List()->columnWidth(3), 50);
  EXPECT_GE(dlg.List()->columnWidth(8), 100);
  // The repeated run removed the old block and appended the new one, so tea moved up to row 0.
  EXPECT_TRUE(Cell(1, 0).endsWith("coffee_morning.nos"));

  qobject_cast<QCheckBox*>(platform::DialogItem(&dlg, 1203))->setChecked(true);
  // Two head rows plus four sample rows each. Row 0 is the first head, rows 1 to 4 are its samples
  // 3 to 6, and row 5 is the second head.
  ASSERT_EQ(dlg.RowCount(), 10);
  EXPECT_EQ(Cell(1, 1), " 3");
  EXPECT_EQ(Cell(4, 5), "Coffee");
  EXPECT_EQ(Cell(1, 8), "Caffeine:3.7500; ");
  dlg.show();
  velmora::testing::SaveWidgetPng(&dlg, "result_window");

  // A printed page: the header and one table per block.
  const std::string pdf = velmora::testing::ArtefactDir() + "/result_report.pdf";
  QPdfWriter writer(QString::fromStdString(pdf));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  ASSERT_TRUE(dlg.PrintTo(writer));
  const QImage page = dlg.ReportPage(100);
  ASSERT_TRUE(page.save(QString::fromStdString(velmora::testing::ArtefactDir() + "/result_report.png")));
}

TEST_F(ResultWindowTest, StatusRowsAndDeletingRows) {
  EXPECT_NE(dlg.SetFileStatus("/data/a.nos", 1), 0);
  EXPECT_NE(dlg.SetFileStatus("/data/b.nos", 1), 0);
  dlg.SetFileStatus("/data/b.nos", 3);  // found by its row's file, not by position
  ASSERT_EQ(dlg.RowCount(), 2);
  EXPECT_EQ(Cell(1, 2), QString::fromStdString(LoadString(1418)));
  EXPECT_EQ(Cell(0, 2), QString::fromStdString(LoadString(1419)));
  dlg.SetRowStatus(5, 2);  // out of range: ignored
  dlg.SetRowStatus(0, 9);

  // Drops the status rows, so that the three blocks below start at row 0.
  dlg.Clear();
  Run("/data/a.nos");
  Run("/data/b.nos");
  Run("/data/c.nos");
  dlg.List()->topLevelItem(1)->setSelected(true);
  dlg.OnDeleteRows();
  ASSERT_EQ(dlg.RowCount(), 2);
  EXPECT_EQ(dlg.Set().m_FileNames, (std::vector<std::string>{"/data/a.nos", "/data/c.nos"}));
  // Twelve entries less the four of the deleted block; names and entries have to shrink together.
  EXPECT_EQ(dlg.Set().Entries(), 8u);
  for (int row = 0; row < dlg.RowCount(); ++row) dlg.List()->topLevelItem(row)->setSelected(true);
  dlg.OnDeleteRows();
  EXPECT_EQ(dlg.RowCount(), 0);
  EXPECT_EQ(dlg.Set().Entries(), 0u);

  // Forgets earlier messages, so the count below covers Print alone.
  ui_.Clear();
  dlg.Print();  // nothing to print
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_FALSE(dlg.PrintTo(*std::make_unique<QPdfWriter>(QString::fromStdString(
      velmora::testing::TestDir() + "/empty.pdf"))));
}

TEST_F(ResultWindowTest, SaveAndLoadKeepTheBlocks) {
  Run("/data/a.nos");
  Run("/data/b.nos");
  const std::string path = velmora::testing::TestDir() + "/window.vez";
  ASSERT_TRUE(dlg.WriteResultFile(path));
  CDlgResult other;
  ASSERT_TRUE(other.ReadResultFile(path));
  // Reading fills the set; the rows are built from it here.
  other.UpdateList();
  ASSERT_EQ(other.RowCount(), 2);
  EXPECT_EQ(other.List()->topLevelItem(0)->text(3), "Coffee");
  EXPECT_EQ(other.List()->topLevelItem(0)->text(8), "Caffeine:5.6250; ");
  EXPECT_FALSE(other.ReadResultFile(velmora::testing::TestDir() + "/missing.vez"));
  // A failed read does not leave the earlier blocks standing: the list is empty without another
  // UpdateList.
  EXPECT_EQ(other.RowCount(), 0);
}

}  // namespace
