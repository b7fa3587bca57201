/*
 * Exchanges data with a device by sending on the caller's thread and receiving on a reader thread.
 * Open configures the line and starts ReaderThread, which sleeps until bytes arrive, drains them
 * and calls OnDataReceived; the signal raised there releases a Write that waits for its reply.
 * m_openLock keeps Open and Close apart, while m_cs covers writing, reconfiguring and closing.
 * Reading takes neither, so input is still received during a long paced write.
 */
#include "instruments/serial_transport.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int kChunk = 512;
constexpr DWORD kChunkTimeoutMs = 2500;
constexpr int kChunkPauseMs = 50;
constexpr int kReadChunk = 1000;
constexpr DWORD kReaderStopMs = 100;

bool IsSettableBaud(int baud) {
  static const int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                               19200, 38400, 56000, 57600, 115200, 128000, 256000};
  for (int r : kRates)
    if (r == baud) return true;
  return false;
}

}  // namespace

CSerialTransport::CSerialTransport() = default;

// By now any derived part is gone, so a derived class that overrides OnDataReceived has to stop
// the reader in its own destructor.
CSerialTransport::~CSerialTransport() { CSerialTransport::Close(); }

int CSerialTransport::Open() {
  std::lock_guard<std::mutex> lock(m_openLock);
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%i", m_nPort);
  if (IsPortOpen()) return TRANSPORT_ALREADY_OPEN;
  // A code from a line that did open is passed over, because the steps below apply the settings
  // again.
  if (const LONG rc = CSerial::Open(name, 65536, 2048); rc != 0 && !IsPortOpen()) return rc;
  if (const LONG rc = CSerial::Setup(static_cast<DWORD>(m_nBaudrate), m_nDataBits, m_nParity, m_nStopBits))
    return rc;
  if (const LONG rc = SetupHandshaking(0)) return rc;
  if (const LONG rc = SetupReadTimeouts(0)) return rc;
  // Needed before m_reader is assigned below: assigning to a joinable std::thread ends the
  // program.
  if (m_reader.joinable()) m_reader.join();  // a reader that ended by itself
  Purge();
  m_stopReader = false;
  m_readerEnded.Reset();
  try {
    m_reader = std::thread([this] { ReaderThread(); });
  } catch (const std::system_error&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return 0;
}

void CSerialTransport::StopReader() {
  if (!m_reader.joinable()) return;
  // The flag ends the reader's draining between chunks, and the cancel ends its wait for an event.
  m_stopReader = true;
  CancelWaits();
  if (m_reader.get_id() == std::this_thread::get_id()) {
    // Closed from a listener call: the reader ends when that call returns.
    m_reader.detach();
    return;
  }
  // The reader is woken at once; only a listener call still running can keep
  // it beyond this, and it must not be cut off in the middle of that call.
  m_readerEnded.Wait(kReaderStopMs);
  m_reader.join();
}

int CSerialTransport::Close() {
  std::lock_guard<std::mutex> lock(m_openLock);
  // Comes before m_cs is taken: a listener call on the reader thread may be inside Write waiting
  // for m_cs, and the join would then never finish.
  StopReader();
  platform::ScopedLock write(m_cs);
  CSerial::Close();
  return 0;
}

// The values are stored first, so with a closed line they take effect at the next Open.
int CSerialTransport::Reconfigure(int baud, int dataBits, int parity, int stopBits) {
  m_nBaudrate = baud;
  m_nDataBits = dataBits;
  m_nParity = parity;
  m_nStopBits = stopBits;
  if (!IsPortOpen()) return 0;
  platform::ScopedLock write(m_cs);
  return CSerial::Setup(static_cast<DWORD>(baud), dataBits, parity, stopBits);
}

// With wait, do not call this from OnDataReceived: the reader thread would be waiting for a signal
// that it normally raises itself.
int CSerialTransport::Write(const void* data, int length, bool wait) {
  if (!IsPortOpen()) return TRANSPORT_NOT_OPEN;
  const int timeout = GetReplyTimeout();
  // Reset before anything is sent, so that the reply cannot be lost.
  if (wait && timeout > 0) m_replyEvent.Reset();
  LONG rc = 0;
  {
    platform::ScopedLock write(m_cs);
    const auto* p = static_cast<const unsigned char*>(data);
    int left = length > 0 ? length : 0;
    // The last piece is left to the write after the loop: 1200 bytes go as 512, 512 and 176, and
    // exactly 512 go in one write without a pause.
    while (left > kChunk) {
      rc = CSerial::Write(p, kChunk, nullptr, kChunkTimeoutMs);
      if (rc != 0) break;  // a chunk that did not go out ends the write
      p += kChunk;
      left -= kChunk;
      std::this_thread::sleep_for(std::chrono::milliseconds(kChunkPauseMs));
    }
    if (rc == 0) rc = CSerial::Write(p, static_cast<DWORD>(left), nullptr, kChunkTimeoutMs);
  }
  if (rc != 0 && rc != ERROR_IO_PENDING && rc != 996) return rc;
  if (!wait || timeout < 1) return 0;
  if (m_replyEvent.Wait(static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) return TRANSPORT_NO_REPLY;
  return 0;
}

int CSerialTransport::SetProperty(int id, CDataBlock& block) {
  if (id < PROPERTY_BAUDRATE || id > PROPERTY_PORT) return NotSupported();
  if (block.GetType() != DATA_INT || block.GetCount() != 0) return -2;
  const int v = block.GetInt();
  switch (id) {
    case PROPERTY_BAUDRATE:
      if (!IsSettableBaud(v)) return -2;
      return Reconfigure(v, m_nDataBits, m_nParity, m_nStopBits);
    case PROPERTY_DATABITS:
      if (v < 5 || v > 8) return -2;
      return Reconfigure(m_nBaudrate, v, m_nParity, m_nStopBits);
    case PROPERTY_PARITY:
      if (v < 0 || v > 4) return -2;
      return Reconfigure(m_nBaudrate, m_nDataBits, v, m_nStopBits);
    case PROPERTY_STOPBITS:
      if (v < 0 || v > 2) return -2;
      return Reconfigure(m_nBaudrate, m_nDataBits, m_nParity, v);
    default:
      // An open line stays on its present port; the new number is used by the next Open.
      m_nPort = v;
      return Reconfigure(m_nBaudrate, m_nDataBits, m_nParity, m_nStopBits);
  }
}

int CSerialTransport::GetProperty(int id, CDataBlock& block) {
  int v;
  switch (id) {
    case PROPERTY_BAUDRATE: v = m_nBaudrate; break;
    case PROPERTY_DATABITS: v = m_nDataBits; break;
    case PROPERTY_PARITY: v = m_nParity; break;
    case PROPERTY_STOPBITS: v = m_nStopBits; break;
    case PROPERTY_PORT: v = m_nPort; break;
    default: return NotSupported();
  }
  block.SetInt(v);
  return 0;
}

// Any received chunk counts as the reply here. An override that looks for complete frames must
// call SignalReply itself, or a waiting Write ends with TRANSPORT_NO_REPLY.
int CSerialTransport::OnDataReceived(const unsigned char*, int) {
  SignalReply();
  return 0;
}

void CSerialTransport::ReaderThread() {
  SetMask(EV_RXCHAR);
  unsigned char buffer[kReadChunk];
  while (!m_stopReader) {
    // Blocks without using the processor until data comes, the line fails
    // or Close wakes it.
    const auto quietFrom = std::chrono::steady_clock::now();
    if (CSerial::WaitEvent(INFINITE) != 0) break;
    // Only the wait is timed, not the listener calls. After 300 ms of silence the first chunk sees
    // 300 and later ones of the burst see 0.
    const auto quiet = std::chrono::steady_clock::now() - quietFrom;
    m_quietMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count());
    bool failed = false;
    for (;;) {
      DWORD waiting = 0;
      if (BytesWaiting(&waiting) != 0) {
        failed = true;
        break;
      }
      if (waiting == 0 || m_stopReader) break;
      DWORD got = 0;
      const DWORD want = waiting < static_cast<DWORD>(kReadChunk) ? waiting : static_cast<DWORD>(kReadChunk);
      if (CSerial::Read(buffer, want, &got, 0) != 0) {
        failed = true;
        break;
      }
      if (got > 0) OnDataReceived(buffer, static_cast<int>(got));
      m_quietMs = 0;
    }
    if (failed) break;
  }
  m_readerEnded.Set();
}
