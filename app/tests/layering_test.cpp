// The include arrows of the source folders point one way: a folder includes
// only the layers below it, and the core layers include no Qt code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// What each folder's own sources (not its tests) may include, by layer.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform", {"platform"}},
    {"platform/qt", {"platform", "platform/qt"}},
    {"data", {"platform", "data", "ziradezi-lib", "resources"}},
    {"ziradezi-lib", {"ziradezi-lib"}},
    {"instruments", {"platform", "data", "instruments", "resources"}},
    {"recognition", {"platform", "data", "instruments", "ziradezi-lib", "recognition", "resources"}},
    {"controls", {"platform", "platform/qt", "controls", "resources"}},
    {"data/ui", {"platform", "platform/qt", "data", "data/ui", "controls", "resources"}},
    {"instruments/ui",
     {"platform", "platform/qt", "data", "instruments", "instruments/ui", "controls", "resources"}},
    {"recognition/ui",
     {"platform", "platform/qt", "data", "data/ui", "instruments", "ziradezi-lib", "recognition",
      "recognition/ui", "controls", "resources"}},
    {"diagrams",
     {"platform", "platform/qt", "data", "instruments", "ziradezi-lib", "recognition", "diagrams", "resources"}},
    {"app",
     {"platform", "platform/qt", "data", "data/ui", "instruments", "instruments/ui", "ziradezi-lib", "recognition",
      "recognition/ui", "diagrams", "controls", "app", "app/options", "resources"}},
    {"app/options",
     {"platform", "platform/qt", "data", "data/ui", "instruments", "instruments/ui", "ziradezi-lib", "recognition",
      "recognition/ui", "diagrams", "controls", "app", "app/options", "resources"}},
    {"app/program", {"platform", "platform/qt", "app"}},
    {"kdx-terminal", {"platform", "platform/qt", "data", "instruments", "controls", "kdx-terminal", "resources"}},
    {"kdx-terminal/program", {"platform", "platform/qt", "kdx-terminal"}},
};

// Folders that hold no program sources of their own: the simulators, the
// benchmarks and fuzz targets, the language sources and the scripts (the
// build folders are skipped as well).
const std::set<std::string> kNotLayers = {"tools", "bench", "fuzz", "resources", "scripts", "cmake"};

// The layer of a path inside the tree: the longest folder of kAllowed it lies in.
std::string LayerOf(const std::string& path) {
  std::string best;
  for (const auto& [layer, allowed] : kAllowed)
    if (path.rfind(layer + "/", 0) == 0 && layer.size() > best.size()) best = layer;
  return best;
}

TEST(Layering, EveryFolderIncludesOnlyTheLayersBelowIt) {
  const fs::path root = velmora::testing::SourceDir();
  int files = 0;
  for (const auto& [layer, allowed] : kAllowed) {
    for (const auto& entry : fs::directory_iterator(root / layer)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("#include \"", 0) != 0) continue;
        const std::string target = line.substr(10, line.find('"', 10) - 10);
        if (target.find('/') == std::string::npos) continue;  // a file of the same folder
        std::string to = LayerOf(target);
        if (to.empty()) to = target.substr(0, target.find('/'));
        EXPECT_TRUE(allowed.count(to)) << layer << "/" << entry.path().filename().string() << " includes " << target;
      }
    }
  }
  EXPECT_GT(files, 100);
}

// Every folder with sources of its own (tests aside) has its row above.
TEST(Layering, EverySourceFolderHasItsLayer) {
  const fs::path root = velmora::testing::SourceDir();
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    const std::string name = it->path().filename().string();
    if (it->is_directory() &&
        (name == "tests" || name == "testing" || name[0] == '.' || rel.rfind("build", 0) == 0 ||
         kNotLayers.count(rel.substr(0, rel.find('/'))))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string folder = fs::relative(it->path().parent_path(), root).generic_string();
    if (folder == ".") continue;
    EXPECT_TRUE(kAllowed.count(folder)) << folder << " has sources but no layer";
  }
}

}  // namespace
