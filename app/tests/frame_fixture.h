/*
 * Drives a real main frame against scripted services, so tests need neither instrument nor
 * dialogs. The frame calls into FakeServices, which notes most calls as text in one ordered list
 * and returns the answer the test put in a field beforehand. SetUp resets global state, installs
 * the fake, starts the application and only then registers the commands; TearDown destroys the
 * application before it removes the fake and the hooks. Frame and tests also meet in the
 * process-wide g_ variables, so a test that sets one not reset in SetUp has to put it back itself.
 */
#pragma once
// A started Velmora (English bundle, no devices) whose frame has its command
// map, with services that record what the commands and reports call and
// answer as the test says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/command_map.h"
#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "data/globals.h"
#include "platform/language.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "recognition/neuro.h"
#include "recognition/ui/result_window.h"

namespace frametest {

using velmora::app::FrameServices;

struct FakeServices : FrameServices {
  // In call order. Tests compare whole entries, so the spelling of a Log text is part of what they
  // rely on. Plain queries such as QueryRunState or UnitCheckVersion leave no entry.
  std::vector<std::string> calls;
  // Answers.
  int open = 0, runState = 0, startInstrument = 0, zeroQuery = 0;
  // Handed out by QueryZeroValues whatever zeroQuery makes it return.
  std::vector<int> zeros;
  bool config = true, identity = true, writeMethod = true, listDialog = true, threadStarts = true;
  int unitVersion = 100, unitStatus = 5, unitMode = 101, unitRead = 101, unitWrite = 101, unitStop = 101;
  float firmware = 2.4f;
  BYTE sectionState = 0;
  int searchResult = 0, searchBaud = 19200;
  int autostartInDialog = -1;  // the measurement list dialog's autostart value, when set
  bool countdownRunning = false;
  std::vector<int> countdownSeconds;
  std::vector<std::string> countdownMessages;
  std::vector<std::string> remembered;  // texts of the remembered-answer boxes
  std::function<void()> duringBox;      // runs while such a box is shown
  // The whole record of the latest UnitWriteParameters; the log entry for it holds just two of the
  // fields.
  CMethodParams lastUnitWrite;

  void Log(const std::string& c) { calls.push_back(c); }
  // Matches complete entries: counting "Unit.Status1" does not include "Unit.Status17".
  int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }

  int Open() override { Log("Open"); return open; }
  void Close() override { Log("Close"); }
  int QueryRunState(int* state) override { *state = runState; return 0; }
  int QueryZeroValues(std::vector<int>* v) override { *v = zeros; return zeroQuery; }
  int StartInstrument(bool start) override { Log(start ? "Instrument.Start" : "Instrument.Stop"); return startInstrument; }
  int SetParameter(int code, int value) override {
    Log("Set" + std::to_string(code) + "=" + std::to_string(value));
    return 0;
  }
  // Gives 0 and the result -1 for every code, so no parameter value can reach the frame through
  // this fake.
  int GetParameter(int, int* value) override { *value = 0; return -1; }
  void ClearReceiveBuffer() override { Log("ClearReceiveBuffer"); }
  bool ReadConfiguration(CMethodParams&) override { return config; }
  bool WriteMethod(CMethodParams& record) override {
    Log("WriteMethod autostart=" + std::to_string(record.m_nUnitParam2));
    return writeMethod;
  }
  bool ReadDeviceVersion(bool) override { return identity; }
  void SetListener(bool on) override { Log(on ? "Listen" : "Detach"); }
  void AttachToAcquisition() override { Log("AttachToAcquisition"); }

  bool UnitOpen(int, int) override { return false; }
  void UnitClose() override { Log("Unit.Close"); }
  int UnitCheckVersion() override { return unitVersion; }
  int UnitGetStatus(int quiet) override { Log("Unit.Status" + std::to_string(quiet)); return unitStatus; }
  int UnitSetMode(int mode) override { Log("Unit.Mode" + std::to_string(mode)); return unitMode; }
  int UnitStop() override { Log("Unit.Stop"); return unitStop; }
  int UnitReadParameters(CMethodParams&) override { return unitRead; }
  int UnitWriteParameters(const CMethodParams& r) override {
    lastUnitWrite = r;
    Log("Unit.Write autostart=" + std::to_string(r.m_nUnitParam2) + " cyclic=" + std::to_string(r.m_nUnitParam4));
    return unitWrite;
  }
  float UnitVersion() const override { return firmware; }
  BYTE UnitSectionState() const override { return sectionState; }
  std::string UnitPortName() const override { return "COM3"; }
  std::vector<int> ListComPorts() override { return {1, 2, 3}; }
  int UnitSearch(const std::vector<int>&, int* baud) override {
    *baud = searchBaud;
    return searchResult;
  }

