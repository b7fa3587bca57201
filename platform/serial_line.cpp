/*
 * Gives a Linux terminal device timed, cancellable calls that answer with Win32 codes. Open locks
 * and configures the device, then publishes its descriptor under m_mutex. Calls that work on the
 * descriptor hold a Use, which counts them in m_users so that Close can wait for them to finish.
 * The descriptor is non-blocking: Read and Write try the transfer first and sleep in WaitFor when
 * nothing moves, and WaitFor also watches the eventfd behind CancelWaits. Settings go to and from
 * termios through the detail functions, with a separate speed call for rates that have no
 * constant.
 */
#include "platform/serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/serial_termios.h"
#include "platform/serial_termios2.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct SpeedConstant {
  unsigned baud;
  speed_t constant;
};
constexpr SpeedConstant kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Leaves *constant untouched when the rate is not in the table, so the caller's preset value
// stands: 115200 gives B115200, while 56000 gives false.
bool SpeedConstantFor(unsigned baud, speed_t* constant) {
  for (const auto& s : kSpeeds)
    if (s.baud == baud) {
      *constant = s.constant;
      return true;
    }
  return false;
}


// Milliseconds left until the deadline for poll(): -1 without a deadline.
int PollTimeout(const Clock::time_point* deadline, int sliceMs) {
  int ms = -1;
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // The cap of 24 hours keeps the value within int. A longer wait still works, because WaitFor
    // polls again until the deadline itself has passed. The cast above drops fractions: with 2.7
    // ms left poll gets 2, and the next round turns the remaining 0.7 into 1 instead of spinning
    // on 0.
    ms = static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
    // Round up so that a wait does not end just before its deadline.
    if (ms == 0 && Clock::now() < *deadline) ms = 1;
  }
  // The shorter of slice and remaining time wins: a slice of 10 with 250 ms left gives 10, with 3
  // ms left gives 3, and without a deadline gives 10.
  if (sliceMs >= 0 && (ms < 0 || ms > sliceMs)) ms = sliceMs;
  return ms;
}

bool Passed(const Clock::time_point* deadline) { return deadline && Clock::now() >= *deadline; }

// Takes the XOR of two TIOCMGET results, so a line that goes on and one that goes off both count
// as a change.
DWORD ModemEvents(int changed) {
  DWORD ev = 0;
  if (changed & TIOCM_CTS) ev |= EV_CTS;
  if (changed & TIOCM_DSR) ev |= EV_DSR;
  if (changed & TIOCM_CD) ev |= EV_RLSD;
  if (changed & TIOCM_RI) ev |= EV_RING;
  return ev;
}

constexpr DWORD kModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
constexpr DWORD kErrorEvents = EV_BREAK | EV_ERR;
constexpr int kPollSliceMs = 10;

}  // namespace

namespace detail {

unsigned BaudForConstant(speed_t constant) {
  for (const auto& s : kSpeeds)
    if (s.constant == constant) return s.baud;
  return 0;
}

// Works on settings the caller has read from the device, and leaves *t and *standardRate unwritten
// when a value is out of range. The enums are checked as integers because a stored code can be
// cast to a value that has no enumerator.
bool SettingsToTermios(const SerialSettings& s, termios* t, bool* standardRate) {
  const int parity = static_cast<int>(s.parity), stop = static_cast<int>(s.stopBits),
            flow = static_cast<int>(s.flow);
  if (s.baudRate == 0 || s.dataBits < 5 || s.dataBits > 8 || parity < 0 || parity > 4 || stop < 0 ||
      stop > 2 || flow < 0 || flow > 2)
    return false;
  ::cfmakeraw(t);
  // CLOCAL makes the driver ignore the carrier line, so a device that does not raise it can still
  // be used; CREAD turns the receiver on.
  t->c_cflag |= CLOCAL | CREAD;
  // These bits may still be set from the line's previous configuration, and the code below only
  // adds bits, so they have to be cleared first.
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t->c_cflag |= kSizes[s.dataBits - 5];
  t->c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: t->c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t->c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is constant and PARODD selects its level: set for mark, clear for
    // space. SettingsFromTermios decodes the same pairs.
    case Parity::Mark: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t->c_cflag |= PARENB | CMSPAR; break;
  }
  // Parity checking is on exactly when there is a parity bit.
  if (s.parity != Parity::None) t->c_iflag |= INPCK;
  // One and a half and two end up as the same bit. The difference survives only in m_stopBits,
  // which GetSettings hands back to SettingsFromTermios.
  if (s.stopBits != StopBits::One) t->c_cflag |= CSTOPB;
  if (s.flow == FlowControl::Hardware) t->c_cflag |= CRTSCTS;
  if (s.flow == FlowControl::Software) {
    t->c_iflag |= IXON | IXOFF;
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
  }
  // With both at zero a read returns at once with whatever is queued, possibly nothing; the
  // waiting is done by poll in WaitFor.
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  // Placeholder for a rate without a constant. For 56000 the termios carries B9600 and
  // *standardRate becomes false, which tells ConfigureFd to set the real rate afterwards.
  speed_t constant = B9600;
  *standardRate = SpeedConstantFor(s.baudRate, &constant);
  ::cfsetispeed(t, constant);
  ::cfsetospeed(t, constant);
  return true;
}

