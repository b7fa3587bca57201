/*
 * Tests the loading of resource bundles and the parsing of their menus, accelerators and tool
 * bars. Small test bundles with known contents check each kind of resource and each way loading
 * can fail, while the shipped English and German bundles are compared with each other. Loading
 * alone does not touch the program-wide state; handing a library to SetResourceLibrary does, and
 * so the fixture saves the active string table and puts it back. The parser tests need no bundle
 * and pass their text in directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/test_support.h"

using platform::LanguageLibrary;
using platform::LanguageLoadStatus;
using platform::MenuItem;

namespace {

QString TestBundleDir() {
  return QString::fromStdString(velmora::testing::BinDir() + "/../test-bundles");
}
QString ProgramDir() { return QString::fromStdString(velmora::testing::BinDir()); }

// Every test leaves the active string table and the resource source as it found them.
class LanguageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { m_savedTable = platform::ActiveStringTable(); }
  // Both steps are needed: releasing the library leaves its string table active, so the saved one
  // has to be set again by hand.
  void TearDown() override {
    platform::SetResourceLibrary(nullptr);
    platform::SetActiveStringTable(m_savedTable);
  }

  // EXPECT_EQ records a failed load but does not stop, so the result can be null; callers assert
  // on it before use.
  std::unique_ptr<LanguageLibrary> LoadTestBundle() {
    auto loaded = LanguageLibrary::Load("vltest", TestBundleDir());
    EXPECT_EQ(loaded.status, LanguageLoadStatus::Loaded) << loaded.message;
    return std::move(loaded.library);
  }

 private:
  std::shared_ptr<const platform::StringTable> m_savedTable;
};

}  // namespace

TEST_F(LanguageLibraryTest, FailuresGiveTheBuiltInTextsAndChangeNothing) {
  // A file that is present but is no bundle, as opposed to the absent one in the first case; both
  // must give NotLoaded.
  const std::string junk = velmora::testing::TestDir() + "/vljunk.rcc";
  std::ofstream(junk, std::ios::binary) << "this is not a resource bundle";

  struct Case {
    const char* name;
    QString folder;
    LanguageLoadStatus status;
    const char* message;
  };
  const Case cases[] = {
      {"vlmissing", TestBundleDir(), LanguageLoadStatus::NotLoaded, "Unable to load vlmissing.rcc"},
      {"vljunk", QString::fromStdString(velmora::testing::TestDir()), LanguageLoadStatus::NotLoaded,
       "Unable to load vljunk.rcc"},
      {"vltest-noversion", TestBundleDir(), LanguageLoadStatus::NoVersion,
       "Get ressource-DLL version failed"},
      {"vltest-badversion", TestBundleDir(), LanguageLoadStatus::WrongVersion,
       "Incompatible version of vltest-badversion.rcc.\nVelmora needs version 1.6.2.22."},
  };
  // Kept to compare by identity: a failed load must leave the very same table object active, not
  // merely an equal one.
  const auto tableBefore = platform::ActiveStringTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = LanguageLibrary::Load(c.name, c.folder);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.message, c.message);
    EXPECT_EQ(loaded.library, nullptr);
    EXPECT_EQ(platform::ActiveStringTable(), tableBefore);
  }
}

TEST_F(LanguageLibraryTest, LoadedBundleSuppliesItsStrings) {
  auto lib = LoadTestBundle();
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->FileName(), "vltest.rcc");
  EXPECT_EQ(lib->Version(), "1.6.2.22");
  EXPECT_TRUE(lib->StringErrors().empty());

  // Ownership moves to the program-wide source here, so lib is null afterwards. The LoadString and
  // FormatString calls below read through the active table and not through the library.
  platform::SetResourceLibrary(std::move(lib));
  ASSERT_NE(platform::ResourceLibrary(), nullptr);
  EXPECT_EQ(LoadString(AFX_IDS_APP_TITLE), "Velmora test");
  // The literal is split before the last "e" because a hex escape takes in every hex digit that
  // follows: "\x9Fe" would be read as one value too large for a char. The bytes C3 BC and C3 9F
  // are "ü" and "ß" in UTF-8.
  EXPECT_EQ(LoadString(100), "Line one\nLine two\ttabbed \\ Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(FormatString(101, 3, "five"), "3 of five");  // from a second string file
  EXPECT_EQ(LoadString(102), "");
}

TEST_F(LanguageLibraryTest, TwoBundlesAtOnceKeepTheirOwnResources) {
  auto test = LoadTestBundle();
  auto english = LanguageLibrary::Load("vlrese", ProgramDir());
  ASSERT_TRUE(test && english.library);
  // Each library's own table is asked, since LoadString would see just the active one. Both
  // bundles define this id, so a mix-up between them would show.
  EXPECT_EQ(*test->Strings()->Find(AFX_IDS_APP_TITLE), "Velmora test");
  EXPECT_EQ(*english.library->Strings()->Find(AFX_IDS_APP_TITLE), "Velmora");
  // String tables are read during loading and would outlive a wrong removal, so a bitmap is the
  // probe that shows whether the other bundle is still reachable.
  english.library.reset();
  EXPECT_FALSE(test->LoadBitmap(118).isNull());  // unregistering one leaves the other
}

TEST_F(LanguageLibraryTest, DialogTemplateByIdWithControlsByNumericId) {
  auto lib = LoadTestBundle();
  ASSERT_TRUE(lib);
  // No parent is given, so the test owns the dialog and the unique_ptr deletes it.
  std::unique_ptr<QWidget> dialog(lib->LoadDialog(100));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(qobject_cast<QDialog*>(dialog.get()));
  EXPECT_EQ(dialog->windowTitle(), "Sample dialog");
  auto* label = qobject_cast<QLabel*>(platform::DialogItem(dialog.get(), 1008));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e"));
  EXPECT_TRUE(qobject_cast<QLineEdit*>(platform::DialogItem(dialog.get(), 1387)));
  // Standard answers such as IDOK follow the same naming rule as other control ids, so one lookup
  // serves both.
  EXPECT_TRUE(qobject_cast<QPushButton*>(platform::DialogItem(dialog.get(), IDOK)));
  EXPECT_EQ(platform::DialogItem(dialog.get(), 1009), nullptr);
  velmora::testing::SaveWidgetPng(dialog.get(), "language_library_dialog_100");

  EXPECT_EQ(lib->LoadDialog(101), nullptr);
}

TEST_F(LanguageLibraryTest, MenuAcceleratorsToolBarAndBitmapsById) {
  auto lib = LoadTestBundle();
  ASSERT_TRUE(lib);

  const std::vector<MenuItem> menu = lib->LoadMenu(138);
  ASSERT_EQ(menu.size(), 2u);
  ASSERT_EQ(menu[0].kind, MenuItem::Popup);
  EXPECT_EQ(menu[0].text, "&File");
  // Separators and sub-menus count as entries: the four are a command, a separator, a sub-menu
  // with one command, and a last command whose id is checked further down through its action.
  ASSERT_EQ(menu[0].children.size(), 4u);
  EXPECT_EQ(menu[0].children[0].id, 57601u);
  EXPECT_EQ(menu[0].children[0].text, "&Open...\tCtrl+O");
  EXPECT_EQ(menu[0].children[1].kind, MenuItem::Separator);
  ASSERT_EQ(menu[0].children[2].children.size(), 1u);
  EXPECT_EQ(menu[0].children[2].children[0].id, 57616u);
  // A top-level entry may be a plain command; it then sits on the bar without a menu.
  EXPECT_EQ(menu[1].id, 32777u);
  EXPECT_TRUE(lib->LoadMenu(139).empty());

  QMenuBar bar;
  platform::FillMenuBar(&bar, menu);
  ASSERT_EQ(bar.actions().size(), 2);
  QMenu* file = bar.actions()[0]->menu();
  ASSERT_TRUE(file);
  // Actions keep the order and the positions of the template, separators included, so entry 3 of
  // the popup is action 3 here.
  EXPECT_EQ(file->actions()[0]->data().toUInt(), 57601u);
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  EXPECT_EQ(file->actions()[3]->data().toUInt(), 57665u);
  EXPECT_EQ(bar.actions()[1]->data().toUInt(), 32777u);

  const auto keys = lib->LoadAccelerators(138);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].keys, QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(keys[1].keys, QKeySequence(Qt::Key_F5));
  EXPECT_EQ(keys[2].keys, QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  EXPECT_EQ(keys[2].id, 57635u);

  const platform::ToolBarTemplate tools = lib->LoadToolBar(138);
  EXPECT_EQ(tools.buttonSize, QSize(16, 15));
  // The items hold a 0 for the separator, but ButtonImage does not count it: command 57603 is item
  // 2 and yet has image 1. Image 2 would lie past the end of the strip and is null.
  EXPECT_EQ(tools.items, (std::vector<UINT>{57601, 0, 57603}));
  ASSERT_EQ(tools.ButtonImage(0).size(), QSize(16, 15));
  // Pixel (8, 7) is the middle of a 16 by 15 image, so a strip cut at the wrong offset would tend
  // to show in the colour.
  EXPECT_EQ(tools.ButtonImage(0).pixelColor(8, 7), QColor(Qt::red));
  EXPECT_EQ(tools.ButtonImage(1).pixelColor(8, 7), QColor(Qt::blue));
  EXPECT_TRUE(tools.ButtonImage(2).isNull());
  EXPECT_TRUE(lib->LoadToolBar(139).IsNull());

  const QImage splash = lib->LoadBitmap(118);
  EXPECT_EQ(splash.size(), QSize(4, 3));
  EXPECT_EQ(splash.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_TRUE(lib->LoadBitmap(119).isNull());
}

TEST(ResourceFormats, MalformedFilesAreRefusedWithTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  std::vector<MenuItem> items;
  std::string error;
  const Case menus[] = {
      {"popup\tA\n\titem\t1\tx\n", "\"popup\" without \"end\""},
      {"item\t1\tx\nend\n", "line 2: \"end\" without \"popup\""},
      {"item\tx1\tx\n", "line 1: bad command id"},
      {"item\t1\n", "line 1: not a menu entry"},
      {"# c\nitem\t1\tbad \\q\n", "line 2: unknown escape \\q"},
      {"menuitem\t1\tx\n", "line 1: not a menu entry"},
  };
  for (const Case& c : menus) {
    EXPECT_FALSE(platform::ParseMenuTemplate(c.text, &items, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::vector<platform::Accelerator> keys;
  // One bad line fails the whole table, even after a good one, and the message names the bad line.
  EXPECT_FALSE(platform::ParseAccelerators("Ctrl+O\t57601\nCtrl+Nonsense\t1\n", &keys, &error));
  EXPECT_EQ(error, "line 2: unknown keys");
  // A blank does not separate fields, so this line has no second field.
  EXPECT_FALSE(platform::ParseAccelerators("F5 32793\n", &keys, &error));
  EXPECT_EQ(error, "line 1: expected KEYS<TAB>ID");
  platform::ToolBarTemplate bar;
  EXPECT_FALSE(platform::ParseToolBar("button\t1\n", &bar, &error));
  EXPECT_EQ(error, "line 1: expected size<TAB>W<TAB>H first");
  EXPECT_FALSE(platform::ParseToolBar("", &bar, &error));
  EXPECT_EQ(error, "no size");
}

// The shipped bundles: both load, carry sound string files and the same ids,
// and every string has the same printf conversions in English and German, so
// that a caller's arguments fit either language (and none writes through %n).
TEST_F(LanguageLibraryTest, ShippedBundlesAgreeOnIdsAndPrintfConversions) {
  auto en = LanguageLibrary::Load("vlrese", ProgramDir());
  auto de = LanguageLibrary::Load("vlresd", ProgramDir());
  ASSERT_EQ(en.status, LanguageLoadStatus::Loaded) << en.message;
  ASSERT_EQ(de.status, LanguageLoadStatus::Loaded) << de.message;
  for (const auto* lib : {en.library.get(), de.library.get()}) {
    for (const std::string& e : lib->StringErrors()) ADD_FAILURE() << lib->FileName().toStdString() << ": " << e;
  }
  const auto& english = en.library->Strings()->Entries();
  const auto& german = de.library->Strings()->Entries();
  EXPECT_EQ(english.at(AFX_IDS_APP_TITLE), "Velmora");
  EXPECT_EQ(german.at(AFX_IDS_APP_TITLE), "Velmora");

  // Ids are compared in both directions: this loop finds strings that German lacks, the last loop
  // those that English lacks. ADD_FAILURE lets the test go on, so one run lists every mismatch.
  for (const auto& [id, text] : english) {
    auto it = german.find(id);
    if (it == german.end()) {
      ADD_FAILURE() << "string " << id << " has no German text";
      continue;
    }
    // Callers pass the same arguments whatever the language, so "%d" in one text against "%s" in
    // the other would read a number as a pointer.
    const auto conversions = platform::PrintfConversions(text);
    EXPECT_EQ(conversions, platform::PrintfConversions(it->second))
        << "string " << id << ": \"" << text << "\" / \"" << it->second << "\"";
    // Looking at the English list is enough, since a German text with a different list has already
    // failed the comparison above.
    for (const std::string& c : conversions) {
      EXPECT_NE(c.back(), 'n') << "string " << id << " writes through %n";
    }
  }
  for (const auto& [id, text] : german) {
    if (!english.count(id)) ADD_FAILURE() << "string " << id << " has no English text";
  }
}

// The icons the dialogs' buttons and the device list take from the bundles.
TEST_F(LanguageLibraryTest, BothBundlesHoldTheButtonAndDeviceIcons) {
  for (const char* name : {"vlrese", "vlresd"}) {
    auto loaded = LanguageLibrary::Load(name, ProgramDir());
    ASSERT_TRUE(loaded.library) << name;
    // A missing bitmap is a null image of size 0 by 0, so the size check catches absent icons as
    // well as wrongly sized ones.
    for (UINT id : {499u, 482u, 483u, 496u, 448u, 468u, 241u, 442u})
      EXPECT_EQ(loaded.library->LoadBitmap(id).size(), QSize(16, 16)) << name << " bitmap " << id;
  }
}
