// Runs driven by the instrument itself, from end to end, offscreen: the
// simulated instrument is already measuring when Velmora starts; start-up
// attaches to the run, the frame's event sink stores the pushed samples on
// the reader thread, the curves view repaints with them, the instrument's
// phases cut the run into its file and the run's end writes the rest. Then a
// stored record of the instrument's log comes back as a measurement file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "data/datei.h"
#include "diagrams/views.h"
#include "instruments/acquisition_state.h"
#include "instruments/instrument.h"
#include "instruments/instrument_events.h"
#include "instruments/messung.h"
#include "platform/com_ports.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/registry.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/testing/test_support.h"
#include "tools/instrument-sim/pty_runner.h"

using namespace velmora::app;

namespace {

constexpr int kInstrumentCom = 12;

void PutText(const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(CDatei::SetRegValue(key, name, value, 0), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Processes the UI's events until done() holds or the seconds have passed.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Qt's services, so that the views repaint; boxes take their default answer.
class OffscreenUi : public platform::qt::QtUiServices {
 public:
  OffscreenUi() : previous_(platform::InstallUiServices(this)) {}
  ~OffscreenUi() override { platform::InstallUiServices(previous_); }
  int MessageBox(const platform::MessageBoxRequest& r) override { return platform::DefaultMessageBoxAnswer(r.style); }
  int ShowErrorBox(const platform::MessageBoxRequest& r) override {
    return platform::DefaultMessageBoxAnswer(r.style);
  }

 private:
  platform::UiServices* previous_;
};

class ViewPaints : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

std::vector<std::vector<float>> Rows(int first, int last, int channels) {
  std::vector<std::vector<float>> rows;
  for (int n = first; n <= last; ++n) {
    std::vector<float> row;
    for (int c = 1; c <= channels; ++c) row.push_back(g_pMessDaten->GetAt(n, c));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> NosFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".nos") files.push_back(e.path().string());
  return files;
}

class InstrumentDrivenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::testing::ResetShellState();
    InstallHooks(nullptr, nullptr, nullptr);  // the real layers
    sim = std::make_unique<instrument_sim::PtyRunner>(instrument_sim::Config{});
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // One short cycle: 200 ms samples, 3 s measurement, 1 s flush, no autosampler.
    sim->WithEngine([](instrument_sim::Engine& e) {
      e.SetParameterValue(7, 200);
      e.SetParameterValue(1, 3000);
      e.SetParameterValue(4, 1000);
      e.SetParameterValue(3, 1000);
      e.SetParameterValue(6, 1);
      e.SetParameterValue(8, 1);
      return 0;
    });
    PutText(platform::kComPortsKey, ("COM" + std::to_string(kInstrumentCom)).c_str(), sim->SlavePath());
    PutText(kDefaultSysConfigKey, "ComPort", std::to_string(kInstrumentCom));
    PutText(kDefaultKdxSettingsKey, "ComPort", "0");
    measDir = velmora::testing::TestDir() + "/Messung";
    std::filesystem::create_directories(measDir);
    PutText(kDefaultSettingsKey, "LastMeasPath", measDir + "/");
  }
  void TearDown() override {
    if (app) app->ExitInstance();
    app.reset();
    sim.reset();
    velmora::testing::ResetShellState();
  }

  // Velmora's start-up, which finds the instrument on its port.
  bool StartProgram() {
    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    return app->InitInstance({"velmora", "-lang:e"}) && app->Frame()->m_bInstrumentPresent;
  }

  std::unique_ptr<instrument_sim::PtyRunner> sim;
  std::unique_ptr<CVelmoraApp> app;
  std::string measDir;
  OffscreenUi ui;
};

}  // namespace

