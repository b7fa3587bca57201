/*
 * Talks to the simulator through a real pseudo-terminal, as a client program would. Three tests
 * start a PtyRunner in the test process, open its slave path and exchange frames. The last one
 * forks the built executable, takes the path from its standard output and checks the registry
 * entry before and after SIGTERM. OpenRaw prepares the line, and ReadUntil gathers bytes until a
 * condition holds, so a reply may arrive in several pieces.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "frame_reader.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "tools/instrument-sim/pty_runner.h"

namespace instrument_sim {
namespace {

using namespace wire;
using testing::Frame;
using testing::ReadFrames;

// Generous bounds: they only keep a broken test from hanging, they time nothing.
constexpr int kBoundMs = 10000;

// Raw mode stops the terminal from changing CR and LF or echoing bytes, which would damage the
// frames. The descriptor is non-blocking, so a read without data fails with EAGAIN instead of
// hanging. A failed open is returned as its negative value.
int OpenRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fd;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// Reads until done(bytes) or the line ends; returns what came.
std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done, bool* ended = nullptr) {
  std::string got;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  if (ended) *ended = false;
  // The condition is tested on the empty string first and again after each pass. Polling in 100 ms
  // steps lets the deadline be checked even when nothing arrives.
  while (!done(got) && std::chrono::steady_clock::now() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // End of file gives 0, while a hung-up terminal may give an error such as EIO; both end the
      // line. EAGAIN and EINTR only mean that nothing was read this time.
      if (ended) *ended = true;
      break;
    }
  }
  return got;
}

// Only the letter is compared, so replies and notifications with the same letter both count.
std::size_t CountFrames(const std::string& bytes, char letter) {
  std::size_t n = 0;
  for (const Frame& f : ReadFrames(bytes)) n += f.letter == letter;
  return n;
}

TEST(PtyRunner, AnswersOnTheSlaveSideOfAPseudoTerminal) {
  PtyRunner runner;
  std::string error;
  ASSERT_TRUE(runner.Start(&error)) << error;
  const int fd = OpenRaw(runner.SlavePath());
  ASSERT_GE(fd, 0);
  // A command written in two pieces, with CR LF passing untranslated.
  const Bytes cmd = SubCommand(kIdentity, kRead);
  // The cut falls inside the header: "?V" and CR go first, LF and 'r' follow. The runner has to
  // join them before it can answer.
  ASSERT_EQ(::write(fd, cmd.data(), 3), 3);
  ASSERT_EQ(::write(fd, cmd.data() + 3, cmd.size() - 3), static_cast<ssize_t>(cmd.size() - 3));
  // 4 header bytes, the sub byte and 84 identity characters make 89.
  const std::string got = ReadUntil(fd, [](const std::string& s) { return s.size() >= 89; });
  ASSERT_EQ(got.size(), 89u);
  EXPECT_EQ(got.substr(0, 5), "!V\r\nr");
  EXPECT_EQ(got.substr(5), runner.WithEngine([](Engine& e) { return e.IdentityText(); }));
  ::close(fd);
}

TEST(PtyRunner, RunFollowsRealTime) {
  PtyRunner runner;
  ASSERT_TRUE(runner.Start());
  const int fd = OpenRaw(runner.SlavePath());
  ASSERT_GE(fd, 0);
  // 0xE1 is the execute flag 0x80, group 3 shifted to 0x60, and value 1, which means measuring.
  const Bytes cmds = SetParameterCommand(7, 100) + StateCommand(0xE1);
  ASSERT_EQ(::write(fd, cmds.data(), cmds.size()), static_cast<ssize_t>(cmds.size()));
  const std::string got =
      ReadUntil(fd, [](const std::string& s) { return CountFrames(s, kSample) >= 3; });
  EXPECT_GE(CountFrames(got, kSample), 3u);
  const auto frames = ReadFrames(got);
  ASSERT_GE(frames.size(), 3u);
  // The reply repeats the code byte with its write flag, 0x80 | 7 = 0x87, and the value 0 reports
  // success.
  EXPECT_EQ(frames[0].bytes, ParameterFrame('!', 0x87, 0));
  // State byte 0x61 is group 3 with value 1, this time without the execute flag.
  EXPECT_EQ(frames[1].bytes, Bytes("!C\r\n\x61"));
  ::close(fd);
}

TEST(PtyRunner, HangUpClosesTheLine) {
  PtyRunner runner;
  runner.WithEngine([](Engine& e) {
    e.AddMisbehaviour({Misbehaviour::Kind::kHangUp, kIdentity, 0, 1, 0});
    return 0;
  });
  ASSERT_TRUE(runner.Start());
  const int fd = OpenRaw(runner.SlavePath());
  ASSERT_GE(fd, 0);
  const Bytes cmd = SubCommand(kIdentity, kRead);
  ASSERT_EQ(::write(fd, cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
  bool ended = false;
  // The condition is never met, so the loop stops only when the line ends or the time runs out;
  // ended tells the two apart.
  const std::string got = ReadUntil(fd, [](const std::string&) { return false; }, &ended);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(runner.HungUp());
  ::close(fd);
}

TEST(InstrumentSimProgram, PrintsItsPathRegistersItAndCleansUpOnSigterm) {
  const std::string program = velmora::testing::BinDir() + "/instrument-sim";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends its standard output into the pipe. If execl fails, _exit leaves at once with
  // 127, without running the exit handlers copied from the parent.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.c_str(), program.c_str(), "--register", "--records=2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its write end, so a child that dies early gives end of file here rather
  // than a wait for the full bound.
  const std::string line = ReadUntil(out[0], [](const std::string& s) {
    return s.find('\n') != std::string::npos;
  });
  ASSERT_NE(line.find('\n'), std::string::npos) << "no path printed";
  const std::string path = line.substr(0, line.find('\n'));
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

  // Gives an empty string when the key or value is missing or is not text, which the last check
  // relies on.
  auto readCom9 = [] {
    platform::ResetRegistryStore();
    HKEY key = nullptr;
    std::string value;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Ports", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      // The zeroed buffer and a size one byte short keep the text terminated even if it is stored
      // without a final 0.
      char buf[256] = {};
      DWORD type = 0, size = sizeof buf - 1;
      if (RegQueryValueEx(key, "COM9", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
              ERROR_SUCCESS &&
          type == REG_SZ)
        value = buf;
      RegCloseKey(key);
    }
    return value;
  };
  const std::string registered = readCom9();  // written before the path was printed
  EXPECT_EQ(registered, path);

  const int fd = OpenRaw(path);
  ASSERT_GE(fd, 0);
  const Bytes cmd = SubCommand(kLog, kLogDirectory);
  ASSERT_EQ(::write(fd, cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
  // 4 header bytes, 'y' and three count digits make 8; the two records asked for by --records=2
  // add 39 each, 86 in all.
  const std::string dir = ReadUntil(fd, [](const std::string& s) { return s.size() >= 8 + 2 * 39; });
  EXPECT_EQ(dir.substr(0, 8), "!L\r\ny002");
  ::close(fd);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  // 200 tries of 50 ms make up the 10 s bound; WNOHANG returns 0 while the child still runs.
  for (int i = 0; i < kBoundMs / 50 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) ::usleep(50000);
  }
  // The child is killed and reaped so that it does not outlive the test; done stays 0, so the
  // assertion below still fails.
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_EQ(done, pid) << "the program did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readCom9(), "") << "the entry is removed at the end";
  ::close(out[0]);
}

}  // namespace
}  // namespace instrument_sim
