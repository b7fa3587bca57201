#include "data/device_identity.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "data/date_text.h"
#include "platform/c_locale.h"

CDeviceIdentity g_DeviceInfo(14, 40, 62);

namespace {

struct SerialRange {
  int low, high, type;
};

// Tested in this order; the first range that holds the serial gives the type.
constexpr SerialRange kSerialRanges[] = {
    {1, 999, DEVICE_LMX3_MASTER}, {31000, 31999, DEVICE_HVK},  {33000, 33999, DEVICE_VXN3},
    {45000, 45999, DEVICE_QUENRA}, {12000, 12999, DEVICE_VXN2}, {34000, 38999, DEVICE_KDX3},
    {21000, 23999, DEVICE_KDX2},   {41000, 41999, DEVICE_KDX2},
};

// atoi of device text without its undefined overflow: out-of-range values saturate.
int ReadInt(const char* p) {
  long v = std::strtol(p, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// strtod of device text, independent of the process locale: leading blanks and
// a sign are taken, then the number in the C form.
float ReadFloat(const char* p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') ++p;
  const char* end = p;
  while (*end) ++end;
  double v = 0.0;
  std::from_chars(p, end, v, std::chars_format::general);
  return static_cast<float>(v);
}

}  // namespace

int DeviceTypeFromSerial(int serial) {
  if (serial <= 0) return DEVICE_UNKNOWN;
  for (const SerialRange& r : kSerialRanges)
    if (serial >= r.low && serial <= r.high) return r.type;
  return DEVICE_UNKNOWN;
}

const char* DeviceTypeName(int type) {
  switch (type) {
    case DEVICE_VXN2: return "VXN2";
    case DEVICE_ZWV: return "ZWV";
    case DEVICE_KDX2: return "KDX2";
    case DEVICE_KDX3: return "KDX3";
    case DEVICE_LMX2: return "LMX2";
    case DEVICE_LMX3_SLAVE: return "LMX3 Slave";
    case DEVICE_LMX3_MASTER: return "LMX3 Master";
    case DEVICE_LMX3_KEG: return "LMX3 Keg";
    case DEVICE_VXN3: return "VXN3";
    case DEVICE_HVK: return "HVK";
    case DEVICE_TRELVO: return "Trelvo";
    case DEVICE_QUENRA: return "Quenra";
    default: return "?";
  }
}

CDeviceIdentity::CDeviceIdentity(int serialColumn, int versionColumn, int dateColumn)
    : m_nSerialColumn(serialColumn), m_nVersionColumn(versionColumn), m_nDateColumn(dateColumn) {}

int CDeviceIdentity::Parse(const char* text, int length) {
  // The line is kept as a string of its own, so the field reads below stop at
  // its end even when the device's bytes carry no terminator.
  if (!text || length < 0) length = 0;
  m_strLine.assign(text ? text : "", static_cast<size_t>(length));
  m_nSerial = 0;
  m_fVersion = 0.0f;
  m_Date = SYSTEMTIME{};
  m_nType = DEVICE_UNKNOWN;
  int flags = IDENTITY_NO_SERIAL | IDENTITY_NO_VERSION | IDENTITY_NO_DATE | IDENTITY_NO_TYPE;

  const char* line = m_strLine.c_str();
  if (m_nSerialColumn >= 0 && m_nSerialColumn < length) {
    m_nSerial = ReadInt(line + m_nSerialColumn);
    if (m_nSerial > 0) {
      flags &= ~IDENTITY_NO_SERIAL;
      m_nType = DeviceTypeFromSerial(m_nSerial);
      if (m_nType != DEVICE_UNKNOWN) flags = IDENTITY_NO_VERSION | IDENTITY_NO_DATE;
    }
  }
  if (m_nVersionColumn >= 0 && m_nVersionColumn < length) {
    m_fVersion = ReadFloat(line + m_nVersionColumn);
    if (m_fVersion > 0.0f) flags &= ~IDENTITY_NO_VERSION;
  }
  if (m_nDateColumn >= 0 && m_nDateColumn < length) {
    CDateTime date;
    if (ParseDateText(date, line + m_nDateColumn)) {
      m_Date = date.GetAsSystemTime();
      flags &= ~IDENTITY_NO_DATE;
    }
  }
  return flags;
}

int CDeviceIdentity::ParseLine(const std::string& line) {
  int length = line.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(line.size());
  return Parse(line.data(), length);
}

void CDeviceIdentity::GetTypeName(std::string& out) const { out = DeviceTypeName(m_nType); }

void CDeviceIdentity::GetDateText(std::string& out) const {
  out.clear();
  if (m_Date.wMonth == 0) return;  // no date in the line
  std::tm t{};
  t.tm_year = m_Date.wYear - 1900;
  t.tm_mon = m_Date.wMonth - 1;
  t.tm_mday = m_Date.wDay;
  t.tm_hour = m_Date.wHour;
  t.tm_min = m_Date.wMinute;
  t.tm_sec = m_Date.wSecond;
  out = platform::FormatLocaleTime(t);
}
