#pragma once
// "COMn" port numbers on Linux. The path of COMn is the REG_SZ value "COMn"
// (an absolute device path) under HKEY_CURRENT_USER\Software\Quorvel\Ports;
// without one, a serial device found on the system under that number; else
// /dev/ttyS<n-1>. Found devices are numbered: /dev/ttyS<k> is COM k+1;
// /dev/ttyUSB* and then /dev/ttyACM* (by their index) take the lowest numbers
// above all others, so that they never take the place of a built-in port.
#include <string>
#include <vector>

namespace platform {

// Key of the mapping under HKEY_CURRENT_USER.
inline constexpr const char* kComPortsKey = "Software\\Quorvel\\Ports";

struct ComPort {
  int number = 0;
  std::string path;
  bool operator==(const ComPort&) const = default;
};

// Device path of COMn; empty for n < 1.
std::string ComPortPath(int n);

// The ports there are, by number: every port named in the key, and the
// serial devices that exist.
std::vector<ComPort> EnumerateComPorts();

namespace detail {
// The same, with the device folder given (tests).
std::string ComPortPathIn(int n, const std::string& devDir);
std::vector<ComPort> EnumerateComPortsIn(const std::string& devDir);
}  // namespace detail

}  // namespace platform
