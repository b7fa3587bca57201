#include "tools/instrument-sim/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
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
    pty_.Close();
    CloseWake();
    return false;
  };
  if (thread_.joinable()) return fail("already started");
  const LONG rc = pty_.Open();
  if (rc != ERROR_SUCCESS) return fail("cannot open a pseudo-terminal (error " + std::to_string(rc) + ")");
  slavePath_ = pty_.SlavePath();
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
  pty_.Close();
  CloseWake();
}

void PtyRunner::CloseWake() {
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void PtyRunner::Loop() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string pending;
  char buf[kReadChunk];
  const int master = pty_.MasterFd();  // non-blocking

  while (!stop_) {
    int timeout = kIdlePollMs;
    {
      std::lock_guard<std::mutex> lock(mu_);
      const std::int64_t next = engine_.MsUntilNextEvent();
      if (next >= 0 && next < timeout) timeout = static_cast<int>(next);
    }
    pollfd fds[2] = {{master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                     {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if (fds[1].revents || (fds[0].revents & (POLLERR | POLLNVAL))) break;

    std::string out;
    bool hang = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::read(master, buf, sizeof buf);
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
      pty_.Close();
      return;
    }
    if (pending.size() + out.size() > kMaxPendingOutput) {
      dropped_ += out.size();
    } else {
      pending += out;
    }
    while (!pending.empty()) {
      const ssize_t w = ::write(master, pending.data(), pending.size());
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
