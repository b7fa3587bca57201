#include "tools/instrument-sim/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace instrument_sim {

namespace {
constexpr int kIdlePollMs = 50;
constexpr std::size_t kReadChunk = 4096;

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

PtyRunner::PtyRunner(Config config) : engine_(std::move(config)) {}

PtyRunner::~PtyRunner() { Stop(); }

bool PtyRunner::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    CloseAll();
    return false;
  };
  if (thread_.joinable()) return fail("already started");
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return fail(Errno("posix_openpt"));
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return fail(Errno("grantpt/unlockpt"));
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail(Errno("ptsname_r"));
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) return fail(Errno("open slave"));
  // Raw line: no echo, no line editing, no CR/LF translation in either direction.
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) return fail(Errno("tcgetattr"));
  cfmakeraw(&tio);
  cfsetispeed(&tio, B57600);
  cfsetospeed(&tio, B57600);
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) return fail(Errno("tcsetattr"));
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) return fail(Errno("fcntl"));
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(Errno("pipe2"));
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void PtyRunner::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    const char c = 1;
    [[maybe_unused]] const ssize_t w = ::write(wake_[1], &c, 1);
    thread_.join();
  }
  CloseAll();
}

void PtyRunner::CloseAll() {
  for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void PtyRunner::Loop() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string pending;
  char buf[kReadChunk];

  while (!stop_) {
    int timeout = kIdlePollMs;
    {
      std::lock_guard<std::mutex> lock(mu_);
      const std::int64_t next = engine_.MsUntilNextEvent();
      if (next >= 0 && next < timeout) timeout = static_cast<int>(next);
    }
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                     {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if (fds[1].revents || (fds[0].revents & (POLLERR | POLLNVAL))) break;

    std::string out;
    bool hang = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) engine_.Feed(buf, static_cast<std::size_t>(n));
      }
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (elapsed > engine_.Now()) engine_.Advance(elapsed - engine_.Now());
      out = engine_.TakeOutput();
      hang = engine_.HungUp();
    }
    if (hang) {
      // The line goes dead: the program's side sees end of file or an error.
      hungUp_ = true;
      ::close(master_);
      ::close(slave_);
      master_ = slave_ = -1;
      return;
    }
    if (pending.size() + out.size() > kMaxPendingOutput) {
      dropped_ += out.size();
    } else {
      pending += out;
    }
    while (!pending.empty()) {
      const ssize_t w = ::write(master_, pending.data(), pending.size());
      if (w > 0) {
        pending.erase(0, static_cast<std::size_t>(w));
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      break;  // the pty's buffer is full: the rest waits for POLLOUT
    }
  }
}

}  // namespace instrument_sim
