// Fuzzes the old headerless measurement reader with small limits, and writes
// what it read in the current form, so that the writer meets whatever the
// reader let through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/datei.h"
#include "data/globals.h"
#include "data/tests/measurement_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader shows no message; anything shown would go to the console.
  static MeasurementGlobals globals(40, 14, 3, 4);
  if (size > 1 << 16) return 0;
  const int r = CDatei::ReadOldMeasurementBytes("fuzz.msg", std::string(reinterpret_cast<const char*>(data), size));
  if (r != 0 && r != FILE_ERR_CHANNELS_DIFFER && r != MEAS_ERR_ROW_LIMIT && r != MEAS_ERR_TOO_MANY_CHANNELS &&
      r != OLD_MEAS_ERR_UNREADABLE)
    __builtin_trap();
  if (g_nSamples < 0 || g_nSamples > g_nMaxDataVectors || g_nMeasChannels < 1 || g_nMeasChannels > g_nChannels)
    __builtin_trap();
  if (g_Method.m_strComment.size() > 90) __builtin_trap();  // 30 characters of at most 3 bytes
  if (r == 0 || r == MEAS_ERR_ROW_LIMIT) {
    std::string out = CDateiMeasurement::FormatMeasurement(g_szMessCreated, false);
    if (out.rfind("[FileInfo]\r\n", 0) != 0) __builtin_trap();
  }
  return 0;
}
