// Fuzzes the instrument frame parser: the input is cut into chunks as the
// reader thread would hand them over, into a small buffer so that overflow
// and resynchronisation are reached as well.
#include <cstddef>
#include <cstdint>

#include "instruments/instrument_protocol.h"

namespace {

struct Sink : CInstrumentParser::Sink {
  void Check(const CDataBlock& b) {
    unsigned n = 0;
    const int type = b.GetType(&n);
    if (n > 0 && static_cast<long>(n) * CDataBlock::ElementSize(type) > b.GetCapacity()) __builtin_trap();
    const unsigned char* p = static_cast<const unsigned char*>(b.GetData());
    unsigned sum = 0;
    for (long i = 0; p && i < static_cast<long>(n) * CDataBlock::ElementSize(type); ++i) sum += p[i];
    (void)sum;
  }
  void OnReply(CDataBlock& b) override { Check(b); }
  void OnParameter(int, CDataBlock& b) override { Check(b); }
  void OnEvent(int, CDataBlock& b) override { Check(b); }
  void SendLogBreak() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  Sink sink;
  CInstrumentParser parser(sink, 4096);
  const size_t chunk = 1 + data[0] % 64;
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = at + chunk <= size ? chunk : size - at;
    const int rc = parser.Feed(data + at, static_cast<int>(n));
    if (rc != 0 && rc != INSTRUMENT_INCOMPLETE && rc != INSTRUMENT_BUFFER_FULL) __builtin_trap();
    if (parser.GetLength() > 4096) __builtin_trap();
  }
  return 0;
}
