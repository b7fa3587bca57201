/*
 * Asks the instrument for its identity, cuts the reply to a bounded string, replaces control
 * characters one for one and publishes the result in two globals.
 */
#include "instruments/ui/identity_line.h"

#include <algorithm>

#include "data/device_identity.h"
#include "data/globals.h"
#include "instruments/device_interface.h"

std::string BoundedIdentity(const char* reply, unsigned length) {
  if (!reply) return {};
  std::string text(reply, std::min(length, kIdentityLineLength));
  const std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::string CleanIdentity(const std::string& line) {
  std::string text = line;
  for (char& c : text) {
    if (c == '\t' || c == '\n') c = ' ';
    else if (c == '\r') c = ';';
  }
  return text;
}

bool ReadIdentityLine(CDeviceInterface& instrument, std::string* raw) {
  CDataBlock block(DATA_INT, 0);
  if (instrument.GetParameter(89, block) != 0) return false;
  // A reply that is not text, or is empty, gives an empty line that still overwrites both globals
  // and returns true; a failed request leaves them as they were.
  const std::string line =
      block.GetType() == DATA_CHAR && block.GetCount() > 0 ? BoundedIdentity(block.Chars(), block.GetCount()) : "";
  if (raw) *raw = line;
  g_szDeviceInfo = CleanIdentity(line);
  g_DeviceInfo.ParseLine(g_szDeviceInfo);
  return true;
}
