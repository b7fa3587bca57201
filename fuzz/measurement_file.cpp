// Fuzzes the measurement file reader with small limits, and writes what it
// read back out, so that the writer meets whatever the reader let through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/tests/measurement_globals.h"
#include "fuzz/silent_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InstallSilentUi();
  static MeasurementGlobals globals(40, 6, 3);
  if (size > 1 << 16) return 0;
  int r = CDateiMeasurement::ReadMeasurementBytes("fuzz.nos", std::string(reinterpret_cast<const char*>(data), size),
                                                  0);
  if (r != 0 && r != MEAS_ERR_ROW_LIMIT && r != MEAS_ERR_TOO_MANY_CHANNELS && r != MEAS_ERR_NOT_MEAS_FILE)
    __builtin_trap();
  if (g_nSamples < 0 || g_nSamples > g_nMaxDataVectors || g_nMeasChannels > g_nChannels || g_nMeasChannels < 0)
    __builtin_trap();
  if (r == MEAS_ERR_NOT_MEAS_FILE && g_nSamples != 0) __builtin_trap();  // nothing stays for the older reader
  if (r == 0 || r == MEAS_ERR_ROW_LIMIT) {
    std::string out = CDateiMeasurement::FormatMeasurement(g_szMessCreated, false);
    if (out.rfind("[FileInfo]\r\n", 0) != 0) __builtin_trap();
  }
  return 0;
}
