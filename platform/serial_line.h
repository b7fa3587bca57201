#pragma once
// A serial line on a device path (a UART, a USB adapter, a pseudo-terminal),
// in raw mode, with bounded reads, writes and event waits in place of
// overlapped I/O. Every operation returns a Win32 code (ERROR_SUCCESS = 0):
//   ERROR_FILE_NOT_FOUND    the device does not exist or is not a terminal
//   ERROR_ACCESS_DENIED     no permission, or the line is in use (locked)
//   ERROR_INVALID_HANDLE    the line is not open
//   ERROR_ALREADY_INITIALIZED  Open on an open line
//   ERROR_INVALID_PARAMETER a setting out of range
//   ERROR_NOT_SUPPORTED     the device has no such function (modem lines of a
//                           pseudo-terminal)
//   ERROR_TIMEOUT           the time-out ran out
//   ERROR_OPERATION_ABORTED a wait was cancelled (CancelWaits) or the line closed
//   ERROR_GEN_FAILURE       the device went away (hang-up) or failed otherwise
// Time-outs are in milliseconds; INFINITE waits for ever.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/win_types.h"

// Comm event bits, as the program's serial classes name them.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

// Purge flags.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// Modem status bits.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

namespace platform {

// Win32 codes of this layer that the common header does not carry.
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_ALREADY_INITIALIZED = 1247;

// Maps an errno value to the Win32 code this layer reports.
LONG Win32ErrorFromErrno(int err);

enum class Parity { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
// Codes as the program stores them: 0 one, 1 one and a half, 2 two stop bits.
// One and a half is what a UART sends for "two" with 5 data bits; Linux has
// no separate setting, so it is set as two stop bits.
enum class StopBits { One = 0, OneAndHalf = 1, Two = 2 };
enum class FlowControl { None = 0, Hardware = 1, Software = 2 };  // RTS/CTS; XON/XOFF

struct SerialSettings {
  unsigned baudRate = 9600;  // any rate above 0 (rates without a constant, e.g. 56000, too)
  int dataBits = 8;          // 5..8
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  FlowControl flow = FlowControl::None;
  bool operator==(const SerialSettings&) const = default;
};

class SerialLine {
 public:
  SerialLine();
  ~SerialLine();  // closes the line
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the device for reading and writing in raw mode, not as controlling
  // terminal, locked against other users (flock and TIOCEXCL), and applies the
  // settings. When the settings fail the line is closed again.
  LONG Open(const std::string& path, const SerialSettings& settings = {});
  // Wakes every wait on the line (ERROR_OPERATION_ABORTED), waits until the
  // calls of other threads have returned, then closes. 0, also when closed.
  LONG Close();
  bool IsOpen() const;
  const std::string& Path() const { return m_path; }

  LONG Configure(const SerialSettings& settings);
  // The settings as the device holds them.
  LONG GetSettings(SerialSettings* settings);

  // Reads what has arrived, up to size bytes. With a time-out of 0 it returns
  // at once (0 bytes is success then); otherwise it waits up to the time-out
  // for the first byte and gives ERROR_TIMEOUT when none came.
  LONG Read(void* buffer, std::size_t size, std::size_t* got, DWORD timeoutMs);
  // Reads exactly size bytes; ERROR_TIMEOUT with the part that came.
  LONG ReadExact(void* buffer, std::size_t size, std::size_t* got, DWORD timeoutMs);
  // Writes all bytes; ERROR_TIMEOUT with the part that went when the device
  // does not take the rest in time.
  LONG Write(const void* data, std::size_t size, std::size_t* written, DWORD timeoutMs);

  // Waits until one of the comm events of mask occurs and writes those that
  // did to *occurred. EV_RXCHAR is level-triggered: it is reported at once
  // while received bytes wait to be read. EV_CTS, EV_DSR, EV_RLSD and EV_RING
  // report a change of that modem line since the previous wait (polled every
  // 10 ms); EV_BREAK and EV_ERR a break or a framing, parity or overrun error
  // counted by the driver. Events the device cannot report (modem lines and
  // error counters of a pseudo-terminal) simply never occur; EV_RXFLAG and
  // EV_TXEMPTY are not reported. ERROR_TIMEOUT when nothing occurred in time,
  // ERROR_OPERATION_ABORTED when cancelled.
  LONG WaitEvent(DWORD mask, DWORD timeoutMs, DWORD* occurred);

  // Makes every running and later wait (WaitEvent, Read, ReadExact, Write)
  // return ERROR_OPERATION_ABORTED until ResetCancel; safe from any thread.
  // This is the stop event of a reader thread.
  void CancelWaits();
  void ResetCancel();

  // PURGE_RXCLEAR / PURGE_TXCLEAR discard the driver's queues. The abort flags
  // are accepted: no transfer stays pending between calls.
  LONG Purge(DWORD flags);

  LONG SetDtr(bool on);
  LONG SetRts(bool on);
  // MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON.
  LONG GetModemStatus(DWORD* status);

  // Bytes received and not yet read; bytes written and not yet sent.
  LONG BytesWaiting(DWORD* count);
  LONG BytesPending(DWORD* count);

 private:
  class Use;
  using TimePoint = std::chrono::steady_clock::time_point;
  LONG WaitFor(int fd, short events, const TimePoint* deadline, int sliceMs, short* revents);
  LONG SetModemBits(int bits, bool on);
  LONG ConfigureFd(int fd, const SerialSettings& settings);

  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_fd = -1;
  int m_cancelFd = -1;  // eventfd: readable while waits are cancelled
  int m_users = 0;      // calls in progress on other threads
  bool m_closing = false;
  std::string m_path;
  StopBits m_stopBits = StopBits::One;  // "two" reads back as the code set
  std::atomic<int> m_lastModem{-1};     // modem lines at the last wait; -1 unknown
};

}  // namespace platform
