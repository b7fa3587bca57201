/*
 * Puts a Windows-style serial port interface on top of the platform's line object m_line. Open
 * brings the line to 9600 baud with 8 data bits, no handshaking and read mode 0, after which the
 * setup calls change single properties by reading the settings, altering them and configuring the
 * line again. The event mask, the event character and the read mode live in this object and take
 * effect in WaitEvent and Read. Results are also kept in m_lastError, which is how a caller tells
 * an error from a plain value.
 */
#include "instruments/serial.h"

#include <cstdlib>
#include <cstring>

#include "platform/com_ports.h"

using platform::FlowControl;
using platform::Parity;
using platform::SerialSettings;
using platform::StopBits;

CSerial::~CSerial() { Close(); }

std::string CSerial::DevicePath(const char* device) {
  // Maps "COM4", "com4" and "\\.\COM4" alike to the platform's path for port 4. Names with other
  // text behind the number, or a number outside 1..256, are passed on unchanged, so a device path
  // can be given directly.
  if (!device) return {};
  const char* name = device;
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm')) {
    char* end = nullptr;
    const long n = std::strtol(name + 3, &end, 10);
    if (end != name + 3 && *end == 0 && n >= 1 && n <= 256) return platform::ComPortPath(static_cast<int>(n));
  }
  return device;
}

LONG CSerial::Open(const char* device, DWORD, DWORD) {
  m_lastError = 0;
  // An open line is left as it is; the caller has to close it before choosing another device.
  if (m_line.IsOpen()) return Store(platform::ERROR_ALREADY_INITIALIZED);
  const std::string path = DevicePath(device);
  SerialSettings s;
  s.baudRate = 9600;
  if (const LONG rc = m_line.Open(path, s)) return Store(rc);
  // All bits set means that no event has been recorded yet; GetEventType returns the same value
  // once an event has been collected.
  m_lastEventMask = 0xFFFFFFFFu;
  SetMask(EV_RXCHAR | EV_BREAK | EV_ERR);
  Setup(9600, 8, 0, 0);
  SetupHandshaking(0);
  return SetupReadTimeouts(0);
}

LONG CSerial::Close() {
  m_lastError = 0;
  if (m_line.IsOpen()) m_line.Close();
  return 0;
}

bool CSerial::GetSettings(SerialSettings* s) { return Store(m_line.GetSettings(s)) == 0; }

LONG CSerial::Setup(DWORD baudRate, int dataBits, int parity, int stopBits) {
  m_lastError = 0;
  SerialSettings s;
  if (!GetSettings(&s)) return m_lastError;
  // The ranges keep the casts below within the enumerations. The check follows GetSettings, so on
  // a line whose settings cannot be read that error is reported, whatever the arguments.
  if (parity < 0 || parity > 4 || stopBits < 0 || stopBits > 2 || dataBits < 5 || dataBits > 8 || baudRate == 0)
    return Store(ERROR_INVALID_PARAMETER);
  s.baudRate = baudRate;
  s.dataBits = dataBits;
  s.parity = static_cast<Parity>(parity);
  s.stopBits = static_cast<StopBits>(stopBits);
  return Store(m_line.Configure(s));
}

LONG CSerial::SetEventChar(BYTE c, bool adjustMask) {
  m_lastError = 0;
  if (!m_line.IsOpen()) return Store(ERROR_INVALID_HANDLE);
  if (adjustMask) m_eventMask = m_eventMask | EV_RXFLAG;
  // Only remembered here; nothing is configured on the line.
  m_eventChar = c;
  return 0;
}

LONG CSerial::SetMask(DWORD mask) {
  m_lastError = 0;
  if (!m_line.IsOpen()) return Store(ERROR_INVALID_HANDLE);
  m_eventMask = mask;
  return 0;
}

LONG CSerial::WaitEvent(DWORD timeoutMs) {
  m_lastError = 0;
  DWORD occurred = 0;
  // The line reports no event-character events: such a wait waits for data.
  DWORD mask = m_eventMask;
  if (mask & EV_RXFLAG) mask |= EV_RXCHAR;
  const LONG rc = m_line.WaitEvent(mask, timeoutMs, &occurred);
  // Stored whatever the result, so after a wait without an event GetEventType gives 0 and not the
  // event of an earlier wait.
  m_lastEventMask = occurred;
  return Store(rc);
}

