// The frame's handling of the worker reports: the KDX unit's codes in the
// progress control, the status texts and their actions, the stop request,
// and one worker message box at a time.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLabel>
#include <QStatusTipEvent>
#include <atomic>
#include <thread>

#include "app/tests/frame_fixture.h"
#include "instruments/calibration.h"
#include "instruments/messung.h"
#include "platform/file_read.h"
#include "platform/qt/qt_frame_messages.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

using namespace velmora::app;
using frametest::FrameTest;
using frametest::Str;

namespace {

struct UnitCase {
  const char* what;
  float firmware;
  BYTE before, now;  // the heater sections' state at the previous and this code 2
  LPARAM code;
  UINT text;         // 0: empty text
  int seconds;       // 0: no duration
  bool red;
};

// The frame as the receiver of the reports (the pump's attach drops the one
// the frame installed).
struct Sink : platform::FrameMessageSink {
  explicit Sink(CMainFrame* f) : frame(f) {}
  LRESULT HandleFrameMessage(const platform::FrameMessage& m) override { return frame->HandleFrameMessage(m); }
  CMainFrame* frame;
};

std::string FileBytes(const std::string& path) {
  std::string bytes;
  platform::ReadRegularFile(path, bytes);
  return bytes;
}

}  // namespace

TEST_F(FrameTest, UnitCodesShowTheirTextColourAndDuration) {
  g_Method.m_nUnitSamplingTime = 30;
  g_Method.m_nUnitCleaningTime = 60;
  g_Method.m_nUnitCoolingTime = 310;
  const std::vector<UnitCase> cases = {
      {"old firmware sums the heating sections", 2.2f, 0, 0x90, 2, 262, 47, false},
      {"second heating of the trap", 2.4f, 0x10, 0x18, 2, 267, 2, false},
      {"first heating of the trap", 2.4f, 0x00, 0x08, 2, 267, 40, false},
      {"the newest section wins", 2.4f, 0x04, 0x84, 2, 263, 7, false},
      {"nothing new heats", 2.4f, 0x10, 0x10, 2, 0, 0, false},
      {"sampling time", 2.4f, 0, 0, 10, 150, 30, false},
      {"cleaning with cooling below 3.0", 2.9f, 0, 0, 15, 224, 370, false},
      {"cleaning alone from 3.0", 3.0f, 0, 0, 15, 318, 60, false},
      {"waiting step", 2.4f, 0, 0, 16, 4113, 180, false},
      {"stopped", 2.4f, 0, 0, 1, 216, 0, true},
      {"error in the low byte", 2.4f, 0, 0, 0x0100 | 130, 226, 0, true},
  };
  auto* p = frame->Progress();
  ASSERT_TRUE(p);
  for (const UnitCase& c : cases) {
    services->firmware = c.firmware;
    services->sectionState = c.before;
    frame->m_nPrevSectionState = c.before;
    services->sectionState = c.now;
    EXPECT_EQ(Unit(c.code), 1);
    EXPECT_EQ(p->GetWindowText().toStdString(), (c.text ? Str(c.text) : std::string()) + " ") << c.what;
    EXPECT_EQ(p->GetUpper(), c.seconds > 0 ? c.seconds : 1) << c.what;
    EXPECT_EQ(p->IsRunning(), c.seconds > 0) << c.what;
    EXPECT_EQ(p->Text().endsWith(QStringLiteral("s")), c.seconds > 0) << c.what;
  }
  EXPECT_EQ(frame->m_nWaitSeconds, 180);
}

TEST_F(FrameTest, UnitCodesWithoutEffectLeaveTheControlAlone) {
  Unit(10);
  auto* p = frame->Progress();
  const QString before = p->GetWindowText();
  for (LPARAM c : {12, 134, 200, 6, 20, 18 | (3 << 16)}) Unit(c);
  Unit(0x00050012);  // progress report: the low word is 18
  EXPECT_EQ(p->GetWindowText(), before);
}

