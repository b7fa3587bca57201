// The commands that start, stop and steer a run, on recording services.
#include <regex>

#include "app/tests/frame_fixture.h"
#include "instruments/messung.h"

using namespace velmora::app;
using frametest::FrameTest;
using frametest::Str;

// Each case marks the old measurement unsaved, so the start command has to ask. IDNO starts at
// once, IDCANCEL does not start, and IDYES starts only if g_bMessSaved is 1 after the save command
// has run.
TEST_F(FrameTest, UnsavedMeasurementIsAbandonedOnlyAfterASaveOrAnExplicitNo) {
  g_nDeviceType = 31;
  struct Case {
    int answer;
    bool saveHandler;  // the save command saves the measurement
    bool started;
  };
  const std::vector<Case> cases = {
      {IDNO, false, true},
      {IDCANCEL, false, false},
      {IDYES, false, false},  // the save did not happen: nothing is lost
      {IDYES, true, true},
  };
  for (const Case& c : cases) {
    // The recorder keeps adding calls, so without this the StartThread of the IDNO case would
    // still be counted in the IDCANCEL case, which expects 0.
    services->calls.clear();
    g_bMessSaved = 0;
    g_szMessFile = "old.nos";
    // The nullptr arm becomes an empty std::function, so nothing here sets g_bMessSaved and the
    // IDYES case without a handler stands for a save that failed or was cancelled.
    frame->SetCommandHandler(32781, c.saveHandler ? std::function<void()>([] { g_bMessSaved = 1; }) : nullptr);
    ui.QueueAnswer(c.answer);
    frame->ExecuteCommand(32791);
    EXPECT_EQ(services->Count("StartThread"), c.started ? 1 : 0) << c.answer << c.saveHandler;
    if (!c.started) {
      EXPECT_EQ(g_bMessSaved, 0) << c.answer;
    }
  }
}

TEST_F(FrameTest, StartOfAPcClockedRunFillsTheListAndStartsTheThread) {
  g_nDeviceType = 31;
  g_szLastMeasPath = "/data/Messung/";
  g_szDefaultMessName = "noname.nos";
  frame->ExecuteCommand(32791);
  // A name of the run's own: the last run's noname.nos is not replaced.
  ASSERT_EQ(g_MeasListNames.size(), 1u);
  // regex_match must cover the whole name, so the plain /data/Messung/noname.nos fails while
  // noname_010203_040506.nos in that folder matches.
  EXPECT_TRUE(std::regex_match(g_MeasListNames[0], std::regex(R"(/data/Messung/noname_\d{6}_\d{6}\.nos)")))
      << g_MeasListNames[0];
  // Comparing the whole list fixes the order too: the port opens first, then the instrument is
  // attached, and the thread starts last.
  EXPECT_EQ(services->calls, (std::vector<std::string>{"Open", "AttachToAcquisition", "StartThread"}));
  EXPECT_TRUE(ui.boxes().empty());

  // A port that does not open, and a thread that does not start.
  for (auto [open, starts, box] : {std::tuple{5, true, 269u}, std::tuple{0, false, 4138u}}) {
    // BoxIds is compared as a whole list, so a box left from the pass before would fail this one.
    ui.Clear();
    services->open = open;
    services->threadStarts = starts;
    // Set beforehand so that the check below proves a failed start clears it on both failure
    // paths.
    g_bCalibrationRun = 1;
    frame->ExecuteCommand(32791);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{box});
    EXPECT_EQ(g_bCalibrationRun, 0);
  }
}

TEST_F(FrameTest, StartRefusesDuringARunAndWithAUnitThatIsNotReady) {
  g_bMessungRunning = 1;
  frame->OnMessungStart();
  EXPECT_EQ(BoxIds(), std::vector<UINT>{4130});

  // Cleared by hand so that the next refusal can come only from the unit's status.
  g_bMessungRunning = 0;
  ui.Clear();
  frame->m_bKdxPresent = 1;
  services->unitStatus = 3;
  frame->OnMessungStart();
  EXPECT_EQ(BoxIds(), std::vector<UINT>{177});
  // No call was cleared since the top of the test, so this 0 covers both refusals. Status 3
  // refuses, and status 4 below lets the same call start the thread.
  EXPECT_EQ(services->Count("StartThread"), 0);
  services->unitStatus = 4;
  frame->OnMessungStart();
  EXPECT_EQ(services->Count("StartThread"), 1);
}

