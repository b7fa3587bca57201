// The KDX unit's settings under Velmora's own key.
#include <gtest/gtest.h>

#include <string>

#include "data/datei.h"
#include "data/globals.h"
#include "data/registry_key.h"

namespace {

// ASSERT_TRUE returns from this helper alone, so after a failed write the calling test still runs
// on.
void Put(HKEY root, const std::string& path, const char* name, const std::string& text) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create(root, path));
  ASSERT_TRUE(key.WriteString(name, text));
}

}  // namespace

TEST(KdxUnitSettings, SaveThenLoadGivesTheValuesBack) {
  g_Method.m_nUnitDesorptionTemperature = 215;
  g_Method.m_nUnitInjectionTemperature = 175;
  g_Method.m_nSammelFluss = 250;
  g_nKdxPort = 3;
  g_szKdxBaudrate = "115200";
  ASSERT_EQ(CDatei::SaveKdxSettings(), 0);
  // Overwritten between save and load, so that the checks below can pass only on values that came
  // back from the store.
  g_Method.m_nUnitDesorptionTemperature = 0;
  g_Method.m_nUnitInjectionTemperature = 0;
  g_Method.m_nSammelFluss = 0;
  g_nKdxPort = 0;
  g_szKdxBaudrate.clear();
  // No key under the local machine: the user's values are read all the same.
  ASSERT_EQ(CDatei::LoadKdxSettings(), 0);
  EXPECT_EQ(g_Method.m_nUnitDesorptionTemperature, 215);
  EXPECT_EQ(g_Method.m_nUnitInjectionTemperature, 175);
  EXPECT_EQ(g_Method.m_nSammelFluss, 250);
  EXPECT_EQ(g_nKdxPort, 3);
  EXPECT_EQ(g_szKdxBaudrate, "115200");
}

// Sammelzeit stands only under the machine and gives 90. Reinigungszeit stands under both roots,
// and the user's 50 wins over the machine's 45. The cooling time stands under neither and becomes
// 240.
TEST(KdxUnitSettings, LoadTakesUserThenMachineThenDefault) {
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Sammelzeit", "90");
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Reinigungszeit", "45");
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "Reinigungszeit", "50");
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "ComPort", "0");
  // A baud rate text longer than its field, or not a number, is not taken.
  Put(HKEY_CURRENT_USER, kDefaultKdxSettingsKey, "Baudrate", std::string(300, '9'));
  Put(HKEY_LOCAL_MACHINE, kDefaultKdxSettingsKey, "Baudrate", "fast");
  ASSERT_EQ(CDatei::LoadKdxSettings(), 0);
  EXPECT_EQ(g_Method.m_nUnitSamplingTime, 90);
  EXPECT_EQ(g_Method.m_nUnitCleaningTime, 50);
  EXPECT_EQ(g_Method.m_nUnitCoolingTime, 240);
  EXPECT_EQ(g_Method.m_nVentilConfig, 0);
  // The stored ComPort of 0 is not kept, and with both baud rate texts refused the rate ends as
  // 57600.
  EXPECT_EQ(g_nKdxPort, 1);
  EXPECT_EQ(g_szKdxBaudrate, "57600");
}

// Needs both roots without the key, so nothing the tests above store may remain. The load then
// reports -1 and stores no defaults over 77 and 9.
TEST(KdxUnitSettings, LoadWithoutAnyKeyChangesNothing) {
  g_Method.m_nUnitSamplingTime = 77;
  g_nKdxPort = 9;
  EXPECT_EQ(CDatei::LoadKdxSettings(), -1);
  EXPECT_EQ(g_Method.m_nUnitSamplingTime, 77);
  EXPECT_EQ(g_nKdxPort, 9);
}