  // The bool turns into 1 or 0. No thread is created, so nothing ends a run later unless the test
  // or EndMessung does.
  int StartThread() override { Log("StartThread"); return threadStarts; }
  int StartZeroPointRun() override { Log("StartZeroPointRun"); return threadStarts; }
  // Besides logging, this clears both run flags, because the frame and the tests take the end of a
  // run from them. The stop request test, for one, loops until g_bMessungRunning is 0.
  void EndMessung() override {
    Log("EndMessung");
    g_bMessungRunning = 0;
    g_bRunMode = 0;
  }
  void SetPhase(int phase, int sample) override { Log("Phase" + std::to_string(phase) + "@" + std::to_string(sample)); }
  void MakeFileName(int index) override { Log("MakeFileName" + std::to_string(index)); }
  void SuspendClock() override { Log("SuspendClock"); }
  void SetAcquisitionEvent() override { Log("SetAcquisitionEvent"); }
  void FinishCalibrationRun() override { Log("FinishCalibrationRun"); }
  void Sleep(int ms) override { Log("Sleep" + std::to_string(ms)); }
  // The text is recorded before duringBox runs, so a request nested inside the box would appear as
  // a further entry if the frame let it through.
  int RememberedMessageBox(const std::string& text, const std::string&, UINT, UINT) override {
    remembered.push_back(text);
    if (duringBox) duringBox();
    return IDOK;
  }

  void ResultUpdateList() override { Log("Result.UpdateList"); }
  void ResultRemoveFileRows() override { Log("Result.RemoveFileRows"); }
  void ResultSetLastRowStatus(int s) override { Log("Result.LastRow" + std::to_string(s)); }
  void ResultSetFileStatus(const std::string&, int s) override { Log("Result.File" + std::to_string(s)); }
  bool CountdownRunning() override { return countdownRunning; }
  void CountdownHide() override { Log("Countdown.Hide"); }
  void CountdownResetButton() override { Log("Countdown.Reset"); }
  void CountdownSetStopButton(const std::string&) override { Log("Countdown.StopButton"); }
  void CountdownSetMessage(const std::string& t) override { countdownMessages.push_back(t); }
  void CountdownStart(int s) override { countdownSeconds.push_back(s); }
  bool HasDialog(Dialog) const override { return true; }
  bool RunMeasurementList(int mode, CMethodParams& record) override {
    Log("MeasurementList" + std::to_string(mode));
    // A negative value leaves the record as it came. The change is made before the result is
    // returned, so it is in the record even when listDialog is false.
    if (autostartInDialog >= 0) record.m_nUnitParam2 = autostartInDialog;
    return listDialog;
  }
};

// The English bundle's string for ID (formatted callers compare with FormatString).
inline std::string Str(UINT id) { return LoadString(id); }

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    // What the analysis layer and an earlier frame may have left: a loaded
    // net, a result window made without a frame.
    CNeuro::FreeNet();
    delete ExistingResultWindow();
    velmora::testing::ResetShellState();
    g_bCalibrationRun = 0;
    g_MeasListNames.clear();
    velmora::app::InstallHooks(std::make_shared<velmora::app::DataHooks>(), nullptr, nullptr);
    services = std::make_shared<FakeServices>();
    // Installed ahead of InitInstance, so whatever start-up asks of the services already reaches
    // the fake.
    velmora::app::InstallFrameServices(services);
    // The active string table is process-wide. It is kept here because start-up switches to
    // English, and TearDown puts it back.
    previousStrings = platform::ActiveStringTable();
    app = std::make_unique<velmora::app::CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    // On failure the macro leaves SetUp at once: frame stays null, the test body is skipped and
    // TearDown still runs.
    ASSERT_TRUE(app->InitInstance({"velmora", "-lang:e"}));
    frame = app->Frame();
    velmora::app::RegisterFrameCommands(*frame);
    velmora::testing::ResetShellState();  // start-up read the configuration
    // Boxes recorded during start-up are dropped, so a test's counts begin at zero.
    ui.Clear();
  }
  void TearDown() override {
    // Cleared first, so that ExitInstance does not find a run a test left marked as going.
    g_bMessungRunning = 0;
    if (app) app->ExitInstance();
    // Destroyed while the fake and the hooks are still installed, so calls made during destruction
    // still go to them.
    app.reset();
    velmora::app::InstallFrameServices(nullptr);
    velmora::app::InstallHooks(nullptr, nullptr, nullptr);
    platform::SetActiveStringTable(previousStrings);
  }
  LRESULT Status(WPARAM pane, LPARAM id) { return frame->OnMessungStatus(pane, id); }
  LRESULT Unit(LPARAM code) { return frame->OnMessungStatus(platform::kStatusKdxUnit, code); }
  std::vector<UINT> BoxIds() const {
    std::vector<UINT> ids;
    for (const auto& b : ui.boxes()) ids.push_back(b.stringId);
    return ids;
  }

  // Declared first and so destroyed last: it outlives the services and the application.
  velmora::testing::RecordingUiServices ui;
  std::shared_ptr<FakeServices> services;
  std::unique_ptr<velmora::app::CVelmoraApp> app;
  // Borrowed from app and not to be used once TearDown has reset it.
  velmora::app::CMainFrame* frame = nullptr;
  std::shared_ptr<const platform::StringTable> previousStrings;
};

}  // namespace frametest
