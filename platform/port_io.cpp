/*
 * Calls to the free Inp and Outp take a copy of the active implementation under a lock and run on
 * it with that lock released. The default one transfers a single byte at the file offset equal to
 * the port number. The simulated converter is a state machine driven by writes to its data
 * register: it compares each byte with the previous one to find the edges of the clock and data
 * lines.
 */
#include "platform/port_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// ------------------------------------------------------------------ DevPortIo

DevPortIo::DevPortIo(const char* path) : m_path(path) {}

DevPortIo::~DevPortIo() {
  if (m_fd >= 0) ::close(m_fd);
}

// The caller holds m_mutex. A failed open is remembered in m_tried and not repeated for the life
// of the object.
bool DevPortIo::EnsureOpen() {
  if (!m_tried) {
    m_tried = true;
    m_fd = ::open(m_path, O_RDWR | O_CLOEXEC);
  }
  return m_fd >= 0;
}

bool DevPortIo::Available() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return EnsureOpen();
}

int DevPortIo::Inp(WORD port) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!EnsureOpen()) return kNoPort;
  BYTE value = 0;
  ssize_t n;
  do {
    n = ::pread(m_fd, &value, 1, static_cast<off_t>(port));
  } while (n < 0 && errno == EINTR);
  return n == 1 ? value : kNoPort;
}

bool DevPortIo::Outp(WORD port, BYTE value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!EnsureOpen()) return false;
  ssize_t n;
  do {
    n = ::pwrite(m_fd, &value, 1, static_cast<off_t>(port));
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

// --------------------------------------------------------------- SimulatedAdc

SimulatedAdc::SimulatedAdc(WORD base) : m_base(base) {}

int SimulatedAdc::Inp(WORD port) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (port == m_base) return m_data;
  if (port == m_base + 1) return (m_out[0] ? 0x10 : 0) | (m_out[1] ? 0x20 : 0);
  if (port == m_base + 2) return m_control;
  return 0xFF;
}

bool SimulatedAdc::Outp(WORD port, BYTE value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (port == m_base) OnDataWrite(value);
  else if (port == m_base + 2) m_control = value;
  return true;
}

void SimulatedAdc::OnDataWrite(BYTE value) {
  const bool din = value & 0x01, clk = value & 0x02;
  const bool oldDin = m_data & 0x01, oldClk = m_data & 0x02;
  m_data = value;
  // Both lines must be compared: 0x03 followed by 0x02 is a start, while 0x01 followed by 0x02 is
  // a clock edge with data 0.
  if (clk && oldClk && oldDin && !din) {
    // Start: convert the input chosen by the previous frame.
    for (int c = 0; c < 2; ++c) {
      m_result[c] = m_inputs[c][m_selected];
      m_out[c] = 0;
    }
    m_bit = 0;
    m_command = 0;
    ++m_conversions;
    return;
  }
  if (clk && !oldClk && m_bit < 12) {
    m_command = (m_command << 1) | (din ? 1 : 0);
    // The first edge puts out bit 11 and the twelfth bit 0; later edges are ignored until the next
    // start.
    const int shift = 11 - m_bit;
    for (int c = 0; c < 2; ++c) m_out[c] = (m_result[c] >> shift) & 1;
    ++m_bit;
    // For k = 3 the bits 1, 1, 0, 1 give m_command 0xD, so odd = 1, sel1 = 0, sel0 = 1 and the
    // address is 3, which is input 4 for the next frame. Without the start bit the old selection
    // stays.
    if (m_bit == 4 && (m_command & 0x8)) {
      const int odd = (m_command >> 2) & 1, sel1 = (m_command >> 1) & 1, sel0 = m_command & 1;
      m_selected = odd + 2 * sel0 + 4 * sel1;
    }
  }
}

void SimulatedAdc::SetInput(int converter, int input, std::uint16_t value) {
  if (converter < 0 || converter > 1 || input < 1 || input > 8) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Address 0 is input 1, ...; the frame for k = 8 selects address 0.
  m_inputs[converter][input - 1] = value & 0x0FFF;
}

int SimulatedAdc::Conversions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_conversions;
}

// --------------------------------------------------------- active implementation

namespace {
std::mutex& ActiveLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<PortIo>& ActiveSlot() {
  static std::shared_ptr<PortIo> io = std::make_shared<DevPortIo>();
  return io;
}
}  // namespace

void InstallPortIo(std::shared_ptr<PortIo> io) {
  if (!io) io = std::make_shared<DevPortIo>();
  std::lock_guard<std::mutex> lock(ActiveLock());
  ActiveSlot() = std::move(io);
}

// The returned copy keeps the object alive through a call even when another thread installs a
// different one meanwhile.
std::shared_ptr<PortIo> ActivePortIo() {
  std::lock_guard<std::mutex> lock(ActiveLock());
  return ActiveSlot();
}

int Inp(WORD port) { return ActivePortIo()->Inp(port); }

bool Outp(WORD port, BYTE value) { return ActivePortIo()->Outp(port, value); }

}  // namespace platform
