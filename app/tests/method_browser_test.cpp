/*
 * Exercises the method browser from its stores up to its dialog. The store tests write methods to
 * a test folder or under one registry key, then list, load and remove them again. Further tests
 * check, without a dialog, how a record becomes tree text and how the model judges names and picks
 * its store. The dialog tests drive handlers such as OnOK and OnDelete directly. A recording UI
 * service takes the place of message boxes, so an answer has to be queued before the call that
 * asks for it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "controls/app_profile.h"
#include "controls/owner_button.h"
#include "app/device_settings_pages.h"
#include "app/method_browser.h"
#include "data/datei.h"
#include "data/registry_key.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

using namespace velmora::app;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as given. In text mode Windows would turn each LF into CR LF and
// change the line ends the tests rely on.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Several tests expect exact list counts, so the folder must hold no methods from another test
// when one starts. An existing folder is accepted as it is.
std::string MethodsDir() {
  const fs::path dir = fs::path(velmora::testing::TestDir()) / "methods";
  fs::create_directories(dir);
  return dir.string();
}

// A method file written by the program itself.
void WriteMethod(const std::string& folder, const std::string& name, const std::string& comment, int sections = 127) {
  // The measurement time is a count of samples, not seconds: 40 samples at an interval of 2 s
  // appear as 80 in the tree preview.
  CMethodParams m;
  m.m_strComment = comment;
  m.m_nSections = sections;
  m.m_fSampleInterval = 2.0f;
  m.m_fMeasurementTime = 40;
  CFileMethodStore store(folder);
  std::time_t now = 1766100000;
  // A fatal assertion in a helper leaves only the helper. The calling test records the failure and
  // runs on, so its later list checks may fail as well.
  ASSERT_GT(store.Save(m, name, &now), 0);
}

// Shared by all tests that use the registry. They expect exact subkey counts, so nothing may
// remain under this key from one test to the next.
const std::string kKey = "Software\\Quorvel\\Velmora\\Methods";

// Sets up what the dialog needs from outside: the resource library, the expanded-groups mask and
// the chooser hooks. These outlive a single dialog, so they are reset around each test.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = platform::LanguageLibrary::Load("vlrese", QString::fromStdString(velmora::testing::BinDir()));
    if (loaded.library) platform::SetResourceLibrary(std::move(loaded.library));
    // The save test expects 127 here after OK. Starting from 0 makes sure the value comes from
    // that dialog and not from an earlier one.
    g_nBrowserExpanded = 0;
  }
  void TearDown() override {
    platform::SetResourceLibrary(nullptr);
    // The choosers are static and the tests install lambdas that capture locals by reference. Left
    // in place, they would refer to destroyed strings once the test body has ended.
    CDlgMethodBrowser::SetFolderChooser(nullptr);
    CDlgMethodBrowser::SetSaveFileChooser(nullptr);
  }
  // gtest builds a new fixture for each test, so recorded messages and queued answers do not carry
  // over to the next one.
  velmora::testing::RecordingUiServices ui;
};

// Controls are looked up by object name, which is "id_" followed by the numeric control id. The
// tests call these helpers only after Create.
QLineEdit* NameField(CDlgMethodBrowser& b) { return b.Dialog()->findChild<QLineEdit*>("id_1001"); }
QListWidget* List(CDlgMethodBrowser& b) { return b.Dialog()->findChild<QListWidget*>("id_1238"); }
QWidget* Control(CDlgMethodBrowser& b, int id) { return b.Dialog()->findChild<QWidget*>(QString("id_%1").arg(id)); }

}  // namespace

// Blank lines are dropped, both inside the comment and at its end, and the remaining lines are
// joined with CR LF without a final one. A long line is split after 255 characters, so 300 become
// 255 and 45. The result is UTF-8: the single byte E4 comes back as C3 A4.
TEST(MethodStore, CommentOfAMethodFile) {
  const std::string longLine(300, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string comment;
  } cases[] = {
      {"two lines and a blank", "[FileInfo]\r\nVersion = 2.3\r\n\r\n[Comment]\r\nfirst\r\n\r\nsecond\r\n\r\n[Measurement-Method]\r\nA = 1\r\n",
       "first\r\nsecond"},
      {"section name in any case, LF ends", "[comment]\nonly\n", "only"},
      {"no comment section", "[Measurement-Method]\nSampleInterval = 1\n", ""},
      {"ends at the next section", "[Comment]\na\n[Pattern-Method]\nb\n", "a"},
      {"a line of 300 characters comes in two pieces", "[Comment]\r\n" + longLine + "\r\n",
       std::string(255, 'x') + "\r\n" + std::string(45, 'x')},
      {"Windows-1252 text", "[Comment]\r\nS\xE4ure\r\n", "S\xC3\xA4ure"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMethodFileComment(c.bytes), c.comment) << c.what;
}

// Dots are refused only when they form the whole name or belong to a path, so "a..b" passes. Both
// slash directions are refused whatever the store, and so is a control character such as a tab.
TEST(MethodStore, NamesThatWouldLeaveTheStoreAreRefused) {
  for (const char* good : {"Coffee", "run 2", "a..b", "Säure"}) EXPECT_TRUE(IsPlainMethodName(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "sub/x", "..\\x", "a\\b", "tab\tname"})
    EXPECT_FALSE(IsPlainMethodName(bad)) << bad;
  // The separator is added only when the folder or key does not already end in one, so both
  // spellings give the same path.
  EXPECT_EQ(JoinStorePath("/data/methods", '/', "a.mtd"), "/data/methods/a.mtd");
  EXPECT_EQ(JoinStorePath("/data/methods/", '/', "a.mtd"), "/data/methods/a.mtd");
  EXPECT_EQ(JoinStorePath("Software\\M", '\\', "x"), "Software\\M\\x");
  EXPECT_EQ(JoinStorePath("Software\\M\\", '\\', "x"), "Software\\M\\x");
}

TEST(MethodStore, FileStoreListsMethodFilesWithTheirComments) {
  const std::string dir = MethodsDir();
  WriteMethod(dir, "beta", "line one\nline two");
  WriteMethod(dir, "Alpha", "");
  WriteFile(fs::path(dir) / "OLD.MTD", "[Comment]\r\nupper case extension\r\n");
  WriteFile(fs::path(dir) / "notes.txt", "[Comment]\r\nnot a method\r\n");
  // A folder whose name ends in the method extension must not be listed. The name alone is
  // therefore not enough to make an entry a method.
  fs::create_directories(fs::path(dir) / "folder.mtd");

  CFileMethodStore store(dir);
  const auto list = store.List();
  ASSERT_EQ(list.size(), 3u);
  // The order ignores case. Sorting by character code would put "OLD" before "beta", because
  // capitals come first there.
  EXPECT_EQ(list[0].name, "Alpha");
  EXPECT_EQ(list[0].comment, "");
  EXPECT_EQ(list[1].name, "beta");
  EXPECT_EQ(list[1].comment, "line one\r\nline two");
  EXPECT_EQ(list[2].name, "OLD");
  EXPECT_EQ(store.Location("beta"), dir + "/beta.mtd");

  CMethodParams read;
  // The mask is set before the load, and the expected return value is the same mask, since the
  // file was written with all of these sections. A method that does not exist returns 0.
  read.m_nSections = 127;
  EXPECT_EQ(store.Load(read, "beta"), 127);
  EXPECT_FLOAT_EQ(read.m_fSampleInterval, 2.0f);
  EXPECT_EQ(store.Load(read, "missing"), 0);
  EXPECT_TRUE(store.Remove("beta"));
  EXPECT_EQ(store.List().size(), 2u);
  EXPECT_TRUE(CFileMethodStore(dir + "/none").List().empty());
}

// Opening a FIFO for reading normally blocks until a writer appears, so a store that read each
// entry for its comment could hang here. Such entries keep their line in the list but get an empty
// comment, and loading them returns 0.
TEST(MethodStore, FileStoreListsSpecialFilesWithoutReadingThem) {
  const std::vector<std::string> special = velmora::testing::SpecialFilePaths("mtd");
  const std::string dir = fs::path(special.front()).parent_path().string();
  WriteMethod(dir, "real", "kept");
  const auto list = CFileMethodStore(dir).List();
  ASSERT_EQ(list.size(), 3u);  // the FIFO, the large file and the method; not the folder
  for (const StoredMethod& m : list) EXPECT_EQ(m.comment, m.name == "real" ? "kept" : "") << m.name;
  CMethodParams read;
  read.m_nSections = 127;
  EXPECT_EQ(CFileMethodStore(dir).Load(read, "pipe"), 0);
  EXPECT_EQ(CFileMethodStore(dir).Load(read, "large"), 0);
}

// Each subkey is one method and its "Comment" value is the text shown. A key without that value,
// such as "Tea", is still listed, with an empty comment.
TEST(MethodStore, RegistryStoreListsSubkeysWithTheirComments) {
  {
    CRegistryKey k;
    ASSERT_TRUE(k.Create(HKEY_CURRENT_USER, kKey + "\\Coffee"));
    ASSERT_TRUE(k.WriteString("Comment", "roasted"));
  }
  {
    CRegistryKey k;
    ASSERT_TRUE(k.Create(HKEY_CURRENT_USER, kKey + "\\Tea"));
  }
  CRegistryMethodStore store(kKey);
  const auto list = store.List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Coffee");
  EXPECT_EQ(list[0].comment, "roasted");
  EXPECT_EQ(list[1].name, "Tea");
  EXPECT_EQ(list[1].comment, "");
  EXPECT_EQ(store.Location("Tea"), kKey + "\\Tea");
  EXPECT_TRUE(store.Remove("Tea"));
  EXPECT_EQ(store.List().size(), 1u);
  EXPECT_TRUE(CRegistryMethodStore(kKey + "\\Nothing").List().empty());
  EXPECT_EQ(store.StorableSections() & 0x40, 0);

  // A method saved as a key comes back with its values and comment.
  ASSERT_TRUE(store.Available());
  CMethodParams saved;
  // The registry store does not keep every section: bit 0x40 is absent from its mask. Saving and
  // loading with the store's own mask lets the result be compared with exactly what was asked for.
  saved.m_nSections = store.StorableSections();
  saved.m_strComment = "dark roast";
  saved.m_fSampleInterval = 2.5f;
  saved.m_fMeasurementTime = 45;
  EXPECT_GT(store.Save(saved, "Espresso", nullptr), 0);
  CMethodParams loaded;
  loaded.m_nSections = saved.m_nSections;
  EXPECT_EQ(store.Load(loaded, "Espresso"), saved.m_nSections);
  EXPECT_FLOAT_EQ(loaded.m_fSampleInterval, 2.5f);
  EXPECT_FLOAT_EQ(loaded.m_fMeasurementTime, 45.0f);
  EXPECT_EQ(loaded.m_strComment, "dark roast");
  const auto after = store.List();
  const auto espresso =
      std::find_if(after.begin(), after.end(), [](const StoredMethod& m) { return m.name == "Espresso"; });
  // Has to stop the test here, because the next line dereferences the iterator.
  ASSERT_NE(espresso, after.end());
  EXPECT_EQ(espresso->comment, "dark roast");
}

TEST(MethodTree, RecordToTreeValues) {
  CMethodParams r;
  // Bit 0x01 stands for the measurement section. The other two bits bring in the pattern and
  // result items, which become empty further down when only 0x01 is left.
  r.m_nSections = 0x07;
  // Times are stored as sample counts and shown multiplied by this interval: 20 gives 30, 2 gives
  // 3, 40 gives 60 and 10 gives 15. Flows are shown unscaled.
  r.m_fSampleInterval = 1.5f;
  r.m_maxDurchlaufAuto = 20;
  r.m_fPreSamplingTime = 2;
  r.m_fMeasurementTime = 40;
  r.m_fFlushTime = 10;
  r.m_fChamberFlow = 300;
  r.m_fInjectionFlow = 150;
  r.m_bDilution = 0;
  r.m_nFirst = 5;
  r.m_nLast = 2147483647;
  r.m_nZiradeziType = 8;
  // The code is looked up under the type number, here 8, and the step comes from its top byte:
  // 0x08 gives item 4. The next byte, 0x01, would have given item 1.
  r.NormCode[8] = 0x08010000;
  r.m_nKnn = 3;
  // Shown times 100 and rounded, so 12.345 becomes 1235.
  r.m_fMaxEuklidDist = 12.345f;
  // Indexes count from 0 but the lists count from 1, so 0 and 2 are shown as "1,3" and index 9 as
  // "10".
  r.m_bChannels[0] = 1;
  r.m_bChannels[2] = 1;
  r.m_bChannels[12] = 1;  // beyond the ten shown
  r.m_G_G0Channels[9] = 1;
  MethodTreeValues v = MethodTreeFromRecord(r);
  EXPECT_EQ(v.sampleInterval, "1.5");
  EXPECT_EQ(v.zeroPointTime, "30");
  EXPECT_EQ(v.preSamplingTime, "3");
  EXPECT_EQ(v.measurementTime, "60");
  EXPECT_EQ(v.flushTime, "15");
  EXPECT_EQ(v.chamberFlow, "300");
  EXPECT_FALSE(v.dilution);
  EXPECT_EQ(v.dilutionChannel, "");  // dilution off: both empty
  EXPECT_EQ(v.dilutionMax, "");
  EXPECT_EQ(v.range, "5-2147483647");
  EXPECT_EQ(v.typeItem, 6);  // PLS
  EXPECT_EQ(v.stepItem, 4);  // 0x08
  EXPECT_EQ(v.k, "3");
  EXPECT_EQ(v.maxDistance, "1235");
  EXPECT_EQ(v.channelList, "1,3");
  EXPECT_EQ(v.g0List, "10");

  r.m_bDilution = 1;
  r.m_nDilutionChannel = 4;
  r.m_nZiradeziType = -1;
  // A hundred times this value is 2147483600, right at the edge of a 32-bit int. The tree is
  // expected to show 0 for it.
  r.m_fMaxEuklidDist = 21474836.0f;
  v = MethodTreeFromRecord(r);
  EXPECT_EQ(v.dilutionChannel, "4");
  EXPECT_EQ(v.dilutionMax, "10");
  EXPECT_EQ(v.typeItem, 0);
  EXPECT_EQ(v.stepItem, 0);
  EXPECT_EQ(v.maxDistance, "0");

  // Without the pattern and result sections their items are empty.
  r.m_nSections = 0x01;
  v = MethodTreeFromRecord(r);
  EXPECT_EQ(v.range, "");
  EXPECT_EQ(v.first, "");
  EXPECT_EQ(v.typeItem, 0);
  EXPECT_EQ(v.channelList, "");
  EXPECT_FALSE(v.channels[0]);

  // Only a single bit from 0x01 to 0x10 selects a step, numbered 1 to 5. No bit, a higher bit or a
  // combination such as 0x03 falls back to item 0.
  const int steps[][2] = {{0x01, 1}, {0x02, 2}, {0x04, 3}, {0x08, 4}, {0x10, 5}, {0x00, 0}, {0x80, 0}, {0x03, 0}};
  for (const auto& s : steps) EXPECT_EQ(StepItemFromByte(s[0]), s[1]) << s[0];
}

TEST(MethodBrowserModel, NameChecksBrowseRuleAndSavedStore) {
  CMethodBrowserModel m(BROWSE_SAVE, STORE_FILES);
  m.m_strFolder = MethodsDir();
  WriteMethod(m.m_strFolder, "Coffee", "");
  EXPECT_EQ(m.Fill(), 1);
  using C = CMethodBrowserModel::NameCheck;
  EXPECT_EQ(m.CheckName(""), C::Empty);
  EXPECT_EQ(m.CheckName("../etc/x"), C::NotPlain);
  EXPECT_EQ(m.CheckName("coffee"), C::AskOverwrite);  // case ignored
  EXPECT_EQ(m.CheckName("Tea"), C::Accept);
  // The same name that needed a question in save mode is accepted outright in load mode, where an
  // existing method is what the user wants.
  m.m_nMode = BROWSE_LOAD;
  EXPECT_EQ(m.CheckName("Coffee"), C::Accept);
  // The path is built from folder and name alone; no "Tea" exists in this folder.
  EXPECT_EQ(m.Selection("Tea"), m.m_strFolder + "/Tea.mtd");

  EXPECT_TRUE(m.BrowseVisible());
  m.m_nStore = STORE_REGISTRY;
  m.m_strKey = kKey;
  // Browsing is offered for the file store, but for the registry store only when the registry
  // browsing flag is set.
  EXPECT_FALSE(m.BrowseVisible());
  m.m_bRegistryBrowsing = 1;
  EXPECT_TRUE(m.BrowseVisible());
  EXPECT_EQ(m.Selection("Tea"), kKey + "\\Tea");

  // The store used last overrides the one given.
  CMethodBrowserModel::WriteLocation(1);
  EXPECT_EQ(velmora::controls::GetProfileString("Dialogs\\BrowseMethods", "Location"), "1");
  // The profile holds "1" for the registry store and "0" for the file store, and it wins over the
  // constructor argument.
  EXPECT_EQ(CMethodBrowserModel(BROWSE_LOAD, STORE_FILES).m_nStore, STORE_REGISTRY);
}

TEST_F(Browser, SaveModeAsksBeforeReplacingAndRefusesBadNames) {
  const std::string dir = MethodsDir();
  WriteMethod(dir, "Coffee", "roasted\nbeans");
  WriteMethod(dir, "Tea", "", 0x02);
  CDlgMethodBrowser b(BROWSE_SAVE, STORE_FILES, nullptr);
  // Key and folder are given before Create, which fills the list from the store in use.
  b.SetRegistryKey(kKey, false);
  b.SetFolder(dir, true);
  b.Create();
  // isVisibleTo asks whether the control would appear if the dialog were shown. Plain isVisible
  // would be false for every control while the dialog is not on screen.
  EXPECT_FALSE(Control(b, 1514)->isVisibleTo(b.Dialog()));
  EXPECT_TRUE(Control(b, 1513)->isVisibleTo(b.Dialog()));
  EXPECT_FALSE(NameField(b)->isReadOnly());
  EXPECT_EQ(NameField(b)->maxLength(), 256);
  EXPECT_TRUE(b.Title().startsWith("Save method - "));
  ASSERT_EQ(List(b)->count(), 2);

  b.OnSelectLine(0);
  EXPECT_EQ(NameField(b)->text(), "Coffee");
  EXPECT_EQ(b.Dialog()->findChild<QPlainTextEdit*>("id_1512")->toPlainText(), "roasted\nbeans");
  // Expanding every group here is what leads to the mask of 127 checked at the end, one bit for
  // each of seven groups.
  b.Tree()->expandAll();
  b.Dialog()->resize(600, 640);
  velmora::testing::SaveWidgetPng(b.Dialog(), "method_browser_save");

  NameField(b)->clear();
  b.OnOK();
  EXPECT_EQ(ui.last().stringId, IDS_NAME_EMPTY);
  NameField(b)->setText("../outside");
  b.OnOK();
  EXPECT_EQ(ui.last().stringId, IDS_NAME_NOT_PLAIN);
  EXPECT_EQ(b.Result(), 0);

  // Differs from the stored "Coffee" only in case, which still counts as the same method and
  // brings up the question. Answering No leaves the result at 0, so the dialog can go on.
  NameField(b)->setText("coffee");
  ui.QueueAnswer(IDNO);
  b.OnOK();
  EXPECT_EQ(ui.last().stringId, IDS_NAME_EXISTS);
  // The second button is the default, so pressing Enter without reading does not replace a method.
  EXPECT_EQ(ui.last().style & platform::MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_EQ(b.Result(), 0);
  ui.QueueAnswer(IDYES);
  b.Dialog()->findChild<QPlainTextEdit*>("id_1512")->setPlainText("new\ncomment");
  b.OnOK();
  EXPECT_EQ(b.Result(), IDOK);
  std::string path;
  EXPECT_EQ(b.GetSelection(&path), STORE_FILES);
  // The selection keeps the spelling that was typed, not that of the method already stored.
  EXPECT_EQ(path, dir + "/coffee.mtd");
  EXPECT_EQ(b.GetComment(), "new\ncomment");
  EXPECT_EQ(velmora::controls::GetProfileString("Dialogs\\BrowseMethods", "Location"), "0");
  // Every group shown expanded opens expanded from now on.
  EXPECT_EQ(g_nBrowserExpanded, 127);
}

TEST_F(Browser, LoadModePreviewsTheSelectedMethod) {
  const std::string dir = MethodsDir();
  WriteMethod(dir, "Pattern only", "", 0x02 | 0x10);
  WriteMethod(dir, "Full", "all sections");
  // Stands for a file store used last time. It has to be written before the dialog is constructed
  // with the registry store.
  velmora::controls::WriteProfileString("Dialogs\\BrowseMethods", "Location", "0");
  CDlgMethodBrowser b(BROWSE_LOAD, STORE_REGISTRY, nullptr);
  b.SetFolder(dir, true);
  b.Create();
  EXPECT_EQ(b.Model().m_nStore, STORE_FILES);  // the profile's store
  EXPECT_TRUE(NameField(b)->isReadOnly());
  EXPECT_TRUE(b.Dialog()->findChild<QPlainTextEdit*>("id_1512")->isReadOnly());
  EXPECT_FALSE(Control(b, 1513)->isVisibleTo(b.Dialog()));

  QTreeWidget* tree = b.Tree();
  // Column 1 holds the value; group and item are positions in the tree.
  auto value = [&](int group, int item) { return tree->topLevelItem(group)->child(item)->text(1); };
  // Lines follow the sorted names, not the order of writing, so "Full" comes first.
  b.OnSelectLine(0);  // "Full"
  EXPECT_EQ(value(0, 0), "2");     // sample interval
  EXPECT_EQ(value(0, 3), "80");    // measurement time: 40 samples at 2 s
  // The values of the previous method must not stay visible. Without a measurement section, the
  // "2" and "80" just shown have to become empty.
  b.OnSelectLine(1);  // "Pattern only": no measurement section
  EXPECT_EQ(value(0, 0), "");
  EXPECT_EQ(value(0, 3), "");
  EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(1), "1-1");

  // A double click acts as OK.
  emit List(b)->itemDoubleClicked(List(b)->item(0));
  EXPECT_EQ(b.Result(), IDOK);
  EXPECT_EQ(b.GetName(), "Full");
}

TEST_F(Browser, StoresBrowseDeleteAndExport) {
  const std::string dir = MethodsDir();
  WriteMethod(dir, "Coffee", "");
  {
    CRegistryKey k;
    ASSERT_TRUE(k.Create(HKEY_CURRENT_USER, kKey + "\\Stored"));
  }
  // A remembered store would override the registry store passed to the constructor, and the checks
  // after Create expect the registry.
  velmora::controls::DeleteProfileEntry("Dialogs\\BrowseMethods", "");
  CDlgMethodBrowser b(BROWSE_LOAD, STORE_REGISTRY, nullptr);
  b.SetRegistryKey(kKey, false);
  b.SetFolder(dir + "/missing", true);
  b.Create();
  // Opened in the registry store: browse hidden, export disabled.
  EXPECT_FALSE(Control(b, 1510)->isVisibleTo(b.Dialog()));
  EXPECT_FALSE(Control(b, 1515)->isEnabled());
  ASSERT_EQ(List(b)->count(), 1);
  EXPECT_EQ(List(b)->item(0)->text(), "Stored");
  velmora::testing::SaveWidgetPng(b.Dialog(), "method_browser_registry");

  // A missing folder: message 122, the list keeps its lines.
  b.OnStoreFiles();
  EXPECT_EQ(ui.last().stringId, IDS_FOLDER_MISSING);
  EXPECT_NE(ui.last().text.find("/missing"), std::string::npos);
  EXPECT_EQ(List(b)->count(), 1);
  EXPECT_TRUE(Control(b, 1510)->isVisibleTo(b.Dialog()));

  CDlgMethodBrowser::SetFolderChooser([&](QWidget*, const QString& title, const QString& start) {
    EXPECT_EQ(title.toStdString(), LoadString(IDS_CHOOSE_FOLDER));
    // The chooser starts at the folder now set, even though it does not exist.
    EXPECT_TRUE(start.endsWith("/missing"));
    return QString::fromStdString(dir);
  });
  b.OnBrowse();
  ASSERT_EQ(List(b)->count(), 1);
  EXPECT_EQ(List(b)->item(0)->text(), "Coffee");
  EXPECT_TRUE(b.Title().contains("methods"));

  // The folder's methods go to the table the save-file chooser names: a head
  // line and one tab-separated row each.
  const std::string table = dir + "/methods.txt";
  CDlgMethodBrowser::SetSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(table); });
  b.OnExport();
  EXPECT_EQ(ui.last().stringId, IDS_EXPORTED);
  {
    std::ifstream in(table, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(text.rfind("Version\tCreated\t", 0), 0u) << text;
    // One line break for a head line and one method means that no line break follows the last row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);  // between the two lines
  }

  // Delete asks with No as the default.
  List(b)->setCurrentRow(0);
  ui.QueueAnswer(IDNO);
  b.OnDelete();
  EXPECT_EQ(ui.last().stringId, IDS_DELETE_METHOD);
  EXPECT_TRUE(fs::exists(dir + "/Coffee.mtd"));
  ui.QueueAnswer(IDYES);
  b.OnDelete();
  EXPECT_FALSE(fs::exists(dir + "/Coffee.mtd"));
  EXPECT_EQ(List(b)->count(), 0);

  // Nothing listed: nothing to export.
  b.OnExport();
  EXPECT_EQ(ui.last().stringId, IDS_NOTHING_TO_EXPORT);
}

TEST_F(Browser, ExportReportsWhatTheTableWriterAnswers) {
  const std::string dir = MethodsDir();
  WriteMethod(dir, "Coffee", "");
  velmora::controls::DeleteProfileEntry("Dialogs\\BrowseMethods", "");
  CDlgMethodBrowser b(BROWSE_LOAD, STORE_FILES, nullptr);
  b.SetFolder(dir, true);
  b.Create();
  CDlgMethodBrowser::SetSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(dir + "/t.txt"); });
  b.OnExport();
  EXPECT_EQ(ui.last().stringId, IDS_EXPORTED);
  EXPECT_NE(ui.last().text.find("1 file(s)"), std::string::npos);
  // A folder cannot be written: the failure is reported, not a count.
  CDlgMethodBrowser::SetSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(dir); });
  b.OnExport();
  EXPECT_EQ(ui.last().stringId, IDS_EXPORT_FAILED);
}
