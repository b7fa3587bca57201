// The diagrams' hooks as the started program fills them.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "app/tests/frame_fixture.h"
#include "diagrams/diagram_hooks.h"
#include "platform/qt/language_library.h"

using frametest::FrameTest;

namespace {

// Types LOW into the open item values dialog, then presses OK or Cancel.
void AnswerItemValues(bool ok, const char* low, QString* shownItem) {
  // The hook call blocks while its modal dialog is open, so the answer is queued beforehand and
  // the zero timer fires from the dialog's own event loop. The lambda copies its captures because
  // this function has returned by then; only the pointer shownItem is shared, so the caller's
  // string must outlive the hook call.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (auto* combo = qobject_cast<QComboBox*>(platform::DialogItem(dialog, 1093))) *shownItem = combo->currentText();
    auto* edit = qobject_cast<QLineEdit*>(platform::DialogItem(dialog, 1229));
    ASSERT_NE(edit, nullptr);
    edit->setText(low);
    // QLineEdit::setText clears the modified flag, so it is set again here to make the text count
    // as typed by the user.
    edit->setModified(true);
    qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, ok ? IDOK : IDCANCEL))->click();
  });
}

}  // namespace

TEST_F(FrameTest, APlsAxisRangeIsEditedInTheItemValuesDialog) {
  const auto& edit = GetDiagramHooks().editValueRanges;
  ASSERT_TRUE(edit) << "the start-up fills the hook";
  const std::vector<std::string> names{"Ethanol", "Acid", "Sugar"};
  std::vector<CValueRange> ranges{{0, 1}, {2, 3}, {4, 5}};
  QString shown;
  AnswerItemValues(true, "2.5", &shown);
  // The last argument counts from 1: with 2 the dialog shows "Acid" and the new low lands in
  // ranges[1].
  EXPECT_TRUE(edit(names, ranges, 2));
  EXPECT_EQ(shown, "Acid");
  EXPECT_DOUBLE_EQ(ranges[1].m_low, 2.5);
  EXPECT_DOUBLE_EQ(ranges[1].m_high, 3);
  EXPECT_DOUBLE_EQ(ranges[2].m_low, 4);

  // Cancel leaves the ranges as they were.
  AnswerItemValues(false, "-9", &shown);
  EXPECT_FALSE(edit(names, ranges, 3));
  EXPECT_EQ(shown, "Sugar");
  EXPECT_DOUBLE_EQ(ranges[2].m_low, 4);
}
