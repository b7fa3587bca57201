/*
 * Opens a pseudo-terminal pair and gives the master side timed reads and writes. Bytes from the
 * slave side pass through Fill, which empties the non-blocking master into m_pending; the read
 * methods then cut their results from the front of that buffer, so surplus bytes wait for the next
 * call. A time-out is turned into a fixed deadline at the start of a call, so repeated waits do
 * not extend it.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/serial_line.h"

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

// The result is never negative, because poll would take that as waiting without end. The upper
// limit of one day keeps it within an int; callers loop for longer deadlines.
int MsLeft(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

Clock::time_point Deadline(DWORD timeoutMs) {
  return timeoutMs == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
}
}  // namespace

PseudoTerminal::PseudoTerminal() = default;

PseudoTerminal::~PseudoTerminal() { Close(); }

LONG PseudoTerminal::Open() {
  if (m_master >= 0) return ERROR_ALREADY_INITIALIZED;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return Win32ErrorFromErrno(errno);
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // ptsname returns a static buffer, so the name is copied into m_slavePath. The members are set
  // only after this last step that can fail, so a failed Open leaves the object closed.
  char* name = ::ptsname(master);
  if (name == nullptr) {
    ::close(master);
    ::close(slave);
    return ERROR_GEN_FAILURE;
  }
  m_slavePath = name;
  m_master = master;
  m_slave = slave;
  m_pending.clear();
  return ERROR_SUCCESS;
}

void PseudoTerminal::Close() {
  if (m_master >= 0) ::close(m_master);
  if (m_slave >= 0) ::close(m_slave);
  m_master = m_slave = -1;
  m_slavePath.clear();
  m_pending.clear();
}

LONG PseudoTerminal::Write(std::string_view data, DWORD timeoutMs) {
  if (m_master < 0) return ERROR_INVALID_HANDLE;
  const auto deadline = Deadline(timeoutMs);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(m_master, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Win32ErrorFromErrno(errno);
    // Reached when the terminal's buffer is full. The check comes after a write attempt, so a
    // time-out of 0 still sends what fits; after ERROR_TIMEOUT part of the data may already be
    // sent.
    if (Clock::now() >= deadline) return ERROR_TIMEOUT;
    pollfd p{m_master, POLLOUT, 0};
    ::poll(&p, 1, std::min(MsLeft(deadline), 50));
  }
  return ERROR_SUCCESS;
}

LONG PseudoTerminal::Fill(int waitMs) {
  pollfd p{m_master, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, waitMs);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || !(p.revents & POLLIN)) return ERROR_TIMEOUT;
  char buf[4096];
  // Reads until nothing is left, which the non-blocking master reports as an error instead of
  // waiting.
  for (;;) {
    const ssize_t got = ::read(m_master, buf, sizeof buf);
    if (got > 0) {
      m_pending.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return ERROR_SUCCESS;
  }
}

LONG PseudoTerminal::Read(std::string* out, std::size_t count, DWORD timeoutMs) {
  out->clear();
  if (m_master < 0) return ERROR_INVALID_HANDLE;
  const auto deadline = Deadline(timeoutMs);
  while (m_pending.size() < count) {
    // A failed Fill alone does not end the read, since one wait can be shorter than the time left;
    // the deadline must have passed too.
    if (Fill(MsLeft(deadline)) != ERROR_SUCCESS && Clock::now() >= deadline) break;
  }
  const std::size_t take = std::min(count, m_pending.size());
  out->assign(m_pending, 0, take);
  m_pending.erase(0, take);
  return take == count ? ERROR_SUCCESS : ERROR_TIMEOUT;
}

LONG PseudoTerminal::ReadUntil(std::string* out, std::string_view delimiter, DWORD timeoutMs,
                               std::size_t maxBytes) {
  out->clear();
  if (m_master < 0) return ERROR_INVALID_HANDLE;
  if (delimiter.empty()) return ERROR_INVALID_PARAMETER;
  const auto deadline = Deadline(timeoutMs);
  for (;;) {
    const std::size_t at = m_pending.find(delimiter);
    // maxBytes includes the delimiter. With maxBytes 4 and "\n" as delimiter, "abc\n" is returned
    // whole, but "abcd\n" gives "abcd" with ERROR_MORE_DATA and leaves "\n" pending.
    if (at != std::string::npos && at + delimiter.size() <= maxBytes) {
      out->assign(m_pending, 0, at + delimiter.size());
      m_pending.erase(0, at + delimiter.size());
      return ERROR_SUCCESS;
    }
    if (m_pending.size() >= maxBytes) {
      out->assign(m_pending, 0, maxBytes);
      m_pending.erase(0, maxBytes);
      return ERROR_MORE_DATA;
    }
    if (Fill(MsLeft(deadline)) != ERROR_SUCCESS && Clock::now() >= deadline) {
      *out = std::move(m_pending);
      // A moved-from string has no defined content, so it is emptied explicitly.
      m_pending.clear();
      return ERROR_TIMEOUT;
    }
  }
}

LONG PseudoTerminal::ReadAvailable(std::string* out, DWORD quietMs, DWORD timeoutMs) {
  out->clear();
  if (m_master < 0) return ERROR_INVALID_HANDLE;
  const auto deadline = Deadline(timeoutMs);
  while (Clock::now() < deadline) {
    // Each arrival starts a new quiet period: with quietMs 20, bytes at 0, 15 and 30 ms are all
    // collected and the call ends near 50 ms.
    if (Fill(std::min(MsLeft(deadline), static_cast<int>(quietMs))) != ERROR_SUCCESS) break;
  }
  *out = std::move(m_pending);
  m_pending.clear();
  return ERROR_SUCCESS;
}

void PseudoTerminal::Discard() {
  if (m_master < 0) return;
  while (Fill(0) == ERROR_SUCCESS) {
  }
  m_pending.clear();
}

}  // namespace platform
