#pragma once
// Direct port input and output (the A/D converter pair of device type 0 on a
// parallel port, and the test whether a port answers). The program reaches
// ports only through the active PortIo: on Linux that is /dev/port when the
// process may use it, else an implementation that answers "no port"; tests
// install the simulated converter.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/win_types.h"

namespace platform {

// Result of Inp when the port cannot be reached.
constexpr int kNoPort = -1;

class PortIo {
 public:
  virtual ~PortIo() = default;
  // The byte at the port (0..255), or kNoPort.
  virtual int Inp(WORD port) = 0;
  // False when the port cannot be reached.
  virtual bool Outp(WORD port, BYTE value) = 0;
};

// Port access through /dev/port (needs the raw I/O capability). Opened on
// first use; when that fails every call answers kNoPort / false.
class DevPortIo : public PortIo {
 public:
  explicit DevPortIo(const char* path = "/dev/port");
  ~DevPortIo() override;
  int Inp(WORD port) override;
  bool Outp(WORD port, BYTE value) override;
  // Whether the device could be opened.
  bool Available();

 private:
  bool EnsureOpen();
  std::mutex m_mutex;
  const char* m_path;
  int m_fd = -1;
  bool m_tried = false;
};

// No port anywhere.
class NoPortIo : public PortIo {
 public:
  int Inp(WORD) override { return kNoPort; }
  bool Outp(WORD, BYTE) override { return false; }
};

// A simulated pair of 12-bit serial A/D converters with 8 multiplexed inputs
// each, on a parallel port at `base`:
//   base     data register (read back as written): bit 0 the converters'
//            serial data input and chip select, bit 1 their common clock;
//   base + 1 status register: bit 4 (0x10) the serial output of the first
//            converter, bit 5 (0x20) that of the second;
//   base + 2 control register (read back as written, no effect).
// Any other port is absent: it reads 0xFF and ignores writes, so the port
// presence test fails there.
// Protocol: a low pulse on bit 0 while the clock is high starts a conversion
// of the input selected by the previous frame (input 1 after power-up) and
// loads its 12-bit result. Each rising clock edge then takes one command bit
// from bit 0 and puts the next result bit, most significant first, on the
// status outputs. Command bits 2 to 4 of a frame (after a start bit of 1)
// select the input for the next conversion: mux address odd + 2 x sel0 +
// 4 x sel1 with bits in the order odd, sel1, sel0; address a is input a + 1
// (address 0 is input 1). Clocking frames for k = 1..8 with the bits
// (k AND 1), (k AND 4), (k AND 2) thus reads input k in frame k.
class SimulatedAdc : public PortIo {
 public:
  explicit SimulatedAdc(WORD base = 0x378);
  int Inp(WORD port) override;
  bool Outp(WORD port, BYTE value) override;

  // Value of input 1..8 of converter 0 (first) or 1 (second); 12 bits kept.
  void SetInput(int converter, int input, std::uint16_t value);
  WORD Base() const { return m_base; }
  // Conversions started so far.
  int Conversions() const;

 private:
  void OnDataWrite(BYTE value);
  mutable std::mutex m_mutex;
  const WORD m_base;
  BYTE m_data = 0;
  BYTE m_control = 0;
  std::array<std::array<std::uint16_t, 8>, 2> m_inputs{};
  std::array<std::uint16_t, 2> m_result{};  // words being shifted out
  std::array<int, 2> m_out{};                // current serial output bits
  int m_bit = 12;                            // clock edges seen in the frame (12: idle)
  int m_command = 0;                         // command bits received in the frame
  int m_selected = 0;                        // mux address for the next conversion
  int m_conversions = 0;
};

// The implementation every caller uses; at first a DevPortIo. Installing null
// puts the DevPortIo back. Safe against calls on other threads.
void InstallPortIo(std::shared_ptr<PortIo> io);
std::shared_ptr<PortIo> ActivePortIo();

// Through the active implementation.
int Inp(WORD port);
bool Outp(WORD port, BYTE value);

}  // namespace platform
