// Fuzzes the classification result file reader, and summarises what it read
// as the result window's list does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/result_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large enough for the shapes whose cost grows faster than the file (many
  // names, many descriptors times many rows).
  if (size > 1 << 20) return 0;
  CResultSet set;
  if (!set.ReadResultText("fuzz.vez", std::string(reinterpret_cast<const char*>(data), size))) __builtin_trap();
  const std::size_t n = set.Entries();
  if (set.m_SampleNumbers.size() != n || set.m_Results.size() != n || set.m_DfaValues.size() != n) __builtin_trap();
  for (unsigned f : set.m_FileIndex)
    if (f >= set.m_FileNames.size()) __builtin_trap();
  for (const CResultSet::Block& b : set.Blocks()) {
    const auto s = set.Summarise(b, CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
    for (int w : s.winner)
      if (w >= static_cast<int>(set.m_ClassNames.size())) __builtin_trap();
  }
  return 0;
}
