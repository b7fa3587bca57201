/*
 * Checks how the program's settings travel between global variables and the registry. LoadSettings
 * looks in the user root, then for most values in the machine root, and then takes a default;
 * SaveSettings writes the globals back as text. The tests plant values, load and compare the
 * globals, or save, spoil the globals and load again. The last group makes the store itself fail
 * through a lock, missing rights or a full disk, and checks that a save returns -1 and shows a
 * single box with the cause. Globals and process-wide settings have to be put back by hand.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/reg_lookup.h"
#include "data/string_ids.h"
#include "data_fixture.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/testing/test_support.h"

namespace {

class SettingsTest : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    CMuster::AllocData();
    g_nSensors = g_nChannels;
    // Starts with a new array, so colours grown by an earlier test do not carry over.
    g_PcaColours = CValueArray(10);
    // Resolves the key path from the string resource with a built-in default, so the helpers below
    // write where the loader reads.
    path = KeyPathFromResource(IDS_SETTINGS_KEY, kDefaultSettingsKey);
  }
  void User(const std::string& name, const std::string& text) { PutText(HKEY_CURRENT_USER, path, name, text); }
  void Machine(const std::string& name, const std::string& text) {
    PutText(HKEY_LOCAL_MACHINE, path, name, text);
  }
  std::string path;
  CDatei datei;
};

}  // namespace

TEST_F(SettingsTest, EmptyRegistryGivesDefaults) {
  // Cleared so that the 0x200 checked below must come from the loader's default and not from an
  // earlier test.
  g_MethodFlags = 0;
  // The folders below the data root, as the system configuration set them.
  g_szLastMeasPath = "/data/Messung/";
  g_szLastMusterPath = "/data/Muster/";
  g_szLastMethodDir.clear();
  g_szMeasDir.clear();
  ASSERT_EQ(CDatei::InitSettings(), 0);
  EXPECT_EQ(g_MethodFlags, 0x200u);
  EXPECT_EQ(g_Method.m_fSampleInterval, 1.0f);
  EXPECT_EQ(g_Method.m_nKnn, 2);
  EXPECT_EQ(g_nPlotCompX, 1);
  EXPECT_EQ(g_nPlotCompY, 2);
  EXPECT_EQ(g_rcMargins.left, 25);
  EXPECT_EQ(g_rcMargins.bottom, 25);
  // The first ten of fourteen channels are on by default. g_pKanalFlag counts channels from 1 and
  // m_bChannels from 0, hence the c - 1.
  for (int c = 1; c <= 14; ++c) {
    EXPECT_EQ(g_pKanalFlag->GetAt(c), c <= 10 ? 1 : 0) << c;
    EXPECT_EQ(g_Method.m_bChannels[c - 1], c <= 10 ? 1 : 0) << c;
  }
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(1), 53.724);
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(11), 0.0);
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(14), 0.0);
  // A fresh profile keeps them: no folder of the program starts empty.
  EXPECT_EQ(g_szLastMeasPath, "/data/Messung/");
  // Cleared above, g_szMeasDir is filled from the last measurement folder, and the method folder
  // likewise takes over the pattern folder.
  EXPECT_EQ(g_szMeasDir, "/data/Messung/");
  EXPECT_EQ(g_szLastMusterPath, "/data/Muster/");
  EXPECT_EQ(g_szLastMethodDir, "/data/Muster/");
  EXPECT_EQ(g_Method.NormCode[8], 0x01000000u);
  EXPECT_EQ(g_Method.m_nDilutionChannel, 8);
  EXPECT_EQ(g_Method.m_bG_G0, 1);
  EXPECT_EQ(g_Method.m_G_G0Channels[2], 1);
  EXPECT_EQ(g_Method.m_G_G0Channels[3], 0);
  EXPECT_EQ(g_KreisEn[9], 1);
  EXPECT_EQ(g_KreisEn[10], 0);
  EXPECT_EQ(g_nFilterZustand, 0x33);
  EXPECT_EQ(g_szLangZeitName, "Vxn2");
  // Twenty default colours, with indexes 0 to 19.
  EXPECT_EQ(g_PcaColours.GetUpperBound(), 19);
  EXPECT_EQ(g_PcaColours.GetAt(7), 0x0071e1u);
  EXPECT_TRUE(g_bPcaDrawMeasurementLine);
  // Missing values are normal on a first start and raise no message.
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(SettingsTest, WrongTypedValueFallsBackToMachineThenDefault) {
  // Settings are stored as text, so a REG_DWORD is treated like a missing value. The search goes
  // on to the machine root, where nothing is stored yet, and ends at the default 0x200. Once the
  // machine root holds "256", that gives 0x100.
  const DWORD raw = 7;
  Put(HKEY_CURRENT_USER, path, "algoTyp", REG_DWORD, &raw, 4);
  datei.LoadSettings();
  EXPECT_EQ(g_MethodFlags, 0x200u);
  Machine("algoTyp", "256");
  datei.LoadSettings();
  EXPECT_EQ(g_MethodFlags, 0x100u);
  User("k_Faktor", "many");  // no number: the lenient conversion gives 0
  datei.LoadSettings();
  // A text in the user root counts as found even if it is no number, so the result is the
  // converted 0 and not the default 2.
  EXPECT_EQ(g_Method.m_nKnn, 0);
}

TEST_F(SettingsTest, SaveThenLoadRestoresEverySavedValue) {
  g_MethodFlags = 0x40101;
  g_nLinLog = 7;
  g_fYMax = 3.5f;
  g_Method.m_fSampleInterval = 0.5f;
  g_Method.m_bDilution = 1;
  g_Method.m_nDilutionChannel = 3;
  g_Method.NormCode[2] = 0x02030000;
  g_Method.m_nAutoRecSubstance = 0x0A;
  // Channels 2 and 14 get the opposite of their defaults, on and off. If the save lost a flag, the
  // loader would supply the default and the check further down would fail.
  g_pKanalFlag->SetAt(0, 2);
  g_pKanalFlag->SetAt(1, 14);
  g_pDNull->SetAt(12.5, 14);
  g_Method.m_bChannels[13] = 1;
  for (int i = 10; i < 18; ++i) g_Method.m_G_G0Channels[i] = 1;
  g_KreisEn[17] = 1;
  g_UserFarben[19] = {1, 2, 3};
  g_nHintergrundBlau = 100;
  g_wpMainWindow.left = 77;
  g_wpMainWindow.length = 44;
  g_rcMargins.top = 40;
  g_dPcaRangeWy2 = 2.5;
  g_bPcaDrawEllipses = true;
  g_szLastMeasPath = "/data/Messung/";
  g_szLastMethodDir = "/data/Methoden/";
  g_szLangZeitName = "Langzeit";
  ASSERT_EQ(datei.SaveSettings(), 0);
  EXPECT_EQ(ui.count(), 0u);
  EXPECT_EQ(UserText(path, "AutoRecStoff").size(), 32u);  // min(60, 31) + 1 characters

  // Change everything, then load it back.
  g_MethodFlags = 0;
  g_nLinLog = 0;
  g_fYMax = 0;
  g_Method.m_fSampleInterval = 0;
  g_Method.m_bDilution = 0;
  g_Method.m_nDilutionChannel = 0;
  g_Method.NormCode[2] = 0;
  g_Method.m_nAutoRecSubstance = 0;
  g_pKanalFlag->SetAt(1, 2);
  g_pKanalFlag->SetAt(0, 14);
  g_pDNull->SetAt(0, 14);
  g_Method.m_bChannels[13] = 0;
  for (int i = 10; i < 18; ++i) g_Method.m_G_G0Channels[i] = 0;
  g_KreisEn[17] = 0;
  g_UserFarben[19] = {0, 0, 0};
  g_nHintergrundBlau = 0;
  g_wpMainWindow.left = 0;
  g_rcMargins.top = 0;
  g_dPcaRangeWy2 = 0;
  g_bPcaDrawEllipses = false;
  g_szLastMeasPath.clear();
  g_szLastMethodDir.clear();
  ASSERT_EQ(datei.LoadSettings(), 0);

  EXPECT_EQ(g_MethodFlags, 0x40101u);
  EXPECT_EQ(g_nLinLog, 7);
  EXPECT_EQ(g_fYMax, 3.5f);
  EXPECT_EQ(g_Method.m_fSampleInterval, 0.5f);
  EXPECT_EQ(g_Method.m_bDilution, 1);
  EXPECT_EQ(g_Method.m_nDilutionChannel, 3);
  EXPECT_EQ(g_Method.NormCode[2], 0x02030000u);
  EXPECT_EQ(g_Method.m_nAutoRecSubstance, 0x0A);
  EXPECT_EQ(g_pKanalFlag->GetAt(2), 0);
  EXPECT_EQ(g_pKanalFlag->GetAt(14), 1);
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(14), 12.5);
  EXPECT_EQ(g_Method.m_bChannels[13], 1);
  for (int i = 10; i < 18; ++i) EXPECT_EQ(g_Method.m_G_G0Channels[i], 1) << i;
  EXPECT_EQ(g_KreisEn[17], 1);
  EXPECT_EQ(g_UserFarben[19].blau, 3);
  EXPECT_EQ(g_nHintergrundBlau, 100);
  EXPECT_EQ(g_wpMainWindow.left, 77);
  EXPECT_EQ(g_rcMargins.top, 40);
  EXPECT_EQ(g_dPcaRangeWy2, 2.5);
  EXPECT_TRUE(g_bPcaDrawEllipses);
  EXPECT_EQ(g_szLastMeasPath, "/data/Messung/");
  // g_szMeasDir follows the restored last measurement folder.
  EXPECT_EQ(g_szMeasDir, "/data/Messung/");
  EXPECT_EQ(g_szLastMethodDir, "/data/Methoden/");
  EXPECT_EQ(g_szLangZeitName, "Langzeit");
}

// Eighteen channels: the pattern flag of channel 18 is saved and loaded back.
TEST_F(SettingsTest, PatternFlagOfChannel18Survives) {
  // The arrays are released under the old channel count and allocated again under the new one;
  // changing g_nChannels in between keeps count and arrays in step.
  CMuster::FreeData();
  g_nChannels = 18;
  CMuster::AllocData();
  g_nSensors = 18;
  g_Method.m_bChannels[17] = 1;
  ASSERT_EQ(datei.SaveSettings(), 0);
  // The value name counts channels from 1, so index 17 is stored under the number 18.
  EXPECT_EQ(UserText(path, "kanalFlagMuster18"), "1");
  g_Method.m_bChannels[17] = 0;
  datei.LoadSettings();
  EXPECT_EQ(g_Method.m_bChannels[17], 1);
}

// Colours added on the option page (copied out and back with operator=)
// are saved and come back at the next start.
TEST_F(SettingsTest, AddedPcaColoursSurviveARestart) {
  datei.LoadSettings();
  CValueArray page(10);
  page = g_PcaColours;
  // The defaults end at index 19, so these two entries extend the array, and both the assignment
  // back and the save have to carry the new length.
  page.SetAtGrow(20, 0x112233);
  page.SetAtGrow(21, 0x445566);
  g_PcaColours = page;
  ASSERT_EQ(datei.SaveSettings(), 0);
  // A fresh array stands in for the restart: whatever is found after the load came from the
  // registry or the defaults.
  g_PcaColours = CValueArray(10);
  datei.LoadSettings();
  EXPECT_EQ(g_PcaColours.GetUpperBound(), 21);
  EXPECT_EQ(g_PcaColours.GetAt(21), 0x445566u);
  EXPECT_EQ(g_PcaColours.GetAt(1), 0xff0000u);
}

TEST_F(SettingsTest, PcaColourEntriesUpToTheFirstIncompleteOne) {
  for (int i = 0; i < 3; ++i) {
    User("graph.m_PCAFarben[" + std::to_string(i) + "].rot", "1");
    User("graph.m_PCAFarben[" + std::to_string(i) + "].gruen", "2");
    User("graph.m_PCAFarben[" + std::to_string(i) + "].blau", "3");
  }
  User("graph.m_PCAFarben[3].rot", "9");  // incomplete
  datei.LoadSettings();
  // Red sits in the lowest byte, so red 1, green 2 and blue 3 pack to 0x030201.
  EXPECT_EQ(g_PcaColours.GetAt(2), 0x030201u);
  // Entry 3 has a red part alone. It is dropped as a whole, its 9 included, and the default
  // colours from there on stay.
  EXPECT_EQ(g_PcaColours.GetAt(3), 0x0000ffu);  // default
  EXPECT_EQ(g_PcaColours.GetUpperBound(), 19);
}

TEST_F(SettingsTest, UserColoursStopAtFirstMissingComponent) {
  for (int i = 0; i <= 5; ++i) {
    User("graph.m_userFarben[" + std::to_string(i) + "].rot", "7");
    // Entry 5 gets no green part, which is where reading has to stop.
    if (i < 5) User("graph.m_userFarben[" + std::to_string(i) + "].gruen", "8");
    User("graph.m_userFarben[" + std::to_string(i) + "].blau", "9");
  }
  User("graph.m_userFarben[6].rot", "7");
  User("graph.m_userHintergrund.rot", "1");  // incomplete background: all 255
  g_nHintergrundRot = 3;
  datei.LoadSettings();
  EXPECT_EQ(g_UserFarben[4].gruen, 8);
  // Unlike the PCA colours, a user colour is taken part by part: red 7 was read before the gap,
  // while green and blue keep their initial values although a blue 9 is stored.
  EXPECT_EQ(g_UserFarben[5].rot, 7);
  EXPECT_EQ(g_UserFarben[5].gruen, 180);  // initial (0, 180, 0)
  EXPECT_EQ(g_UserFarben[5].blau, 0);
  EXPECT_EQ(g_UserFarben[6].rot, 0);  // initial (0, 0, 255)
  // An incomplete background is replaced as a whole: neither the stored 1 nor the previous 3
  // remains.
  EXPECT_EQ(g_nHintergrundRot, 255);
}

TEST_F(SettingsTest, AutoRecSubstancesAndFolders) {
  User("AutoRecStoff", "0101");
  User("LastMusterPath", "/m/");
  User("LastMeasPath", "/s/");
  Machine("PCADrawMeasurementLine", "false");  // read from the user root only
  datei.LoadSettings();
  // The position of a character in the text is the bit number: "0101" has ones at positions 1 and
  // 3, which gives 2 + 8 = 0x0A.
  EXPECT_EQ(g_Method.m_nAutoRecSubstance, 0x0A);
  // The pattern folder is preferred for the method folder, even though a measurement folder is
  // stored as well.
  EXPECT_EQ(g_szLastMethodDir, "/m/");
  EXPECT_TRUE(g_bPcaDrawMeasurementLine);
  User("LastMusterPath", "");
  // An empty stored folder leaves the global as it is, so the "/m/" from the first load has to be
  // cleared before the measurement folder can take its place.
  g_szLastMusterPath.clear();
  datei.LoadSettings();
  EXPECT_EQ(g_szLastMethodDir, "/s/");
  // An empty stored folder (saved by an older profile) is no folder either.
  User("LastMeasPath", "");
  g_szLastMeasPath = "/data/Messung/";
  datei.LoadSettings();
  EXPECT_EQ(g_szLastMeasPath, "/data/Messung/");
}

// The option pages keep the folder of the configuration logs in the profile
// section "ini"; the settings loader reads it from there.
TEST_F(SettingsTest, ConfigurationLogPathComesFromTheProfile) {
  User("ConfigurationLogPath", "/old");
  datei.LoadSettings();
  // Without an entry in the profile section, the value under the settings key is used; once both
  // exist, the profile section wins.
  EXPECT_EQ(g_strConfigLogPath, "/old");
  PutText(HKEY_CURRENT_USER, kProfileIniKey, "ConfigurationLogPath", "/logs");
  datei.LoadSettings();
  EXPECT_EQ(g_strConfigLogPath, "/logs");
}

TEST_F(SettingsTest, SaveReportsAKeyThatCannotBeCreated) {
  auto table = std::make_shared<platform::StringTable>();
  // The replacement string table supplies a key name of 300 characters. A registry key name may
  // have at most 255, so the key cannot be created.
  ASSERT_TRUE(table->Parse("4206\t" + std::string(300, 'k') + "\n", "test", nullptr));
  auto previous = platform::SetActiveStringTable(table);
  EXPECT_EQ(datei.SaveSettings(), -1);
  // The string table is shared by the whole process, so the previous one goes back before the
  // ASSERT below can end the test.
  platform::SetActiveStringTable(previous);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_FALSE(ui.last().text.empty());
}

// Counts the per-value reports "SetRegValue [...]" in a log.
int ValueReports(const std::string& log) {
  int n = 0;
  // The search resumes one character behind the last hit, since starting at the hit would find it
  // again without end.
  for (std::size_t at = log.find("SetRegValue ["); at != std::string::npos; at = log.find("SetRegValue [", at + 1)) ++n;
  return n;
}

// Another process holds the store's write lock through the whole save: every
// value is logged with its reason, the operator sees one box that names the
// store, the cause and the count, and the save does not claim success.
TEST_F(SettingsTest, SaveThatLosesValuesReportsThem) {
  ASSERT_EQ(datei.SaveSettings(), 0);  // the store and the key exist
  ui.Clear();
  ::testing::internal::CaptureStderr();
  // A short wait keeps the blocked save from taking long; the 10000 set further down restores the
  // longer one.
  platform::registry_detail::SetBusyTimeoutForTesting(2);
  platform::ResetRegistryStore();  // connections take the wait when they open
  sqlite3* other = nullptr;
  // A second SQLite connection conflicts over the lock just as another process would.
  ASSERT_EQ(sqlite3_open((std::string(std::getenv("QUORVEL_REGISTRY_DIR")) + "/user.db").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would wait for its first write and
  // leave the store free for the save.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const int result = datei.SaveSettings();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  platform::registry_detail::SetBusyTimeoutForTesting(10000);
  platform::ResetRegistryStore();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  ASSERT_EQ(ui.count(), 1u);
  // The number in the box must equal the number of logged values, so neither report can miss a
  // loss that the other shows.
  const int lost = ValueReports(log);
  EXPECT_GT(lost, 100);
  EXPECT_NE(log.find("being used by another process"), std::string::npos) << log;
  EXPECT_NE(ui.last().text.find("user registry store"), std::string::npos) << ui.last().text;
  EXPECT_NE(ui.last().text.find("/user.db"), std::string::npos) << ui.last().text;
  EXPECT_NE(ui.last().text.find("did not store " + std::to_string(lost) + " values"), std::string::npos)
      << ui.last().text;
  EXPECT_NE(ui.last().text.find("another program holds its lock"), std::string::npos) << ui.last().text;
}

// A store the user cannot write: one box per save, not one per value.
TEST_F(SettingsTest, SaveToAReadOnlyStoreShowsOneBoxPerSave) {
  // Creates the store while it is still writable, so the file exists for the chmod calls below.
  ASSERT_EQ(datei.SaveSettings(), 0);
  const std::string dir = std::getenv("QUORVEL_REGISTRY_DIR");
  // Closes the connections before the fork: an SQLite connection must not be carried into a child
  // process.
  platform::ResetRegistryStore();
  // The unprivileged user in the child has to pass through this folder to reach the store.
  ASSERT_EQ(chmod(velmora::testing::TestDir().c_str(), 0755), 0);
  // The folder is locked as well as the file, because SQLite creates its journal next to the
  // database.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  ASSERT_EQ(chmod((dir + "/user.db").c_str(), 0444), 0);
  // Giving up root cannot be undone, so the saves run in a child and the test process keeps its
  // rights.
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(10);  // root writes anywhere: be nobody
    std::fclose(stderr);                                  // the per-value log
    ui.Clear();
    // The exit code tells which check failed: 10 for the change of user, 20 and up for the result,
    // 30 and up for the number of boxes, 40 and up for the text. After save n the total must be n
    // boxes. _exit ends the child without running the test framework's own shutdown.
    for (int save = 1; save <= 2; ++save) {
      if (datei.SaveSettings() != -1) _exit(20 + save);
      if (ui.count() != static_cast<std::size_t>(save)) _exit(30 + std::min<int>(static_cast<int>(ui.count()), 60));
      if (ui.last().text.find("it is read-only") == std::string::npos) _exit(40 + save);
    }
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // Gives the folder its write permission back so that later clean-up can remove its contents.
  chmod(dir.c_str(), 0755);
  // A child killed by a signal has no exit code, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Fills the file system that holds path.
void FillDisk(const std::string& path) {
  std::FILE* fill = std::fopen(path.c_str(), "wb");
  const std::string block(4096, 'x');
  // Flushing after each block makes a full disk show up at once instead of leaving the data in the
  // stream's buffer. The loop ends at the first write or flush that fails.
  while (fill && std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
  }
  if (fill) std::fclose(fill);
}

// A store on a disk that was full before the program started, or that fills
// before a save: the save is reported as a full disk, not as a read-only store.
TEST_F(SettingsTest, AStoreOnAFullDiskIsReportedAsFull) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a small file system of its own (mount)";
  const std::string small = velmora::testing::TestDir() + "/small";
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  // At 2 MB the file system fills quickly, and filling it does not touch the disk of the machine
  // running the test.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string before = std::getenv("QUORVEL_REGISTRY_DIR");
  setenv("QUORVEL_REGISTRY_DIR", small.c_str(), 1);
  platform::ResetRegistryStore();
  const int first = datei.SaveSettings();
  // The reset after the first save makes the second one open its store anew, on a disk that is
  // already full.
  platform::ResetRegistryStore();
  FillDisk(small + "/fill");
  ui.Clear();
  ::testing::internal::CaptureStderr();
  const int second = datei.SaveSettings();
  ::testing::internal::GetCapturedStderr();
  const std::string messages = platform::TakeRegistryStoreMessages();
  // Stays empty unless exactly one box was shown, so no box or several boxes also fail the text
  // check at the end.
  const std::string fullAtStart = ui.count() == 1 ? ui.last().text : "";

  // Open with room, full before the save.
  platform::ResetRegistryStore();
  std::remove((small + "/fill").c_str());
  // This save succeeds and leaves the store open, so the disk then fills beneath a working
  // connection.
  const int third = datei.SaveSettings();
  FillDisk(small + "/fill");
  ui.Clear();
  // Changes a setting, so the save does not merely repeat the one before.
  g_nGridX += 1;
  ::testing::internal::CaptureStderr();
  datei.SaveSettings();
  ::testing::internal::GetCapturedStderr();
  const std::string fullLater = ui.count() == 1 ? ui.last().text : "";
  // Lets go of the store before the unmount; MNT_DETACH takes the mount out of the folder tree
  // even if something still uses it.
  platform::ResetRegistryStore();
  setenv("QUORVEL_REGISTRY_DIR", before.c_str(), 1);
  umount2(small.c_str(), MNT_DETACH);
  // The results are checked after the environment variable and the mount have been put back, so a
  // failed check leaves neither behind.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, -1);
  EXPECT_NE(fullAtStart.find("the disk is full"), std::string::npos) << fullAtStart;
  EXPECT_EQ(messages.find("read-only"), std::string::npos) << messages;
  EXPECT_EQ(third, 0);
  EXPECT_NE(fullLater.find("the disk is full"), std::string::npos) << fullLater;
}
