// The terminal's methods in the registry tree it shares with Velmora, and
// the .red method files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kdx-terminal/kdx_method.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/registry_race.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace kdx {
namespace {

using velmora::testing::RecordingUiServices;

// Checks how CKdxSettings keeps methods as registry keys with one text value per parameter, and
// how it moves them through files. Constructing the object writes missing defaults;
// SetActiveConfig then chooses the method that ReadMethod, WriteMethod and ExportMethods work on.
// The tests go round the class with Value and SetValue to see or plant the raw text, where
// "<missing>" tells an absent value from an empty one. Refusals are judged by the message recorded
// in RecordingUiServices and by the registry or file staying as it was. The last tests let two
// writers work on one tree.
std::string Value(HKEY root, const std::string& key, const std::string& name) {
  CKdxRegKey k;
  std::string v;
  if (!k.Open(root, key) || !k.ReadString(name, &v)) return "<missing>";
  return v;
}

// A failed ASSERT returns from this helper only, and the calling test goes on. It also requires a
// void function, which is why nothing is returned.
void SetValue(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
  CKdxRegKey k;
  ASSERT_TRUE(k.Create(root, key));
  ASSERT_TRUE(k.Open(root, key));
  ASSERT_TRUE(k.WriteString(name, text));
}

const std::string kDefaultKey = std::string(kSettingsKey) + "default\\";

TEST(KdxSettings, FreshTreeGetsEveryDefaultOnceAndKeepsChangedValues) {
  RecordingUiServices ui;
  {
    CKdxSettings s;
    EXPECT_TRUE(s.DefaultsWritten());
  }
  // The names are the stored ones, letter for letter, with their mixed spellings such as
  // Desorptionstemperatur beside Desorbtionszeit. A name altered on one side only would no longer
  // find its value and would read as "<missing>".
  const std::pair<const char*, const char*> expected[] = {
      {"Abkuehlzeit", "310"},   {"Desorptionstemperatur", "200"}, {"Desorbtionszeit", "110"},
      {"Injectionsignal", "0"}, {"Injektionstemperatur", "200"},  {"Injektionszeit", "60"},
      {"Nachsammelzeit", "30"}, {"Reinigungstemperatur", "220"},  {"Reinigungszeit", "60"},
      {"Sammelfluss", "300"},   {"Sammeltemperatur", "25"},       {"Sammelzeit", "30"},
      {"TemperaturTRL_D", "100"}, {"TemperaturTRL_S", "100"},     {"VentilConfig", "2"},
      {"Zykluslauf", "0"},      {"Zykluszeit", "0"},              {"ShortInjection", "0"},
      {"ReadOnly", "1"},        {"AutoStart", "0"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(Value(HKEY_CURRENT_USER, kDefaultKey, name), value) << name;
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSettingsKey, "ActiveConfig"), "default");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kRootKey, "ComPort"), "0");
  // The baud rate exists but is empty; an absent value would give "<missing>" instead.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kRootKey, "Baudrate"), "");

  // 45 differs from the default 30, so a second construction that wrote the defaults again would
  // be noticed.
  SetValue(HKEY_CURRENT_USER, kDefaultKey, "Sammelzeit", "45");
  { CKdxSettings again; }
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kDefaultKey, "Sammelzeit"), "45");
  EXPECT_EQ(ui.count(), 0u);
}

TEST(KdxSettings, ValveDefaultComesFromTheMachineRoot) {
  // This must come before the settings object, whose constructor copies the defaults into the
  // user's tree. 4 is not the usual default, 2, so its source can be told.
  SetValue(HKEY_LOCAL_MACHINE, kDefaultKey, "VentilConfig", "4");
  CKdxSettings s;
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kDefaultKey, "VentilConfig"), "4");
}

TEST(KdxSettings, MissingValueTakesItsDefaultNotThePreviousText) {
  CKdxSettings s;
  ASSERT_TRUE(s.SetActiveConfig("Sparse"));
  // Only one value, a large one, stands before the missing ones in the read order.
  SetValue(HKEY_CURRENT_USER, std::string(kSettingsKey) + "Sparse\\", "Abkuehlzeit", "999");
  CKdxMethodParams m;
  ASSERT_TRUE(s.ReadMethod(m));
  EXPECT_EQ(m.coolingTime, 999);
  // If the text read for the value before were kept, this would be 999 instead of the default 200.
  EXPECT_EQ(m.desorptionTemperature, 200);
  EXPECT_EQ(m.samplingTime, 30);
  EXPECT_EQ(m.valveConfig, 2);
  EXPECT_EQ(m.name, "Sparse");
}

