// The frame's result window: the menu command shows it, the run's statuses
// mark its rows.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "frame_fixture.h"
#include "recognition/ui/result_window.h"

namespace {

using frametest::FrameTest;

TEST_F(FrameTest, TheResultCommandShowsTheFramesResultWindow) {
  platform::FrameMessage command{WM_COMMAND, 32838, 0, {}};
  frame->HandleFrameMessage(command);
  CDlgResult* window = ExistingResultWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->parentWidget(), frame);
  EXPECT_FALSE(window->isModal());

  // The real services mark the file's row.
  velmora::app::FrameServices real;
  real.ResultSetFileStatus("/data/run.nos", 1);
  ASSERT_EQ(window->RowCount(), 1);
  real.ResultSetLastRowStatus(3);
  EXPECT_EQ(window->List()->topLevelItem(0)->text(2), QString::fromStdString(LoadString(1418)));
}

TEST_F(FrameTest, ANewPatternSetEmptiesTheResultWindow) {
  velmora::app::FrameServices real;
  real.ResultSetFileStatus("/data/run.nos", 1);
  CDlgResult* window = ExistingResultWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->RowCount(), 1);
  g_bMusterSaved = 1;
  ASSERT_TRUE(frame->ExecuteCommand(32784));
  EXPECT_EQ(window->RowCount(), 0);
}

}  // namespace
