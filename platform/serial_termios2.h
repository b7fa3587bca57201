#pragma once
// Line speed through the kernel's extended terminal settings, which take any
// rate in bits per second. Kept apart because its kernel header cannot be
// included together with <termios.h>.
namespace platform::detail {

// Sets input and output speed of the line to baud; 0 or an errno value.
int SetLineSpeed(int fd, unsigned baud);
// Reads the output speed of the line; 0 or an errno value.
int GetLineSpeed(int fd, unsigned* baud);

}  // namespace platform::detail
