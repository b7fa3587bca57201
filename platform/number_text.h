#pragma once
// Numbers of the stored files, fast: parsing a field as the C runtime's atof
// does in the C locale, and the fixed "%.3f" / "%.4f" forms exactly as
// snprintf writes them, by integer arithmetic.
#include <string>
#include <string_view>

namespace platform {

// atof in the C locale on a field that need not be terminated: leading white
// space is skipped, the longest number prefix is read, no number reads as 0.
double ParseDouble(std::string_view field);

// Appends snprintf(buf, n, "%.*f", decimals, v) for decimals 0..4 (the "%4.4f"
// of the files never pads: its shortest text has six characters).
void AppendFixed(std::string& out, double v, int decimals);

}  // namespace platform