TEST(KdxSettings, WriteReadRenameDelete) {
  RecordingUiServices ui;
  CKdxSettings s;
  ASSERT_TRUE(s.SetActiveConfig("Test"));
  CKdxMethodParams m;
  // All three numbers differ from the defaults 30, 0 and 0, so a read that fell back to defaults
  // could not pass.
  m.samplingTime = 120;
  m.cycleTime = 15;
  m.autoStart = 11;
  ASSERT_TRUE(s.WriteMethod(m));
  CKdxMethodParams back;
  ASSERT_TRUE(s.ReadMethod(back));
  EXPECT_EQ(back.samplingTime, 120);
  EXPECT_EQ(back.cycleTime, 15);
  EXPECT_EQ(back.autoStart, 11);

  // The active method is renamed here, so the stored name of the active one has to follow, or it
  // would point to a key that is gone.
  ASSERT_TRUE(s.RenameMethod("Test", "Renamed"));
  std::string active;
  s.GetActiveConfig(&active);
  EXPECT_EQ(active, "Renamed");
  EXPECT_FALSE(s.MethodExists("Test"));
  EXPECT_TRUE(s.MethodExists("RENAMED"));

  // The second argument names the method that is active after the deletion, as the successful call
  // below shows. The method "default" can be neither deleted nor renamed.
  EXPECT_FALSE(s.DeleteMethod("default", "Renamed"));
  EXPECT_EQ(ui.last().stringId, IDS_CANNOT_DELETE_METHOD);
  EXPECT_FALSE(s.RenameMethod("default", "other"));
  EXPECT_EQ(ui.last().stringId, IDS_CANNOT_RENAME_METHOD);
  ASSERT_TRUE(s.DeleteMethod("Renamed", "default"));
  EXPECT_FALSE(s.MethodExists("Renamed"));
  s.GetActiveConfig(&active);
  EXPECT_EQ(active, "default");
}

TEST(KdxSettings, NamesAreComparedWithoutCaseAndBadNamesAreRefused) {
  RecordingUiServices ui;
  CKdxSettings s;
  ASSERT_TRUE(s.SetActiveConfig("Alpha"));
  ASSERT_TRUE(s.WriteMethod(CKdxMethodParams()));
  ASSERT_TRUE(s.SetActiveConfig("Beta"));
  ASSERT_TRUE(s.WriteMethod(CKdxMethodParams()));
  EXPECT_FALSE(s.RenameMethod("Beta", "ALPHA"));
  EXPECT_EQ(ui.last().stringId, IDS_METHOD_EXISTS);
  // The name already exists when case is ignored, but it is the method's own, so the check for
  // duplicates must leave out the method being renamed.
  EXPECT_TRUE(s.RenameMethod("Beta", "BETA"));  // only its own case changes

  for (const std::string& bad : {std::string("a\\b"), std::string("tab\there"), std::string(128, 'x'),
                                 std::string()}) {
    EXPECT_FALSE(IsValidMethodName(bad)) << bad;
    // Each round expects the same message, so without clearing, the one left by the round before
    // could satisfy the check.
    ui.Clear();
    EXPECT_FALSE(s.RenameMethod("BETA", bad));
    EXPECT_EQ(ui.last().stringId, IDS_INVALID_METHOD_NAME);
  }
  EXPECT_TRUE(IsValidMethodName(std::string(127, 'x')));
}

// Imports FILE on another machine (a fresh registry); the method it made
// active, empty when the import failed.
std::string ImportOnAnotherMachine(const std::string& file) {
  // The order matters: first the new folder, then the reset of the store, then the settings
  // object, which writes its defaults into the new tree. Nothing is switched back, so after this
  // call the rest of the test, Value included, works on the other machine's registry.
  if (setenv("QUORVEL_REGISTRY_DIR", (velmora::testing::TestDir() + "/other").c_str(), 1) != 0) return {};
  platform::ResetRegistryStore();
  CKdxSettings s;
  if (!s.ImportMethods(file)) return {};
  std::string active;
  s.GetActiveConfig(&active);
  return active;
}

