/*
 * Tests small widgets through both their own calls and real key, mouse and hover events: a combo
 * box with checkable items, a list box that tracks its widest line, a combo box that collects
 * typed entries, and a clickable link. Message boxes go to a recorder, which lets a test check the
 * string id. The link's opener and shortcut folders are shared by all links, so the tests that set
 * them also reset them.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "controls/small_controls.h"
#include "bundle_fixture.h"
#include "platform/testing/recording_ui_services.h"

using namespace velmora::controls;

TEST(CheckComboBox, ShowsTheCheckedItemsJoinedAndNotifiesOnEveryToggle) {
  CCheckComboBox combo;
  for (const char* t : {"A", "B", "C", "D"}) combo.AddString(t);
  EXPECT_EQ(combo.GetWindowText(), "");
  // SetCheck answers with the index it changed, or -1 for an index outside the list.
  EXPECT_EQ(combo.SetCheck(1, true), 1);
  EXPECT_EQ(combo.SetCheck(3, true), 3);
  EXPECT_EQ(combo.SetCheck(9, true), -1);
  EXPECT_EQ(combo.GetWindowText(), "B; D");
  EXPECT_EQ(combo.currentIndex(), -1);  // never a selection of its own

  // The spy starts after the SetCheck calls, so its final count of 3 is made up of two presses of
  // Space and one click.
  QSignalSpy changes(&combo, &CCheckComboBox::SelChange);
  combo.resize(200, 24);
  combo.show();
  combo.showPopup();
  QAbstractItemView* list = combo.view();
  list->setCurrentIndex(combo.model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(combo.GetCheck(0), 1);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(combo.GetCheck(0), 0);
  // A click toggles the item under the point and the list stays open.
  const QRect item2 = list->visualRect(combo.model()->index(2, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item2.center());
  EXPECT_EQ(combo.GetCheck(2), 1);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(changes.count(), 3);
  // The text follows the order of the list, not the order of checking: C was checked last but
  // stands in the middle.
  EXPECT_EQ(combo.GetWindowText(), "B; C; D");
  combo.hidePopup();
}

TEST(AutoHScrollListBox, ExtentFollowsTheWidestItem) {
  CAutoHScrollListBox list;
  list.AddString("short");
  const int shortWidth = list.GetHorizontalExtent();
  list.InsertString(0, "a much, much longer line of text");
  const int longWidth = list.GetHorizontalExtent();
  list.AddString("medium length");
  EXPECT_GT(longWidth, shortWidth);
  // A shorter item must not shrink the extent; only removing the widest one can.
  EXPECT_EQ(list.GetHorizontalExtent(), longWidth);
  list.DeleteString(0);  // the widest goes: the next widest sets the extent
  EXPECT_LT(list.GetHorizontalExtent(), longWidth);
  EXPECT_GT(list.GetHorizontalExtent(), shortWidth);
  list.ResetContent();
  EXPECT_EQ(list.GetHorizontalExtent(), 0);
}

class HistoryCombo : public BundleTest {};

TEST_F(HistoryCombo, EnterAddsNewEntriesReplacesThePlaceholderAndRefusesBeyondTheMaximum) {
  velmora::testing::RecordingUiServices ui;
  CHistoryComboBox combo;
  // Two entries fill the list. The placeholder counts as an entry for now, but the first real text
  // takes its place instead of being added.
  combo.m_nMaxEntries = 2;
  combo.addItem("<class name>");
  combo.m_bPlaceholder = true;

  combo.setEditText("");
  combo.OnEnter();
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, 114u);

  combo.setEditText("Ethanol");
  // A real Return key in the edit field takes the same path as the direct calls to OnEnter().
  QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.itemText(0), "Ethanol");
  EXPECT_FALSE(combo.m_bPlaceholder);
  EXPECT_TRUE(combo.m_bChanged);

  combo.m_bChanged = false;
  combo.setEditText("Ethanol");  // already an entry: nothing changes
  combo.OnEnter();
  EXPECT_EQ(combo.count(), 1);
  EXPECT_FALSE(combo.m_bChanged);
  combo.setEditText("Acetone");
  combo.OnEnter(true);  // a repeated key is ignored
  EXPECT_EQ(combo.count(), 1);
  combo.OnEnter();
  // New entries go to the front, so the latest is at index 0.
  EXPECT_EQ(combo.itemText(0), "Acetone");
  combo.setEditText("Toluene");
  combo.OnEnter();
  // The list already holds its maximum of 2, so the third text is refused with a message and no
  // old entry is dropped to make room.
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(ui.last().stringId, 1416u);
}

class HyperLink : public BundleTest {};

TEST_F(HyperLink, HoverRestoresTheVisitedColourAndOpenMarksVisited) {
  std::vector<QString> opened;
  bool succeed = false;
  // The lambda reads succeed by reference, which lets the test change the outcome between two
  // calls. As it refers to locals, it has to be removed before they go.
  CHLinkStatic::SetUrlOpener([&](const QString& url) {
    opened.push_back(url);
    return succeed;
  });
  CHLinkStatic link;
  link.setText("Quorvel");
  // Assigning a string sets the address only; the window text set before stays what the user sees.
  link = QStringLiteral("https://www.quorvel.example");
  EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));
  link.OnOpen();  // a failing open keeps the state
  EXPECT_EQ(link.GetState(), CHLinkStatic::NotVisited);
  succeed = true;
  link.OnCommand(32776);
  EXPECT_EQ(link.GetState(), CHLinkStatic::Visited);
  EXPECT_EQ(opened.size(), 2u);

  link.resize(100, 20);
  link.show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.CurrentColour(), QColor(255, 0, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  // Leaving has to bring back the colour of the visited state, not the blue the link began with.
  EXPECT_EQ(link.CurrentColour(), QColor(0x80, 0, 0x80));

  link.SetLinkEnabled(false);
  link.OnOpen();
  // A disabled link does not even call the opener, so the count stays at 2.
  EXPECT_EQ(opened.size(), 2u);
  CHLinkStatic::SetUrlOpener(nullptr);
}

TEST_F(HyperLink, ShortcutsAreFilesInsideTheFolderAndCopyPutsTheLinkOnTheClipboard) {
  CHLinkStatic link;
  link.setText("../Quorvel/home");  // the window text names a file, never a path
  link = QStringLiteral("mailto:info@quorvel.example");
  const QString folder = QString::fromStdString(velmora::testing::TestDir()) + "/fav";
  const QString desktop = QString::fromStdString(velmora::testing::TestDir()) + "/desk";
  CHLinkStatic::SetShortcutFolders(folder, desktop);
  // The two commands write the same file to different places, this one to the first folder and the
  // next one to the second.
  link.OnCommand(32774);
  link.OnCommand(32775);
  CHLinkStatic::SetShortcutFolders({}, {});
  // The slashes of the window text become underscores. The two leading dots stay, but with no
  // separator left they are only part of the file name.
  QFile file(folder + "/.._Quorvel_home.URL");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("[InternetShortcut]\r\nURL=mailto:info@quorvel.example\r\n"));
  EXPECT_TRUE(QFile::exists(desktop + "/.._Quorvel_home.URL"));

  link.OnCommand(32771);
  EXPECT_EQ(QApplication::clipboard()->text(), "mailto:info@quorvel.example");
}
