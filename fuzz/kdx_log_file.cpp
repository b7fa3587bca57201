// Fuzzes opening a .kdx log file: the copy into the ring file and the
// rebuilding of its records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kdx-terminal/log_ring.h"

// Writes the input to a scratch file, loads it through the ring and checks the rebuilt records,
// then decodes the same bytes directly, so that the record decoder is also reached by inputs whose
// size the load refuses.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * kdx::kRingFileSize) return 0;
  static const std::string dir = [] {
    char tmpl[] = "/tmp/kdxfuzzXXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  const std::string input = dir + "/in.kdx";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  kdx::LogRingFile ring;
  if (!ring.Open(dir + "/ring.tmp")) return 0;
  const bool loaded = ring.Load(input);
  // Only a file of exactly the ring's size may load; one byte more or less must be refused.
  if (loaded != (size == static_cast<size_t>(kdx::kRingFileSize))) __builtin_trap();
  std::vector<kdx::LogRecord> records;
  if (ring.ReadAll(&records)) {
    if (records.size() != static_cast<size_t>(kdx::kLogSlots)) __builtin_trap();
    if (ring.Head() < 0 || ring.Head() >= kdx::kLogSlots) __builtin_trap();
    for (const auto& r : records)
      if (r.newEntry != 0) __builtin_trap();
  }
  for (size_t at = 0; at + kdx::kLogRecordSize <= size; at += kdx::kLogRecordSize) {
    const kdx::LogRecord r = kdx::DecodeLogRecord(data + at);
    // A byte can become three in UTF-8, so the text may reach 765 bytes and the face name 93.
    if (r.text.size() > 255 * 3 || r.font.face.size() > 31 * 3) __builtin_trap();  // UTF-8 of at most 255 bytes
  }
  return 0;
}
