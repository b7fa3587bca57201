/*
 * Checks how COM numbers become device paths, from the registry key and from the entries of a
 * device folder. Most checks use a made-up device folder inside the test's own folder, so the
 * machine's real ports do not matter. SetValue writes to the same key that the code under test
 * reads, and the per-test registry keeps those mappings from reaching the next test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com_ports.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/serial_line.h"
#include "platform/testing/test_support.h"

using platform::ComPort;

namespace {

// Returns void because the ASSERT macros need it; a failure here ends only this helper, not the
// calling test.
void SetValue(const char* name, DWORD type, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, platform::kComPortsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating NUL, as is usual for REG_SZ data.
  ASSERT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A device folder with the given entries (only their names matter).
std::string FakeDevDir(std::initializer_list<const char*> names) {
  const std::string dir = velmora::testing::TestDir() + "/dev";
  std::filesystem::create_directories(dir);
  // The temporary stream creates an empty file and closes it at once.
  for (const char* n : names) std::ofstream(dir + "/" + n);
  return dir;
}

}  // namespace

TEST(ComPorts, DefaultPathWithoutMappingOrDevice) {
  EXPECT_EQ(platform::ComPortPath(0), "");
  EXPECT_EQ(platform::ComPortPath(-3), "");
  const std::string dev = FakeDevDir({});
  // The path is derived from the number alone, COM n being ttyS(n-1), so the device need not
  // exist.
  EXPECT_EQ(platform::detail::ComPortPathIn(1, dev), dev + "/ttyS0");
  EXPECT_EQ(platform::detail::ComPortPathIn(12, dev), dev + "/ttyS11");
  EXPECT_TRUE(platform::detail::EnumerateComPortsIn(dev).empty());
}

TEST(ComPorts, RegistryMappingWinsAndOnlyValidEntriesCount) {
  // ttyS1x must be ignored, as its suffix is not a plain number.
  const std::string dev = FakeDevDir({"ttyS0", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS1x"});
  SetValue("COM3", REG_SZ, "/dev/pts/7");
  SetValue("com12", REG_SZ, dev + "/ttyUSB0");  // names are case-insensitive
  SetValue("COM4", REG_SZ, "relative/path");  // not a device path
  SetValue("COM5", REG_DWORD, "");            // wrong type
  SetValue("COM05", REG_SZ, "/dev/x");        // not a port name
  SetValue("Modem", REG_SZ, "/dev/y");
  EXPECT_EQ(platform::detail::ComPortPathIn(3, dev), "/dev/pts/7");
  // The relative path is rejected, so COM4 falls back to its default, ttyS3.
  EXPECT_EQ(platform::detail::ComPortPathIn(4, dev), dev + "/ttyS3");
  // The highest number taken by a mapping or a ttyS device is 12, so the unmapped ttyUSB1 gets 13
  // and ttyACM0 gets 14.
  const std::vector<ComPort> expected = {
      {1, dev + "/ttyS0"},      // ttyS<k> is COM k+1 ...
      {3, "/dev/pts/7"},        // ... unless the key names that number (ttyS2 drops out)
      {4, dev + "/ttyS3"},
      {12, dev + "/ttyUSB0"},   // a mapped device is not numbered again
      {13, dev + "/ttyUSB1"},   // USB and ACM devices above every other number
      {14, dev + "/ttyACM0"},
  };
  EXPECT_EQ(platform::detail::EnumerateComPortsIn(dev), expected);
  // Looking up one port has to agree with the listing for each entry.
  for (const ComPort& p : expected) EXPECT_EQ(platform::detail::ComPortPathIn(p.number, dev), p.path);
}

TEST(ComPorts, AMappedPseudoTerminalOpensAsItsComPort) {
  platform::PseudoTerminal pty;
  ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
  SetValue("COM7", REG_SZ, pty.SlavePath());
  platform::SerialLine line;
  ASSERT_EQ(line.Open(platform::ComPortPath(7)), ERROR_SUCCESS);
  ASSERT_EQ(line.Write("!V\r\n", 4, nullptr, 5000), ERROR_SUCCESS);
  std::string got;
  EXPECT_EQ(pty.ReadUntil(&got, "\r\n", 5000), ERROR_SUCCESS);
  // The carriage return and line feed arrive unchanged, so the line must not translate line ends.
  EXPECT_EQ(got, "!V\r\n");
}
