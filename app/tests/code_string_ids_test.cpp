// Every string id the program's code names has its text in both languages:
// the ids given a name in the code (IDS_..., IDP_... = number) and the ids
// passed as numbers to the string loaders and message boxes, each looked up
// in the English and German string tables of its program's bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/test_support.h"

namespace {

namespace fs = std::filesystem;

std::set<unsigned> StringIds(const fs::path& folder, const std::string& lang) {
  std::set<unsigned> ids;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < lang.size() + 5 || name.substr(name.size() - lang.size() - 5) != "." + lang + ".txt") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab) continue;
      ids.insert(static_cast<unsigned>(std::stoul(line.substr(0, tab))));
    }
  }
  return ids;
}

struct Use {
  std::string where, what;
  unsigned id;
};

// The string ids named or passed in the program sources under DIRS (tests,
// simulators and other tools left out).
std::vector<Use> IdsInCode(const fs::path& root, const std::vector<std::string>& dirs) {
  static const std::regex named(R"(\b((?:IDS|IDP)_[A-Z0-9_]+)\s*=\s*(\d+)\b)");
  static const std::regex passed(
      R"(\b(LoadString|FormatString|MessageBoxId|ShowError|LoadQString)\(\s*(\d{3,5})\b)");
  std::vector<Use> uses;
  for (const std::string& dir : dirs) {
    for (auto it = fs::recursive_directory_iterator(root / dir); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && (it->path().filename() == "tests" || it->path().filename() == "testing")) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      for (const std::regex* rx : {&named, &passed})
        for (std::sregex_iterator m(s.begin(), s.end(), *rx), end; m != end; ++m)
          uses.push_back({fs::relative(it->path(), root).string(), (*m)[1].str(),
                          static_cast<unsigned>(std::stoul((*m)[2].str()))});
    }
  }
  return uses;
}

TEST(CodeStringIds, EveryStringIdTheCodeUsesHasAnEnglishAndAGermanText) {
  const fs::path root = velmora::testing::SourceDir();
  struct Program {
    fs::path strings;
    std::vector<std::string> dirs;
  };
  const Program programs[] = {
      {root / "resources" / "strings", {"platform", "data", "instruments", "recognition", "diagrams", "app"}},
      {root / "kdx-terminal" / "resources" / "strings", {"kdx-terminal"}},
  };
  for (const Program& p : programs) {
    const std::vector<Use> uses = IdsInCode(root, p.dirs);
    ASSERT_GT(uses.size(), 20u) << p.strings;  // the scan found the code
    for (const std::string lang : {"en", "de"}) {
      const std::set<unsigned> ids = StringIds(p.strings, lang);
      for (const Use& u : uses)
        EXPECT_TRUE(ids.count(u.id)) << u.where << ": " << u.what << " " << u.id << " has no " << lang << " text";
    }
  }
}

}  // namespace
