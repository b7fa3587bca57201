/*
 * Keeps all traffic on a serial line in one monitor thread, with callers only leaving output for
 * it. Write stores bytes, sets m_writeEvent and cancels the thread's wait; MonitorThread then
 * sends them through SendPending, or on arriving data lets ReceivePending pass each byte to
 * OnReceiveChar. m_lock guards the buffer and the line's reads and writes, but is free during the
 * event wait and the calls to the owner. Open and Close end a running thread before they touch the
 * line. CReceiveQueue is a separate byte buffer without a lock of its own.
 */
#include "instruments/serial_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/frame_messages.h"
#include "platform/com_ports.h"

namespace {

// Waits of the monitor thread's line operations.
constexpr DWORD kIoTimeoutMs = 1000;
// How long a line-event message may wait for the main window.
constexpr DWORD kSendTimeoutMs = 1000;

const char* ErrorText(LONG code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_OPERATION_ABORTED:
      return "The I/O operation has been aborted because of either a thread exit or an application request.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
    default: return "Unknown error.";
  }
}

platform::Parity ParityOf(char c) {
  switch (c) {
    case 'O': case 'o': return platform::Parity::Odd;
    case 'E': case 'e': return platform::Parity::Even;
    case 'M': case 'm': return platform::Parity::Mark;
    case 'S': case 's': return platform::Parity::Space;
    default: return platform::Parity::None;
  }
}

}  // namespace

CSerialPort::CSerialPort(platform::WindowId owner) : m_hOwner(owner) {}

CSerialPort::~CSerialPort() { Close(); }

BOOL CSerialPort::Open(int port, int baudRate, char parity, int dataBits, int stopBits,
                       DWORD eventMask, int writeBufferSize) {
  // Cleared first, so that a return of 0 leaves no rate or name of an earlier port behind.
  m_nBaudRate = 0;
  m_nPendingLength = 0;
  m_strPortName.clear();
  // Must come before m_lock is taken: a thread that is still sending or receiving needs that lock
  // to reach its end.
  StopMonitor();

  platform::ScopedLock lock(m_lock);
  m_shutdownEvent.Reset();
  m_writeEvent.Reset();
  m_endedEvent.Reset();
  m_nWriteBufferSize = static_cast<std::size_t>(std::max(writeBufferSize, 1));
  m_writeBuffer.assign(m_nWriteBufferSize, 0);
  m_nPortNr = port;
  m_dwEventMask = eventMask;
  m_line.Close();

  // An unsupported rate is refused before the device is taken, so that a
  // failed opening holds no port.
  if (baudRate != 19200 && baudRate != 56000 && baudRate != 57600 && baudRate != 115200) return 0;
  if (m_line.Open(platform::ComPortPath(port)) != ERROR_SUCCESS) return 0;

  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", port);
  m_nBaudRate = baudRate;
  m_strPortName = name;

  platform::SerialSettings s;
  s.baudRate = static_cast<unsigned>(baudRate);
  s.dataBits = dataBits;
  s.parity = ParityOf(parity);
  s.stopBits = stopBits == 2 ? platform::StopBits::Two : platform::StopBits::One;
  // A refused setting is reported, but the port stays open and the monitor still starts. A line
  // that does not support RTS passes without a message.
  if (const LONG rc = m_line.Configure(s)) {
    ReportError("SetCommState()", rc);
  } else if (const LONG rts = m_line.SetRts(true); rts != ERROR_SUCCESS && rts != platform::ERROR_NOT_SUPPORTED) {
    ReportError("SetCommState()", rts);
  }
  m_line.Purge(PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  // The new thread begins by taking m_lock, so it touches the line only after this method has
  // returned.
  StartMonitor();
  return 1;
}

// Assigning over a joinable thread would end the program, hence the first check. The alive flag is
// raised before the thread exists and taken back if creation fails.
bool CSerialPort::StartMonitor() {
  if (m_thread.joinable()) return false;
  m_bMonitorAlive = true;
  try {
    m_thread = std::thread([this] { MonitorThread(); });
  } catch (...) {
    m_bMonitorAlive = false;
    return false;
  }
  return true;
}

// Ends the monitor thread. The wait processes the user interface's events,
// so that a message the thread is sending to the main window meanwhile gets
// handled and the two threads cannot block each other.
void CSerialPort::StopMonitor() {
  if (!m_thread.joinable()) return;
  // Set before the first cancel, so that the woken thread finds it at the top of its loop. The
  // cancel is repeated after every 50 ms without m_endedEvent.
  m_shutdownEvent.Set();
  while (platform::WaitPumping(m_endedEvent, 50) != WAIT_OBJECT_0) m_line.CancelWaits();
  m_thread.join();
}

BOOL CSerialPort::Close() {
  if (m_thread.joinable()) {
    StopMonitor();
    platform::ScopedLock lock(m_lock);
    m_line.Close();
    m_writeBuffer.clear();
    m_nPendingLength = 0;
  } else if (m_line.IsOpen()) {
    // Only a port whose monitor never ran: a closed port stays as it is.
    platform::ScopedLock lock(m_lock);
    m_line.Close();
    m_strPortName.clear();
    m_writeBuffer.clear();
    m_nPendingLength = 0;
    m_nBaudRate = 0;
  }
  return 1;
}

// There is room for one pending write: data stored before the monitor has taken the previous data
// replaces it. With a length of 0 or less the data must be zero-terminated, as strlen measures it.
void CSerialPort::Write(const void* data, int length) {
  {
    platform::ScopedLock lock(m_lock);
    if (!m_line.IsOpen() || data == nullptr) return;
    // The data keeps its full length: the buffer grows when it is too small,
    // so nothing is cut and nothing beyond the data is ever sent.
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length)
                                     : std::strlen(static_cast<const char*>(data));
    m_writeBuffer.assign(std::max(n, m_nWriteBufferSize), 0);
    std::memcpy(m_writeBuffer.data(), data, n);
    m_nPendingLength = n;
    // Set before the cancel below, so that the woken monitor finds it. That cancel comes after the
    // lock is released and can hit the sending of these very bytes, which is why SendPending
    // resumes after an abort.
    m_writeEvent.Set();
  }
  m_line.CancelWaits();  // wakes the monitor from its wait on the line
}

