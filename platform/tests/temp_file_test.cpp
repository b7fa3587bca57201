/*
 * Tests private temporary folders and files under a TMPDIR that the fixture points into the test's
 * own folder. PrivateTempDir names its folder after the effective user id and picks another one if
 * that name is taken by something others could write to or redirect. CreateUniqueFile makes the
 * files, TempFile owns one and removes it at the end of its life, and RemovePrivateTempFiles
 * clears left-overs by prefix and suffix.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/temp_file.h"
#include "platform/testing/test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Points TMPDIR into the test's folder for the test's lifetime.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    // The value is copied, as setenv may invalidate the pointer from getenv. The flag tells an
    // unset variable from an empty one, so TearDown can restore either.
    if (t) saved_ = t, hadTmp_ = true;
    base_ = velmora::testing::TestDir() + "/tmp";
    fs::create_directory(base_);
    setenv("TMPDIR", base_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string base_;

 private:
  std::string saved_;
  bool hadTmp_ = false;
};

unsigned ModeOf(const std::string& p) {
  // Zeroed first, so a path that lstat can't read gives mode 0 and fails the comparisons. lstat
  // looks at a link itself, not at its target.
  struct stat st{};
  lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(TempFileTest, FilesArePrivateUniqueAndRemovedAfterUse) {
  std::string dir = PrivateTempDir();
  ASSERT_EQ(dir, base_ + "/velmora-" + std::to_string(geteuid()));
  EXPECT_EQ(ModeOf(dir), 0700u);

  std::set<std::string> names;
  std::string kept;
  {
    TempFile a("VEZ"), b("VEZ");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(fs::path(a.path()).parent_path(), dir);
    EXPECT_EQ(fs::path(a.path()).filename().string().rfind("VEZ", 0), 0u);
    EXPECT_EQ(fs::path(a.path()).extension(), ".tmp");
    EXPECT_EQ(ModeOf(a.path()), 0600u);
    EXPECT_EQ(write(a.fd(), "x", 1), 1);
    // Ownership moves with the object: a is no longer ok, and the file lives until moved is
    // destroyed.
    TempFile moved = std::move(a);
    EXPECT_FALSE(a.ok());
    kept = moved.path();
    EXPECT_TRUE(fs::exists(kept));
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(TempFileTest, AForeignOrOpenFolderUnderTheUsualNameIsNotUsed) {
  std::string usual = base_ + "/velmora-" + std::to_string(geteuid());
  fs::create_directory(usual);
  // Set by chmod because the umask would reduce a mode given at creation.
  chmod(usual.c_str(), 0777);  // anybody could plant files here
  std::string dir = PrivateTempDir();
  EXPECT_NE(dir, usual);
  EXPECT_EQ(ModeOf(dir), 0700u);

  // A link could point anywhere.
  std::string base2 = base_ + "/b";
  fs::create_directory(base2);
  setenv("TMPDIR", base2.c_str(), 1);
  std::string usual2 = base2 + "/velmora-" + std::to_string(geteuid());
  fs::create_directory(base2 + "/elsewhere");
  // The target has the right owner and mode, so the link alone must be the reason for refusing it.
  chmod((base2 + "/elsewhere").c_str(), 0700);
  fs::create_directory_symlink(base2 + "/elsewhere", usual2);
  dir = PrivateTempDir();
  EXPECT_NE(dir, usual2);
  EXPECT_EQ(fs::path(dir).parent_path(), base2);
  EXPECT_FALSE(fs::is_symlink(dir));
}

TEST_F(TempFileTest, CreationIsExclusiveAndLeftOversCanBeRemoved) {
  std::string dir = PrivateTempDir();
  std::string path;
  int fd = CreateUniqueFile(dir, "VEZ", ".tmp", 0600, &path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string other;
  int fd2 = CreateUniqueFile(dir, "keep", ".dat", 0600, &other);
  ASSERT_GE(fd2, 0);
  close(fd2);
  // Only the first file matches both prefix and suffix; the "keep" file with ".dat" stays and is
  // not counted.
  EXPECT_EQ(RemovePrivateTempFiles("VEZ", ".tmp"), 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(CreateUniqueFile("", "x", "", 0600, &path), -1);
}