// The termios flags cannot tell one and a half stop bits from two, so requestedStop decides
// between them, but only while CSTOPB is set; a device holding one stop bit reads back as One
// whatever was requested. A speed outside the table gives a baudRate of 0.
SerialSettings SettingsFromTermios(const termios& t, StopBits requestedStop) {
  SerialSettings s;
  s.baudRate = BaudForConstant(::cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) s.parity = Parity::None;
  else if (t.c_cflag & CMSPAR) s.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
  else s.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  s.stopBits = !(t.c_cflag & CSTOPB) ? StopBits::One
               : requestedStop == StopBits::OneAndHalf ? StopBits::OneAndHalf
                                                       : StopBits::Two;
  if (t.c_cflag & CRTSCTS) s.flow = FlowControl::Hardware;
  else if ((t.c_iflag & IXON) && (t.c_iflag & IXOFF)) s.flow = FlowControl::Software;
  else s.flow = FlowControl::None;
  return s;
}

}  // namespace detail

LONG Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    // EWOULDBLOCK is what flock gives when another holder has the lock, so a line in use reads as
    // access denied. Read and Write deal with EAGAIN, the same number on Linux, before they get
    // here.
    case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTTY: case ENOSYS: case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

// One call in progress: keeps the descriptor from being closed under it.
class SerialLine::Use {
 public:
  // Once Close has set m_closing no new call gets the descriptor, even though m_fd is still valid,
  // so m_users can only fall from then on.
  explicit Use(SerialLine& line) : m_line(line) {
    std::lock_guard<std::mutex> lock(line.m_mutex);
    if (line.m_fd >= 0 && !line.m_closing) {
      fd = line.m_fd;
      ++line.m_users;
    }
  }
  ~Use() {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(m_line.m_mutex);
    // Only the last call out wakes Close: with two readers the count goes from 2 to 1 silently and
    // from 1 to 0 with the notification.
    if (--m_line.m_users == 0) m_line.m_idle.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  explicit operator bool() const { return fd >= 0; }
  int fd = -1;

 private:
  SerialLine& m_line;
};

SerialLine::SerialLine() { m_cancelFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SerialLine::~SerialLine() {
  Close();
  if (m_cancelFd >= 0) ::close(m_cancelFd);
}

LONG SerialLine::Open(const std::string& path, const SerialSettings& settings) {
  {
    // The mutex is released again after this check because ConfigureFd locks it too, and
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0) return ERROR_ALREADY_INITIALIZED;
  }
  if (m_cancelFd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  // O_NONBLOCK keeps the open from waiting for a carrier, and later makes reads and writes return
  // instead of blocking where CancelWaits could not reach them.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A serial device node without hardware behind it fails with EIO.
    return errno == EIO ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
    ::close(fd);
    return ERROR_FILE_NOT_FOUND;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Converted before the close, which may overwrite errno.
    const LONG rc = Win32ErrorFromErrno(errno);
    ::close(fd);
    return rc;
  }
  // Keeps further opens away as well (not for privileged processes, which
  // the lock above still stops when they lock too).
  ::ioctl(fd, TIOCEXCL);
  const LONG rc = ConfigureFd(fd, settings);
  if (rc != ERROR_SUCCESS) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return rc;
  }
  // Close leaves the eventfd readable, so without this the first wait on a reopened line would be
  // aborted. A cancel issued before this point is dropped as well.
  ResetCancel();
  int lines = 0;
  // Starting state for WaitEvent, so a modem line that changes between Open and the first wait is
  // still reported. -1 marks a device that cannot tell.
  m_lastModem = ::ioctl(fd, TIOCMGET, &lines) == 0 ? lines : -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Published last: until here a Use finds no descriptor, so other threads cannot reach a
  // half-configured line.
  m_fd = fd;
  m_path = path;
  return ERROR_SUCCESS;
}

