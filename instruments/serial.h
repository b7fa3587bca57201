#pragma once
// CSerial: a thin layer over one serial line. Every operation returns a
// Win32 code and keeps it as the object's last error (0 after a success):
// 6 when the line is not open, 1247 for Open on an open object, 1460 when a
// wait runs out of time, E_INVALIDARG for a mode out of range, else the
// line's own code. Reads, writes and event waits are single bounded calls;
// the blocking waits can be woken from another thread with CancelWaits.
#include <atomic>
#include <string>

#include "platform/serial_line.h"
#include "platform/win_types.h"

constexpr LONG SERIAL_E_INVALIDARG = static_cast<LONG>(0x80070057u);

class CSerial {
 public:
  CSerial() = default;
  virtual ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Opens "COMn" or "\\.\COMn" (mapped to a device path by the port table) or
  // a device path, then sets 9600 baud 8N1, no handshaking and non-blocking
  // reads; the code of the last of these steps. The queue sizes are the
  // driver's affair on this platform and only kept for the callers.
  virtual LONG Open(const char* device, DWORD inQueue = 0, DWORD outQueue = 0);
  virtual LONG Close();
  // parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a
  // half, 2 two.
  virtual LONG Setup(DWORD baudRate, int dataBits, int parity, int stopBits);
  virtual LONG SetEventChar(BYTE c, bool adjustMask);
  virtual LONG SetMask(DWORD mask);
  // Waits for one of the mask's events; the events that occurred become the
  // last event mask (GetEventType).
  virtual LONG WaitEvent(DWORD timeoutMs);
  // 0 off, 1 hardware (RTS/CTS), 2 software (XON/XOFF).
  virtual LONG SetupHandshaking(int mode);
  // 0 non-blocking (a read returns what has arrived), 1 blocking (a read
  // waits for the whole count, up to its time-out).
  virtual LONG SetupReadTimeouts(int mode);
  virtual long GetBaudrate();
  virtual long GetDataBits();
  virtual long GetParity();
  virtual long GetStopBits();
  virtual long GetHandshaking();
  virtual DWORD GetEventMask();
  virtual BYTE GetEventChar();
  virtual LONG WriteString(const char* text, DWORD* written, DWORD timeoutMs);
  virtual LONG Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs);
  virtual LONG Read(void* buffer, DWORD length, DWORD* got, DWORD timeoutMs);

  // Discards both queues; the stored last error, replaced by the line's code
  // when purging fails.
  LONG Purge();
  // The last event mask; the field goes back to -1.
  DWORD GetEventType();
  LONG GetLastError() const { return m_lastError; }
  bool IsPortOpen() const { return m_line.IsOpen(); }
  // Bytes received and not yet read.
  LONG BytesWaiting(DWORD* count);
  // Wakes every running and later wait on the line until the next Open.
  void CancelWaits() { m_line.CancelWaits(); }

  // The device path a port name stands for.
  static std::string DevicePath(const char* device);

 private:
  LONG Store(LONG rc) {
    m_lastError = rc;
    return rc;
  }
  bool GetSettings(platform::SerialSettings* s);

  std::atomic<LONG> m_lastError{0};
  platform::SerialLine m_line;
  std::atomic<DWORD> m_lastEventMask{0xFFFFFFFFu};
  std::atomic<DWORD> m_eventMask{0};
  std::atomic<int> m_readMode{0};
  BYTE m_eventChar = 0;
};
