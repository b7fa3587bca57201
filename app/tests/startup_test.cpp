// Start-up and both shut-down roads with the real layers, against the test's
// own registry, and with the instrument and the KDX unit on their simulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "app/wiring.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "instruments/acquisition_ports.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "platform/com_ports.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "tools/instrument-sim/pty_runner.h"
#include "tools/kdx-sim/unit_runner.h"

using namespace velmora::app;

namespace {

// Creates the key under the user root if it is missing and stores the value as text. A failed
// assertion leaves this helper only; the calling test goes on.
void SetText(const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // EXPECT rather than ASSERT, so that the key is closed even when the write fails.
  EXPECT_EQ(CDatei::SetRegValue(key, name, value, 0), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Makes COMn the device at path.
void MapComPort(int n, const std::string& path) {
  // MapComPort(11, path) writes the value COM11. This only names the device; SetInstrumentPort or
  // SetKdxPort must also choose the number before the program uses it.
  SetText(platform::kComPortsKey, ("COM" + std::to_string(n)).c_str(), path);
}

void SetInstrumentPort(int port) { SetText(kDefaultSysConfigKey, "ComPort", std::to_string(port)); }
void SetKdxPort(int port, const std::string& baud) {
  SetText(kDefaultKdxSettingsKey, "ComPort", std::to_string(port));
  SetText(kDefaultKdxSettingsKey, "Baudrate", baud);
}

class RealShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    velmora::testing::ResetShellState();
    InstallHooks(nullptr, nullptr, nullptr);  // the real layers
    // Without values both ports default to COM1: none is configured here.
    SetInstrumentPort(0);
    // Port 0 stands for no port. Tests that need a device overwrite these values before they call
    // Start().
    SetKdxPort(0, "19200");
  }
  void TearDown() override { End(); }
  // Registry values must be written before this call, because InitInstance reads them. After End()
  // it may be called again in the same test, which is how the tests look at a second start on the
  // stored settings.
  bool Start() {
    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    return app->InitInstance({"velmora", "-lang:e"});
  }
  // ExitInstance runs before the object is destroyed. The null check lets TearDown call this after
  // a test that has already ended the program itself. Pointers to the frame must not be used
  // afterwards.
  void End() {
    if (app) app->ExitInstance();
    app.reset();
  }
  std::unique_ptr<CVelmoraApp> app;
  velmora::testing::RecordingUiServices ui;
};

}  // namespace

TEST_F(RealShell, SettingsConfigurationAndUnitParametersSavedAtEitherEndComeBackAtTheNextStart) {
  struct Road {
    const char* name;
    std::function<void(CVelmoraApp&)> end;
    DWORD methods;
    UINT tickedMethod, tickedProjection;
  };
  // The two roads use different methods and menu ticks, so the second round cannot pass on
  // settings that the first one stored.
  const Road roads[] = {
      {"exit command", [](CVelmoraApp& a) { a.OnAppExit(); }, ALGO_EUKLID | ALGO_LDA, 32777, 32825},
      {"closing the window", [](CVelmoraApp& a) { a.Frame()->close(); }, ALGO_KORRELATION | ALGO_PCA, 32808,
       32778},
  };
  // Makes the stored numbers differ by round: the flow is 121 and then 122, the sampling time 71
  // and then 72.
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ++n;
    ASSERT_TRUE(Start());
    ASSERT_NE(g_pMessDaten, nullptr);
    ASSERT_NE(g_pMethodDone, nullptr);
    ASSERT_NE(g_pRecentPatternFiles, nullptr);
    g_MethodFlags = road.methods;                 // program settings
    g_nPhaseFlow[3] = 120 + n;                    // system configuration
    g_Method.m_nUnitSamplingTime = 70 + n;        // unit parameters
    // The newest file stands first. In the second round the list already holds b.mus and a1.mus;
    // adding a2.mus and then b.mus again must give b.mus, a2.mus, so a file added twice has to
    // move to the front. Older entries may follow, which is why the size is checked with "at least
    // 2".
    g_pRecentPatternFiles->Add("/data/p/a" + std::to_string(n) + ".mus");
    g_pRecentPatternFiles->Add("/data/p/b.mus");
    road.end(*app);
    // The data is gone with either end.
    EXPECT_EQ(g_pMessDaten, nullptr);
    EXPECT_EQ(g_pMethodDone, nullptr);
    EXPECT_EQ(g_pRecentPatternFiles, nullptr);
    End();

    // These globals outlive the program object. Clearing them makes sure that the values checked
    // below come from the registry and not from memory.
    g_MethodFlags = 0;
    g_nPhaseFlow[3] = 0;
    g_Method.m_nUnitSamplingTime = 0;
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_MethodFlags, road.methods);
    EXPECT_TRUE(app->Frame()->IsChecked(road.tickedMethod));
    EXPECT_TRUE(app->Frame()->IsChecked(road.tickedProjection));
    EXPECT_EQ(g_nPhaseFlow[3], 120 + n);
    EXPECT_EQ(g_Method.m_nUnitSamplingTime, 70 + n);
    ASSERT_NE(g_pRecentPatternFiles, nullptr);
    ASSERT_GE(g_pRecentPatternFiles->GetSize(), 2);
    EXPECT_EQ((*g_pRecentPatternFiles)[0], "/data/p/b.mus");
    EXPECT_EQ((*g_pRecentPatternFiles)[1], "/data/p/a" + std::to_string(n) + ".mus");
    End();
  }
}

