#include "instruments/kdx_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/datei.h"
#include "data/globals.h"
#include "platform/registry.h"
#include "platform/testing/registry_race.h"

namespace {

void Put(HKEY root, const std::string& path, const char* name, const std::string& text) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create(root, path));
  ASSERT_TRUE(key.WriteString(name, text));
}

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

TEST(KdxSettings, SaveThenLoadGivesTheValuesBack) {
  g_Method.m_nUnitDesorptionTemperature = 215;
  g_Method.m_nUnitInjectionTemperature = 175;
  g_Method.m_nSammelFluss = 250;
  g_nKdxPort = 3;
  g_szKdxBaudrate = "115200";
  ASSERT_EQ(SaveKdxSettings(), 0);
  g_Method.m_nUnitDesorptionTemperature = 0;
  g_Method.m_nUnitInjectionTemperature = 0;
  g_Method.m_nSammelFluss = 0;
  g_nKdxPort = 0;
  g_szKdxBaudrate.clear();
  // No key under the local machine: the user's values are read all the same.
  ASSERT_EQ(LoadKdxSettings(), 0);
  EXPECT_EQ(g_Method.m_nUnitDesorptionTemperature, 215);
  EXPECT_EQ(g_Method.m_nUnitInjectionTemperature, 175);
  EXPECT_EQ(g_Method.m_nSammelFluss, 250);
  EXPECT_EQ(g_nKdxPort, 3);
  EXPECT_EQ(g_szKdxBaudrate, "115200");
}

TEST(KdxSettings, LoadTakesUserThenMachineThenDefault) {
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Sammelzeit", "90");
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Reinigungszeit", "45");
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "Reinigungszeit", "50");
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "ComPort", "0");
  // A baud rate text longer than its field, or not a number, is not taken.
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "Baudrate", std::string(300, '9'));
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Baudrate", "fast");
  ASSERT_EQ(LoadKdxSettings(), 0);
  EXPECT_EQ(g_Method.m_nUnitSamplingTime, 90);
  EXPECT_EQ(g_Method.m_nUnitCleaningTime, 50);
  EXPECT_EQ(g_Method.m_nUnitCoolingTime, 240);
  EXPECT_EQ(g_Method.m_nVentilConfig, 0);
  EXPECT_EQ(g_nKdxPort, 1);
  EXPECT_EQ(g_szKdxBaudrate, "57600");
}

TEST(KdxSettings, LoadWithoutAnyKeyChangesNothing) {
  g_Method.m_nUnitSamplingTime = 77;
  g_nKdxPort = 9;
  EXPECT_EQ(LoadKdxSettings(), -1);
  EXPECT_EQ(g_Method.m_nUnitSamplingTime, 77);
  EXPECT_EQ(g_nKdxPort, 9);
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
