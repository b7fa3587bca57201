/*
 * Drives the small dialogs without a modal loop. A test builds one with Create, lets OnInitDialog
 * fill the controls, edits them through their ids and then calls OnOK or OnCancel itself; the
 * controls can only be fetched once Create has succeeded. Most dialogs work on variables of the
 * caller, passed as pointers, so the tests check those variables to see when a value is written
 * back and when it is left alone.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <cstring>

#include "controls/context_help.h"
#include "controls/small_dialogs.h"
#include "bundle_fixture.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"

using namespace velmora::controls;

class SmallDialogs : public BundleTest {};

TEST_F(SmallDialogs, TextInputWritesBackOnlyAModifiedText) {
  QString text = QStringLiteral("old comment");
  // Starts as true so that the clearing during initialisation can be seen.
  bool changed = true;
  {
    CDlgTextInput dlg(&text, QStringLiteral("Comment"), &changed, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Dialog()->windowTitle(), "Comment");
    EXPECT_FALSE(changed);  // initialisation clears it
    dlg.OnOK();
    EXPECT_EQ(dlg.Result(), IDOK);
    EXPECT_EQ(text, "old comment");
    EXPECT_FALSE(changed);
  }
  {
    CDlgTextInput dlg(&text, QStringLiteral("Comment"), &changed, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    auto* edit = dlg.ItemAs<QPlainTextEdit>(1051);
    ASSERT_TRUE(edit);
    edit->setFocus();
    // Typed keys mark the text as modified, and OnOK goes by that mark when it decides whether to
    // write back.
    QTest::keyClicks(edit, " and more");
    velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_236_text_input");
    dlg.OnOK();
    EXPECT_TRUE(changed);
    // Only contained text is asked for, since where the keys land depends on the cursor.
    EXPECT_TRUE(text.contains("and more"));
  }
  {
    // A null changed flag is never written; Cancel writes nothing.
    CDlgTextInput dlg(&text, QStringLiteral("Comment"), nullptr, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    QTest::keyClicks(dlg.ItemAs<QPlainTextEdit>(1051), "x");
    dlg.OnCancel();
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_TRUE(text.contains("and more"));
    EXPECT_FALSE(text.endsWith("x"));
  }
}

TEST_F(SmallDialogs, ItemValuesStoresEditedEndsWhenSwitchingAndOnOK) {
  const QStringList names{"Acetone", "Ethanol", "Toluene"};
  CValueRange ranges[3] = {{0, 1}, {2, 3}, {4.5, 6.25}};
  CDlgItemValues dlg(&names, ranges, 3, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  auto* combo = dlg.ItemAs<QComboBox>(1093);
  auto* low = dlg.ItemAs<QLineEdit>(1229);
  auto* high = dlg.ItemAs<QLineEdit>(1405);
  ASSERT_TRUE(combo && low && high);
  // The dialog opens on the last item, so the edits show the third range, with four decimals.
  EXPECT_EQ(combo->currentText(), "Toluene");
  EXPECT_EQ(low->text(), "4.5000");
  EXPECT_EQ(high->text(), "6.2500");
  velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_393_item_values");

  // Edit the low end, switch to item 1: the new low end is in element 3 at once.
  low->clear();
  // Keys are typed here because QLineEdit::setText() clears the modified mark, and an edit without
  // the mark is not stored.
  QTest::keyClicks(low, "4.75");
  combo->setCurrentIndex(0);
  // The combo box already shows the new item when the handler runs, so the handler must remember
  // the old one to store 4.75 in the third range before it fills in the first.
  dlg.OnSelChangeItem();
  EXPECT_DOUBLE_EQ(ranges[2].m_low, 4.75);
  EXPECT_DOUBLE_EQ(ranges[2].m_high, 6.25);  // untouched edit: not stored
  EXPECT_EQ(low->text(), "0.0000");
  // Refilling resets the mark, so values merely shown are not taken for input later.
  EXPECT_FALSE(low->isModified());

  // Numbers as the C library reads them: letters give 0, a numeric prefix counts.
  struct Case { const char* typed; double stored; };
  for (const Case& c : {Case{"abc", 0.0}, Case{"2.5kg", 2.5}, Case{"  -1e2", -100.0}}) {
    high->clear();
    QTest::keyClicks(high, c.typed);
    // OnOK stores on every call, which lets one dialog serve all the cases.
    dlg.OnOK();
    EXPECT_DOUBLE_EQ(ranges[0].m_high, c.stored) << c.typed;
  }
  EXPECT_EQ(dlg.Result(), IDOK);
}

TEST_F(SmallDialogs, SelectPairChoosesASingleEntryAndReadsTheShownTexts) {
  const QStringList one{"Only"};
  const QStringList two{"A", "B"};
  {
    CDlgSelectPair dlg(&one, &two, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ItemAs<QComboBox>(1564)->currentText(), "Only");
    // With two entries nothing is chosen beforehand; only a list of one leaves no choice to the
    // user.
    EXPECT_EQ(dlg.ItemAs<QComboBox>(1563)->currentIndex(), -1);
    dlg.ItemAs<QComboBox>(1563)->setCurrentIndex(1);
    velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_471_select_pair");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strFirst, "Only");
    EXPECT_EQ(dlg.m_strSecond, "B");
  }
  {
    // A null list is accepted and leaves its combo box empty, and a box without a selection gives
    // an empty string.
    CDlgSelectPair dlg(&two, nullptr, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strFirst, "");
    EXPECT_EQ(dlg.m_strSecond, "");
  }
}

TEST_F(SmallDialogs, TextFieldRefusesTextThatIsNotANumber) {
  velmora::testing::RecordingUiServices ui;
  float value = 0.25f;
  CDlgTextField dlg(&value, nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  auto* edit = dlg.ItemAs<QLineEdit>(1387);
  EXPECT_EQ(edit->text(), "0.25");
  velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_380_text_field");
  // Unlike the item values dialog, a numeric prefix is not enough here: "1.5x" is refused. Each
  // refusal shows one message, keeps the dialog open and leaves the value as it was.
  for (const char* bad : {"abc", "1.5x", ""}) {
    edit->setText(bad);
    dlg.OnOK();
    EXPECT_FALSE(dlg.IsEnded()) << bad;
    EXPECT_FLOAT_EQ(value, 0.25f);
  }
  EXPECT_EQ(ui.count(), 3u);
  EXPECT_EQ(ui.boxes().front().stringId, 0xF113u);
  // Spaces around the number are allowed.
  edit->setText(" 12.5 ");
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_FLOAT_EQ(value, 12.5f);
}

TEST_F(SmallDialogs, PathDialogEditsACopyAndWritesBackOnlyOnOK) {
  char path[MAX_PATH] = "/data/measurements";
  {
    CMdiPathDlg dlg(path, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    auto* edit = dlg.ItemAs<QLineEdit>(1103);
    // The separator is added only to the dialog's copy. The Windows path further down already ends
    // in one and gets no second.
    EXPECT_EQ(edit->text(), "/data/measurements/");  // the folder separator of this platform
    EXPECT_STREQ(path, "/data/measurements");  // the caller's buffer is untouched
    velmora::testing::SaveWidgetPng(dlg.Dialog(), "dialog_276_path");
    edit->clear();
    dlg.OnOK();  // an empty path is refused silently
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_STREQ(path, "/data/measurements");
    dlg.OnCancel();
    EXPECT_STREQ(path, "/data/measurements");
  }
  {
    std::strcpy(path, "C:\\data\\");
    CMdiPathDlg dlg(path, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ItemAs<QLineEdit>(1103)->text(), "C:\\data\\");
    // A long path is cut to the buffer, at a character boundary.
    dlg.ItemAs<QLineEdit>(1103)->setText(QString(300, QChar(0x00E4)));
    dlg.OnOK();
    EXPECT_TRUE(dlg.IsEnded());
    // In UTF-8 the 300 characters take 600 bytes, more than the buffer of MAX_PATH (260 in Win32).
    // A cut at 259 bytes would split a character, so the even length checked below allows 258 at
    // most.
    EXPECT_LT(std::strlen(path), static_cast<std::size_t>(MAX_PATH));
    EXPECT_EQ(std::strlen(path) % 2, 0u);  // whole two-byte characters only
  }
}

TEST_F(SmallDialogs, F1AsksForTheHelpOfTheFocusedControl) {
  std::vector<int> asked;
  // The handler is global and refers to a local list, so it is removed before the test ends.
  SetContextHelpHandler([&](QWidget*, const QPoint&, int id) { asked.push_back(id); });
  float value = 1;
  CDlgTextField field(&value, nullptr);
  ASSERT_TRUE(field.Create());
  field.OnInitDialog();
  QWidget* edit = field.Item(1387);
  QTest::keyClick(edit, Qt::Key_F1);
  char path[MAX_PATH] = "x";
  CMdiPathDlg pathDlg(path, nullptr);  // the path dialog has no context help
  ASSERT_TRUE(pathDlg.Create());
  pathDlg.OnInitDialog();
  QTest::keyClick(pathDlg.Item(1103), Qt::Key_F1);
  SetContextHelpHandler(nullptr);
  // Just one entry: F1 in the number field reported its control id, and F1 in the path dialog
  // added nothing.
  EXPECT_EQ(asked, std::vector<int>{1387});
}