// Either end runs in the program's event loop, as the operator ends it: the
// settings are written once, from the live data, and each unsaved document
// is asked about once.
TEST_F(RealShell, EitherEndStoresTheLiveZeroValuesAndChannelFlagsAndAsksOnce) {
  const std::pair<const char*, std::function<void(CVelmoraApp&)>> roads[] = {
      {"exit command", [](CVelmoraApp& a) { a.Frame()->ExecuteCommand(ID_APP_EXIT); }},
      {"closing the window", [](CVelmoraApp& a) { a.Frame()->close(); }},
  };
  int n = 0;
  for (const auto& [name, end] : roads) {
    SCOPED_TRACE(name);
    ++n;
    ASSERT_TRUE(Start());
    ASSERT_NE(g_pDNull, nullptr);
    std::vector<std::string> live;
    // Channels count from 1 to 14. In the first round channel 3 gets 3001 and flag 0, which gives
    // the text "3001.000000/0"; channels 6, 9 and 12 also get flag 0. The zeros matter because a
    // store that skipped them would leave another value to be read.
    for (int c = 1; c <= 14; ++c) {
      g_pDNull->SetAt(1000.0 * c + n, c);
      g_pKanalFlag->SetAt(c % 3 == 0 ? 0 : 1, c);
      live.push_back(std::to_string(1000.0 * c + n) + "/" + std::to_string(c % 3 == 0 ? 0 : 1));
    }
    // Marks the measurement as unsaved, without which there would be nothing to ask about.
    g_bMessSaved = 0;
    ui.Clear();
    // Three answers are ready although one question is expected, so a repeated question is
    // answered and shows up in the count below.
    ui.QueueAnswers({IDNO, IDNO, IDNO});
    end(*app);
    // A guard against a shut-down that never ends the event loop: after 30 seconds the loop
    // returns 1 and the check for 0 fails, instead of the test hanging.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    std::size_t asked = 0;
    // The comparison adds 1 for a box with string 4095 and 0 for another, so other boxes do not
    // disturb the count.
    for (const auto& box : ui.boxes()) asked += box.stringId == 4095;
    EXPECT_EQ(asked, 1u);
    End();

    HKEY key = nullptr;
    // Reads the registry directly, without a new start, so that the defaults and corrections of a
    // start-up cannot hide what was stored.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kDefaultSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> stored;
    for (int c = 1; c <= 14; ++c) {
      // Both start at -1, which the live data does not contain, so a value that is missing from
      // the store cannot look like a stored zero.
      double dnull = -1;
      int flag = -1;
      CDatei::GetRegValue(key, ("dnull" + std::to_string(c)).c_str(), dnull, 0);
      CDatei::GetRegValue(key, ("kanalFlag" + std::to_string(c)).c_str(), flag, 0);
      stored.push_back(std::to_string(dnull) + "/" + std::to_string(flag));
    }
    RegCloseKey(key);
    EXPECT_EQ(stored, live);
  }
}