LONG SerialLine::Close() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A second Close that arrives while the first is still waiting returns success at once, possibly
  // before the descriptor is closed.
  if (m_fd < 0 || m_closing) return ERROR_SUCCESS;
  m_closing = true;
  CancelWaits();
  // The wait releases m_mutex, which the remaining calls need in order to finish: ~Use locks it,
  // and so do ConfigureFd and GetSettings. The descriptor is closed only after the count reaches
  // 0, so its number cannot be reused under a running call.
  m_idle.wait(lock, [&] { return m_users == 0; });
  ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  m_fd = -1;
  m_path.clear();
  m_closing = false;
  return ERROR_SUCCESS;
}

bool SerialLine::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fd >= 0 && !m_closing;
}

LONG SerialLine::Configure(const SerialSettings& settings) {
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  return ConfigureFd(use.fd, settings);
}

// Must be called without m_mutex held. It starts from the device's current termios, so fields the
// settings do not cover keep their values.
LONG SerialLine::ConfigureFd(int fd, const SerialSettings& s) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return Win32ErrorFromErrno(errno);
  bool standard = true;
  if (!detail::SettingsToTermios(s, &t, &standard)) return ERROR_INVALID_PARAMETER;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return Win32ErrorFromErrno(errno);
  // Has to follow tcsetattr, which has just written the B9600 placeholder; in the other order that
  // placeholder would replace the real rate.
  if (!standard) {
    if (const int err = detail::SetLineSpeed(fd, s.baudRate)) return Win32ErrorFromErrno(err);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded only after the device took everything, so a failed call leaves the earlier code for
  // GetSettings.
  m_stopBits = s.stopBits;
  return ERROR_SUCCESS;
}

LONG SerialLine::GetSettings(SerialSettings* settings) {
  if (settings == nullptr) return ERROR_INVALID_PARAMETER;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  termios t{};
  if (::tcgetattr(use.fd, &t) != 0) return Win32ErrorFromErrno(errno);
  StopBits requested;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    requested = m_stopBits;
  }
  SerialSettings s = detail::SettingsFromTermios(t, requested);
  unsigned baud = 0;
  // The speed call comes first because it can also report rates without a constant. If it fails or
  // gives 0, the termios constant is used, which again yields 0 for a speed outside the table.
  if (detail::GetLineSpeed(use.fd, &baud) != 0 || baud == 0) baud = detail::BaudForConstant(::cfgetospeed(&t));
  s.baudRate = baud;
  *settings = s;
  return ERROR_SUCCESS;
}

// Waits for the events on fd, the cancel or the deadline (at most sliceMs
// when that is not negative). 0 with *revents set (possibly 0 when the slice
// ran out), ERROR_TIMEOUT, ERROR_OPERATION_ABORTED, or ERROR_GEN_FAILURE when
// the device hung up without the requested event.
LONG SerialLine::WaitFor(int fd, short events, const TimePoint* deadline, int sliceMs, short* revents) {
  *revents = 0;
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {m_cancelFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, PollTimeout(deadline, sliceMs));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorFromErrno(errno);
    }
    // Checked before the device, so a cancel wins even when data is ready. The eventfd is not read
    // here and therefore stays readable for the other waiting threads.
    if (fds[1].revents & POLLIN) return ERROR_OPERATION_ABORTED;
    if (fds[0].revents & POLLNVAL) return ERROR_INVALID_HANDLE;
    if ((fds[0].revents & POLLHUP) && (events & POLLIN)) {
      // After a hang-up the line stays "readable": only bytes still queued count.
      int queued = 0;
      if (::ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0) return ERROR_GEN_FAILURE;
    }
    if (fds[0].revents & events) {
      *revents = fds[0].revents;
      return ERROR_SUCCESS;
    }
    // poll reports hang-up and error even when not asked for, so a wait with events 0, as
    // WaitEvent uses for modem lines alone, still notices that the device went away.
    if (fds[0].revents & (POLLHUP | POLLERR)) return ERROR_GEN_FAILURE;
    if (Passed(deadline)) return ERROR_TIMEOUT;
    // A finished slice is a success with *revents at 0, which lets WaitEvent look at its counters.
    // Without a slice the loop continues, for instance after the 24-hour cap.
    if (sliceMs >= 0) return ERROR_SUCCESS;
  }
}