TEST_F(FrameTest, InstrumentDrivenStartSetsTheRunOptionsAndListens) {
  g_nDeviceType = 34;
  frame->OnMessungStart();
  // Unlike a PC-clocked start, this one records no AttachToAcquisition and no StartThread. The
  // options are set before Instrument.Start, and listening begins after it.
  EXPECT_EQ(services->calls,
            (std::vector<std::string>{"Open", "Set6=1", "Set8=1", "Instrument.Start", "Listen"}));
  EXPECT_EQ(g_bMessungRunning, 1);
  EXPECT_EQ(g_bRunMode, 0);
}

TEST_F(FrameTest, SeriesWhileTheInstrumentMeasuresAndCancelLeavesItMeasuring) {
  g_nDeviceType = 34;
  services->runState = 1;
  ui.QueueAnswer(IDCANCEL);
  frame->ExecuteCommand(32818);
  EXPECT_EQ(BoxIds(), std::vector<UINT>{370});
  EXPECT_EQ(services->Count("Instrument.Stop"), 0);
  EXPECT_EQ(services->Count("MeasurementList0"), 0);

  // OK to the same question stops the measuring instrument once, and only then may the series take
  // over; g_bRunMode becomes 1, where a single start leaves 0.
  ui.QueueAnswer(IDOK);
  frame->ExecuteCommand(32837);
  EXPECT_EQ(services->Count("Instrument.Stop"), 1);
  EXPECT_EQ(services->Count("MeasurementList1"), 1);
  EXPECT_EQ(g_bMessungRunning, 1);
  EXPECT_EQ(g_bRunMode, 1);
  EXPECT_EQ(services->Count("MakeFileName0"), 1);
}

TEST_F(FrameTest, KdxSeriesRaisesTheAutostartValueBelowTen) {
  g_nDeviceType = 34;
  for (auto [in, out] : {std::pair{105, 115}, std::pair{120, 120}}) {
    services->calls.clear();
    // The first pass leaves this at 1; without the reset the last check of the second pass would
    // hold even if nothing had started.
    g_bMessungRunning = 0;
    services->autostartInDialog = in;
    frame->OnKdxMessreiheStart();
    // An input of 105 must be written as 115, ten more, while 120 passes unchanged. The same value
    // has to reach both the method and the unit's parameter.
    EXPECT_EQ(services->Count("WriteMethod autostart=" + std::to_string(out)), 1) << in;
    EXPECT_EQ(services->lastUnitWrite.m_nUnitParam2, out);
    EXPECT_EQ(services->Count("Unit.Mode1"), 1);
    EXPECT_EQ(g_bMessungRunning, 1);
  }
}

TEST_F(FrameTest, KdxSeriesFailuresStopTheInstrumentOrPostTheStatus) {
  g_nDeviceType = 34;
  services->unitMode = -100;  // the unit does not start
  frame->OnKdxMessreiheStart();
  EXPECT_EQ(services->Count("Instrument.Start"), 1);
  // The unit fails after the instrument has already started, so the instrument must be stopped
  // again rather than left measuring without a run.
  EXPECT_EQ(services->Count("Instrument.Stop"), 1);
  EXPECT_EQ(g_bMessungRunning, 0);
  EXPECT_EQ(BoxIds(), std::vector<UINT>{213});

  ui.Clear();
  // unitMode is still -100, so a single box with the version text shows that this failure ends the
  // start before box 213 could appear.
  services->unitVersion = -101;
  frame->OnKdxMessreiheStart();
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().text, FormatString(172, "COM3", 2.4));
}