TEST_F(RealShell, ADamagedStoreIsReportedOnceAtStartUp) {
  // The machine root is read for what the user root lacks.
  platform::ResetRegistryStore();
  // The environment variable must be set, since a string cannot be built from a null pointer. The
  // 5000 letters written there are no database, which makes the machine store the damaged one.
  const std::string machine = std::string(std::getenv("QUORVEL_REGISTRY_DIR")) + "/machine.db";
  { std::ofstream(machine, std::ios::binary) << std::string(5000, 'Q'); }
  // Takes away messages left from before, so that the boxes counted below belong to this start.
  platform::TakeRegistryStoreMessages();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(Start());
  ::testing::internal::GetCapturedStderr();
  std::size_t shown = 0;
  for (const auto& box : ui.boxes()) shown += box.text.find("moved to") != std::string::npos;
  EXPECT_EQ(shown, 1u);
  // An empty result shows that start-up has fetched the message as well as shown it; otherwise a
  // later caller would report it again.
  EXPECT_EQ(platform::TakeRegistryStoreMessages(), "");
}

// Relies on SetUp having set both ports to 0. The progress control stays hidden because there is
// no unit.
TEST_F(RealShell, WithNoPortsConfiguredStartUpOpensNothing) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  EXPECT_FALSE(Instrument().IsOpen());
  EXPECT_FALSE(frame->m_bInstrumentPresent);
  EXPECT_FALSE(frame->m_bKdxPresent);
  EXPECT_FALSE(frame->Progress()->isVisible());
}

// The measurement a start leaves is an empty one that a save writes and a
// read takes back.
TEST_F(RealShell, AfterStartUpTheEmptyMeasurementSavesAndReadsBack) {
  ASSERT_TRUE(Start());
  EXPECT_GT(g_nMeasChannels, 0);
  // A new measurement takes its channel count from the sensors of the configuration.
  EXPECT_EQ(g_nMeasChannels, g_nSensors);
  EXPECT_FALSE(g_szMessFile.empty());
  EXPECT_EQ(g_pResultFlag->GetAt(0), -1);
  ASSERT_EQ(g_pEventList->size(), 1u);
  EXPECT_EQ(g_pPhase->GetAt(0), 6);  // zero gas
  EXPECT_EQ(g_bMessungRunning, 0);
  const std::string path = velmora::testing::TestDir() + "/fresh.nos";
  // Both file functions return 0 on success. The write must succeed before the read has a file to
  // work on, hence the ASSERT.
  ASSERT_EQ(CDatei::WriteMeasurementFile(path.c_str(), false), 0);
  EXPECT_EQ(CDatei::ReadMeasurementFile(path.c_str()), 0);
}

TEST_F(RealShell, InstrumentAndUnitOnTheirSimulatorsArePresentUntilTheWindowCloses) {
  // The simulators are declared before Start() and live until the test returns, so the devices are
  // still there when End() shuts the program down.
  instrument_sim::PtyRunner instrumentSim;
  std::string error;
  ASSERT_TRUE(instrumentSim.Start(&error)) << error;
  kdxsim::UnitRunner unitSim;
  ASSERT_EQ(unitSim.Start(), ERROR_SUCCESS);
  MapComPort(11, instrumentSim.SlavePath());
  MapComPort(12, unitSim.SlavePath());
  SetInstrumentPort(11);
  SetKdxPort(12, "19200");

  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  EXPECT_TRUE(frame->m_bInstrumentPresent);
  EXPECT_TRUE(Instrument().IsOpen());
  EXPECT_TRUE(frame->m_bKdxPresent);
  EXPECT_EQ(g_nKdxPort, 12);
  EXPECT_TRUE(frame->Progress()->isVisible());
  // The unit took the flag command (0, 1) of start-up.
  EXPECT_EQ(unitSim.WithEngine([](kdxsim::UnitEngine& e) { return e.flags(); }), 2);

  frame->close();
  // Checked before End(), because closing the window alone has to release the port.
  EXPECT_FALSE(Instrument().IsOpen());
  End();
}

