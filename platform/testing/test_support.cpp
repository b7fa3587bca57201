/*
 * Gives each test a folder of its own and supplies the paths that tests work with. A gtest
 * listener makes the folder and points QUORVEL_REGISTRY_DIR into it before a test starts, then
 * removes it when the test ends. g_testDir carries the path from the listener to the helpers, so
 * it is empty outside a running test. InstallTestEnvironment has to run before RUN_ALL_TESTS for
 * the listener to take part.
 */
#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_read.h"
#include "platform/language.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace velmora::testing {
namespace {

std::string g_testDir;

class PerTestFolder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string templ = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside templ itself, so the result points into templ and is
    // copied to outlive it.
    char* made = mkdtemp(templ.data());
    g_testDir = made ? made : "";
    fs::create_directories(fs::path(g_testDir) / "registry");
    setenv("QUORVEL_REGISTRY_DIR", (fs::path(g_testDir) / "registry").c_str(), 1);
    platform::ResetRegistryStore();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // The store is reset before the folder that holds it is deleted.
    platform::ResetRegistryStore();
    std::error_code ec;
    // Setting VELMORA_KEEP_TEST_DIRS to anything, even an empty value, keeps the folders for
    // inspection.
    if (!g_testDir.empty() && !std::getenv("VELMORA_KEEP_TEST_DIRS")) fs::remove_all(g_testDir, ec);
    g_testDir.clear();
  }
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

const std::string& TestDir() { return g_testDir; }

std::string ArtefactDir() {
  // A sibling of the program folder: /build/bin gives /build/artefacts, which outlives the
  // per-test folders.
  fs::path dir = fs::path(BinDir()).parent_path() / "artefacts";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

std::vector<std::string> SpecialFilePaths(const std::string& extension) {
  const fs::path dir = fs::path(g_testDir) / "special";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string fifo = (dir / ("pipe." + extension)).string();
  const std::string folder = (dir / ("folder." + extension)).string();
  const std::string large = (dir / ("large." + extension)).string();
  ::mkfifo(fifo.c_str(), 0600);
  fs::create_directories(folder, ec);
  // The file becomes 188 << 20 = 197,132,288 bytes longer than the readers' bound.
  const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // Sparse: no disk space, but stat reports a size above the bound.
    if (::ftruncate(fd, static_cast<off_t>(platform::kMaxReadFileBytes + (std::size_t{188} << 20))) != 0) {
      std::fprintf(stderr, "special files: cannot size %s\n", large.c_str());
    }
    ::close(fd);
  }
  return {fifo, "/dev/zero", "/dev/urandom", folder, large};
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
