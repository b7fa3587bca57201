/*
 * Checks what CDatei's LoadSystemConfig and SaveSystemConfig do with the registry, using the data
 * globals as the result. Each test puts values into the machine root, loads, and then compares
 * globals, return codes and the messages collected in ui. The port test also swaps the port access
 * object, and the save test reads back what reached the user root. Values, globals and messages
 * persist between loads within one test, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "data/reg_lookup.h"
#include "data/string_ids.h"
#include "data_fixture.h"
#include "platform/port_io.h"
#include "platform/testing/test_support.h"

namespace {

class SysConfigTest : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    // The key path comes from the string resource or its default, so the tests write under the
    // same key the code under test reads.
    path = KeyPathFromResource(IDS_SYSCONFIG_KEY, kDefaultSysConfigKey);
    g_szProgramDir = velmora::testing::TestDir();
  }
  void TearDown() override {
    // Port access and the Windows version are global; left set, they would make the next test
    // search for a port.
    platform::InstallPortIo(nullptr);
    g_nWinVersion = 0;
    DataModelTest::TearDown();
  }
  // Writes to the machine root only, so anything found later in the user root must come from
  // SaveSystemConfig.
  void Machine(const std::string& name, const std::string& text) {
    PutText(HKEY_LOCAL_MACHINE, path, name, text);
  }
  std::string path;
  CDatei datei;
};

}  // namespace

TEST_F(SysConfigTest, EmptyRegistryGivesTheDefaultInstallation) {
  ASSERT_EQ(datei.LoadSystemConfig(), 0);
  EXPECT_EQ(g_nChannels, 14);
  EXPECT_EQ(g_nSensors, 14);
  EXPECT_EQ(g_pMessDaten->GetRowHi(), 86400);
  EXPECT_EQ(g_nDeviceType, 34);
  EXPECT_EQ(g_nAdcPort, 0x378);
  EXPECT_EQ(g_Method.m_fChamberFlow, 400.0f);
  EXPECT_EQ(g_Method.m_fInjectionFlow, 400.0f);
  EXPECT_EQ(g_szDataRoot, velmora::testing::TestDir());
  EXPECT_EQ(g_szLastMeasPath, g_szDataRoot + "/Messung/");
  EXPECT_EQ(g_szLastMusterPath, g_szDataRoot + "/Muster/");
  EXPECT_EQ(g_szNetDir, g_szDataRoot + "/Neuro/");
  EXPECT_EQ(g_szBaudrate, "57600");
  EXPECT_EQ(g_nInstrumentPort, 1);
  EXPECT_EQ(g_szDeviceName, "VXN 3");
  EXPECT_EQ(g_nPhaseValves[4], 6);
  EXPECT_EQ(g_nPhaseFlow[1], 600);
  EXPECT_EQ(g_fDilutionState2, 300.0f);
  EXPECT_EQ(g_fDilutionState1, 60.0f);
  EXPECT_EQ(g_pSensorValue->GetAt(1), 220000.0f);
  EXPECT_EQ(g_pSensorName->GetString(4), "MX07");
  EXPECT_EQ(g_pSensorText->GetString(4), "hydrogen");
  EXPECT_EQ(g_pSensorName->GetString(14), "Autosampler");
  EXPECT_EQ(g_pSensorChannel->GetAt(14), 14);
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(SysConfigTest, SixteenChannelsAndSensorTexts) {
  Machine("maximale Anzahl der Kanale", "16");
  Machine("Sensor1", "500   Name1   some  description");
  // A value without a name counts as given: name and text become empty instead of taking the
  // default sensor's.
  Machine("Sensor2", "1234");
  // The name of 20 letters is cut to 15, and the description of 32 characters to 22.
  Machine("Sensor3", "7 ABCDEFGHIJKLMNOPQRST description that is far too long");
  // Text that is no number reads as 0 and raises no error.
  Machine("Sensor4", "x y z");
  // The method does not take this entry as it stands: 150 arrives as 250.
  Machine("Injizieren - durchFluss", "150");
  ASSERT_EQ(datei.LoadSystemConfig(), 0);
  EXPECT_EQ(g_nSensors, 16);
  EXPECT_EQ(g_pSensorValue->GetAt(1), 500.0f);
  EXPECT_EQ(g_pSensorName->GetString(1), "Name1");
  EXPECT_EQ(g_pSensorText->GetString(1), "some  description");
  EXPECT_EQ(g_pSensorValue->GetAt(2), 1234.0f);
  EXPECT_EQ(g_pSensorName->GetString(2), "");
  EXPECT_EQ(g_pSensorText->GetString(2), "");
  EXPECT_EQ(g_pSensorName->GetString(3), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(g_pSensorText->GetString(3).size(), 22u);
  EXPECT_EQ(g_pSensorValue->GetAt(4), 0.0f);
  EXPECT_EQ(g_pSensorName->GetString(15), "N/A");
  EXPECT_EQ(g_pSensorValue->GetAt(15), 1.0f);
  EXPECT_EQ(g_pSensorValue->GetAt(16), 0.0f);
  EXPECT_EQ(g_pSensorName->GetString(16), "");
  EXPECT_EQ(g_Method.m_fInjectionFlow, 250.0f);
}

TEST_F(SysConfigTest, NonsenseChannelCountFallsBackWithAMessage) {
  // Both values are out of range, so each is replaced by its default and reported once, giving two
  // messages while the load still returns 0.
  Machine("maximale Anzahl der Kanale", "40");
  Machine("maximale Anzahl der Datenvektoren", "-1");
  ASSERT_EQ(datei.LoadSystemConfig(), 0);
  EXPECT_EQ(g_nChannels, 14);
  EXPECT_EQ(g_nMaxDataVectors, 86400);
  EXPECT_EQ(g_nSensors, 14);
  EXPECT_EQ(ui.count(), 2u);
  EXPECT_EQ(ui.last().stringId, IDS_LIMIT_REPLACED);
}

// Where direct port access is allowed the converter's port is searched; when
// none answers, the rest of the configuration is still loaded.
TEST_F(SysConfigTest, PortSearch) {
  g_nWinVersion = 1;
  Machine("Schnittstelle A/D-Wandler", "4");
  Machine("Geraete Name", "LMX 1");
  Machine("Monitoring - durchFluss", "123");
  platform::InstallPortIo(std::make_shared<platform::SimulatedAdc>(0x378));
  EXPECT_EQ(datei.LoadSystemConfig(), 0);
  // The stored interface was 4; the 5 comes from the search that found the converter at 0x378.
  EXPECT_EQ(g_nAdcInterface, 5);
  EXPECT_EQ(g_nAdcPort, 0x378);

  platform::InstallPortIo(std::make_shared<platform::NoPortIo>());
  EXPECT_EQ(datei.LoadSystemConfig(), 1);
  // Exactly one message also shows that the successful search before it raised none.
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, IDS_NO_PARALLEL_PORT);
  EXPECT_EQ(g_nSensors, 14);
  EXPECT_EQ(g_pSensorName->GetString(1), "MX10");
  EXPECT_EQ(g_nPhaseFlow[0], 123);
  EXPECT_EQ(g_szDeviceName, "LMX 1");

  // Without direct port access no port is touched.
  g_nWinVersion = 0;
  // The message of the failed search would still be counted. NoPortIo stays installed, so a result
  // of 0 means the search was skipped.
  ui.Clear();
  EXPECT_EQ(datei.LoadSystemConfig(), 0);
  EXPECT_EQ(ui.count(), 0u);
}

// Values taken from the installation are not copied into the user root
// unless the program changed them.
TEST_F(SysConfigTest, SaveWritesOnlyWhatTheUserRootHeldOrTheProgramChanged) {
  Machine("ComPort", "3");
  Machine("Monitoring - durchFluss", "50");
  ASSERT_EQ(datei.LoadSystemConfig(), 0);
  ASSERT_EQ(datei.SaveSystemConfig(), 0);
  // The list mixes values held in the machine root with pure defaults; neither kind may be
  // written.
  for (const char* name : {"ComPort", "Baudrate", "Monitoring - durchFluss", "Injizieren - durchFluss", "Geraete Typ"})
    EXPECT_EQ(UserText(path, name), "<none>") << name;

  g_nInstrumentPort = 4;
  g_szBaudrate = "19200";
  g_nDeviceType = 1;
  ASSERT_EQ(datei.SaveSystemConfig(), 0);
  EXPECT_EQ(UserText(path, "ComPort"), "4");
  EXPECT_EQ(UserText(path, "Baudrate"), "19200");
  EXPECT_EQ(UserText(path, "Geraete Typ"), "1");
  EXPECT_EQ(UserText(path, "Monitoring - durchFluss"), "<none>");

  // After the reload the user root wins for ComPort, 4 over the machine's 3, while the flow of 50
  // still comes from the machine root.
  ASSERT_EQ(datei.LoadSystemConfig(), 0);
  EXPECT_EQ(g_nInstrumentPort, 4);
  EXPECT_EQ(g_nPhaseFlow[0], 50);
  EXPECT_EQ(ui.count(), 0u);
}
