// The options command of the started program opens the options sheet.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "app/options/options_pages.h"
#include "app/tests/frame_fixture.h"

using frametest::FrameTest;

TEST_F(FrameTest, OptionsCommandOpensTheOptionsSheet) {
  ASSERT_TRUE(frame->HasHandler(32817));
  QString title;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->reject();
    }
  });
  EXPECT_TRUE(frame->ExecuteCommand(32817));
  EXPECT_EQ(title.toStdString(), LoadString(velmora::options::IDS_OPTIONS));
}
