// Fuzzes the terminal's reading of the unit's reply lines: any bytes, fed one
// at a time as the port's monitor thread hands them over.
#include <cstddef>
#include <cstdint>

#include "kdx-terminal/unit_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static kdx::CKdxLink* link = new kdx::CKdxLink(false);  // no frame: nothing is delivered
  for (size_t i = 0; i < size; ++i) link->OnReceiveChar(data[i]);
  // The state bytes and slots stay what a reply can make them.
  const int reply = link->GetReplyCode();
  if (reply != kdx::kEmpty && (reply < 20 || reply > 31)) __builtin_trap();
  const float v = link->GetVersion();
  if (!(v == v)) __builtin_trap();
  link->OnReceiveChar('\r');
  link->OnReceiveChar('\n');  // ends a pending line, so runs do not build on each other
  return 0;
}
