#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/port_io.h"

using platform::SimulatedAdc;

namespace {

// Clocks the converter pair the way the acquisition's A/D read does, without
// its delays: for k = 1..8 a start pulse, then 12 bit times with the command
// bits, each bit's status read after the rising clock edge.
struct Readings {
  std::array<int, 17> r{};  // r[1..16]
};
Readings ClockAllChannels(WORD base) {
  Readings out;
  for (int k = 1; k <= 8; ++k) {
    int v = platform::Inp(base);
    v |= 0x03;
    platform::Outp(base, static_cast<BYTE>(v));
    platform::Outp(base, static_cast<BYTE>(v & ~0x01));
    platform::Outp(base, static_cast<BYTE>(v));
    const int bits[12] = {1, (k & 1) != 0, (k & 4) != 0, (k & 2) != 0, 1, 1, 1, 0, 1, 1, 1, 1};
    int a = 0, b = 0;
    for (int bit : bits) {
      v &= ~0x02;
      platform::Outp(base, static_cast<BYTE>(v));
      v = bit ? (v | 0x01) : (v & ~0x01);
      platform::Outp(base, static_cast<BYTE>(v));
      v |= 0x02;
      platform::Outp(base, static_cast<BYTE>(v));
      a <<= 1;
      b <<= 1;
      const int status = platform::Inp(base + 1);
      if (status & 0x10) a += 1;
      if (status & 0x20) b += 1;
    }
    out.r[k] = a;
    out.r[8 + k] = b;
  }
  return out;
}

// The presence test of the system configuration: a port answers when a 1
// written to it reads back.
bool PortAnswers(WORD port) {
  const int first = platform::Inp(port);
  platform::Outp(port, 1);
  const int second = platform::Inp(port);
  platform::Outp(port, static_cast<BYTE>(first));
  return second == 1;
}

class PortIoTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::InstallPortIo(nullptr); }
};

}  // namespace

TEST_F(PortIoTest, SimulatedConverterGivesBackEveryConfiguredInput) {
  auto adc = std::make_shared<SimulatedAdc>(0x378);
  for (int input = 1; input <= 8; ++input) {
    adc->SetInput(0, input, static_cast<std::uint16_t>(100 * input + 7));
    adc->SetInput(1, input, static_cast<std::uint16_t>(4095 - input));
  }
  adc->SetInput(0, 3, 0xFFFF);  // kept to 12 bits
  platform::InstallPortIo(adc);
  // The first read after power-up and every later one give the same mapping.
  for (int round = 0; round < 2; ++round) {
    const Readings got = ClockAllChannels(0x378);
    for (int k = 1; k <= 8; ++k) {
      EXPECT_EQ(got.r[k], k == 3 ? 4095 : 100 * k + 7) << "round " << round << " r" << k;
      EXPECT_EQ(got.r[8 + k], 4095 - k) << "round " << round << " r" << 8 + k;
    }
  }
  EXPECT_EQ(adc->Conversions(), 16);
}

TEST_F(PortIoTest, ChangedInputShowsAtTheNextRead) {
  auto adc = std::make_shared<SimulatedAdc>(0x278);
  adc->SetInput(1, 6, 2048);
  platform::InstallPortIo(adc);
  EXPECT_EQ(ClockAllChannels(0x278).r[14], 2048);
  adc->SetInput(1, 6, 100);
  EXPECT_EQ(ClockAllChannels(0x278).r[14], 100);
  EXPECT_EQ(ClockAllChannels(0x278).r[1], 0);
}

TEST_F(PortIoTest, PresenceTestAnswersOnlyAtTheConvertersPort) {
  // A converter at the last address: the first two candidates do not answer.
  platform::InstallPortIo(std::make_shared<SimulatedAdc>(0x278));
  EXPECT_FALSE(PortAnswers(0x3bc));
  EXPECT_FALSE(PortAnswers(0x378));
  EXPECT_TRUE(PortAnswers(0x278));
  EXPECT_EQ(platform::Inp(0x278), 0);  // the first byte was written back
  EXPECT_EQ(platform::Inp(0x3bc), 0xFF);
}

TEST_F(PortIoTest, WithoutPortAccessEveryCallFailsCleanly) {
  auto noDevice = std::make_shared<platform::DevPortIo>("/nonexistent/port");
  EXPECT_FALSE(noDevice->Available());
  platform::InstallPortIo(noDevice);
  EXPECT_EQ(platform::Inp(0x378), platform::kNoPort);
  EXPECT_FALSE(platform::Outp(0x378, 1));
  EXPECT_FALSE(PortAnswers(0x378));
  platform::InstallPortIo(std::make_shared<platform::NoPortIo>());
  EXPECT_EQ(platform::Inp(0x379), platform::kNoPort);
  // Installing null brings back the system's implementation.
  platform::InstallPortIo(nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<platform::DevPortIo>(platform::ActivePortIo()), nullptr);
}
