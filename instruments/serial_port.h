#pragma once
// The KDX unit's serial port: a line with a monitor thread of its own that
// writes pending output and hands every received byte to the owner
// (CSerialPort::OnReceiveChar), and the byte queue in which the owner
// collects one reply line (CReceiveQueue). Velmora's KDX link and the
// terminal program KDX both build on these two classes.
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_line.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"

// Messages the monitor thread sends to the main window (wParam 0, lParam the
// port number) for the line events it monitors.
constexpr UINT WM_COMM_BREAK_DETECTED = WM_USER + 1;   // 0x401
constexpr UINT WM_COMM_CTS_DETECTED = WM_USER + 2;     // 0x402
constexpr UINT WM_COMM_ERR_DETECTED = WM_USER + 4;     // 0x404
constexpr UINT WM_COMM_RING_DETECTED = WM_USER + 5;    // 0x405
constexpr UINT WM_COMM_RXFLAG_DETECTED = WM_USER + 8;  // 0x408

class CSerialPort {
 public:
  explicit CSerialPort(platform::WindowId owner = platform::kNoWindow);
  // Closes the port. A derived class must call Close() in its own destructor:
  // the monitor thread calls OnReceiveChar, which is gone once it has run.
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Called on the monitor thread with every byte received.
  virtual void OnReceiveChar(BYTE c) = 0;
  // Called once on the monitor thread when the line has hung up (the device
  // went away); the thread then only waits to be shut down.
  virtual void OnLineLost() {}

  // 1 when the port was opened and its monitor thread started, else 0.
  // Baud rates 19200, 56000, 57600 and 115200 only; parity 'N', 'O', 'E',
  // 'M' or 'S'; stop bits 1 or 2.
  BOOL Open(int port, int baudRate, char parity, int dataBits, int stopBits, DWORD eventMask,
            int writeBufferSize);
  // Ends the monitor thread and closes the port; 1. With a running monitor the
  // port name and baud rate stay; without one they are cleared.
  BOOL Close();
  // Queues bytes for the monitor thread to send; length 0 sends the
  // zero-terminated text (without its terminator). Unread input is discarded
  // before the bytes go out. Nothing happens when no port is open.
  void Write(const void* data, int length);
  void SetOwner(platform::WindowId owner) { m_hOwner = owner; }
  bool StartMonitor();
  // "WARNING: ... Failed with the following error" box for an operation.
  void ReportError(const char* operation, LONG error);

  bool IsOpen() const { return m_line.IsOpen(); }
  bool IsMonitorAlive() const { return m_bMonitorAlive.load(); }

  // Of the open port: the baud rate (0 when none) and the device name formed
  // with "\\.\COM%d" (empty when none).
  int m_nBaudRate = 0;
  std::string m_strPortName;
  platform::WindowId m_hOwner = platform::kNoWindow;
  int m_nPortNr = 0;

 private:
  void MonitorThread();
  void ReceivePending();
  void SendPending();
  void StopMonitor();

  std::thread m_thread;
  // Every use of the line and the send and receive queues: the KDX monitor
  // thread and every thread that sends a unit command.
  platform::CriticalSection m_lock;
  std::atomic<bool> m_bMonitorAlive{false};
  platform::Event m_shutdownEvent{true};
  platform::Event m_writeEvent{true};
  platform::Event m_endedEvent{true};
  platform::SerialLine m_line;
  DWORD m_dwEventMask = 0;
  std::vector<BYTE> m_writeBuffer;
  std::size_t m_nWriteBufferSize = 0;
  std::size_t m_nPendingLength = 0;
};

// Bytes of the reply line being received. Positions are 0-based.
class CReceiveQueue {
 public:
  CReceiveQueue() = default;
  ~CReceiveQueue() = default;

  int GetSize() const { return static_cast<int>(m_bytes.size()); }
  BYTE GetAt(int pos) const { return m_bytes[static_cast<std::size_t>(pos)]; }
  // Appends one byte and returns its position (-1 when memory ran out; the
  // byte is then lost and the operator told).
  int Add(BYTE c);
  int Append(BYTE c) { return Add(c); }
  void RemoveAt(int pos, int count = 1);
  void RemoveRange(int start, int count) { RemoveAt(start, count); }
  void RemoveAll() { m_bytes.clear(); }

  // The first position of the byte, or -1.
  int FindByte(BYTE c) const;
  // The first position of the whole text (without terminator), or -1; an
  // empty text gives -1.
  int FindString(const char* text) const;
  // True when the text stands at pos and fits in the queue.
  bool MatchAt(const char* text, int pos) const;
  // A zero-terminated copy of length bytes from start in the queue's own
  // buffer (valid until the next call); length below 1 takes the rest. Null
  // when start + length exceeds the size.
  const char* Extract(int start, int length);

 private:
  std::vector<BYTE> m_bytes;
  std::string m_extracted;
};
