#pragma once
// CSerialTransport: a device on a serial line. It writes frames (long ones in
// paced chunks), waits for the reply signal with the reply time-out, and runs a
// reader thread that hands every received chunk to OnDataReceived.
//
// Results: 0 success; -1 not supported; -2 bad argument; -10 port not open;
// -11 port already open; -12 no reply in time; positive Win32 codes of the line.
#include <atomic>
#include <mutex>
#include <thread>

#include "instruments/device_interface.h"
#include "instruments/serial.h"
#include "platform/sync.h"

// Line properties of SetProperty / GetProperty.
constexpr int PROPERTY_BAUDRATE = 4097;
constexpr int PROPERTY_DATABITS = 4098;
constexpr int PROPERTY_PARITY = 4099;
constexpr int PROPERTY_STOPBITS = 4100;
constexpr int PROPERTY_PORT = 4101;

constexpr int TRANSPORT_NOT_OPEN = -10;
constexpr int TRANSPORT_ALREADY_OPEN = -11;
constexpr int TRANSPORT_NO_REPLY = -12;

class CSerialTransport : public CDeviceInterface, public CSerial {
 public:
  CSerialTransport();
  ~CSerialTransport() override;

  int SetParameter(int code, CDataBlock& block) override { return SetProperty(code, block); }
  int GetParameter(int code, CDataBlock& block) override { return GetProperty(code, block); }

  // Opens COM<port number> with the stored line settings, no handshaking and
  // non-blocking reads, and starts the reader thread.
  int Open() override;
  // Stops the reader thread (it is woken at once and given 100 ms before it is
  // waited for: only a listener call in progress can hold it up), then closes.
  int Close() override;
  bool IsOpen() const { return IsPortOpen(); }

  int Reconfigure(int baud, int dataBits, int parity, int stopBits);
  // Writes the data; long data in chunks of 512 bytes, 50 ms apart, each
  // checked. With wait and a reply time-out above 0, waits for the reply signal.
  int Write(const void* data, int length, bool wait);

  int SetProperty(int id, CDataBlock& block);
  int GetProperty(int id, CDataBlock& block);

  virtual void SignalReply() { m_replyEvent.Set(); }
  // Called on the reader thread for every chunk read.
  virtual int OnDataReceived(const unsigned char* data, int length);

  int GetPortNumber() const { return m_nPort; }

 protected:
  // Within OnDataReceived: how long the line had been quiet (nothing received,
  // nothing unread) before this chunk; 0 for the later chunks of one burst.
  int QuietBeforeChunkMs() const { return m_quietMs; }
  // A line quiet for this long ends any frame that has begun.
  static constexpr int kStaleFrameMs = 250;

 public:
  int GetBaudrateSetting() const { return m_nBaudrate; }

 private:
  void ReaderThread();
  void StopReader();

  platform::Event m_replyEvent{false, false};
  platform::Event m_readerEnded{true, false};
  std::thread m_reader;
  std::atomic<bool> m_stopReader{false};
  std::atomic<int> m_quietMs{0};  // written by the reader thread
  // The port handle for writing: the bytes of one write (any thread that
  // sends, the reader thread's no-reply sends included), Reconfigure and
  // Close. Never held across a reply wait.
  platform::CriticalSection m_cs;
  std::mutex m_openLock;  // Open and Close (user interface, shut-down)
  int m_nBaudrate = 57600;
  int m_nDataBits = 8;
  int m_nParity = 0;
  int m_nStopBits = 0;
  int m_nPort = 1;
};
