// Fuzzes the parsing of device identity lines and the date texts inside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/date_text.h"
#include "data/device_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);

  // The instrument's columns and the KDX unit's, on the exact bytes (no terminator).
  for (CDeviceIdentity id : {CDeviceIdentity(14, 40, 62), CDeviceIdentity(0, 5, 62)}) {
    int flags = id.Parse(text, length);
    if (flags < 0 || flags > 15) __builtin_trap();
    std::string out;
    id.GetTypeName(out);
    id.GetDateText(out);
    if ((flags & 4) == 0 && out.empty()) __builtin_trap();
  }

  std::string s(text, size);
  CDateTime date;
  if (ParseDateText(date, s.c_str()) != date.IsValid()) __builtin_trap();
  return 0;
}
