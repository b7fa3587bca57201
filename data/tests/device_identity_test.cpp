#include "data/device_identity.h"
#include "data/globals.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An instrument identity line with the fields at the
// columns of g_DeviceInfo (serial 14, version 40, date 62).
std::string InstrumentLine(const std::string& serial, const std::string& version, const std::string& date) {
  std::string line(84, ' ');
  line.replace(0, 10, "Instrument");
  line.replace(14, serial.size(), serial);
  line.replace(30, 8, "Version:");
  line.replace(40, version.size(), version);
  line.replace(52, 5, "Date:");
  line.replace(62, date.size(), date);
  line.replace(62 + date.size(), 2, "; ");  // the reply's CR LF as the connection code shows them
  return line;
}

TEST(CDeviceIdentity, ParsesAFullInstrumentLine) {
  CDeviceIdentity id(14, 40, 62);
  std::string line = InstrumentLine("33500", "2.450", "20.05.16 14:14:25");
  EXPECT_EQ(id.ParseLine(line), 0);
  EXPECT_EQ(id.GetSerial(), 33500);
  EXPECT_FLOAT_EQ(id.GetVersion(), 2.45f);
  EXPECT_EQ(id.GetType(), DEVICE_VXN3);
  EXPECT_EQ(id.GetLine(), line);
  std::string name, date;
  id.GetTypeName(name);
  id.GetDateText(date);
  EXPECT_EQ(name, "VXN3");
  // The user's form of the date: "%c" of the time locale.
  EXPECT_EQ(date, "Fri May 20 14:14:25 2016");
  if (locale_t german = newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(0))) {  // where installed
    freelocale(german);
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    id.GetDateText(date);
    unsetenv("LC_TIME");
    EXPECT_NE(date.find("20 Mai 2016 14:14:25"), std::string::npos) << date;
  }
  EXPECT_EQ(id.GetDate().wYear, 2016);
  EXPECT_EQ(id.GetDate().wDayOfWeek, 5);

  CDeviceIdentity copy(0, 0, 0);
  copy = id;
  EXPECT_EQ(copy.GetLine(), line);
  EXPECT_EQ(copy.GetType(), DEVICE_VXN3);
  EXPECT_EQ(copy.ParseLine("12345"), 15);  // the copied columns (14, 40, 62) lie outside
}

TEST(CDeviceIdentity, MissingFieldFlags) {
  struct Case {
    std::string serial, version, date;
    int flags;
  };
  const Case cases[] = {
      {"5000", "1.5", "20.05.16 14:14:25", 8},   // serial without a range
      {"33500", "0", "20.05.16 14:14:25", 2},    // zero version
      {"33500", "2.4", "no date here", 4},
      {"0", "2.4", "20.05.16 14:14:25", 1 | 8},  // no serial: no type either
      {"-12", "abc", "", 15},
  };
  for (const Case& c : cases) {
    CDeviceIdentity id(14, 40, 62);
    EXPECT_EQ(id.ParseLine(InstrumentLine(c.serial, c.version, c.date)), c.flags) << c.serial;
  }
}

TEST(CDeviceIdentity, ShortLineResetsEverything) {
  CDeviceIdentity id(14, 40, 62);
  id.ParseLine(InstrumentLine("33500", "2.450", "20.05.16 14:14:25"));
  EXPECT_EQ(id.ParseLine("Instrument 123"), 15);  // 14 characters: no column inside
  EXPECT_EQ(id.GetSerial(), 0);
  EXPECT_EQ(id.GetVersion(), 0.0f);
  EXPECT_EQ(id.GetType(), DEVICE_UNKNOWN);
  EXPECT_EQ(id.GetDate().wYear, 0);
  std::string date;
  id.GetDateText(date);
  EXPECT_EQ(date, "");  // no date: empty text, not a formatted zero date
  EXPECT_EQ(id.Parse(nullptr, 20), 15);
  EXPECT_EQ(id.Parse("abc", -3), 15);
}

TEST(CDeviceIdentity, ReadsNothingBeyondTheGivenLength) {
  // The bytes after the length hold a serial, a version and a date; the line
  // is cut at 14, so none of them may be seen.
  std::string buffer = InstrumentLine("33500", "2.450", "20.05.16 14:14:25");
  CDeviceIdentity id(14, 40, 62);
  EXPECT_EQ(id.Parse(buffer.data(), 14), 15);
  // Cut inside the serial field: only its first digits count.
  EXPECT_EQ(id.Parse(buffer.data(), 16), 6);
  EXPECT_EQ(id.GetSerial(), 33);
  EXPECT_EQ(id.GetType(), DEVICE_LMX3_MASTER);
  // The date column lies just past the length: the date behind it is not read.
  CDeviceIdentity kdx(0, 5, 10);
  EXPECT_EQ(kdx.Parse("34000 2.30 20.05.16 14:14:25", 10), 4);
  EXPECT_FLOAT_EQ(kdx.GetVersion(), 2.3f);
}

TEST(CDeviceIdentity, KdxUnitIdentityFromVersionText) {
  char text[32];
  std::snprintf(text, sizeof text, "34000 %.2f", 2.31);
  CDeviceIdentity unit(0, 5, 62);
  EXPECT_EQ(unit.ParseLine(text), 4);
  EXPECT_EQ(unit.GetType(), DEVICE_KDX3);
  EXPECT_FLOAT_EQ(unit.GetVersion(), 2.31f);
  std::string name;
  unit.GetTypeName(name);
  EXPECT_EQ(name, "KDX3");
}

TEST(DeviceType, SerialRangesAndNames) {
  const std::pair<int, int> ranges[] = {
      {0, 255},     {-5, 255},    {1, 32},      {999, 32},    {1000, 255},  {12000, 0},   {12999, 0},
      {13000, 255}, {21000, 10},  {23999, 10},  {24000, 255}, {31000, 35},  {31999, 35},  {33000, 34},
      {33999, 34},  {34000, 11},  {38999, 11},  {39000, 255}, {41000, 10},  {41999, 10},  {45000, 45},
      {45999, 45},  {46000, 255},
  };
  for (auto [serial, type] : ranges) EXPECT_EQ(DeviceTypeFromSerial(serial), type) << serial;

  const std::pair<int, const char*> names[] = {
      {0, "VXN2"},        {1, "ZWV"},       {10, "KDX2"}, {11, "KDX3"}, {21, "LMX2"},   {31, "LMX3 Slave"},
      {32, "LMX3 Master"}, {33, "LMX3 Keg"}, {34, "VXN3"}, {35, "HVK"},  {42, "Trelvo"}, {45, "Quenra"},
      {2, "?"},           {255, "?"},       {-1, "?"},
  };
  for (auto [type, name] : names) EXPECT_STREQ(DeviceTypeName(type), name) << type;
}

TEST(CDeviceIdentity, GlobalInstrumentIdentityUsesInstrumentColumns) {
  ResetDataModel();
  EXPECT_EQ(g_DeviceInfo.GetType(), DEVICE_UNKNOWN);
  CDeviceIdentity saved = g_DeviceInfo;
  EXPECT_EQ(g_DeviceInfo.ParseLine(InstrumentLine("45100", "1.020", "05/20/2016 14:14:25")), 0);
  EXPECT_EQ(g_DeviceInfo.GetType(), DEVICE_QUENRA);
  g_DeviceInfo = saved;
}

}  // namespace
