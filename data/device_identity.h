#pragma once
// Identity of a device: serial number, firmware version and date read from the
// fixed columns of its identity line, and the device type that follows from the
// serial number's range.
#include <string>

#include "platform/win_types.h"

// Device type codes.
constexpr int DEVICE_VXN2 = 0;
constexpr int DEVICE_ZWV = 1;
constexpr int DEVICE_KDX2 = 10;
constexpr int DEVICE_KDX3 = 11;
constexpr int DEVICE_LMX2 = 21;
constexpr int DEVICE_LMX3_SLAVE = 31;
constexpr int DEVICE_LMX3_MASTER = 32;
constexpr int DEVICE_LMX3_KEG = 33;
constexpr int DEVICE_VXN3 = 34;
constexpr int DEVICE_HVK = 35;
constexpr int DEVICE_TRELVO = 42;
constexpr int DEVICE_QUENRA = 45;
constexpr int DEVICE_UNKNOWN = 255;

// Missing-field flags returned by CDeviceIdentity::Parse.
constexpr int IDENTITY_NO_SERIAL = 1;
constexpr int IDENTITY_NO_VERSION = 2;
constexpr int IDENTITY_NO_DATE = 4;
constexpr int IDENTITY_NO_TYPE = 8;

// The device type of a serial number, DEVICE_UNKNOWN when no range holds it.
int DeviceTypeFromSerial(int serial);
// Display name of a device type code, "?" for codes without a name.
const char* DeviceTypeName(int type);

class CDeviceIdentity {
 public:
  CDeviceIdentity(int serialColumn, int versionColumn, int dateColumn);
  virtual ~CDeviceIdentity() = default;
  CDeviceIdentity(const CDeviceIdentity&) = default;
  CDeviceIdentity& operator=(const CDeviceIdentity&) = default;

  // Parses the first `length` bytes of text (nothing beyond them is read).
  // Returns the missing-field flags; 0 when serial, version, date and type were found.
  int Parse(const char* text, int length);
  int ParseLine(const std::string& line);

  int GetSerial() const { return m_nSerial; }
  float GetVersion() const { return m_fVersion; }
  int GetType() const { return m_nType; }
  const SYSTEMTIME& GetDate() const { return m_Date; }
  const std::string& GetLine() const { return m_strLine; }

  void GetTypeName(std::string& out) const;
  // The date as the user reads it ("%c" of the time locale); empty when the line had no date.
  void GetDateText(std::string& out) const;

 private:
  int m_nSerial = 0;
  float m_fVersion = 0.0f;
  SYSTEMTIME m_Date{};
  int m_nType = DEVICE_UNKNOWN;
  std::string m_strLine;
  int m_nSerialColumn;
  int m_nVersionColumn;
  int m_nDateColumn;
};

// The identity of the instrument of the current measurement (columns of the
// instrument's identity line: serial 14, version 40, date 62).
extern CDeviceIdentity g_DeviceInfo;
