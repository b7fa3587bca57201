#pragma once
// Translation between line settings and terminal attributes; internal to the
// serial line, visible for its tests.
#include <termios.h>

#include "platform/serial_line.h"

namespace platform::detail {

// Raw mode with the settings (speed: the rate's constant, B9600 for a rate
// without one, which the caller then sets separately). False for a setting
// out of range.
bool SettingsToTermios(const SerialSettings& settings, termios* t, bool* standardRate);
// Everything but the speed; "two" stop bits read back as the requested code.
SerialSettings SettingsFromTermios(const termios& t, StopBits requestedStop);
// The rate of a speed constant; 0 for an unknown one.
unsigned BaudForConstant(speed_t constant);

}  // namespace platform::detail
