// The program's main job from end to end, offscreen: Velmora starts as a
// person starts it, with the instrument on its simulator, a run is started from the menu command, the
// measurement clock reads the instrument's values on every tick and stores
// samples, the curves view and the status panes follow the run, and the run
// either completes its Monitoring phase (its file is written and read back
// row by row) or is ended by the stop command (no file).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/operator_fixture.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "app/view_commands.h"
#include "data/datei.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "diagrams/views.h"
#include "instruments/acquisition.h"
#include "instruments/acquisition_state.h"
#include "instruments/measure_clock.h"
#include "instruments/messung.h"
#include "platform/com_ports.h"
#include "platform/language.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "tools/instrument-sim/pty_runner.h"

using namespace velmora::app;
using operatortest::PumpUntil;
using operatortest::PutText;

namespace {

constexpr UINT kStartCommand = 32791;
constexpr UINT kStopCommand = 32797;
constexpr int kRunSamples = 25;       // the run's Monitoring phase fills the whole measurement matrix
constexpr int kIntervalMs = 200;
constexpr int kSimSerial = 31017;     // a PC-clocked instrument
constexpr int kInstrumentCom = 11;

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

using Rows = std::vector<std::vector<float>>;

Rows CurrentRows() {
  Rows rows;
  for (int n = 1; n <= g_nSamples; ++n) {
    std::vector<float> row;
    for (int c = 1; c <= g_nChannels; ++c) row.push_back(g_pMessDaten->GetAt(n, c));
    rows.push_back(row);
  }
  return rows;
}

class MeasurementRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    velmora::testing::ResetShellState();
    InstallHooks(nullptr, nullptr, nullptr);  // the real layers
    // A PC-clocked instrument whose configuration is a short run: 25 samples of 200 ms.
    instrument_sim::Config config;
    config.serial = kSimSerial;
    sim = std::make_unique<instrument_sim::PtyRunner>(config);
    sim->WithEngine([](instrument_sim::Engine& e) {
      e.SetParameterValue(7, kIntervalMs);
      e.SetParameterValue(1, kRunSamples * kIntervalMs);
      return 0;
    });
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // The configuration a person has: the instrument's port, no unit, the
    // measurement matrix, the folder and name of measurement files, and zero
    // values at the instrument's baseline (so that the stored ratios are near 1).
    PutText(platform::kComPortsKey, ("COM" + std::to_string(kInstrumentCom)).c_str(), sim->SlavePath());
    PutText(kDefaultSysConfigKey, "ComPort", std::to_string(kInstrumentCom));
    PutText(kDefaultKdxSettingsKey, "ComPort", "0");
    PutText(kDefaultSysConfigKey, "maximale Anzahl der Datenvektoren", std::to_string(kRunSamples));
    PutText(kDefaultSysConfigKey, "Vorgabewert fuer den Namen der Messdateien", "e2e.nos");
    measDir = velmora::testing::TestDir() + "/Messung";
    std::filesystem::create_directories(measDir);
    PutText(kDefaultSettingsKey, "LastMeasPath", measDir + "/");
    const std::vector<double> zeros = sim->WithEngine([](instrument_sim::Engine& e) { return e.ZeroValues(); });
    for (int c = 1; c <= 10 && c <= static_cast<int>(zeros.size()); ++c)
      PutText(kDefaultSettingsKey, ("dnull" + std::to_string(c)).c_str(), std::to_string(zeros[c - 1]));

    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(app->InitInstance({"velmora", "-lang:e"}));
    frame = app->Frame();
    ASSERT_TRUE(frame->m_bInstrumentPresent);
    ASSERT_EQ(g_nMaxDataVectors, kRunSamples);
    // The program decided the device type from the instrument's identity.
    ASSERT_EQ(g_DeviceInfo.GetSerial(), kSimSerial);
    // It goes into the measurement file's header line: bounded, without line ends.
    EXPECT_LE(g_szDeviceInfo.size(), 84u);
    EXPECT_EQ(g_szDeviceInfo.find_first_of("\t\r\n"), std::string::npos);
    ASSERT_EQ(g_nDeviceType, DEVICE_HVK);

