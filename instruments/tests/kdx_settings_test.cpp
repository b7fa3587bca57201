#include "instruments/kdx_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/registry_race.h"

namespace {

DWORD ValueCount(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD values = 0;
  RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                  nullptr);
  RegCloseKey(key);
  return values;
}

}  // namespace

TEST(KdxSettings, SharedKeyIsCompletedOnceWithDefaults) {
  { CKdxSettings s; }
  EXPECT_EQ(ValueCount(kKdxSharedDefaultKey), 20u);
  EXPECT_EQ(ValueCount(kKdxSharedSettingsKey), 1u);
  EXPECT_EQ(ValueCount(kKdxSharedKey), 2u);
  CRegistryKey key;
  std::string v;
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKdxSharedDefaultKey));
  EXPECT_TRUE(key.ReadString("Desorbtionszeit", v));
  EXPECT_EQ(v, "110");
  ASSERT_TRUE(key.WriteString("Abkuehlzeit", "999"));
  key.Close();
  { CKdxSettings s; }  // existing values are kept
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKdxSharedDefaultKey));
  EXPECT_TRUE(key.ReadString("Abkuehlzeit", v));
  EXPECT_EQ(v, "999");
  key.Close();
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKdxSharedSettingsKey));
  EXPECT_TRUE(key.ReadString("ActiveConfig", v));
  EXPECT_EQ(v, "default");
}

// Velmora and the terminal record the unit's port in the key they share, as a
// port with its baud rate: whoever reads them meanwhile never gets the port of
// one program with the baud rate of the other.
TEST(KdxSettings, PortAndBaudRateAreSavedTogether) {
  { CKdxSettings s; }
  const auto seen = velmora::testing::WatchTwoWriters(
      [](int who) {
        CKdxSettings s;
        return s.SavePort(who ? "COM5" : "COM1", who ? 19200 : 57600) == 1;
      },
      300, "KDX Vedozodi", {"ComPort", "Baudrate"});
  const std::set<std::vector<std::string>> whole{{"0", ""}, {"COM1", "57600"}, {"COM5", "19200"}};
  for (const auto& pair : seen) EXPECT_TRUE(whole.count(pair)) << pair.front() << " with " << pair.back();
}