TEST_F(FrameTest, StopEndsTheRunAndSendsThePresentUnitToIdle) {
  services->calls.clear();
  frame->OnMessungStop();  // nothing runs
  EXPECT_TRUE(services->calls.empty());

  g_nDeviceType = 34;
  g_bMessungRunning = 1;
  frame->m_bKdxPresent = 1;
  services->unitStatus = 10;
  frame->ExecuteCommand(32797);
  // The instrument stops before the receive buffer is cleared, so that late data does not stay in
  // it, and the unit is written with autostart and cyclic 0 only after EndMessung.
  EXPECT_EQ(services->calls, (std::vector<std::string>{"Open", "Instrument.Stop", "ClearReceiveBuffer", "EndMessung",
                                                       "Unit.Status1", "Unit.Write autostart=0 cyclic=0"}));
  EXPECT_TRUE(frame->IsChecked(32797));
  EXPECT_FALSE(frame->IsChecked(32791));
}

TEST_F(FrameTest, PhasesByHandTickTheirItemAndRecordTheChange) {
  g_nSamples = 12;
  frame->ExecuteCommand(32802);
  EXPECT_EQ(g_nPhase, 1);
  EXPECT_TRUE(frame->IsChecked(32802));
  // The record carries the phase and the sample count at the change: phase 1 at sample 12.
  EXPECT_EQ(services->Count("Phase1@12"), 1);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(1).toStdString(), Str(4158));

  g_nPhase = 4;
  g_bMessungRunning = 1;
  frame->ExecuteCommand(32800);
  EXPECT_EQ(services->Count("SuspendClock"), 1);
  EXPECT_TRUE(frame->IsChecked(32800));
  EXPECT_FALSE(frame->IsChecked(32802));

  g_bRunMode = 1;  // a series steers its phases itself
  frame->SetPhase(0);
  // The 5 is what command 32800 left; SetPhase must not change it while g_bRunMode is 1.
  EXPECT_EQ(g_nPhase, 5);
}

TEST_F(FrameTest, ZeroPointOfAnInstrumentTakesItsZeroValues) {
  g_nDeviceType = 34;
  services->zeros = {7, 8, 9};
  frame->ExecuteCommand(32807);
  // Channels count from 1, so channel c holds 6 + c: 7, 8 and 9.
  for (int c = 1; c <= 3 && g_pDNull; ++c) EXPECT_EQ(g_pDNull->GetAt(c), 6 + c);
  services->zeroQuery = -100;
  frame->ExecuteCommand(32807);
  EXPECT_EQ(BoxIds(), std::vector<UINT>{245});

  g_nDeviceType = 0;
  frame->ExecuteCommand(32807);
  // The count spans the whole test, so the two commands with device type 34 started no zero point
  // run.
  EXPECT_EQ(services->Count("StartZeroPointRun"), 1);
}

TEST_F(FrameTest, UnitSearchTakesThePortOrSaysWhyNot) {
  services->searchResult = 4;
  services->searchBaud = 19200;
  frame->ExecuteCommand(32832);
  EXPECT_EQ(services->Count("Sleep500"), 1);
  EXPECT_EQ(g_nKdxPort, 4);
  EXPECT_EQ(g_szKdxBaudrate, "19200");
  EXPECT_EQ(frame->m_bKdxPresent, 1);
  // isVisibleTo asks whether the bar would show if the frame did, so the check does not need the
  // frame on screen.
  EXPECT_TRUE(frame->Progress()->isVisibleTo(frame));

  // A negative result must also withdraw the unit found before, so m_bKdxPresent goes from 1 back
  // to 0.
  services->searchResult = -101;
  frame->ExecuteCommand(32832);
  EXPECT_EQ(frame->m_bKdxPresent, 0);
  EXPECT_EQ(ui.last().text, FormatString(172, "COM3", 2.4));
  services->searchResult = 0;
  frame->ExecuteCommand(32832);
  EXPECT_EQ(ui.last().stringId, 4084u);
  EXPECT_FALSE(frame->Progress()->isVisibleTo(frame));
}