// Port and baud rate are set as in the test with a working unit. The firmware number 2.2 is what
// differs, so it is the reason for the unit being absent.
TEST_F(RealShell, UnitWithTooOldAFirmwareCountsAsAbsent) {
  kdxsim::UnitConfig old;
  old.firmware = 2.2f;
  kdxsim::UnitRunner unitSim(old);
  ASSERT_EQ(unitSim.Start(), ERROR_SUCCESS);
  MapComPort(12, unitSim.SlavePath());
  SetKdxPort(12, "19200");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(app->Frame()->m_bKdxPresent);
  EXPECT_EQ(g_nKdxPort, 12);  // a unit switched off keeps its configured port
}

TEST_F(RealShell, TheRunStateReachesTheFrameFromAnyThreadWhileTheFrameExists) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  // A run names its file on the acquisition thread: the frame takes the title on its own thread.
  std::thread worker([] { CMessung().WriteFileHeader("/data/m/run.nos", 0); });
  worker.join();
  // The join ensures that the name has been sent; the title changes when this thread handles its
  // events. Without this call the old title would still stand.
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->windowTitle().startsWith("Velmora - /data/m/run.nos")) << frame->windowTitle().toStdString();
  AcquisitionPorts& ports = GetAcquisitionPorts();
  // The port is a function object, and calling an empty one would throw, so it is checked first.
  ASSERT_TRUE(ports.analyseViewShown);
  EXPECT_FALSE(ports.analyseViewShown());
  // Set without telling the port: the function must look at the current value at the time of the
  // call, not at one kept from start-up.
  g_nAnalyseView = 1;
  EXPECT_TRUE(ports.analyseViewShown());
  End();
  // The ports outlive the frame. They must be empty after the end, or a late call would reach a
  // frame that no longer exists.
  EXPECT_FALSE(ports.measurementFileNamed);
  EXPECT_FALSE(ports.analyseViewShown);
}

TEST_F(RealShell, StartUpWiresEveryPortAndTheEndEmptiesThem) {
  ASSERT_TRUE(Start());
  // CheckWiring returns the names of the ports that are not filled, so an empty list means that
  // start-up has connected what it checks.
  EXPECT_EQ(CheckWiring(), std::vector<std::string>{});
  // A box by string id carries the language library's text.
  platform::MessageBoxId(4144);
  ASSERT_GT(ui.count(), 0u);
  EXPECT_EQ(ui.last().text, LoadString(4144));
  EXPECT_FALSE(ui.last().text.empty());
  End();
  // After the end the names must be back in the list. One or more ports of several layers are
  // looked up; further names in the list do no harm.
  const std::vector<std::string> missing = CheckWiring();
  for (const char* port : {"platform.stringLoader", "data.resetMeasurement", "acquisition.measurementFileNamed",
                           "analysis.liveDrawing", "diagrams.setMainTitle", "acquisition.sampleViews",
                           "controls.contextHelp", "acquisition.kdxSearchProgress", "dataui.methodReport"})
    EXPECT_NE(std::find(missing.begin(), missing.end(), port), missing.end()) << port;
}

TEST_F(RealShell, StartUpLoadsTheStandardPatternSetOfTheConfiguration) {
  const std::string golden = velmora::testing::SourceDir() + "/data/tests/data/patterns_pls.mus";
  // Must precede Start(), which loads the pattern file named here. The name, the three patterns
  // and the window title then show that the file was really read.
  SetText(kDefaultSysConfigKey, "Standardmuster", golden);
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_szMusterFile, golden);
  EXPECT_EQ(g_nPatterns, 3);
  // indexOf returns -1 when the text is not found.
  EXPECT_NE(app->Frame()->windowTitle().indexOf("patterns_pls.mus"), -1);
}

// Asks only whether a handler is registered for each command. No command is executed, so no dialog
// opens and no device is needed.
TEST_F(RealShell, TheDeviceDialogCommandsAreRoutedByTheProgramsOwnStartUp) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  // Unit parameters, unit self test, configuration report, connection, identity, stored records.
  for (UINT id : {32830u, 32839u, 32841u, 32844u, 32845u, 32846u}) EXPECT_TRUE(frame->HasHandler(id)) << id;
}