TEST(KdxSettings, ExportedMethodImportsOnAnotherMachine) {
  const std::string file = velmora::testing::TestDir() + "/test.red";
  {
    CKdxSettings s;
    ASSERT_TRUE(s.SetActiveConfig("Test"));
    CKdxMethodParams m;
    m.samplingTime = 1200;
    m.postSamplingTime = 5;
    m.cycleTime = 20;
    m.valveConfig = 4;
    m.samplingFlow = 250;
    ASSERT_TRUE(s.WriteMethod(m));
    ASSERT_TRUE(s.ExportMethods(file));
  }
  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  // Windows lines, as the profile functions write them.
  EXPECT_EQ(text.str().rfind("[Test]\r\nAbkuehlzeit=", 0), 0u) << text.str();
  // Looks at the character before each line feed. The index i - 1 stays in range because the text
  // starts with "[", as checked above.
  for (std::size_t i = text.str().find('\n'); i != std::string::npos; i = text.str().find('\n', i + 1))
    ASSERT_EQ(text.str()[i - 1], '\r') << "a line ends without CR at " << i;
  EXPECT_NE(text.str().find("Zykluszeit=20"), std::string::npos);
  EXPECT_NE(text.str().find("Sammelzeit=1200"), std::string::npos);

  // Another machine: a fresh registry.
  EXPECT_EQ(ImportOnAnotherMachine(file), "Test");
  CKdxSettings s;
  CKdxMethodParams m;
  ASSERT_TRUE(s.ReadMethod(m));
  EXPECT_EQ(m.samplingTime, 1200);
  EXPECT_EQ(m.postSamplingTime, 5);
  EXPECT_EQ(m.cycleTime, 20);
  EXPECT_EQ(m.valveConfig, 4);
  EXPECT_EQ(m.samplingFlow, 250);
  int stored = 0;
  // Adds 1 for each value that is present, so a value lost on the way through the file would lower
  // the sum.
  for (std::size_t i = 0; i < kStoredValues; ++i)
    stored += Value(HKEY_CURRENT_USER, std::string(kSettingsKey) + "Test\\", MethodValues()[i].name) != "<missing>";
  EXPECT_EQ(stored, 18);
}

// The file holds the method's name in Windows-1252, as the other machine reads it.
TEST(KdxSettings, ExportedNameIsWindows1252AndImportsBack) {
  const std::string file = velmora::testing::TestDir() + "/acid.red";
  {
    CKdxSettings s;
    ASSERT_TRUE(s.SetActiveConfig("S\u00e4ure"));
    ASSERT_TRUE(s.WriteMethod(CKdxMethodParams{}));
    ASSERT_TRUE(s.ExportMethods(file));
  }
  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(text.str().rfind("[S\xE4ure]\r\n", 0), 0u) << text.str();
  EXPECT_EQ(ImportOnAnotherMachine(file), "S\u00e4ure");
}

TEST(KdxSettings, ImportRefusesExistingOrBadNamesAndExportReportsFailure) {
  RecordingUiServices ui;
  CKdxSettings s;
  const std::string file = velmora::testing::TestDir() + "/upper.red";
  // The unnamed stream is destroyed at the end of the statement, which closes the file before the
  // import reads it. The name differs from the existing "default" only in case.
  std::ofstream(file) << "[DEFAULT]\r\nSammelzeit=10\r\n";
  EXPECT_FALSE(s.ImportMethods(file));
  EXPECT_EQ(ui.last().stringId, IDS_METHOD_EXISTS);

  std::ofstream(file, std::ios::trunc) << "[a\\b]\r\nSammelzeit=10\r\n";
  EXPECT_FALSE(s.ImportMethods(file));
  EXPECT_EQ(ui.last().stringId, IDS_INVALID_METHOD_NAME);

  // A section without a single usable value must not leave an empty method behind.
  std::ofstream(file, std::ios::trunc) << "[Empty]\r\nSammelzeit=\r\n";
  EXPECT_FALSE(s.ImportMethods(file));
  EXPECT_FALSE(s.MethodExists("Empty"));

  EXPECT_FALSE(s.ExportMethods(velmora::testing::TestDir() + "/no/such/folder/x.red"));
}

