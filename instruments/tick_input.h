#pragma once
// The conversions of the per-tick input (CMessung::ReadInputs) and the A/D
// converter pair of device type 0, clocked by hand through a parallel port.
#include <array>
#include <cstdint>

#include "platform/win_types.h"

// The sixteen raw readings of one tick: r1..r16 at entries 0..15 (inputs 1 to
// 8 of the first converter, then those of the second); 12 bits each.
using AdcReadings = std::array<std::uint16_t, 16>;

// Value of a sensor s on a 12-bit divider with reading r: s x 4096 / r - s;
// an open input (r = 0) gives 1e8.
float AdcToSensorValue(std::uint16_t r, float s);
// The auxiliary inputs 7 and 8 of the second converter: p(r) x 0.01 with
// p(x) = 6.56529e-5 x^2 - 0.0862465 x + 26.9882.
float AuxInputValue(std::uint16_t r);
// The dilution factor of channel 11 from the flow set point sp and the
// chamber pump's flow cf.
float DilutionFactor(float sp, float cf);

// Reads all sixteen inputs through direct port I/O at the data port `port`
// and the status port port + 1. The caller holds g_csSampling.
void ReadAdc(WORD port, AdcReadings& r);

// The sampling interval of g_Method bounded for use as a tick count: not
// negative, not beyond a day (a NaN counts as 0, one sample per tick).
float BoundedSampleInterval();
// Ticks of one sampling interval: the interval x 10 in single precision,
// truncated.
int TicksPerSample();