void CSerialPort::ReportError(const char* operation, LONG error) {
  char text[201];
  std::snprintf(text, sizeof text, "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n",
                operation, ErrorText(error), m_nPortNr);
  platform::MessageBoxText(text, MB_ICONSTOP, "Application Error");
}

// Each pass checks shutdown, then output, and only then waits on the line. An aborted wait leads
// back to these checks, and the events tell whether StopMonitor or Write caused it.
void CSerialPort::MonitorThread() {
  m_bMonitorAlive = true;
  {
    platform::ScopedLock lock(m_lock);
    if (m_line.IsOpen()) m_line.Purge(PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  }
  bool lost = false;
  for (;;) {
    if (m_shutdownEvent.IsSet()) break;
    if (m_writeEvent.IsSet()) {
      SendPending();
      continue;
    }
    if (lost) {
      // A line that hung up has no more events: wait for shutdown or output.
      platform::WaitForMultiple({&m_shutdownEvent, &m_writeEvent}, false, INFINITE);
      continue;
    }
    DWORD occurred = 0;
    // Runs without m_lock: Write needs the lock before it can cancel this unlimited wait.
    const LONG rc = m_line.WaitEvent(m_dwEventMask ? m_dwEventMask : EV_RXCHAR, INFINITE, &occurred);
    if (rc == ERROR_OPERATION_ABORTED) {
      // Without the reset the next wait would abort at once. A Write arriving just before it is
      // not lost, because its event was set before its cancel and is checked next.
      m_line.ResetCancel();
      continue;
    }
    if (rc != ERROR_SUCCESS) {
      lost = true;
      OnLineLost();
      continue;
    }
    // Messages go out in table order, before any bytes are read: EV_CTS and EV_RING together send
    // 0x402, then 0x405. m_lock is not held, so the window may call Write while handling one.
    struct LineEvent {
      DWORD bit;
      UINT msg;
    } const events[] = {{EV_CTS, WM_COMM_CTS_DETECTED}, {EV_RXFLAG, WM_COMM_RXFLAG_DETECTED},
                        {EV_BREAK, WM_COMM_BREAK_DETECTED}, {EV_ERR, WM_COMM_ERR_DETECTED},
                        {EV_RING, WM_COMM_RING_DETECTED}};
    for (const LineEvent& e : events)
      if ((occurred & e.bit) && (m_dwEventMask & e.bit))
        platform::SendFrameMessage(e.msg, 0, m_nPortNr, kSendTimeoutMs);
    if ((occurred & EV_RXCHAR) && (m_dwEventMask & EV_RXCHAR)) ReceivePending();
  }
  m_bMonitorAlive = false;
  m_endedEvent.Set();
}

// Reads up to 256 bytes at a time, so 600 waiting bytes come as 256, 256 and 88. The lock is
// released before OnReceiveChar is called, so the owner can call Write from there.
void CSerialPort::ReceivePending() {
  BYTE buf[256];
  for (;;) {
    std::size_t got = 0;
    {
      platform::ScopedLock lock(m_lock);
      DWORD waiting = 0;
      if (m_line.BytesWaiting(&waiting) != ERROR_SUCCESS || waiting == 0) return;
      const LONG rc = m_line.Read(buf, std::min<std::size_t>(waiting, sizeof buf), &got, 0);
      if (rc == ERROR_OPERATION_ABORTED) {
        m_line.ResetCancel();
        return;  // the loop looks at the events and comes back
      }
      if (rc != ERROR_SUCCESS) {
        ReportError("ReadFile()", rc);
        return;
      }
    }
    for (std::size_t i = 0; i < got; ++i) OnReceiveChar(buf[i]);
    if (got == 0) return;
  }
}

void CSerialPort::SendPending() {
  platform::ScopedLock lock(m_lock);
  // Reset under the same lock under which Write sets it, so a later Write raises it again for the
  // next pass.
  m_writeEvent.Reset();
  if (!m_line.IsOpen()) return;
  // The unit expects each command on a clean line: what it sent before and
  // was not read yet is discarded.
  m_line.Purge(PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  const std::size_t n = std::min(m_nPendingLength, m_writeBuffer.size());
  m_nPendingLength = 0;
  std::size_t done = 0;
  LONG rc = ERROR_SUCCESS;
  // Only an abort leads to another round, which skips what was already written: 300 bytes stopped
  // at 120 go on with the remaining 180. Any other result ends the loop.
  while (done < n) {
    std::size_t written = 0;
    rc = m_line.Write(m_writeBuffer.data() + done, n - done, &written, kIoTimeoutMs);
    done += written;
    if (rc != ERROR_OPERATION_ABORTED) break;
    m_line.ResetCancel();  // woken by a further Write; finish this one first
    if (m_shutdownEvent.IsSet()) break;
  }
  if (rc != ERROR_SUCCESS && rc != ERROR_OPERATION_ABORTED) ReportError("WriteFile()", rc);
}

int CReceiveQueue::Add(BYTE c) {
  try {
    m_bytes.push_back(c);
  } catch (const std::bad_alloc& e) {
    platform::MessageBoxText(e.what(), MB_ICONSTOP);
    return -1;
  }
  return static_cast<int>(m_bytes.size()) - 1;
}

// A range past the end is cut: with 10 bytes, pos 8 and count 5 remove the last two.
void CReceiveQueue::RemoveAt(int pos, int count) {
  if (pos < 0 || count <= 0 || pos >= GetSize()) return;
  const std::size_t end = std::min(m_bytes.size(), static_cast<std::size_t>(pos) + static_cast<std::size_t>(count));
  m_bytes.erase(m_bytes.begin() + pos, m_bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

int CReceiveQueue::FindByte(BYTE c) const {
  const auto it = std::find(m_bytes.begin(), m_bytes.end(), c);
  return it == m_bytes.end() ? -1 : static_cast<int>(it - m_bytes.begin());
}

int CReceiveQueue::FindString(const char* text) const {
  if (text == nullptr || text[0] == '\0') return -1;
  const std::size_t n = std::strlen(text);
  if (n == 1) return FindByte(static_cast<BYTE>(text[0]));
  const auto it = std::search(m_bytes.begin(), m_bytes.end(), text, text + n,
                              [](BYTE a, char b) { return a == static_cast<BYTE>(b); });
  return it == m_bytes.end() ? -1 : static_cast<int>(it - m_bytes.begin());
}

bool CReceiveQueue::MatchAt(const char* text, int pos) const {
  if (text == nullptr || pos < 0) return false;
  const std::size_t n = std::strlen(text);
  if (static_cast<std::size_t>(pos) + n > m_bytes.size()) return false;
  return std::memcmp(m_bytes.data() + pos, text, n) == 0;
}

// With 10 bytes, start 4 and length 0 give the last 6, start 10 and length 0 an empty text, and
// start 8 with length 5 null.
const char* CReceiveQueue::Extract(int start, int length) {
  if (start < 0 || start > GetSize()) return nullptr;
  if (length < 1) length = GetSize() - start;
  if (start + length > GetSize()) return nullptr;
  m_extracted.assign(reinterpret_cast<const char*>(m_bytes.data()) + start, static_cast<std::size_t>(length));
  return m_extracted.c_str();
}