LONG CSerial::SetupHandshaking(int mode) {
  m_lastError = 0;
  if (mode < 0 || mode > 2) return Store(SERIAL_E_INVALIDARG);
  SerialSettings s;
  if (!GetSettings(&s)) return m_lastError;
  // Modes 0 to 2 are the values of FlowControl; the baud rate and format read above are written
  // back unchanged.
  s.flow = static_cast<FlowControl>(mode);
  return Store(m_line.Configure(s));
}

LONG CSerial::SetupReadTimeouts(int mode) {
  m_lastError = 0;
  if (mode != 0 && mode != 1) return Store(SERIAL_E_INVALIDARG);
  if (!m_line.IsOpen()) return Store(ERROR_INVALID_HANDLE);
  // Mode 1 makes Read wait for the full length within its timeout; mode 0 takes what is there and
  // ignores the timeout.
  m_readMode = mode;
  return 0;
}

long CSerial::GetBaudrate() {
  m_lastError = 0;
  SerialSettings s;
  // A failure gives -1, which no valid setting uses; the reason is in m_lastError.
  return GetSettings(&s) ? static_cast<long>(s.baudRate) : -1;
}

long CSerial::GetDataBits() {
  m_lastError = 0;
  SerialSettings s;
  return GetSettings(&s) ? s.dataBits : -1;
}

long CSerial::GetParity() {
  m_lastError = 0;
  SerialSettings s;
  return GetSettings(&s) ? static_cast<long>(s.parity) : -1;
}

long CSerial::GetStopBits() {
  m_lastError = 0;
  SerialSettings s;
  return GetSettings(&s) ? static_cast<long>(s.stopBits) : -1;
}

long CSerial::GetHandshaking() {
  m_lastError = 0;
  SerialSettings s;
  if (!GetSettings(&s)) return -1;
  return s.flow == FlowControl::Hardware ? 1 : s.flow == FlowControl::Software ? 2 : 0;
}

DWORD CSerial::GetEventMask() {
  m_lastError = 0;
  if (!m_line.IsOpen()) {
    Store(ERROR_INVALID_HANDLE);
    // 0 can also be a valid mask, so the caller tells the two apart by the last error.
    return 0;
  }
  return m_eventMask;
}

BYTE CSerial::GetEventChar() {
  m_lastError = 0;
  if (!m_line.IsOpen()) {
    Store(ERROR_INVALID_HANDLE);
    return 0;
  }
  return m_eventChar;
}

LONG CSerial::WriteString(const char* text, DWORD* written, DWORD timeoutMs) {
  // A null text is passed on with length 0; the terminating zero is not sent.
  return Write(text, text ? static_cast<DWORD>(std::strlen(text)) : 0, written, timeoutMs);
}

LONG CSerial::Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs) {
  m_lastError = 0;
  std::size_t n = 0;
  const LONG rc = m_line.Write(data, length, &n, timeoutMs);
  // Set on failure as well, so after a timeout the caller can see how much of the data went out.
  if (written) *written = static_cast<DWORD>(n);
  return Store(rc);
}

LONG CSerial::Read(void* buffer, DWORD length, DWORD* got, DWORD timeoutMs) {
  m_lastError = 0;
  std::size_t n = 0;
  const LONG rc = m_readMode == 1 ? m_line.ReadExact(buffer, length, &n, timeoutMs)
                                  : m_line.Read(buffer, length, &n, 0);
  if (got) *got = static_cast<DWORD>(n);
  return Store(rc);
}

LONG CSerial::Purge() {
  const LONG rc = m_line.Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
  if (rc != 0) m_lastError = rc;
  return m_lastError;
}

// Reading and resetting are one atomic step, so an event stored by a wait in another thread is
// handed out once and not lost in between.
DWORD CSerial::GetEventType() { return m_lastEventMask.exchange(0xFFFFFFFFu); }

LONG CSerial::BytesWaiting(DWORD* count) { return Store(m_line.BytesWaiting(count)); }