std::string FileText(const std::string& path) {
  // A file that cannot be opened gives an empty text, not an error. The export test therefore
  // first makes sure that its former text is not empty, or two failed reads would count as equal.
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A failed or refused export leaves what stood at the target as it was: a
// former export, a read-only one, a folder of the same name.
TEST(KdxSettings, ExportReplacesTheFileItselfAndKeepsItOnFailure) {
  CKdxSettings s;
  const std::string file = velmora::testing::TestDir() + "/kept.red";
  ASSERT_TRUE(s.ExportMethods(file));
  const std::string before = FileText(file);
  ASSERT_FALSE(before.empty());

  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Sync);
  EXPECT_FALSE(s.ExportMethods(file));
  EXPECT_EQ(FileText(file), before);

  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(s.ExportMethods(file));
  EXPECT_EQ(FileText(file), before);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The unchanged mode shows that the read-only file was not exchanged for a new one with the same
  // text.
  EXPECT_EQ(st.st_mode & 0777, 0444u);

  const std::string folder = velmora::testing::TestDir() + "/folder.red";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(s.ExportMethods(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(KdxSettings, ImportRefusesSpecialAndOversizedFilesWithoutBlocking) {
  CKdxSettings s;
  std::vector<std::string> methods;
  s.EnumMethods(&methods);
  for (const std::string& p : velmora::testing::SpecialFilePaths("red")) EXPECT_FALSE(s.ImportMethods(p)) << p;
  // Far more than any method file: refused before it is parsed.
  const std::string big = velmora::testing::TestDir() + "/big.red";
  {
    std::ofstream out(big, std::ios::binary);
    // The file starts with a valid method and goes on with 2 MiB of semicolons. Without a limit on
    // size the import could succeed, and "Big" would appear in the list.
    out << "[Big]\r\nSammelzeit=10\r\n";
    out << std::string(std::size_t{2} << 20, ';') << "\r\n";
  }
  EXPECT_FALSE(s.ImportMethods(big));
  EXPECT_FALSE(s.MethodExists("Big"));
  std::vector<std::string> after;
  s.EnumMethods(&after);
  EXPECT_EQ(after, methods);
}

TEST(KdxSettings, ImportedNumbersBeyondAnIntReadAsItsLimits) {
  CKdxSettings s;
  const std::string file = velmora::testing::TestDir() + "/large.red";
  // 2^32 + 30 and its negative, which a cut to 32 bits would read as 30 and -30.
  std::ofstream(file) << "[Large]\r\nSammelzeit=4294967326\r\nAbkuehlzeit=-4294967326\r\nZykluszeit= 12x\r\n";
  ASSERT_TRUE(s.ImportMethods(file));
  CKdxMethodParams m;
  ASSERT_TRUE(s.ReadMethod(m));
  EXPECT_EQ(m.samplingTime, INT_MAX);
  EXPECT_EQ(m.coolingTime, INT_MIN);
  // From " 12x" the number is 12: the blank in front is skipped and reading ends at the x.
  EXPECT_EQ(m.cycleTime, 12);
}

TEST(KdxSettings, TwoProgramsWritingAtOnceLoseNothing) {
  CKdxSettings s;
  ASSERT_TRUE(s.SetActiveConfig("Shared"));
  const pid_t child = fork();
  if (child == 0) {
    // The other program: its own values in the same tree, one write at a time.
    platform::ResetRegistryStore();
    // The child inherits the parent's memory at the fork, so the store is reset before its first
    // access, and its writes have to meet the parent's in the shared files.
    CKdxRegKey k;
    bool ok = k.Create(HKEY_CURRENT_USER, std::string(kRootKey) + "Velmora\\") &&
              k.Open(HKEY_CURRENT_USER, std::string(kRootKey) + "Velmora\\");
    for (int i = 0; i < 200 && ok; ++i) ok = k.WriteString("v" + std::to_string(i), std::to_string(i));
    // Results of test macros in the child would not reach the parent, so the outcome travels as
    // the exit code. _exit also skips the exit handlers and buffered output copied from the
    // parent.
    _exit(ok ? 0 : 1);
  }
  // Failure is only noted here and asserted after waitpid. An ASSERT inside the loop would leave
  // the test while the child is still writing.
  bool ok = true;
  for (int round = 0; round < 20 && ok; ++round) {
    CKdxMethodParams m;
    m.samplingTime = round;
    ok = s.WriteMethod(m);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(Value(HKEY_CURRENT_USER, std::string(kRootKey) + "Velmora\\", "v" + std::to_string(i)),
              std::to_string(i));
  CKdxMethodParams m;
  ASSERT_TRUE(s.ReadMethod(m));
  // The last of the 20 rounds wrote 19.
  EXPECT_EQ(m.samplingTime, 19);
}

// The port where the unit answered is saved with its baud rate, while
// Velmora saves its own port into the same key: a reader never gets the port
// of one program with the baud rate of the other.
TEST(KdxSettings, PortAndBaudRateAreSavedTogether) {
  { CKdxSettings s; }
  // A settings object was made and dropped before this, so the defaults stand in the key and the
  // writers start from a known pair.
  const auto seen = velmora::testing::WatchTwoWriters(
      [](int who) {
        CKdxSettings s;
        // Both values go into one call. With two separate writes a reader could come in between
        // and see COM5 with 57600.
        return s.SavePort(who ? "COM5" : "COM1", who ? 19200 : 57600);
      },
      300, "KDX Vedozodi", {"ComPort", "Baudrate"});
  // The first pair is the state before any save, the others are what the two writers store. A
  // mixture such as COM1 with 19200 is not in the set and fails.
  const std::set<std::vector<std::string>> whole{{"0", ""}, {"COM1", "57600"}, {"COM5", "19200"}};
  for (const auto& pair : seen) EXPECT_TRUE(whole.count(pair)) << pair.front() << " with " << pair.back();
}

}  // namespace
}  // namespace kdx
