#include "app/shell_services.h"

namespace velmora::app {
namespace {
std::shared_ptr<DataHooks> g_data = std::make_shared<DataHooks>();
std::shared_ptr<InstrumentHooks> g_instrument = std::make_shared<InstrumentHooks>();
std::shared_ptr<KdxHooks> g_kdx = std::make_shared<KdxHooks>();
}  // namespace

ShellGlobals& Globals() {
  static ShellGlobals globals;
  return globals;
}

int DataHooks::MoveTimeCursor(int sample, int step) {
  // Without the measurement view: stay within 1..samples.
  const int samples = Globals().nSamples;
  long long s = static_cast<long long>(sample) + step;
  if (s > samples) s = samples;
  if (s < 1) s = 1;
  return static_cast<int>(s);
}

DataHooks& Data() { return *g_data; }
InstrumentHooks& Instrument() { return *g_instrument; }
KdxHooks& Kdx() { return *g_kdx; }

void InstallHooks(std::shared_ptr<DataHooks> data, std::shared_ptr<InstrumentHooks> instrument,
                  std::shared_ptr<KdxHooks> kdx) {
  g_data = data ? std::move(data) : std::make_shared<DataHooks>();
  g_instrument = instrument ? std::move(instrument) : std::make_shared<InstrumentHooks>();
  g_kdx = kdx ? std::move(kdx) : std::make_shared<KdxHooks>();
}

}  // namespace velmora::app
