// The options command of the started program opens the options sheet.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "app/options/options_pages.h"
#include "app/tests/frame_fixture.h"
#include "app/view_commands.h"
#include "data/datei_files.h"
#include "platform/qt/language_library.h"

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

// OK with an analysis shown runs it again and drops the PLS model, so that
// predictions, sending and export use a model of the new options; Cancel
// and OK without an analysis leave both alone.
TEST_F(FrameTest, OptionsOkRunsAShownAnalysisAgainWithAFreshPlsModel) {
  struct {
    int view;
    bool ok;
    bool runs;
  } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.view) + (c.ok ? " OK" : " Cancel"));
    g_bPlsModelValid = 1;
    g_nPatterns = 0;  // the analysis stops at once with its message 4167
    ui.Clear();
    // Answered from the event loop once the sheet is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      // Set at the last moment: the views drop a shown analysis that has no results when they paint.
      g_nAnalyseView = c.view;
      auto* ok = dialog->findChild<QAbstractButton*>(platform::DialogItemName(IDOK));
      if (c.ok && ok)
        ok->click();
      else
        dialog->reject();
    });
    poll.start();
    ASSERT_TRUE(frame->ExecuteCommand(32817));
    const auto ids = BoxIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 4167u), c.runs ? 1 : 0);
    EXPECT_EQ(g_bPlsModelValid, c.runs ? 0 : 1);
  }
  g_nAnalyseView = 0;
}