TEST_F(FrameTest, AUnitTimeOfZeroShowsTextOnly) {
  g_Method.m_nUnitSamplingTime = 0;
  Unit(10);
  auto* p = frame->Progress();
  EXPECT_FALSE(p->IsRunning());
  EXPECT_EQ(p->GetUpper(), 1);
  EXPECT_EQ(p->BarWidth(), 0);
}

TEST_F(FrameTest, UnitReadyOrStoppedReleasesAWaitingRun) {
  Status(1, 4151);
  EXPECT_EQ(frame->m_bCountdownWait, 1);
  Unit(5);
  EXPECT_EQ(frame->m_bCountdownWait, 0);
  EXPECT_EQ(services->Count("SetAcquisitionEvent"), 1);
  Unit(5);  // no run waits any more
  EXPECT_EQ(services->Count("SetAcquisitionEvent"), 1);

  Status(1, 4151);
  Unit(1);
  EXPECT_EQ(services->Count("EndMessung"), 1);
  EXPECT_EQ(frame->m_bCountdownWait, 0);
}

TEST_F(FrameTest, UnitIdleCodeSendsTheUnitToIdleOnlyWithoutARun) {
  frame->m_bKdxPresent = 1;
  services->unitStatus = 17;
  g_Method.m_nUnitParam2 = 115;
  g_Method.m_nUnitParam4 = 1;
  g_bMessungRunning = 1;
  Unit(17);
  EXPECT_EQ(services->Count("Unit.Write autostart=5 cyclic=0"), 0);
  g_bMessungRunning = 0;
  Unit(17);
  EXPECT_EQ(services->Count("Unit.Write autostart=5 cyclic=0"), 1);
  ASSERT_EQ(services->remembered.size(), 1u);
  EXPECT_EQ(services->remembered[0], Str(460));
  // A unit that is ready already is not touched.
  services->unitStatus = 5;
  frame->OnKdxIdle();
  EXPECT_EQ(services->Count("Unit.Write autostart=5 cyclic=0"), 1);
}

TEST_F(FrameTest, PhaseProgressTextsNeverShowNegativeTimes) {
  g_Method.m_fSampleInterval = 1;
  g_Method.m_fMeasurementTime = 60;
  g_Method.m_fFlushTime = 20;
  g_Method.m_maxDurchlaufAuto = 10;
  g_Method.m_fPreSamplingTime = 5;
  struct Case {
    WORD phase;
    int samples;
    int zeroGasMark;  // row of the zero-gas phase's mark, 0: none
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 10, 0, FormatString(4164, 10, 60)},
      {5, 3, 0, FormatString(4163, 3, 20)},  // the measurement began with the phase
      // The flush follows 15 Monitoring samples in the same measurement: its
      // time counts from its own first sample.
      {5, 17, 16, FormatString(4163, 2, 20)},
      {5, 15, 16, FormatString(4163, 0, 20)},  // announced, no sample of it yet
      {6, 25, 0, FormatString(4165, 5, 10)},
      {6, 12, 0, FormatString(4165, 0, 10)},  // still in the flush part
      {7, 33, 0, FormatString(4166, 3, 5)},
      {7, 2, 0, FormatString(4166, 0, 5)},
      {3, 7, 0, FormatString(4076, 7)},
  };
  ASSERT_NE(g_pPhase, nullptr);
  for (const Case& c : cases) {
    for (int row = 0; row <= 20; ++row) g_pPhase->SetAt(0, row);
    g_pPhase->SetAt(1, 1);  // Monitoring began at the first sample
    if (c.zeroGasMark) g_pPhase->SetAt(6, c.zeroGasMark);
    g_nPhase = c.phase;
    g_nSamples = c.samples;
    Status(2, 4076);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(2).toStdString(), c.expected) << c.phase << " " << c.samples;
  }
}