LONG SerialLine::Read(void* buffer, std::size_t size, std::size_t* got, DWORD timeoutMs) {
  std::size_t dummy = 0;
  if (got == nullptr) got = &dummy;
  *got = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  if (buffer == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  if (size == 0) return ERROR_SUCCESS;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const Clock::time_point* dl = timeoutMs == INFINITE ? nullptr : &deadline;
  for (;;) {
    // Tried before any wait, so bytes already queued are returned even with a time-out of 0 or
    // while waits are cancelled.
    const ssize_t n = ::read(use.fd, buffer, size);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return ERROR_SUCCESS;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno == EIO ? ERROR_GEN_FAILURE : Win32ErrorFromErrno(errno);
    // Nothing to read; a line that hung up says so rather than "nothing".
    pollfd p{use.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return ERROR_GEN_FAILURE;
    if (timeoutMs == 0) return ERROR_SUCCESS;
    // Needed because WaitFor can report the line readable and the next read still bring nothing;
    // without this check such rounds could run past the deadline.
    if (Passed(dl)) return ERROR_TIMEOUT;
    short revents = 0;
    if (const LONG rc = WaitFor(use.fd, POLLIN, dl, -1, &revents)) return rc;
  }
}

// Collects the pieces that Read delivers under one common deadline: for 10 bytes, a first Read may
// bring 4 and the next is asked for 6 with the time that remains. Each Read takes its own Use, so
// the line can be closed between pieces. On failure *got tells how many bytes at the start of the
// buffer are valid.
LONG SerialLine::ReadExact(void* buffer, std::size_t size, std::size_t* got, DWORD timeoutMs) {
  std::size_t dummy = 0;
  if (got == nullptr) got = &dummy;
  *got = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* p = static_cast<unsigned char*>(buffer);
  while (*got < size) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Less than a whole millisecond counts as run out. Passing 0 on would put Read in its
      // immediate mode, where no bytes is a success, and this loop would spin.
      if (ms <= 0) return ERROR_TIMEOUT;
      left = static_cast<DWORD>(ms);
    }
    std::size_t n = 0;
    const LONG rc = Read(p + *got, size - *got, &n, left);
    *got += n;
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

// The deadline covers the whole buffer, not each piece. Success means that the driver has accepted
// the bytes; BytesPending tells how many are still to be sent.
LONG SerialLine::Write(const void* data, std::size_t size, std::size_t* written, DWORD timeoutMs) {
  std::size_t dummy = 0;
  if (written == nullptr) written = &dummy;
  *written = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  if (data == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const Clock::time_point* dl = timeoutMs == INFINITE ? nullptr : &deadline;
  const auto* p = static_cast<const unsigned char*>(data);
  while (*written < size) {
    const ssize_t n = ::write(use.fd, p + *written, size - *written);
    if (n > 0) {
      *written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno == EIO ? ERROR_GEN_FAILURE : Win32ErrorFromErrno(errno);
    // With a time-out of 0 the loop writes as long as the driver takes bytes and gives up at the
    // first refusal, leaving the accepted part in *written.
    if (timeoutMs == 0) return ERROR_TIMEOUT;
    short revents = 0;
    if (const LONG rc = WaitFor(use.fd, POLLOUT, dl, -1, &revents)) return rc;
  }
  return ERROR_SUCCESS;
}

LONG SerialLine::WaitEvent(DWORD mask, DWORD timeoutMs, DWORD* occurred) {
  DWORD dummy = 0;
  if (occurred == nullptr) occurred = &dummy;
  *occurred = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  if ((mask & (EV_RXCHAR | kModemEvents | kErrorEvents)) == 0) return ERROR_INVALID_PARAMETER;

  // Modem lines and error counters have no wake-up of their own: poll them.
  int lines = 0;
  const bool watchModem = (mask & kModemEvents) && ::ioctl(use.fd, TIOCMGET, &lines) == 0;
  // Open could not read the lines but they can be read now: the present state becomes the
  // baseline, so that -1 is not compared as if all lines had been on.
  if (watchModem && m_lastModem < 0) m_lastModem = lines;
  // The error counters have their baseline taken at the start of each call, unlike the modem
  // lines, whose last state is kept in m_lastModem from one call to the next.
  serial_icounter_struct counts{};
  const bool watchErrors = (mask & kErrorEvents) && ::ioctl(use.fd, TIOCGICOUNT, &counts) == 0;
  // Without anything to poll the wait sleeps for its full time. If the device supports none of the
  // requested events, it ends only by time-out, cancel or hang-up.
  const int slice = (watchModem || watchErrors) ? kPollSliceMs : -1;

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const Clock::time_point* dl = timeoutMs == INFINITE ? nullptr : &deadline;
  const short events = (mask & EV_RXCHAR) ? POLLIN : 0;
  for (;;) {
    short revents = 0;
    const LONG rc = WaitFor(use.fd, events, dl, slice, &revents);
    // A time-out goes on to the checks below, so a change in the last slice is still reported, and
    // a time-out of 0 examines the lines and counters once.
    if (rc != ERROR_SUCCESS && rc != ERROR_TIMEOUT) return rc;
    if (revents & POLLIN) *occurred |= EV_RXCHAR;
    if (watchModem && ::ioctl(use.fd, TIOCMGET, &lines) == 0) {
      *occurred |= ModemEvents(lines ^ m_lastModem) & mask;
      // Stores the state of all lines, so a change outside mask is taken up here too and not kept
      // for a later call.
      m_lastModem = lines;
    }
    serial_icounter_struct now{};
    if (watchErrors && ::ioctl(use.fd, TIOCGICOUNT, &now) == 0) {
      if (now.brk != counts.brk) *occurred |= EV_BREAK & mask;
      if (now.frame != counts.frame || now.parity != counts.parity || now.overrun != counts.overrun ||
          now.buf_overrun != counts.buf_overrun)
        *occurred |= EV_ERR & mask;
      counts = now;
    }
    if (*occurred != 0) return ERROR_SUCCESS;
    if (rc == ERROR_TIMEOUT || Passed(dl)) return ERROR_TIMEOUT;
  }
}

void SerialLine::CancelWaits() {
  if (m_cancelFd < 0) return;
  const std::uint64_t one = 1;
  // Adds to the eventfd's counter without taking m_mutex, which is why Close can call it while
  // holding that mutex.
  [[maybe_unused]] const ssize_t n = ::write(m_cancelFd, &one, sizeof one);
}

void SerialLine::ResetCancel() {
  if (m_cancelFd < 0) return;
  std::uint64_t value = 0;
  // One read sets the counter back to zero however many cancels were added. When there was none,
  // the non-blocking read just fails, so its result is ignored.
  [[maybe_unused]] const ssize_t n = ::read(m_cancelFd, &value, sizeof value);
}

LONG SerialLine::Purge(DWORD flags) {
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  const bool rx = flags & PURGE_RXCLEAR, tx = flags & PURGE_TXCLEAR;
  // Abort flags alone end here with success, but a closed line has already been refused above.
  if (!rx && !tx) return ERROR_SUCCESS;
  const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  return ::tcflush(use.fd, queue) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
}

LONG SerialLine::SetModemBits(int bits, bool on) {
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  // TIOCMBIS and TIOCMBIC touch only the bits passed in, so switching DTR leaves RTS as it was and
  // the other way round.
  return ::ioctl(use.fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
}

LONG SerialLine::SetDtr(bool on) { return SetModemBits(TIOCM_DTR, on); }

LONG SerialLine::SetRts(bool on) { return SetModemBits(TIOCM_RTS, on); }

// Reads the present levels without updating m_lastModem, so a change seen here is still reported
// by the next WaitEvent.
LONG SerialLine::GetModemStatus(DWORD* status) {
  if (status == nullptr) return ERROR_INVALID_PARAMETER;
  *status = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  int lines = 0;
  if (::ioctl(use.fd, TIOCMGET, &lines) != 0) return Win32ErrorFromErrno(errno);
  if (lines & TIOCM_CTS) *status |= MS_CTS_ON;
  if (lines & TIOCM_DSR) *status |= MS_DSR_ON;
  if (lines & TIOCM_RI) *status |= MS_RING_ON;
  if (lines & TIOCM_CD) *status |= MS_RLSD_ON;
  return ERROR_SUCCESS;
}

LONG SerialLine::BytesWaiting(DWORD* count) {
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  *count = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  int n = 0;
  if (::ioctl(use.fd, FIONREAD, &n) != 0) return Win32ErrorFromErrno(errno);
  *count = static_cast<DWORD>(std::max(n, 0));
  return ERROR_SUCCESS;
}

LONG SerialLine::BytesPending(DWORD* count) {
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  *count = 0;
  Use use(*this);
  if (!use) return ERROR_INVALID_HANDLE;
  int n = 0;
  if (::ioctl(use.fd, TIOCOUTQ, &n) != 0) return Win32ErrorFromErrno(errno);
  *count = static_cast<DWORD>(std::max(n, 0));
  return ERROR_SUCCESS;
}

}  // namespace platform
