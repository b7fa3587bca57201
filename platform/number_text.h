#pragma once
// Numbers of the stored files, fast: parsing a field as the C runtime's atof
// does in the C locale, and the fixed "%.3f" / "%.4f" forms exactly as
// snprintf writes them, by integer arithmetic.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// atof in the C locale on a field that need not be terminated: leading white
// space is skipped, the longest number prefix is read, no number reads as 0.
double ParseDouble(std::string_view field);

// Appends snprintf(buf, n, "%.*f", decimals, v) for decimals 0..4 (the "%4.4f"
// of the files never pads: its shortest text has six characters).
void AppendFixed(std::string& out, double v, int decimals);

// Room that WriteFixed4 needs: "-" and the 39 digits of the largest float,
// the point and four decimals.
constexpr std::size_t kFixed4FloatChars = 48;

// Writes snprintf(buf, n, "%.4f", v) of a float at out, which has room for
// kFixed4FloatChars, without a terminator; returns the end of the text.
char* WriteFixed4(char* out, float v);

}  // namespace platform
