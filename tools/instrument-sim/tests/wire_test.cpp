/*
 * Checks the frame builders and number readers against fixed bytes, and the text layouts by
 * starting atoi, strtol and strtod at fixed columns. The identity line also goes through
 * CDeviceIdentity, which holds the simulator's writer and the program's parser to the same
 * columns. Other cases show where values are refused and where they are cut. The last test builds
 * whole engines, because the model text comes from the engine and not from the line builder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "data/device_identity.h"
#include "tools/instrument-sim/engine.h"
#include "tools/instrument-sim/wire.h"

namespace instrument_sim::wire {
namespace {

// Each decimal digit takes four bits, so 2024 becomes 0x2024. 10000 would need a fifth digit, and
// the A in 0x999A is no decimal digit; both give -1.
TEST(WireBcd, ConvertsBothWaysAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(IntToBcd(2024), 0x2024);
  EXPECT_EQ(IntToBcd(59), 0x59);
  EXPECT_EQ(IntToBcd(0), 0);
  EXPECT_EQ(IntToBcd(10000), -1);
  EXPECT_EQ(BcdToInt(0x2024), 2024);
  EXPECT_EQ(BcdToInt(0x9999), 9999);
  EXPECT_EQ(BcdToInt(0x999A), -1);
  EXPECT_EQ(BcdToInt(-5), -1);
}

TEST(WireTimeStamp, LaysOutDayOfWeekYearThenOneByteFields) {
  // 1 May 2024 14:05:09, a Wednesday.
  Bytes b;
  // The initialisers follow the struct order: year, month, day of week, day, then the time.
  ASSERT_TRUE(AppendTimeStamp(b, {2024, 5, 3, 1, 14, 5, 9}));
  // The length is given because the second byte is 0 and would end the literal early. Day of week
  // and year take two bytes, low one first, so 0x2024 appears as 24 20.
  EXPECT_EQ(b, Bytes("\x03\x00\x24\x20\x05\x01\x14\x05\x09", 9));
  TimeStamp back;
  ASSERT_TRUE(ReadTimeStamp(reinterpret_cast<const std::uint8_t*>(b.data()), &back));
  EXPECT_EQ(back, (TimeStamp{2024, 5, 3, 1, 14, 5, 9}));

  Bytes bad;
  // Hour 100 needs three digits but has one byte. The refusal must leave the output empty, since
  // the frame builders then add nine zero bytes instead.
  EXPECT_FALSE(AppendTimeStamp(bad, {2024, 5, 3, 1, 100, 5, 9}));
  EXPECT_TRUE(bad.empty());
  // The month byte 0x1A has a low half of 10, so the whole stamp is refused.
  const std::uint8_t nibble[9] = {3, 0, 0x24, 0x20, 0x1A, 1, 0x14, 5, 9};
  EXPECT_FALSE(ReadTimeStamp(nibble, &back));
}

TEST(WireIdentity, FieldsStandAtTheColumnsTheProgramReads) {
  const std::string line = IdentityLine("VXN3", 33017, "2.14", {2024, 3, 2, 12, 9, 30, 0});
  ASSERT_EQ(line.size(), kIdentityLength);
  // atoi stops at the first character that is no digit, so the blank after the serial matters.
  EXPECT_EQ(std::atoi(line.c_str() + kIdentitySerialColumn), 33017);
  EXPECT_DOUBLE_EQ(std::strtod(line.c_str() + kIdentityVersionColumn, nullptr), 2.14);
  EXPECT_EQ(line.substr(kIdentityDateColumn, 19), "12.03.2024 09:30:00");

  // The program's own identity parser reads every field from it.
  CDeviceIdentity id(14, 40, 62);
  EXPECT_EQ(id.ParseLine(line), 0);
  EXPECT_EQ(id.GetSerial(), 33017);
  EXPECT_EQ(id.GetType(), DEVICE_VXN3);
  EXPECT_FLOAT_EQ(id.GetVersion(), 2.14f);
  EXPECT_EQ(id.GetDate().wYear, 2024);
  EXPECT_EQ(id.GetDate().wMonth, 3);
  EXPECT_EQ(id.GetDate().wHour, 9);
  EXPECT_EQ(id.GetDate().wMinute, 30);

  const Bytes f = IdentityFrame(line);
  EXPECT_EQ(f.size(), 89u);
  EXPECT_EQ(f.substr(0, 5), Bytes("!V\r\nr"));
  EXPECT_EQ(f.substr(5), line);
}

TEST(WireIdentity, LongTextsAreCutBeforeTheNextColumn) {
  // The model is cut to 13 characters, which leaves column 13 blank. The ten-digit serial fills
  // columns 14 to 23, and the firmware text is cut to ten characters.
  const std::string line =
      IdentityLine("A very long model name", 1234567890, "12345678901234", {2024, 1, 1, 1, 0, 0, 0});
  ASSERT_EQ(line.size(), kIdentityLength);
  EXPECT_EQ(line[kIdentitySerialColumn - 1], ' ');
  EXPECT_EQ(std::atoi(line.c_str() + kIdentitySerialColumn), 1234567890);
  EXPECT_EQ(line.substr(kIdentityDateColumn, 10), "01.01.2024");
}

TEST(WireDirectory, RecordColumnsReadBackAsTheProgramReadsThem) {
  // The text is "02A 01.05.2024 14:05:09 000010 0001F3" and CR LF, which gives the offsets used
  // below. Id and blocks are hexadecimal, date and time decimal.
  const std::string r = DirectoryRecord({0x2A, {2024, 5, 3, 1, 14, 5, 9}, 0x10, 0x1F3});
  ASSERT_EQ(r.size(), kDirectoryRecordSize);
  EXPECT_EQ(r[3], ' ');
  EXPECT_EQ(std::strtol(r.c_str(), nullptr, 16), 0x2A);
  EXPECT_EQ(std::atoi(r.c_str() + 4), 1);
  EXPECT_EQ(std::atoi(r.c_str() + 7), 5);
  EXPECT_EQ(std::atoi(r.c_str() + 10), 2024);
  EXPECT_EQ(std::atoi(r.c_str() + 15), 14);
  EXPECT_EQ(std::atoi(r.c_str() + 18), 5);
  EXPECT_EQ(std::atoi(r.c_str() + 21), 9);
  EXPECT_EQ(std::strtol(r.c_str() + 24, nullptr, 16), 0x10);
  EXPECT_EQ(std::strtol(r.c_str() + 31, nullptr, 16), 0x1F3);

  EXPECT_EQ(DirectoryCountText(0), "000");
  EXPECT_EQ(DirectoryCountText(42), "042");
  EXPECT_EQ(DirectoryCountText(997), "997");
  // 998 stands for a log of more than 997 records, so it is not an exact count.
  EXPECT_EQ(DirectoryCountText(999), "998");
}

TEST(WireDeviceText, TenNumbersAtTenCharacterStepsNeverRunTogether) {
  const Bytes f = DeviceTextFrame({12345, -7, 0, 999999999, 1234567890, -123456789, 5, 6, 7, 8});
  ASSERT_EQ(f.size(), kDeviceTextFrameSize);
  // Values too wide for their field are clamped: 1234567890 to nine digits, -123456789 to a sign
  // and eight digits.
  const long expected[] = {12345, -7, 0, 999999999, 999999999, -99999999, 5, 6, 7, 8};
  // For i = 0 the offset points at CR LF, which atol skips as white space.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(std::atol(f.c_str() + 2 + 10 * i), expected[i]) << i;
  // The first field is the narrow one.
  EXPECT_EQ(std::atol(DeviceTextFrame({123456789}).c_str() + 2), 99999999);
}

TEST(WireFrames, CountedFramesHaveTheLengthsOfTheTable) {
  // 13 floats are 10 sensor values and three extra ones, so the count byte says 10 and the size is
  // 4 + 1 + 13 * 4 = 57.
  const std::vector<float> sample(13, 1.5f);
  const Bytes f = SampleFrame('?', sample);
  EXPECT_EQ(f.size(), 17u + 4 * 10);
  EXPECT_EQ(static_cast<std::uint8_t>(f[4]), 10);
  EXPECT_FLOAT_EQ(ReadFloat(reinterpret_cast<const std::uint8_t*>(f.data()) + 5), 1.5f);

  // Twelve equal values show the change of type between words 10 and 11, at indexes 9 and 10.
  std::vector<double> zeros(12, 100.0);
  const Bytes z = ZeroValuesFrame('?', zeros);
  ASSERT_EQ(z.size(), 5u + 4 * 12);
  const auto* p = reinterpret_cast<const std::uint8_t*>(z.data()) + 5;
  EXPECT_EQ(ReadInt32(p + 4 * 9), 100);        // word 10: an int
  EXPECT_FLOAT_EQ(ReadFloat(p + 4 * 10), 100.0f);  // word 11: a float

  // Group 2 shifted by 5 is 0x40; with value 5 it gives 0x45.
  EXPECT_EQ(StateFrame('?', kGroupPhase, 5), Bytes("?C\r\n\x45"));
  // Code 6 with the write flag is 0x86.
  EXPECT_EQ(SetParameterCommand(6, 0), Bytes("?P\r\n\x86\0\0\0\0", 9));
  EXPECT_EQ(LogCommand('i', 7), Bytes("?L\r\ni007"));
  EXPECT_EQ(FactorTypesFrame({1, 2}), Bytes("!a\r\nr\x02\x01\x02"));
}

}  // namespace
}  // namespace instrument_sim::wire

namespace {

TEST(WireIdentity, TheModelNamedInTheLineIsTheOneItsSerialStandsFor) {
  // The program names the type by the serial; the line's own model text says the same.
  for (const int serial : {33017, 31017, 45001, 500}) {
    instrument_sim::Config config;
    // Only the serial differs from the default configuration, so the model text has to follow from
    // it.
    config.serial = serial;
    const instrument_sim::Engine engine(config);
    const std::string line = engine.IdentityText();
    CDeviceIdentity id(14, 40, 62);
    id.ParseLine(line);
    std::string name;
    id.GetTypeName(name);
    // Searches back from column 13, the last one before the serial, to drop the padding. A blank
    // field gives npos, and npos + 1 wraps to 0, which yields an empty model.
    const std::string model =
        line.substr(0, line.find_last_not_of(' ', instrument_sim::wire::kIdentitySerialColumn - 1) + 1);
    EXPECT_EQ(model, name) << serial;
  }
}

}  // namespace
