/*
 * Serves a UnitEngine over a pseudo-terminal from one background thread. Serve sleeps in poll
 * until bytes arrive, the engine's next due time comes or the eventfd is written, then runs the
 * engine under m_mutex and sends what it hands back. Stop and HangUp set an atomic flag before
 * they write the eventfd, so the woken thread finds the flag set.
 */
#include "tools/kdx-sim/unit_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "platform/serial_line.h"

namespace kdxsim {
namespace {
std::uint64_t SteadyNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
}  // namespace

UnitRunner::UnitRunner(const UnitConfig& config) : m_engine(config) {}

UnitRunner::~UnitRunner() { Stop(); }

LONG UnitRunner::Start() {
  // The thread stays joinable after Serve has returned on a hang-up, so another Start needs a Stop
  // first.
  if (m_thread.joinable()) return platform::ERROR_ALREADY_INITIALIZED;
  if (const LONG rc = m_pty.Open()) return rc;
  m_path = m_pty.SlavePath();
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return platform::Win32ErrorFromErrno(errno);
  m_stop = false;
  m_hungUp = false;
  m_startNs = SteadyNs();
  m_thread = std::thread([this] { Serve(); });
  return ERROR_SUCCESS;
}

void UnitRunner::Stop() {
  if (m_thread.joinable()) {
    m_stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
  }
  // Closed only after the join, because Serve polls this descriptor.
  if (m_wakeFd >= 0) ::close(m_wakeFd);
  m_wakeFd = -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pty.Close();
}

void UnitRunner::HangUp() {
  WithEngine([](UnitEngine& e) { e.faults().hangUpOnCommand = true; });
  m_hungUp = true;
  const std::uint64_t one = 1;
  if (m_wakeFd >= 0) [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

std::uint64_t UnitRunner::NowMs() const { return (SteadyNs() - m_startNs) / 1000000; }

void UnitRunner::Serve() {
  char buf[512];
  while (!m_stop) {
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_hungUp || m_engine.HangUpRequested()) {
        m_hungUp = true;
        m_pty.Close();  // the program's side sees the hang-up
        return;
      }
      const std::uint64_t due = m_engine.NextDueMs();
      if (due != std::numeric_limits<std::uint64_t>::max()) {
        const std::uint64_t now = NowMs();
        // Work already due polls with 0. The cap keeps the wait within int: due 5300 at now 1000
        // waits 1000 ms, then the loop works it out again.
        timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 1000));
      }
    }
    pollfd fds[2] = {{m_pty.MasterFd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      std::uint64_t v;
      // Reading resets the eventfd's counter; left set, it would make each later poll return at
      // once.
      [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &v, sizeof v);
    }
    std::string out;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (fds[0].revents & POLLIN) {
        const ssize_t got = ::read(m_pty.MasterFd(), buf, sizeof buf);
        if (got > 0) {
          m_received.append(buf, static_cast<std::size_t>(got));
          m_engine.Receive(std::string_view(buf, static_cast<std::size_t>(got)), NowMs());
        }
      }
      m_engine.Advance(NowMs());
      out = m_engine.TakeOutput();
      // Output just taken is dropped here, and the top of the loop closes the line.
      if (m_engine.HangUpRequested()) continue;
    }
    // Written after the lock is released, so WithEngine callers do not wait for the write.
    if (!out.empty()) m_pty.Write(out, 1000);
  }
}

}  // namespace kdxsim
