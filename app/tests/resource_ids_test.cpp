// The named resource ids against the bundles' sources: every name stands for
// a resource of its kind in both languages, and every menu command is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/test_support.h"
#include "resources/resource_ids.h"

namespace {

namespace fs = std::filesystem;

struct Named {
  std::string kind;
  const char* name;
  UINT id;
};

// Makes one table row of each entry in the id list, with kind and name turned into text: (Menu, X,
// 5) becomes {"Menu", "X", 5}. A name added to the list is thus checked without a change here.
#define VELMORA_NAMED(kind, name, id) {#kind, #name, id},
const Named kNamed[] = {VELMORA_RESOURCE_IDS(VELMORA_NAMED)};
#undef VELMORA_NAMED

fs::path Resources() { return fs::path(velmora::testing::SourceDir()) / "resources"; }

// The ids of a kind folder's files for LANG ("ID[-name][.LANG].EXT"; a file
// without a language is in both).
std::set<UINT> FileIds(const char* folder, const std::string& lang) {
  std::set<UINT> ids;
  for (const auto& entry : fs::directory_iterator(Resources() / folder)) {
    const std::string file = entry.path().filename().string();
    const std::size_t dot = file.find('.');
    const std::string rest = dot == std::string::npos ? "" : file.substr(dot + 1);
    // A second dot means that the name carries a language. For "de", "12-main.de.txt" leaves
    // "de.txt" and counts, "12-main.en.txt" is skipped, and "12.bmp" leaves "bmp" and counts for
    // both.
    if (rest.find('.') != std::string::npos && rest.rfind(lang + ".", 0) != 0) continue;
    // Takes the leading digits, 12 from "12-main.de.txt". A file that starts with no digit makes
    // stoul throw, which fails the test.
    ids.insert(static_cast<UINT>(std::stoul(file.substr(0, file.find_first_not_of("0123456789")))));
  }
  return ids;
}

// Lines of every file of FOLDER for LANG, split at tabs.
std::vector<std::vector<std::string>> Lines(const char* folder, const std::string& lang) {
  std::vector<std::vector<std::string>> lines;
  for (const auto& entry : fs::directory_iterator(Resources() / folder)) {
    const std::string file = entry.path().filename().string();
    // Unlike in FileIds, a file without a language in its name is left out here.
    if (file.find("." + lang + ".") == std::string::npos) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::stringstream ss(line);
      // Empty fields are dropped, so indenting or doubled tabs do not shift the positions: "item",
      // two tabs and "300" still give the id as field 1. A line of tabs alone gives no fields,
      // hence the size checks in the callers.
      for (std::string f; std::getline(ss, f, '\t');)
        if (!f.empty()) fields.push_back(f);
      lines.push_back(fields);
    }
  }
  return lines;
}

std::set<UINT> MenuCommands(const std::string& lang) {
  std::set<UINT> ids;
  for (const auto& f : Lines("menus", lang))
    if (f.size() >= 2 && f[0] == "item") ids.insert(static_cast<UINT>(std::stoul(f[1])));
  return ids;
}

std::set<UINT> StringIds(const std::string& lang) {
  std::set<UINT> ids;
  for (const auto& f : Lines("strings", lang))
    if (!f.empty()) ids.insert(static_cast<UINT>(std::stoul(f[0])));
  return ids;
}

TEST(ResourceIds, EveryNameStandsForAResourceOfItsKindInBothLanguages) {
  std::set<std::string> names;
  for (const std::string lang : {"en", "de"}) {
    SCOPED_TRACE(lang);
    // A kind with two sets needs its id in both: a Frame id must have a toolbar and a bitmap.
    const std::map<std::string, std::vector<std::set<UINT>>> where = {
        {"Command", {MenuCommands(lang)}},
        {"Frame", {FileIds("toolbars", lang), FileIds("bitmaps", lang)}},
        {"Menu", {FileIds("menus", lang)}},
        {"Bitmap", {FileIds("bitmaps", lang)}},
        {"Dialog", {FileIds("dialogs", lang)}},
        {"String", {StringIds(lang)}},
    };
    for (const Named& n : kNamed) {
      names.insert(n.name);
      ASSERT_TRUE(where.count(n.kind)) << n.kind;
      for (const std::set<UINT>& ids : where.at(n.kind)) EXPECT_TRUE(ids.count(n.id)) << n.name << " " << n.id;
    }
  }
  EXPECT_EQ(names.size(), std::size(kNamed));  // each name once
}

TEST(ResourceIds, EveryMenuCommandHasItsName) {
  std::set<UINT> named;
  for (const Named& n : kNamed)
    if (n.kind == "Command") EXPECT_TRUE(named.insert(n.id).second) << n.id << " named twice";
  // Keeps the test from passing on nothing: with no menu rows read, the loop would not run and two
  // empty sets would be equal.
  ASSERT_GT(MenuCommands("en").size(), 50u);
  for (UINT id : MenuCommands("en")) EXPECT_TRUE(named.count(id)) << id;
  // The loop above walks the English ids alone; this equality carries its result over to the
  // German menu.
  EXPECT_EQ(MenuCommands("en"), MenuCommands("de"));
}

}  // namespace