TEST_F(InstrumentDrivenRun, StartUpAttachesToTheInstrumentsRunAndItsFileIsWritten) {
  sim->WithEngine([](instrument_sim::Engine& e) {
    e.StartOwnRun();
    return 0;
  });
  ASSERT_TRUE(StartProgram());
  CMainFrame* frame = app->Frame();
  EXPECT_EQ(g_nDeviceType, 34);
  ASSERT_EQ(g_bMessungRunning, 1) << "start-up attached to the instrument's run";

  // The curves view, as the frame opens it.
  auto* view = new CVelmoraView;
  QMdiSubWindow* sub = frame->MdiArea()->addSubWindow(view);
  sub->resize(600, 400);
  sub->show();
  g_pMessViewWnd = view->Surface();
  g_hMessFrame = ui.RegisterWindow(sub);
  ViewPaints paints;
  view->viewport()->installEventFilter(&paints);

  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 4; }, 30)) << "samples arrive: " << g_nSamples;
  const int paintsBefore = paints.count;
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 0; }, 60)) << "the instrument ends its run";
  EXPECT_GT(paints.count, paintsBefore) << "the curves repainted as samples came in";
  velmora::testing::SaveWidgetPng(frame, "instrument_run_e2e");

  // The run's last part is in memory; its file ends with the same rows.
  std::vector<std::vector<float>> last;
  std::string file;
  {
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    last = Rows(1, g_nSamples, 10);
    file = g_szMessFile;
  }
  ASSERT_FALSE(last.empty());
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(measDir));
  ASSERT_EQ(CDatei::ReadMeasurementFile(file.c_str()), 0);
  ASSERT_GE(g_nSamples, static_cast<int>(last.size()));
  const auto read = Rows(g_nSamples - static_cast<int>(last.size()) + 1, g_nSamples, 10);
  for (std::size_t n = 0; n < last.size(); ++n)
    for (std::size_t c = 0; c < 10; ++c)
      EXPECT_NEAR(read[n][c], last[n][c], std::abs(last[n][c]) * 1e-4 + 1e-3) << "row " << n << " channel " << c;

  // A stored record of the instrument's log becomes a measurement file.
  g_szMeasDir = measDir;
  const std::size_t before = NosFiles(measDir).size();
  const int record = sim->WithEngine([](instrument_sim::Engine& e) {
    return e.Records().empty() ? 0 : e.Records().back().id;
  });
  const std::size_t samples = sim->WithEngine([](instrument_sim::Engine& e) {
    return e.Records().empty() ? std::size_t{0} : e.Records().back().samples.size();
  });
  ASSERT_GT(record, 0);
  CDataBlock request(DATA_INT, 0);
  request.SetInt(105 + 65536 * record);
  ASSERT_EQ(Instrument().Get().Execute(7, request), 0);
  ASSERT_TRUE(PumpUntil([&] { return NosFiles(measDir).size() > before && g_bRecordTransfer == 0; }, 60));
  std::string log;
  for (const std::string& f : NosFiles(measDir))
    if (std::filesystem::path(f).filename().string().rfind("Log_", 0) == 0) log = f;
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(CDatei::ReadMeasurementFile(log.c_str()), 0);
  EXPECT_EQ(g_nSamples, static_cast<int>(samples));
}

TEST_F(InstrumentDrivenRun, ARunStartedFromTheMenuIsDrivenByTheInstrument) {
  ASSERT_TRUE(StartProgram());
  CMainFrame* frame = app->Frame();
  ASSERT_EQ(g_bMessungRunning, 0);
  constexpr UINT kStartCommand = 32791;
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  ASSERT_EQ(g_bMessungRunning, 1);
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 3; }, 30)) << "samples arrive: " << g_nSamples;
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 0; }, 60)) << "the instrument ends its run";

  // What the program stored is what the instrument kept of the cycle in its log.
  const std::vector<std::vector<float>> record = sim->WithEngine([](instrument_sim::Engine& e) {
    return e.Records().empty() ? std::vector<std::vector<float>>{} : e.Records().back().samples;
  });
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  ASSERT_FALSE(record.empty());
  ASSERT_EQ(g_nSamples, static_cast<int>(record.size()));
  for (int n = 1; n <= g_nSamples; ++n)
    for (int c = 1; c <= 10; ++c)
      EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(n, c), record[static_cast<std::size_t>(n) - 1][static_cast<std::size_t>(c) - 1])
          << "sample " << n << " channel " << c;
  EXPECT_EQ(g_bMessSaved, 0) << "a single run is kept for the operator to save";
}
