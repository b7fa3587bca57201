/*
 * Checks the string tables and the choice of the program's language. Tables are parsed from
 * tab-separated text, joined from the source files of one language, and read through one active
 * table that LoadString and FormatString share. Tests that replace this table or the locale
 * variables restore them, since both are state of the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/testing/test_support.h"

namespace fs = std::filesystem;
using platform::StringTable;

namespace {

// Puts the active table back after a test that replaces it.
class ActiveTableGuard {
 public:
  // Holds a shared reference, so the old table stays alive while another one is active. The
  // destructor also runs when an ASSERT leaves the test early.
  ActiveTableGuard() : m_saved(platform::ActiveStringTable()) {}
  ~ActiveTableGuard() { platform::SetActiveStringTable(m_saved); }

 private:
  std::shared_ptr<const StringTable> m_saved;
};

void WriteFile(const fs::path& path, const std::string& content) {
  // Binary mode keeps the CRLF and LF line ends exactly as the test wrote them.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace

TEST(StringTable, ReadsLinesWithEscapesCommentsAndEitherLineEnd) {
  StringTable table;
  std::vector<std::string> errors;
  // Starts with a UTF-8 byte order mark and mixes both line ends. The literal is split after \x9F
  // because the letter e is a hex digit and would otherwise join the escape.
  const std::string text =
      "\xEF\xBB\xBF# comment line\r\n"
      "\r\n"
      "100\tOne\\ntwo\\tthree \\\\ four\r\n"
      "   \n"
      "101\tGr\xC3\xBC\xC3\x9F" "e, %d Stück\n"
      "102\t\n"
      "65535\ttrailing blank \n"
      "103\tno line end";
  EXPECT_TRUE(table.Parse(text, "area.en.txt", &errors));
  EXPECT_TRUE(errors.empty());
  // Comment, empty and blank-only lines do not count, which leaves ids 100 to 103 and 65535.
  ASSERT_EQ(table.Size(), 5u);
  EXPECT_EQ(*table.Find(100), "One\ntwo\tthree \\ four");
  EXPECT_EQ(*table.Find(101), "Gr\xC3\xBC\xC3\x9F" "e, %d Stück");
  // An id without text is stored as an empty string, unlike id 104, for which Find returns null.
  EXPECT_EQ(*table.Find(102), "");
  // Blanks at the end of a text are part of it; only the line end is removed.
  EXPECT_EQ(*table.Find(65535), "trailing blank ");
  EXPECT_EQ(*table.Find(103), "no line end");
  EXPECT_EQ(table.Find(104), nullptr);
}

// A bad line makes Parse return false, yet parsing goes on behind it. Together with the accepted 1
// and 65535, the refused ids 0 and 65536 mark both ends of the range.
TEST(StringTable, RefusesBadLinesAndKeepsTheGoodOnes) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"200 no tab", "no tab"},
      {"x1\ttext", "bad id"},
      {"\ttext", "bad id"},
      {"0\ttext", "outside"},
      {"65536\ttext", "outside"},
      {"201\tunknown \\q escape", "unknown escape"},
      {"202\tends in backslash \\", "backslash at the end"},
      {"203\tGr\xFC\xDF" "e", "not UTF-8"},  // Windows-1252, not UTF-8
      {"204\t\xC0\xAF", "not UTF-8"},        // overlong form
      {"1\tsecond text for id 1", "defined twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StringTable table;
    std::vector<std::string> errors;
    EXPECT_FALSE(table.Parse(std::string("1\tfirst\n") + c.line + "\n5\tafter", "f.en.txt", &errors));
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start of the message.
    EXPECT_EQ(errors[0].rfind("f.en.txt:2: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    // In the duplicate case the first text must survive, so id 1 still reads "first".
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(*table.Find(1), "first");
    EXPECT_EQ(*table.Find(5), "after");
  }
}

TEST(StringTable, SourceFolderJoinsTheFilesOfOneLanguageAndFindsDuplicates) {
  const fs::path dir = fs::path(velmora::testing::TestDir()) / "strings";
  fs::create_directories(dir);
  WriteFile(dir / "a.en.txt", "10\tfrom a\n11\televen\n");
  WriteFile(dir / "b.en.txt", "10\tfrom b\r\n12\ttwelve\r\n");
  WriteFile(dir / "a.de.txt", "10\tzehn\n");
  // The name lacks the language part, so neither language may pick this file up.
  WriteFile(dir / "notes.txt", "13\tnot a string file\n");

  std::vector<std::string> errors;
  auto en = platform::LoadStringTableFromSources(dir.string(), "en", &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "b.en.txt:1: id 10 defined twice");
  // Ids 10, 11 and 12 remain; the second definition of 10 is reported and dropped.
  EXPECT_EQ(en->Size(), 3u);
  EXPECT_EQ(*en->Find(10), "from a");  // files are read in name order
  EXPECT_EQ(*en->Find(12), "twelve");

  errors.clear();
  auto de = platform::LoadStringTableFromSources(dir.string(), "de", &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(de->Size(), 1u);

  // A missing folder still gives a usable, empty table, together with one error. The list was
  // empty after the German load, so that error comes from this call.
  auto none = platform::LoadStringTableFromSources((dir / "missing").string(), "en", &errors);
  EXPECT_EQ(none->Size(), 0u);
  EXPECT_EQ(errors.size(), 1u);
}

TEST(StringTable, TestMainInstallsTheEnglishSourceTable) {
  // Needs the table that InstallTestEnvironment loaded, so it also fails when the source folder is
  // not found.
  EXPECT_EQ(LoadString(AFX_IDS_APP_TITLE), "Velmora");
}

TEST(StringTable, LoadAndFormatReadTheActiveTable) {
  ActiveTableGuard guard;
  auto table = std::make_shared<StringTable>();
  // Passing null for the error list is allowed.
  ASSERT_TRUE(table->Parse("1\t%d of %s: %4.4f\n2\t100%% %s\n", "t", nullptr));
  platform::SetActiveStringTable(table);

  EXPECT_EQ(LoadString(1), "%d of %s: %4.4f");
  // The arguments fill the stored format in order, and %4.4f turns 2.5 into 2.5000.
  EXPECT_EQ(FormatString(1, 3, "f\xC3\xBCnf", 2.5), "3 of f\xC3\xBCnf: 2.5000");
  EXPECT_EQ(FormatString(2, "done"), "100% done");
  EXPECT_EQ(LoadString(3), "");
  // An unknown id gives an empty string even when arguments are passed.
  EXPECT_EQ(FormatString(3, 1, 2), "");

  // The call returns the table it replaces. With no active table, lookups give an empty string.
  EXPECT_EQ(platform::SetActiveStringTable(nullptr), table);
  EXPECT_EQ(LoadString(1), "");
}

TEST(PrintfConversions, ListsTheSpecifiersInOrder) {
  using V = std::vector<std::string>;
  // A doubled percent sign is text and is not listed, so "%%%s%%" holds only %s. Flags, widths,
  // the star and length modifiers stay part of the specifier, and one cut off by the end of the
  // text is listed as far as it goes.
  const std::pair<const char*, V> cases[] = {
      {"%d of %s", {"%d", "%s"}},
      {"100%% done", {}},
      {"%-5.4f|%4.4f|%.3f|%-5.4e", {"%-5.4f", "%4.4f", "%.3f", "%-5.4e"}},
      {"%ld %5.2lf %*d %c %u %x %02X %hd %lld", {"%ld", "%5.2lf", "%*d", "%c", "%u", "%x", "%02X", "%hd", "%lld"}},
      {"%%%s%%", {"%s"}},
      {"unfinished %", {"%"}},
      {"width %10", {"%10"}},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(platform::PrintfConversions(format), expected) << format;
  }
}

TEST(LanguageChoice, CommandLineSwitch) {
  // One leading - or / and either letter case are accepted, with exactly one language letter after
  // the colon. Anything else, such as "lang:de" or "--lang:e", gives LANG_NEUTRAL.
  const std::pair<const char*, WORD> cases[] = {
      {"lang:d", LANG_GERMAN}, {"lang:e", LANG_ENGLISH}, {"LANG:E", LANG_ENGLISH},
      {"Lang:D", LANG_GERMAN}, {"-lang:e", LANG_ENGLISH}, {"/lang:d", LANG_GERMAN},
      {"lang:x", LANG_NEUTRAL}, {"lang:de", LANG_NEUTRAL}, {"lang:", LANG_NEUTRAL},
      {"--lang:e", LANG_NEUTRAL}, {"xlang:e", LANG_NEUTRAL}, {"file.nos", LANG_NEUTRAL},
      {"", LANG_NEUTRAL},
  };
  for (const auto& [arg, expected] : cases) {
    EXPECT_EQ(platform::ParseLanguageSwitch(arg), expected) << arg;
  }
}

TEST(LanguageChoice, UserDefaultFromTheLocaleVariables) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    WORD expected;
  };
  // LC_ALL goes before LC_MESSAGES, and that before LANG. "desert" shows that starting with "de"
  // is not enough to mean German.
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", LANG_GERMAN},
      {nullptr, nullptr, "de", LANG_GERMAN},
      {nullptr, nullptr, "en_GB.UTF-8", LANG_ENGLISH},
      {nullptr, nullptr, "fr_FR.UTF-8", LANG_NEUTRAL},
      {nullptr, nullptr, "C", LANG_NEUTRAL},
      {nullptr, nullptr, "desert", LANG_NEUTRAL},
      {nullptr, nullptr, nullptr, LANG_NEUTRAL},
      {"en_US.UTF-8", nullptr, "de_DE.UTF-8", LANG_ENGLISH},
      {nullptr, "de_AT.UTF-8", "en_US.UTF-8", LANG_GERMAN},
      {"", "", "de_CH.UTF-8", LANG_GERMAN},  // empty variables do not count
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // An optional tells an unset variable from an empty one, and the copy stays valid when setenv
  // changes the environment.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  // Uses EXPECT only, so a failing case still reaches the restoring loop below.
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(platform::GetUserDefaultPrimaryLanguage(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
  EXPECT_EQ(platform::LanguageLibraryName(LANG_GERMAN), "vlresd");
  EXPECT_EQ(platform::LanguageLibraryName(LANG_ENGLISH), "vlrese");
  // Without a known language the English library is used.
  EXPECT_EQ(platform::LanguageLibraryName(LANG_NEUTRAL), "vlrese");
}
