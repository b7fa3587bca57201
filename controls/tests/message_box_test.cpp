/*
 * Checks the message box at two levels. The static ButtonsOf and KeyOf are tested as plain
 * functions, without a window or language bundle. The MessageBoxDialog tests load the bundle
 * through BundleTest, build real boxes, and drive them by CloseWith or simulated keys instead of a
 * modal loop. Remembered answers pass through the profile, which outlives a single box, so the
 * tests depend on which help ids and texts they use.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "controls/app_profile.h"
#include "controls/message_box_dialog.h"
#include "bundle_fixture.h"
#include "platform/qt/testing/qt_test_support.h"

using namespace velmora::controls;

namespace {
std::vector<int> Ids(const std::vector<CMessageBoxDialog::Button>& b) {
  std::vector<int> ids;
  for (const auto& x : b) ids.push_back(x.id);
  return ids;
}
}  // namespace

// The low hex digit of the style picks the button set, and a digit without a set of its own (12)
// gives OK alone. 0x200 makes the third button the default, so 0x203 on Yes/No/Cancel yields
// Cancel; 0x303 asks for a fourth, which is missing, and falls back to the first. An escape value
// of -1 means that no button answers Escape.
TEST(MessageBoxButtons, SetsDefaultsAndEscapeButtonsByStyle) {
  struct Case { UINT style; std::vector<int> ids; int def; int esc; };
  const std::vector<Case> cases = {
      {0, {IDOK}, IDOK, IDOK},
      {12, {IDOK}, IDOK, IDOK},
      {1, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
      {2, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, -1},
      {3, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
      {4, {IDYES, IDNO}, IDYES, -1},
      {4 | MB_YES_TO_ALL | MB_NO_TO_ALL, {IDYES, IDYESTOALL, IDNO, IDNOTOALL}, IDYES, -1},
      {5, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
      {6, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL},
      {7, {IDCONTINUE, IDABORT}, IDCONTINUE, -1},
      {8, {IDSKIP, IDSKIPALL, IDCANCEL}, IDSKIP, IDCANCEL},
      {9, {IDIGNORE, IDIGNOREALL, IDCANCEL}, IDIGNORE, IDCANCEL},
      {0x203, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},  // third button default
      {0x303, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},     // no fourth button
      {1 | MB_HELP, {IDOK, IDCANCEL, IDHELP}, IDOK, IDCANCEL},
  };
  for (const Case& c : cases) {
    // An expected escape of -1 cannot be met by an output that ButtonsOf left at 0.
    int def = 0, esc = 0;
    EXPECT_EQ(Ids(CMessageBoxDialog::ButtonsOf(c.style, &def, &esc)), c.ids) << std::hex << c.style;
    EXPECT_EQ(def, c.def) << std::hex << c.style;
    EXPECT_EQ(esc, c.esc) << std::hex << c.style;
  }
}

// A nonzero help id is the key itself. Otherwise each character is multiplied by its position from
// 0, so the first adds nothing and "X" and the empty text share the key "0".
TEST(MessageBoxKey, HelpIdOrWeightedSumOfSignedCharacters) {
  EXPECT_EQ(CMessageBoxDialog::KeyOf("anything", 460), "460");
  EXPECT_EQ(CMessageBoxDialog::KeyOf("X", 0), "0");
  EXPECT_EQ(CMessageBoxDialog::KeyOf("AB", 0), "66");           // 'B' x 1
  // The two UTF-8 bytes count as the single character 0xE4, which is -28 when signed: 98 x 1 - 28
  // x 2 = 42.
  EXPECT_EQ(CMessageBoxDialog::KeyOf("ab\xC3\xA4", 0), "42");  // 'b' x 1 + (signed)0xE4 x 2
  EXPECT_EQ(CMessageBoxDialog::KeyOf("", 0), "0");
}

class MessageBoxDialog : public BundleTest {};

TEST_F(MessageBoxDialog, TickedAnswerIsRememberedUntilReset) {
  const UINT style = MB_OK | MB_CHECKBOX_REMEMBER;
  {
    CMessageBoxDialog box(nullptr, QStringLiteral("Saved."), QString(), style, 460);
    // -1 stands for no stored answer.
    EXPECT_EQ(box.RememberedAnswer(), -1);
    box.Build();
    EXPECT_EQ(box.windowTitle(), "Velmora");
    ASSERT_TRUE(box.CheckBox());
    EXPECT_FALSE(box.CheckBox()->isChecked());
    EXPECT_EQ(box.CheckBox()->text(), "Do not show this message again");
    box.CheckBox()->setChecked(true);
    velmora::testing::SaveWidgetPng(&box, "dialog_1413_message_box");
    box.CloseWith(IDOK);
  }
  // The help id 460 is the value's name in the profile, and the button's id is its content.
  EXPECT_EQ(GetProfileInt(kMessageBoxSection, "460", -1), IDOK);
  {
    // Shown no more: DoModal answers at once.
    CMessageBoxDialog box(nullptr, QStringLiteral("Other text, same help id"), QString(), style, 460);
    // The text differs from the first box but the help id is the same, so the stored answer
    // applies. If it did not, DoModal would wait here for an operator.
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_FALSE(box.isVisible());
    box.ResetMessageBox();
    EXPECT_EQ(box.RememberedAnswer(), -1);
    box.ResetMessageBox();  // deleting a missing answer changes nothing
  }
  {
    // Without a help id the key comes from the text, so box b below finds the answer given in box
    // a.
    CMessageBoxDialog a(nullptr, QStringLiteral("Same text"), QString(), MB_YESNO | MB_CHECKBOX_DONTASK, 0);
    a.Build();
    a.CheckBox()->setChecked(true);
    a.CloseWith(IDNO);
    CMessageBoxDialog b(nullptr, QStringLiteral("Same text"), QString(), MB_YESNO | MB_CHECKBOX_DONTASK, 0);
    EXPECT_EQ(b.RememberedAnswer(), IDNO);  // same text, no help id: one key
    // Clears the stored answers without needing a box, unlike ResetMessageBox, which acts on the
    // box's own key.
    CMessageBoxDialog::ResetMessageBoxes();
    EXPECT_EQ(b.RememberedAnswer(), -1);
  }
}

TEST_F(MessageBoxDialog, AShortMessageLeavesRoomForTheWholeTitle) {
  // The empty title matters too: the box then takes the default caption, so windowTitle() rather
  // than title is measured below.
  for (const QString title : {QString(), QStringLiteral("Velmora - measurement")}) {
    CMessageBoxDialog box(nullptr, QStringLiteral("No."), title, MB_OK, 0);
    box.Build();
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    // Three title bar heights are reserved next to the text, as icon and button are roughly
    // square.
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // The title bar's icon and close button, and the title beside them.
    EXPECT_GE(box.width(), fm.horizontalAdvance(box.windowTitle()) + 3 * titleBar) << box.windowTitle().toStdString();
    box.CloseWith(IDOK);
  }
}

TEST_F(MessageBoxDialog, NothingIsStoredWithoutCheckBoxOrUnticked) {
  {
    // MB_CHECKBOX_CHECKED alone does not create a check box; it takes a style such as
    // MB_CHECKBOX_REMEMBER to get one.
    CMessageBoxDialog box(nullptr, QStringLiteral("Plain"), QString(), MB_OK | MB_CHECKBOX_CHECKED, 470);
    box.Build();
    EXPECT_EQ(box.CheckBox(), nullptr);
    box.CloseWith(IDOK);
  }
  {
    CMessageBoxDialog box(nullptr, QStringLiteral("Unticked"), QString(), MB_OK | MB_CHECKBOX_REMEMBER, 471);
    box.Build();
    box.CloseWith(IDOK);
  }
  // Reading with a default of -1 shows that the value is absent. No other test here uses 470 or
  // 471, so an answer found under them would come from the boxes above.
  EXPECT_EQ(GetProfileInt(kMessageBoxSection, "470", -1), -1);
  EXPECT_EQ(GetProfileInt(kMessageBoxSection, "471", -1), -1);
}

TEST_F(MessageBoxDialog, KeysAnswerAsTheButtonsSay) {
  {
    // Yes/No has no escape button: Escape and Close do nothing.
    CMessageBoxDialog box(nullptr, QStringLiteral("Go on?"), QStringLiteral("Question"), MB_YESNO | MB_ICONQUESTION);
    box.Build();
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    // close() returns false when the widget refuses the close event, so the box is still open for
    // the Return key below.
    EXPECT_FALSE(box.close());
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(&box, Qt::Key_Return);  // the default button
    EXPECT_EQ(box.Answer(), IDYES);
  }
  {
    // 0x203 is Yes/No/Cancel with the third button as default, so Return answers Cancel and not
    // Yes.
    CMessageBoxDialog box(nullptr, QStringLiteral("Save?"), QString(), 0x203 | MB_ICONEXCLAMATION);
    box.Build();
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.Answer(), IDCANCEL);
  }
  {
    CMessageBoxDialog box(nullptr, QStringLiteral("Stop?"), QString(), MB_OKCANCEL);
    box.Build();
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.Answer(), IDCANCEL);
  }
  {
    CMessageBoxDialog box(nullptr, QStringLiteral("Retry?"), QString(), MB_RETRYCANCEL);
    box.Build();
    box.show();
    // The default of Retry/Cancel is Retry, so the answer Cancel proves that the focused button
    // takes precedence over the default one.
    box.ButtonWidget(IDCANCEL)->setFocus();
    QTest::keyClick(box.ButtonWidget(IDCANCEL), Qt::Key_Return);  // the focused button
    EXPECT_EQ(box.Answer(), IDCANCEL);
  }
}

// A short text under a longer caption: the box is wide enough for the
// caption beside the title bar's icon and buttons.
TEST_F(MessageBoxDialog, IsWideEnoughForItsCaption) {
  CMessageBoxDialog box(nullptr, QStringLiteral("COM3"), QStringLiteral("Device found! Unit of the laboratory"), MB_OK);
  box.Build();
  // Measured in the box's own font, whereas the earlier width test uses the sub-window title bar's
  // font. The 100 pixels are a lower bound for icon and buttons, not the exact margin.
  EXPECT_GE(box.width(), QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + 100);
}
