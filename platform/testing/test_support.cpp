#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/language.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace velmora::testing {
namespace {

std::string g_testDir;

class PerTestFolder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string templ = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    g_testDir = made ? made : "";
    fs::create_directories(fs::path(g_testDir) / "registry");
    setenv("QUORVEL_REGISTRY_DIR", (fs::path(g_testDir) / "registry").c_str(), 1);
    platform::ResetRegistryStore();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    platform::ResetRegistryStore();
    std::error_code ec;
    if (!g_testDir.empty() && !std::getenv("VELMORA_KEEP_TEST_DIRS")) fs::remove_all(g_testDir, ec);
    g_testDir.clear();
  }
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

const std::string& TestDir() { return g_testDir; }

std::string ArtefactDir() {
  fs::path dir = fs::path(BinDir()).parent_path() / "artefacts";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string SourceDir() { return EnvOr("VELMORA_SOURCE_DIR", VELMORA_DEFAULT_SOURCE_DIR); }
std::string BinDir() { return EnvOr("VELMORA_BIN_DIR", VELMORA_DEFAULT_BIN_DIR); }

void InstallTestEnvironment() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestFolder);
  // Real English texts for every test, read from the bundle sources.
  std::vector<std::string> stringErrors;
  platform::SetActiveStringTable(platform::LoadStringTableFromSources(
      SourceDir() + "/resources/strings", "en", &stringErrors));
  for (const std::string& e : stringErrors) std::fprintf(stderr, "string table: %s\n", e.c_str());
}

}  // namespace velmora::testing