TEST_F(FrameTest, CountdownsStartWithTheRemainingTimeAndNeverBelowZero) {
  g_Method.m_fSampleInterval = 0.5f;
  g_Method.m_fMeasurementTime = 60;
  g_Method.m_fPreSamplingTime = 30;
  g_nPhase = 0;
  g_nSamples = 20;
  Status(1, 183);
  g_nSamples = 75;  // the run went on past its measurement time
  Status(1, 183);
  Status(1, 185);
  EXPECT_EQ(services->countdownSeconds, (std::vector<int>{20, 0, 15}));
  EXPECT_EQ(services->countdownMessages, (std::vector<std::string>{Str(183), Str(183), Str(185)}));
  // Neither with the autosampler nor while one runs.
  services->countdownRunning = true;
  Status(1, 185);
  services->countdownRunning = false;
  g_Method.m_bAutosample = 1;
  Status(1, 183);
  EXPECT_EQ(services->countdownSeconds.size(), 3u);
}

TEST_F(FrameTest, CalibrationCountdownOffersTheStopButtonWithTheSubstance) {
  g_bCalibrationRun = 1;
  g_Calibration.m_strSubstanceName = "Ethanol";
  g_Calibration.m_strSubstanceConcentration = "10 ppm";
  Status(1, 185);
  EXPECT_EQ(services->Count("Countdown.StopButton"), 1);
  ASSERT_EQ(services->countdownMessages.size(), 1u);
  EXPECT_EQ(services->countdownMessages[0], Str(130) + "\r\nEthanol\t10 ppm");
  g_Calibration.m_strSubstanceName.clear();
  g_Calibration.m_strSubstanceConcentration.clear();
}

TEST_F(FrameTest, StatusTextsAndTheirActions) {
  frame->StatusBar()->SetPaneText(1, "before");
  struct Case {
    LPARAM id;
    std::vector<std::string> calls;
    bool shown;
  };
  g_nAnalyseView = 1;
  const std::vector<Case> cases = {
      {163, {"Result.UpdateList", "Countdown.Hide"}, true},
      {187, {"Result.RemoveFileRows"}, false},
      {1418, {"Result.LastRow3"}, false},
      {1419, {"Result.File1"}, false},
      {4156, {"Countdown.Hide"}, true},
      {4142, {"Result.UpdateList", "Countdown.Hide"}, true},
      {4158, {}, true},
  };
  for (const Case& c : cases) {
    services->calls.clear();
    frame->StatusBar()->SetPaneText(1, "before");
    EXPECT_EQ(Status(1, c.id), 1);
    EXPECT_EQ(services->calls, c.calls) << c.id;
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1).toStdString(), c.shown ? Str(c.id) : "before") << c.id;
  }
  g_fFlowSetpoint = 12.5f;
  Status(3, 4178);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(3).toStdString(), FormatString(4178, 12.5));
}

// Each recognised sample appends to the result file. A failed append leaves
// the file as it was and is reported once, until an append succeeds again.
TEST_F(FrameTest, AFailedResultAppendKeepsTheFileAndIsReportedOnce) {
  const std::string path = velmora::testing::TestDir() + "/results.vez";
  g_bWriteResultFile = 1;
  g_szLastResultPath = path;
  ASSERT_EQ(Status(1, 124), 1);
  const std::string before = FileBytes(path);
  ASSERT_FALSE(before.empty());
  auto errorBoxes = [&] {
    int n = 0;
    for (const auto& b : ui.boxes()) n += b.error ? 1 : 0;
    return n;
  };
  EXPECT_EQ(errorBoxes(), 0);

  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Sync);
  Status(1, 124);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(errorBoxes(), 1);
  EXPECT_NE(ui.last().text.find("results.vez"), std::string::npos) << ui.last().text;
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  Status(1, 124);
  Status(1, 124);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(errorBoxes(), 1);

  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  Status(1, 124);
  EXPECT_GT(FileBytes(path).size(), before.size());
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  Status(1, 124);
  EXPECT_EQ(errorBoxes(), 2);
  g_bWriteResultFile = 0;
  g_szLastResultPath.clear();
}

