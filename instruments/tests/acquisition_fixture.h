#pragma once
// The data model, the run state and the frame of the acquisition tests, and
// a scripted instrument that answers "?E" with values the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_ports.h"
#include "instruments/acquisition.h"
#include "instruments/acquisition_state.h"
#include "instruments/device_interface.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

// One mutex guards the script and the logs, so a test can change the answers while a run is
// querying.
class ScriptedInstrument : public CDeviceInterface {
 public:
  void SetValues(std::vector<int> v) {
    std::lock_guard<std::mutex> lock(mu_);
    values_ = std::move(v);
  }
  void SetFailing(bool f) {
    std::lock_guard<std::mutex> lock(mu_);
    failing_ = f;
  }
  int Query(int op, CDataBlock& b) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Counted before the check, so refused queries are included in queries().
    ++queries_;
    // The block carries the request in and the reply out. Operation 8 with the value 1 is
    // answered; otherwise, or while failing, the caller gets -12 and its block stays as it was.
    if (op != 8 || b.GetInt() != 1 || failing_) return -12;
    b.Assign(DATA_INT, values_.data(), static_cast<unsigned>(values_.size()));
    return 0;
  }
  int Execute(int op, CDataBlock& b) override {
    std::lock_guard<std::mutex> lock(mu_);
    // The argument is logged by its low byte: 0x101 would appear as 1.
    executed_.push_back({op, b.GetInt() & 0xFF});
    return 0;
  }
  int Open() override { return 0; }
  int Close() override { return 0; }
  // Returns a copy made under the lock, so the caller can walk it while further commands arrive.
  std::vector<std::pair<int, int>> executed() const {
    std::lock_guard<std::mutex> lock(mu_);
    return executed_;
  }
  int queries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return queries_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<int> values_;
  std::vector<std::pair<int, int>> executed_;
  bool failing_ = false;
  int queries_ = 0;
};

// Views that record what the processing asked of them.
struct RecordingViews : CSampleViews {
  bool messView = true, textFrame = false, balken = false;
  // live and full hold the sample count at the time of the call; bars holds the argument passed.
  std::vector<int> live, full, bars;
  int kreis = 0, mainInvalidated = 0, textInvalidated = 0;
  // When each sample was drawn (live or by a full redraw).
  std::vector<std::chrono::steady_clock::time_point> drawTimes;
  void InvalidateMainWindow() override { ++mainInvalidated; }
  bool HasMessView() override { return messView; }
  void InvalidateMessFrame() override {
    full.push_back(g_nSamples);
    // A redraw before the first sample is logged in full but gets no time, so drawTimes starts
    // with a drawn sample.
    if (g_nSamples > 0) drawTimes.push_back(std::chrono::steady_clock::now());
  }
  void DrawMessdatenLive() override {
    live.push_back(g_nSamples);
    drawTimes.push_back(std::chrono::steady_clock::now());
  }
  bool HasTextFrame() override { return textFrame; }
  void InvalidateTextFrame() override { ++textInvalidated; }
  bool HasBalkenFrame() override { return balken; }
  void DrawKreis() override { ++kreis; }
  void DrawBars(int s) override { bars.push_back(s); }
};

class AcquisitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    // The order must match the indices TearDown uses to put the limits back.
    old_ = {g_nMaxDataVectors, g_nMaxPatterns, g_nChannels, g_nMaxSubstances, g_nMaxResults};
    // The data are released before the limits change and allocated again after, so the new arrays
    // get the small sizes.
    CMuster::FreeData();
    g_nMaxDataVectors = 200;
    g_nMaxPatterns = 20;
    g_nChannels = 14;
    g_nMaxSubstances = 10;
    g_nMaxResults = 4;
    CMuster::AllocData();
    CMessung::Init();
    {
      // A copy takes only the sections of the mask: all of them here.
      CMethodParams fresh;
      fresh.m_nSections = 0x7F;
      // Set on both objects, so the full mask applies whichever side the assignment reads it from.
      g_Method.m_nSections = 0x7F;
      g_Method = fresh;
    }
    g_Method.m_fSampleInterval = 0.1f;
    // Must not be 0: a run then ends at its first phase without a sample.
    g_Method.m_fLongTimeInterval = 1.0f;
    g_Method.m_fMeasurementTime = 1000.0f;
    g_nSensors = 10;
    g_nDeviceType = 1;
    g_szDataRoot = g_szProgramDir = g_szLastMeasPath = velmora::testing::TestDir();
    g_szDefaultMessName = "noname.nos";
    g_szMessFile.clear();
    g_MeasListNames.clear();
    g_MeasListComments.clear();
    // Tests that compare exact first values set this to 1, so that their run does not begin with
    // the program's first tick.
    g_bInputsStarted = 0;
    g_nLoadLogTicks = 0;
    g_bMessungRunning = g_bRunMode = g_bZeroPointPhase = 0;
    g_nPhase = PHASE_NULLGAS;
    g_fFlowSetpoint = 0;
    g_fDilutionOut = g_fDilutionError = g_fDilutionError1 = 0;
    g_nDilutionWindowFill = 0;
    g_nAutoSaveInterval = 0;
    g_szAutoSaveFile.clear();
    g_nWerteZahl = 100;
    g_nKreis = 0;
    g_nPatterns = 0;
    ClearMeasurementData();
    g_MethodFlags = 0;
    g_nAnalyseView = 0;
    g_nAutoSamplerChannel = 14;
    g_bBelastungsDaten = 0;
    SetAcquisitionInstrument(&instrument);
  }
  void TearDown() override {
    // An EXPECT, so the cleanup below still runs after a timeout.
    EXPECT_TRUE(WaitForAcquisitionThreads(20000));
    SetAcquisitionInstrument(nullptr);
    SetSampleViews(nullptr);
    // Default ports drop whatever functions a test installed.
    GetAcquisitionPorts() = AcquisitionPorts();
    g_nAnalyseView = 0;
    CMessung::Exit();
    CMuster::FreeData();
    g_nMaxDataVectors = old_[0];
    g_nMaxPatterns = old_[1];
    g_nChannels = old_[2];
    g_nMaxSubstances = old_[3];
    g_nMaxResults = old_[4];
  }

  // The status ids of WM_USER+102 with wParam 1, in the order handled.
  std::vector<LPARAM> Statuses() const {
    std::vector<LPARAM> out;
    for (const auto& m : frames->messages())
      if (m.msg == platform::WM_MESSUNGSTATUS && m.wParam == 1) out.push_back(m.lParam);
    return out;
  }
  int Count(WPARAM w, LPARAM l) const {
    int n = 0;
    for (const auto& m : frames->messages())
      if (m.msg == platform::WM_MESSUNGSTATUS && m.wParam == w && m.lParam == l) ++n;
    return n;
  }
  // The condition is checked before the deadline, so one that already holds succeeds even with a
  // limit of 0.
  static bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Takes the measurement lock, because the run's thread changes the flag while the test polls it.
  static bool Running() {
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    return g_bMessungRunning != 0;
  }
  static int Samples() {
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    return g_nSamples;
  }

  ScriptedInstrument instrument;
  velmora::testing::ScopedRecordingFrameSink frames;
  velmora::testing::RecordingUiServices ui;

 private:
  std::array<int, 5> old_{};
};