    // The curves view is open as at the last end (the default of fresh settings).
    ASSERT_TRUE(DiagramWindowOpen(DiagramWindow::Mess));
    view = qobject_cast<CVelmoraView*>(static_cast<QMdiSubWindow*>(DiagramWindowFrame(DiagramWindow::Mess))->widget());
    ASSERT_NE(view, nullptr);
    view->viewport()->installEventFilter(&paints);
    view->viewport()->update();
    ASSERT_TRUE(PumpUntil([&] { return paints.paints > 0; }, 20));
  }

  void TearDown() override {
    if (frame && g_bMessungRunning) frame->ExecuteCommand(kStopCommand);
    PumpUntil([] { return WaitForAcquisitionThreads(0); }, 60);
    if (app) app->ExitInstance();
    app.reset();
    sim.reset();
    // The limits outlive the test: later tests in this process get the defaults.
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    velmora::testing::ResetShellState();
  }

  QString Pane(int n) const { return frame->StatusBar()->GetPaneText(n); }

  std::unique_ptr<instrument_sim::PtyRunner> sim;
  std::unique_ptr<CVelmoraApp> app;
  CMainFrame* frame = nullptr;
  CVelmoraView* view = nullptr;
  PaintCounter paints;
  std::string measDir, runFile;
  operatortest::RecordedBoxes ui;
};

}  // namespace

TEST_F(MeasurementRun, ARunFromTheMenuStoresTheInstrumentsValuesAndWritesItsFileAtTheEndOfMonitoring) {
  const QString pane2Before = Pane(2);
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  // The run's own file: the default name with the start's time stamp.
  ASSERT_EQ(g_MeasListNames.size(), 1u);
  runFile = g_MeasListNames[0];
  EXPECT_EQ(runFile.rfind(measDir + "/e2e_", 0), 0u) << runFile;
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 1; }, 20)) << "the run started";
  EXPECT_TRUE(ui.boxes().empty()) << "no message on start: " << ui.boxes().front();

  // Samples come in and the curves view repaints with them.
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 5; })) << "samples stored: " << g_nSamples;
  const int paintsAt5 = paints.paints;
  EXPECT_EQ(Pane(1), QString::fromStdString(LoadString(IDS_ST_MONITORING_BEGINS)));
  const QString pane2At5 = Pane(2);
  EXPECT_FALSE(pane2At5.isEmpty());
  EXPECT_NE(pane2At5, pane2Before) << "the phase's progress is shown";
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 12; })) << "samples stored: " << g_nSamples;
  EXPECT_GT(paints.paints, paintsAt5) << "the view repainted while samples came in";
  EXPECT_NE(Pane(2), pane2At5) << "the progress moves on";
  const std::string png = velmora::testing::SaveWidgetPng(frame, "measurement_run_e2e");
  EXPECT_FALSE(png.empty());

  // The run completes its Monitoring phase on its own and ends.
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 0 && WaitForAcquisitionThreads(0); }, 90))
      << "samples stored: " << g_nSamples;
  EXPECT_EQ(Pane(1), QString::fromStdString(LoadString(IDS_ST_RUN_ENDED)));
  EXPECT_EQ(g_nSamples, kRunSamples);
  const Rows stored = CurrentRows();
  ASSERT_EQ(static_cast<int>(stored.size()), kRunSamples);
  // The instrument's values, over zero values at its baseline.
  for (const auto& row : stored)
    for (int c = 0; c < 10; ++c) EXPECT_NEAR(row[c], 1.0f, 0.2f) << "channel " << c + 1;

  // The run's file holds the same rows.
  ASSERT_TRUE(std::filesystem::exists(runFile)) << runFile;
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(runFile.c_str()), 0);
  const Rows read = CurrentRows();
  ASSERT_EQ(read.size(), stored.size());
  for (std::size_t n = 0; n < read.size(); ++n)
    for (std::size_t c = 0; c < read[n].size(); ++c)
      EXPECT_NEAR(read[n][c], stored[n][c], 1e-4) << "sample " << n + 1 << " channel " << c + 1;
  EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front();
}

TEST_F(MeasurementRun, TheStopCommandEndsTheRunInMonitoringWithoutWritingItsFile) {
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  ASSERT_EQ(g_MeasListNames.size(), 1u);
  runFile = g_MeasListNames[0];
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 4; })) << "samples stored: " << g_nSamples;
  ASSERT_EQ(g_bMessungRunning, 1);
  ASSERT_TRUE(frame->ExecuteCommand(kStopCommand));
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 0 && WaitForAcquisitionThreads(0); }, 60));
  EXPECT_EQ(Pane(1), QString::fromStdString(LoadString(IDS_ST_RUN_STOPPED)));
  const int samples = g_nSamples;
  EXPECT_GE(samples, 4);
  EXPECT_LT(samples, kRunSamples);
  EXPECT_FALSE(std::filesystem::exists(runFile)) << "a stopped run writes no file";
  ASSERT_NE(GetMeasureClock(), nullptr);
  EXPECT_FALSE(GetMeasureClock()->IsRunning()) << "the clock is suspended after the run";
  // Nothing is stored after the end.
  PumpUntil([] { return false; }, 1);
  EXPECT_EQ(g_nSamples, samples);
  EXPECT_FALSE(Instrument().IsOpen()) << "the stop command closes a PC-clocked instrument";
}