TEST_F(FrameTest, TheRunPanesShowTheFlowInForceAndStayUnderCommandPrompts) {
  auto* bar = frame->StatusBar();
  // Monitoring at no flow, then the run's end sets the zero-gas flow: pane 3
  // follows, and Ctrl's flow text in pane 1 says the same.
  g_fFlowSetpoint = 0.0f;
  Status(3, 4178);
  g_fFlowSetpoint = 600.0f;
  Status(1, 4142);
  EXPECT_EQ(bar->GetPaneText(3).toStdString(), FormatString(4178, 600.0));
  frame->OnKeyDown(Qt::Key_Control, Qt::ControlModifier);
  frame->OnKeyUp(Qt::Key_Control);
  EXPECT_EQ(bar->GetPaneText(1), bar->GetPaneText(3));
  frame->OnKeyDown(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier);
  EXPECT_EQ(bar->GetPaneText(3).toStdString(), FormatString(4178, 601.0));

  // A transfer of stored records after a run that ended in zero gas: its
  // samples are no zero-gas phase of the flush time.
  g_Method.m_fSampleInterval = 1.0f;
  g_Method.m_fFlushTime = 30.0f;
  g_nPhase = 5;
  g_nSamples = 60;
  g_bRecordTransfer = 1;
  Status(2, 4076);
  g_bRecordTransfer = 0;
  EXPECT_EQ(bar->GetPaneText(2).toStdString(), FormatString(4076, 60));

  // A menu's or button's prompt goes to pane 0 only; the run's panes stay.
  QStatusTipEvent tip(QStringLiteral("Opens a measurement"));
  QCoreApplication::sendEvent(frame, &tip);
  EXPECT_EQ(bar->GetPaneText(0), "Opens a measurement");
  EXPECT_EQ(bar->GetPaneText(2).toStdString(), FormatString(4076, 60));
  EXPECT_FALSE(bar->PaneLabel(2)->isHidden());
  QStatusTipEvent none{QString()};
  QCoreApplication::sendEvent(frame, &none);
  EXPECT_EQ(bar->GetPaneText(0).toStdString(), Str(AFX_IDS_IDLEMESSAGE));
}

TEST_F(FrameTest, EndOfACalibrationRunEvaluatesIt) {
  g_bCalibrationRun = 1;
  Status(1, 4142);
  EXPECT_EQ(services->Count("FinishCalibrationRun"), 1);
  EXPECT_EQ(g_bCalibrationRun, 0);
  Status(1, 4142);
  EXPECT_EQ(services->Count("FinishCalibrationRun"), 1);
}

TEST_F(FrameTest, OneWorkerMessageBoxAtATime) {
  int nested = 0;
  services->duringBox = [&] {
    // A second request while the first box is shown (from the box's own
    // event loop) is dropped.
    if (nested++ == 0) frame->OnShowMessageBox("second.pls");
  };
  EXPECT_EQ(frame->OnShowMessageBox("C:/run/first.pls"), 0);
  ASSERT_EQ(services->remembered.size(), 1u);
  EXPECT_EQ(services->remembered[0], FormatString(359, "C:/run/first.pls"));
  // Once it is closed, the next one shows.
  services->duringBox = nullptr;
  frame->OnShowMessageBox("third.pls");
  EXPECT_EQ(services->remembered.size(), 2u);
}

TEST_F(FrameTest, StopRequestAndAWorkersSentReportDoNotBlockEachOther) {
  // A worker sends its reports (waiting for the frame) while the stop request
  // arrives: both are handled on the user-interface thread, neither waits out
  // its time-out.
  platform::qt::FrameMessagePump pump;
  platform::InstallFrameMessageSink(std::make_shared<Sink>(frame));
  g_bMessungRunning = 1;
  g_nDeviceType = 31;
  std::atomic<int> handled{0};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      const auto r = platform::SendFrameMessage(platform::WM_MESSUNGSTATUS, 2, 4076, 20000);
      if (r.handled) ++handled;
    }
    platform::PostFrameMessage(platform::WM_STOPMESSAGE, 0, 0);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((handled < 20 || g_bMessungRunning) && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(handled.load(), 20);
  EXPECT_EQ(g_bMessungRunning, 0);
  EXPECT_EQ(services->Count("EndMessung"), 1);
}
