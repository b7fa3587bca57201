// Fuzzes the method reader: any bytes as a method file, with and without a
// header, then a write of what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/datei_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CMethodParams method;
  method.m_nSections = 0x7F;
  CMethodFileHeader header;
  int found = CDateiFiles::ReadMethodText(&method, bytes, &header);
  if (found < 0 || found > 0x7F || method.m_nSections != found) __builtin_trap();
  if (method.m_Correction.GetCount() > METHOD_CHANNELS) __builtin_trap();
  std::string out;
  CDateiFiles::WriteMethodSections(&method, out, &header.m_tCreated);
  return 0;
}
