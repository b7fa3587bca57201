/*
 * Tests reading and writing text that is UTF-8 with LF in memory and Windows-1252 with CR LF on
 * disk. In replace mode a TextFileWriter fills a locked temporary file beside the target, and
 * Commit puts it in the target's place; in append mode a failed Commit must leave the file at its
 * old length. SaveTextFileAtomic is held to the same promise: the new contents or the old bytes,
 * never a mixture. Failures are provoked by a process-wide fault switch or by a file-size limit in
 * a child process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Reads the raw bytes without going through the code under test; a missing file gives an empty
// string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Put(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
  // disk when Put returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> ReadAll(TextLineReader& r, std::vector<bool>* cut = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  while (r.ReadLine(line)) {
    lines.push_back(line);
    // truncated() is asked right after each line, since it speaks of the line just read.
    if (cut) cut->push_back(r.truncated());
  }
  return lines;
}

// Files of the folder apart from the given ones (left-over temporary files).
std::vector<std::string> Others(const std::string& dir, const std::string& keep) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != keep) out.push_back(e.path().filename().string());
  return out;
}

class TextFileTest : public ::testing::Test {
 protected:
  // The fault outlives the writer that met it, so it is switched off here, which also happens
  // after a failed ASSERT.
  void TearDown() override { SetFileWriteFaultForTesting(FileWriteFault::None); }
  std::string dir = velmora::testing::TestDir();
  std::string path = dir + "/out.nos";
};

}  // namespace

// Runs body in a child process under a file-size limit of 4 KB, with
// SIGXFSZ ignored as the programs run (the limit is an error code); whether
// body returned true.
template <class Body>
bool UnderFileSizeLimit(Body body) {
  // A child is used because a lowered hard limit can't be raised again by an ordinary process, and
  // the limit would break every later test.
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves out the exit handlers and stream flushes copied from the test process, so its
    // output is not written twice.
    _exit(body() ? 0 : 1);
  }
  // A failed fork or a child killed by a signal also counts as false, not just a body that
  // returned false.
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(TextFileTest, WritesWindowsBytesAndReadsThemBack) {
  ASSERT_TRUE(SaveTextFileAtomic(path, "[FileInfo]\nName = M\u00FCller \u20AC\n\nlast"));
  // Each LF became CR LF and each character one byte, such as 0x80 for the euro sign. The last
  // line had no line end and gets none.
  EXPECT_EQ(Slurp(path), "[FileInfo]\r\nName = M\xFCller \x80\r\n\r\nlast");
  std::string back;
  ASSERT_TRUE(ReadTextFile(path, back));
  EXPECT_EQ(back, "[FileInfo]\nName = M\u00FCller \u20AC\n\nlast");

  TextLineReader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(ReadAll(r), (std::vector<std::string>{"[FileInfo]", "Name = M\u00FCller \u20AC", "",
                                                  "last"}));
}

TEST_F(TextFileTest, ReaderAcceptsLfAndCrLfAndKeepsALoneCr) {
  TextLineReader r;
  r.OpenBytes("a\nb\r\nc\rd\r\n\r\n\ne\r");
  // Only a CR directly before an LF belongs to the line end. The one between c and d stays, and so
  // does the last one, as no LF follows it.
  EXPECT_EQ(ReadAll(r), (std::vector<std::string>{"a", "b", "c\rd", "", "", "e\r"}));
  r.OpenBytes("");
  // Starts non-empty to show that a read at the end clears the line as well as returning false.
  std::string line = "x";
  EXPECT_FALSE(r.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(TextLineReader().ReadLine(line));
}

TEST_F(TextFileTest, LongLinesAreTruncatedToLimitMinusOne) {
  // A limit of 5 leaves room for 4 characters, like a C buffer with its terminator.
  TextLineReader r(5);
  // Exactly 4 characters fit; the CR of CR LF does not count; the rest of a
  // longer line is skipped, never returned as a line of its own.
  r.OpenBytes("abcd\r\nabcdef\r\nabcde\nxy\r\n1234\r");
  std::vector<bool> cut;
  EXPECT_EQ(ReadAll(r, &cut), (std::vector<std::string>{"abcd", "abcd", "abcd", "xy", "1234"}));
  // The last line is marked as cut because its CR has no LF after it and so counts as a fifth
  // character.
  EXPECT_EQ(cut, (std::vector<bool>{false, true, true, false, true}));
  EXPECT_EQ(r.lineNumber(), 5);

  // A limit counts 1252 bytes, not UTF-8 bytes.
  TextLineReader u(3);
  // Three bytes in 1252 but six in UTF-8. With a limit of 3 two characters fit, although they take
  // four bytes in the result.
  u.OpenBytes("\xE4\xF6\xFC");
  std::string line;
  ASSERT_TRUE(u.ReadLine(line));
  EXPECT_EQ(line, "\u00E4\u00F6");
}

TEST_F(TextFileTest, ReaderWorksAcrossItsBufferOnALargeFile) {
  std::string bytes;
  // Makes 288,890 bytes with lines far below the limit of 256, so a wrong line can only come from
  // joining one buffer to the next.
  for (int i = 0; i < 20000; ++i) bytes += std::to_string(i) + "\t1.5\t2.5\r\n";
  Put(path, bytes);
  TextLineReader r(256);
  ASSERT_TRUE(r.Open(path));
  auto lines = ReadAll(r);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[12345], "12345\t1.5\t2.5");
}

TEST_F(TextFileTest, ReplaceLeavesNoTemporaryFileAndKeepsPermissions) {
  Put(path, "old");
  chmod(path.c_str(), 0640);
  TextFileWriter w;
  ASSERT_TRUE(w.Open(path));
  EXPECT_TRUE(w.Printf("%4.4f\n", 1.5));
  // The text is still in the temporary file or the writer's buffer.
  EXPECT_EQ(Slurp(path), "old");  // nothing visible before the commit
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Slurp(path), "1.5000\r\n");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The replacement is a new file, so the old mode has to be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(Others(dir, "out.nos").size() == 1u);  // only the registry folder
}

TEST_F(TextFileTest, FailedSaveLeavesTheOldFileByteIdentical) {
  // Ends in a non-ASCII byte without a line end, so a conversion or an added CR LF would show up
  // in the comparison.
  const std::string old = "[FileInfo]\r\nVersion = 2.3\r\n\xE4";
  // One fault for each stage of a save: writing the text, syncing it, and moving it over the
  // target.
  for (FileWriteFault fault : {FileWriteFault::Write, FileWriteFault::Sync, FileWriteFault::Rename}) {
    Put(path, old);
    SetFileWriteFaultForTesting(fault);
    EXPECT_FALSE(SaveTextFileAtomic(path, "new contents\n")) << int(fault);
    EXPECT_EQ(Slurp(path), old) << int(fault);
    EXPECT_EQ(Others(dir, "out.nos").size(), 1u) << int(fault);
  }
  // A write error while the text is written is kept until the commit.
  Put(path, old);
  TextFileWriter w;
  ASSERT_TRUE(w.Open(path));
  SetFileWriteFaultForTesting(FileWriteFault::Write);
  w.Write(std::string(70000, 'x'));  // forces a write to disk
  EXPECT_TRUE(w.failed());
  // Once failed, a writer refuses further text, so a caller may check the result of Commit alone.
  EXPECT_FALSE(w.Write("more"));
  EXPECT_FALSE(w.Commit());
  EXPECT_EQ(Slurp(path), old);
}

TEST_F(TextFileTest, SaveIntoAMissingFolderOrOverAFolderFails) {
  EXPECT_FALSE(SaveTextFileAtomic(dir + "/no/such/folder/x.nos", "x"));
  fs::create_directory(dir + "/sub");
  // A folder under the target's name is refused and left as it is, not replaced.
  EXPECT_FALSE(SaveTextFileAtomic(dir + "/sub", "x"));
  EXPECT_TRUE(fs::is_directory(dir + "/sub"));
}

TEST_F(TextFileTest, UncommittedReplaceChangesNothing) {
  Put(path, "old");
  {
    TextFileWriter w;
    ASSERT_TRUE(w.Open(path));
    // The writer is destroyed without a Commit, which must drop the text and remove the temporary
    // file.
    w.Write("half a file");
  }
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(Others(dir, "out.nos").size(), 1u);
}

TEST_F(TextFileTest, AppendAddsConvertedText) {
  Put(path, "first\r\n");
  TextFileWriter w;
  ASSERT_TRUE(w.Open(path, TextFileWriter::Mode::Append));
  w.Write("\u00B5s\n");
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Slurp(path), "first\r\n\xB5s\r\n");
}

// A failed append (a write or sync fault, the file-size limit part way
// through) leaves the file byte-identical to its state before the append.
TEST_F(TextFileTest, AFailedAppendCutsTheFileBackToItsLengthBefore) {
  for (FileWriteFault fault : {FileWriteFault::Write, FileWriteFault::Sync}) {
    Put(path, "first\r\n");
    SetFileWriteFaultForTesting(fault);
    TextFileWriter w;
    ASSERT_TRUE(w.Open(path, TextFileWriter::Mode::Append));
    // Large enough to reach the disk before Commit, so there may be a partial append to cut off.
    w.Write(std::string(200000, 'x'));
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(Slurp(path), "first\r\n");
  }
  Put(path, "first\r\n");
  EXPECT_TRUE(UnderFileSizeLimit([&] {
    TextFileWriter w;
    // The body is true only if the file opens and both the write and the commit fail. The limit of
    // 4096 bytes lets the first part of the 100,000 through, so the cut back to 7 bytes has real
    // work to do.
    return w.Open(path, TextFileWriter::Mode::Append) && !w.Write(std::string(100000, 'x')) && !w.Commit();
  }));
  EXPECT_EQ(Slurp(path), "first\r\n");
}

TEST_F(TextFileTest, SavingThroughASymlinkReplacesItsTarget) {
  Put(path, "old");
  std::string link = dir + "/link.nos";
  fs::create_symlink(path, link);
  ASSERT_TRUE(SaveTextFileAtomic(link, "new"));
  // Moving the new file onto the link's own name would have replaced the link and left its target
  // old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(path), "new");
}

TEST_F(TextFileTest, ReadOnlyTargetIsRefusedAndKeptByteIdentical) {
  for (TextFileWriter::Mode mode : {TextFileWriter::Mode::Replace, TextFileWriter::Mode::Append}) {
    Put(path, "old\r\n");
    // Renaming over a file needs write permission on the folder only, so a replace would succeed
    // despite this mode unless Open checks the target itself.
    chmod(path.c_str(), 0444);
    TextFileWriter w;
    EXPECT_FALSE(w.Open(path, mode));
    EXPECT_EQ(w.error(), EACCES);
    EXPECT_FALSE(w.Write("new"));
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(Slurp(path), "old\r\n");
    EXPECT_EQ(Others(dir, "out.nos").size(), 1u);
    // Makes the file writable again, or Put could not reset it for the next mode.
    chmod(path.c_str(), 0644);
  }
}

TEST_F(TextFileTest, SaveRemovesStaleTemporaryFilesButNotLockedOnes) {
  // What a killed save leaves: a temporary file of the writer's naming that
  // nobody holds; another writer's file in progress is locked.
  const std::string stale = dir + "/.other.nos.Ab3dE9.tmp";
  const std::string busy = dir + "/.out.nos.Zz0000.tmp";
  // Ends in .tmp too, but lacks the six-character part before it, so it is not taken for one of
  // the writer's files.
  const std::string foreign = dir + "/.notes.txt.tmp";
  Put(stale, std::string(1000, 'x'));
  Put(busy, "in progress");
  Put(foreign, "not ours");
  int held = open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // The lock belongs to this descriptor and plays a second writer still at work; closing it below
  // is what turns the file into a stale one.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // The stale file belongs to another target's name, so the clean-up covers the whole folder and
  // not just files for out.nos.
  ASSERT_TRUE(SaveTextFileAtomic(path, "new"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_TRUE(fs::exists(foreign));
  close(held);
  ASSERT_TRUE(SaveTextFileAtomic(path, "newer"));
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_EQ(Slurp(path), "newer");
}

TEST_F(TextFileTest, WriterHoldsALockOnItsTemporaryFile) {
  TextFileWriter w;
  ASSERT_TRUE(w.Open(path));
  w.Write("half");
  std::string temp;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".out.nos.", 0) == 0) temp = e.path().string();
  ASSERT_FALSE(temp.empty());
  // A separate open gets its own flock ownership, so it conflicts with the writer's lock even
  // inside one process.
  int fd = open(temp.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the conflict an immediate failure; without it this call would wait for a lock
  // the same thread holds.
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  // Another save in the same folder leaves it alone.
  EXPECT_TRUE(SaveTextFileAtomic(dir + "/second.nos", "x"));
  EXPECT_TRUE(fs::exists(temp));
  close(fd);
  // The other save ran its clean-up while this one was half done, and the commit must still find
  // its temporary file.
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Slurp(path), "half");
}

TEST_F(TextFileTest, ReadersRefuseSpecialFilesWithoutBlocking) {
  std::vector<std::string> special = velmora::testing::SpecialFilePaths("mus");
  // A folder can be opened for reading on Linux but gives no text, so it must be refused like the
  // special files.
  special.push_back(dir);
  for (const std::string& p : special) {
    TextLineReader r;
    EXPECT_FALSE(r.Open(p)) << p;
    std::string text;
    EXPECT_FALSE(ReadTextFile(p, text)) << p;
  }
  // A regular file is still accepted after all the refusals.
  Put(path, "a\nb\n");
  TextLineReader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(ReadAll(r), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextFileTest, FileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
  // As the programs run: SIGXFSZ ignored, so the limit is an error code.
  Put(path, "old");
  // Negated because the child reports success when the save fails, as it must: 100,000 bytes don't
  // fit under the limit of 4096.
  EXPECT_TRUE(UnderFileSizeLimit([&] { return !SaveTextFileAtomic(path, std::string(100000, 'x')); }));
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(Others(dir, "out.nos").size(), 1u);
}
