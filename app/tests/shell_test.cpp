/*
 * Runs the application object and its main frame over fake data, instrument and unit hooks, and
 * checks start-up, commands, keys, closing and clean-up. The three fakes write into one shared
 * list of call names, so a test can compare the order across the layers and not just within one.
 * The fixture resets the program's globals and installs the fakes before a test begins. What
 * start-up is to see, in globals or in the fakes' answers, must be set before Start is called; the
 * tests then read the list, the globals and the recorded message boxes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QToolBar>
#include <cstdio>
#include <fstream>

#include <QLabel>

#include "controls/app_profile.h"
#include "controls/small_controls.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "data/datei.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/temp_file.h"
#include "platform/testing/lock_probe.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

using namespace velmora::app;

namespace {

// Records the order of the data layer's calls and answers as the test says.
struct FakeData : DataHooks {
  // The instrument and unit fakes append here too, through a pointer; clearing it in mid-test
  // limits a later check to the calls made since.
  std::vector<std::string> calls;
  // Return values handed to start-up. A non-zero settings or dataPath ends it, while a non-zero
  // systemConfig lets it go on.
  int systemConfig = 0, standardPattern = 1, settings = 0, dataPath = 0;
  bool saveSucceeds = true;
  void LoadKdxSettings() override { calls.push_back("LoadKdxSettings"); }
  int LoadSystemConfig() override { calls.push_back("LoadSystemConfig"); return systemConfig; }
  int DateiInit() override { calls.push_back("DateiInit"); return 0; }
  int MessungInit() override { calls.push_back("MessungInit"); return 0; }
  int LoadStandardPattern() override { calls.push_back("LoadStandardPattern"); return standardPattern; }
  int InitSettings() override { calls.push_back("InitSettings"); return settings; }
  int CheckDataPath() override { calls.push_back("CheckDataPath"); return dataPath; }
  void SaveSettings() override { calls.push_back("SaveSettings"); }
  void SaveSystemConfig() override { calls.push_back("SaveSystemConfig"); }
  void SaveKdxSettings() override { calls.push_back("SaveKdxSettings"); }
  void MessungExit() override { calls.push_back("MessungExit"); }
  int AllocDisplayBuffers() override {
    calls.push_back("AllocDisplayBuffers");
    return 0;
  }
  void FreeDisplayBuffers() override { calls.push_back("FreeDisplayBuffers"); }
  void DateiExit() override { calls.push_back("DateiExit"); }
  void FreeResults() override { calls.push_back("FreeResults"); }
  void RestoreDiagramWindows() override { calls.push_back("RestoreDiagramWindows"); }
  void MakeFileName(int) override { calls.push_back("MakeFileName"); }
  int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
};

struct FakeInstrument : InstrumentHooks {
  // Borrowed from FakeData, not owned: the data fake has to outlive this one.
  std::vector<std::string>* log;
  int open = 0, param89 = 0, runState = 0;
  bool isOpen = false;
  explicit FakeInstrument(std::vector<std::string>* l) : log(l) {}
  // The result code 0 means success, and isOpen follows it, so IsOpen agrees with what the caller
  // was told.
  int Open() override { log->push_back("Instrument.Open"); isOpen = open == 0; return open; }
  void Close() override { log->push_back("Instrument.Close"); isOpen = false; }
  bool IsOpen() const override { return isOpen; }
  int SetParameter(int code, int value) override {
    log->push_back("Instrument.Set" + std::to_string(code) + "=" + std::to_string(value));
    return 0;
  }
  // The same answer is given for whatever code is asked; the log entry tells which code it was.
  int GetParameter(int code) override { log->push_back("Instrument.Get" + std::to_string(code)); return param89; }
  // Reports the whole mask as read, so the caller finds no part of the configuration lacking.
  bool ReadConfiguration(int mask, int* read) override { *read = mask; return true; }
  bool ReadIdentity() override { return true; }
  int QueryRunState(int* state) override { *state = runState; return 0; }
  void SetListener(bool on) override { log->push_back(on ? "Instrument.Listen" : "Instrument.Detach"); }
};

struct FakeKdx : KdxHooks {
  std::vector<std::string>* log;
  bool opens = false;
  explicit FakeKdx(std::vector<std::string>* l) : log(l) {}
  // The attempt is logged before the answer, so a refused port shows up in the list as well. Even
  // with opens set, 19200 is the one rate accepted, which lets a test provoke a refusal through
  // the configured rate.
  bool OpenPort(int port, int baud) override {
    log->push_back("Kdx.Open" + std::to_string(port) + "@" + std::to_string(baud));
    return opens && baud == 19200;
  }
  int CheckVersion() override { return 100; }
  // The two flags are joined without a separator: 0 and 1 give "Kdx.Flags01".
  int SetFlags(int a, int b) override { log->push_back("Kdx.Flags" + std::to_string(a) + std::to_string(b)); return 101; }
  void ClosePort() override { log->push_back("Kdx.Close"); }
};

class Shell : public ::testing::Test {
 protected:
  // The data fake is made first because the other two take the address of its list. The active
  // string table is kept since start-up loads a language of its own, and a later test would
  // otherwise inherit it.
  void SetUp() override {
    ResetDataModel();
    velmora::testing::ResetShellState();
    data = std::make_shared<FakeData>();
    instrument = std::make_shared<FakeInstrument>(&data->calls);
    kdx = std::make_shared<FakeKdx>(&data->calls);
    InstallHooks(data, instrument, kdx);
    previousStrings = platform::ActiveStringTable();
  }
  // The order matters: the application ends and is destroyed while the fakes are still installed,
  // so that its clean-up calls land on them. A test that has already reset app skips the first
  // step.
  void TearDown() override {
    if (app) app->ExitInstance();
    app.reset();
    InstallHooks(nullptr, nullptr, nullptr);
    platform::SetActiveStringTable(previousStrings);
  }
  // Starts in English from the build's own folder unless told otherwise. On a second call in one
  // test the new application is built before the old one is destroyed, and the old one is gone
  // before InitInstance runs.
  bool Start(QStringList args = {"velmora", "-lang:e"}, QString folder = {}) {
    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(folder.isEmpty() ? QString::fromStdString(velmora::testing::BinDir()) : folder);
    return app->InitInstance(args);
  }
  std::shared_ptr<FakeData> data;
  std::shared_ptr<FakeInstrument> instrument;
  std::shared_ptr<FakeKdx> kdx;
  std::unique_ptr<CVelmoraApp> app;
  velmora::testing::RecordingUiServices ui;
  std::shared_ptr<const platform::StringTable> previousStrings;
};

// Picks the calls that begin with the prefix and keeps their order, so one device's sequence can
// be compared without the data layer's calls in between.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(CommandLine, LanguageSwitchIsExactlySixCharactersAndNothingIsOpened) {
  struct Case { const char* arg; WORD language; };
  // The six characters are those after the slash or dash: "lang:E". Either case of the letter
  // works; an unknown letter, a seventh character or a missing slash leaves the language at 0.
  for (const Case& c : {Case{"/lang:E", 9}, Case{"-LANG:d", 7}, Case{"/lang:x", 0}, Case{"/lang:de", 0},
                        Case{"lang:e", 0}, Case{"measurement.nos", 0}}) {
    CVelmoraCommandLineInfo info;
    info.Parse({"velmora", c.arg});
    EXPECT_EQ(info.m_nLanguage, c.language) << c.arg;
  }
  // The limits belong to the lower class: 1000 is still class 2 and 700 still class 1.
  EXPECT_EQ(DisplayClassOfWidth(1001), 3);
  EXPECT_EQ(DisplayClassOfWidth(1000), 2);
  EXPECT_EQ(DisplayClassOfWidth(701), 2);
  EXPECT_EQ(DisplayClassOfWidth(700), 1);
}

TEST_F(Shell, StartsInTheDocumentedOrderWithoutDevices) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_szResDllName, "vlrese.rcc");
  // The whole list is compared, so an extra call fails just as a missing or misplaced one does.
  // The unit is tried even with port 0, and the fake refuses it.
  const std::vector<std::string> expected = {"LoadKdxSettings", "LoadSystemConfig", "DateiInit", "MessungInit",
                                             "LoadStandardPattern", "InitSettings", "CheckDataPath",
                                             "RestoreDiagramWindows", "AllocDisplayBuffers", "Kdx.Open0@19200"};
  EXPECT_EQ(data->calls, expected);  // port 0: no instrument command at all
  CMainFrame* frame = app->Frame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->isMaximized());  // no saved placement
  EXPECT_EQ(frame->windowTitle(), "Velmora");
  EXPECT_EQ(frame->StatusBar()->PaneCount(), 5);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(3), "Flow 0.0 ml/min");
  EXPECT_FALSE(frame->Progress()->isVisible());
  EXPECT_EQ(g_nKdxPort, 0);
  EXPECT_FALSE(frame->m_bKdxPresent);
  EXPECT_EQ(velmora::controls::AppProfileKey(), "Software\\Quorvel\\Velmora");
  // Every command of the menu exists; one without a state rule is enabled.
  frame->UpdateCommandStates();
  ASSERT_TRUE(frame->Action(32865));
  EXPECT_TRUE(frame->IsEnabled(32865));
  EXPECT_TRUE(frame->IsEnabled(57664));
  EXPECT_TRUE(frame->IsChecked(32806));
  // The frame came up maximised; a fixed size keeps the picture from depending on the screen.
  frame->resize(1024, 700);
  velmora::testing::SaveWidgetPng(frame, "main_window_en");
}

TEST_F(Shell, GermanLibraryAndTicksFromTheMethodFlags) {
  // Sets more than one projection bit at once, to show below that a single tick results. These
  // globals are set ahead of Start because the ticks, the flow pane and the title are built from
  // them during start-up.
  g_MethodFlags = 0x1 | 0x200 | 0x400;
  g_Method.m_bDilution = 1;
  g_fFlowSetpoint = 12.5f;
  data->standardPattern = 0;
  g_szMessFile = "/data/m/run.nos";
  g_szMusterFile = "/data/p/standard.mus";
  ASSERT_TRUE(Start({"velmora", "/lang:D"}));
  EXPECT_EQ(app->m_szResDllName, "vlresd.rcc");
  CMainFrame* frame = app->Frame();
  EXPECT_TRUE(frame->IsChecked(32777));
  EXPECT_FALSE(frame->IsChecked(32808));
  EXPECT_TRUE(frame->IsChecked(32811));   // the first projection set
  EXPECT_FALSE(frame->IsChecked(32825));  // only one projection is ticked
  EXPECT_TRUE(frame->IsChecked(32824));
  EXPECT_EQ(frame->StatusBar()->GetPaneText(3), "Verdünnt 12.5 ml/min");
  EXPECT_EQ(frame->windowTitle(), "Velmora - /data/m/run.nos - /data/p/standard.mus");
  // The fixture's reset put this to 0, so the 1 comes from start-up.
  EXPECT_EQ(g_bRebuildMahalanobis, 1);
  // Qt's own dialogs speak German too.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  frame->resize(1024, 700);
  velmora::testing::SaveWidgetPng(frame, "main_window_de");
}

TEST_F(Shell, LibraryFailuresEndStartUpWithTheirBuiltInMessages) {
  // The three cases share this folder and build on each other: first it holds no library, then an
  // English one of the wrong version, then a German one that is plain text.
  const std::string dir = velmora::testing::TestDir();
  EXPECT_FALSE(Start({"velmora", "-lang:e"}, QString::fromStdString(dir)));  // missing
  EXPECT_EQ(ui.last().text, "Get ressource-DLL version failed");
  // The mask 0xF0 keeps the icon bits of the style and drops the button bits, so the check holds
  // whatever buttons the box has.
  EXPECT_EQ(ui.last().style & 0xF0, MB_ICONSTOP);
  const std::string bundles = velmora::testing::BinDir() + "/../test-bundles/";
  QFile::copy(QString::fromStdString(bundles + "vltest-badversion.rcc"), QString::fromStdString(dir + "/vlrese.rcc"));
  EXPECT_FALSE(Start({"velmora", "-lang:e"}, QString::fromStdString(dir)));
  EXPECT_EQ(ui.last().text, "Incompatible version of vlrese.rcc.\nVelmora needs version 1.6.2.22.");
  std::ofstream(dir + "/vlresd.rcc") << "not a bundle";
  EXPECT_FALSE(Start({"velmora", "-lang:d"}, QString::fromStdString(dir)));
  EXPECT_EQ(ui.last().text, "Unable to load vlresd.rcc");
  // After three failed starts the data layer has still not been called: the library is settled
  // before anything is loaded that would need freeing.
  EXPECT_TRUE(data->calls.empty());
  EXPECT_EQ(app->Frame(), nullptr);
}

TEST_F(Shell, SettingsOrDataFolderFailureEndsStartUpAfterItsOwnMessage) {
  data->settings = 1;
  EXPECT_FALSE(Start());
  EXPECT_EQ(data->calls.back(), "InitSettings");
  app->ExitInstance();  // the frame existed: its end frees the data
  EXPECT_EQ(data->Count("MessungExit"), 1);
  EXPECT_EQ(data->Count("DateiExit"), 1);
  // Cleared so that the second start is judged by its own calls. Whatever the old application does
  // while being destroyed comes before them, so back() still names the step that stopped this
  // start.
  data->calls.clear();
  data->settings = 0;
  data->dataPath = -1;
  EXPECT_FALSE(Start());
  EXPECT_EQ(data->calls.back(), "CheckDataPath");
  data->calls.clear();
  data->dataPath = 0;
  data->systemConfig = 1;  // the port message: start-up goes on
  EXPECT_TRUE(Start());
}

TEST_F(Shell, DevicesAreOpenedWhenConfiguredAndARunningInstrumentIsAttached) {
  g_nInstrumentPort = 3;
  g_nKdxPort = 5;
  g_szKdxBaudrate = "19200";
  kdx->opens = true;
  instrument->runState = 1;
  g_wpMainWindow = {44, 0, SW_SHOWNORMAL, 0, 0, 0, 0, 10, 20, 1410, 920};
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  // The port is closed before it is configured and opened only after that; 4101 carries the
  // configured port 3. Listening comes last, when the instrument is open and has been asked for
  // parameter 89.
  EXPECT_EQ(Only(data->calls, "Instrument."),
            (std::vector<std::string>{"Instrument.Close", "Instrument.Set4101=3", "Instrument.Set4097=57600",
                                      "Instrument.Open", "Instrument.Get89", "Instrument.Listen"}));
  EXPECT_TRUE(frame->m_bInstrumentPresent);
  EXPECT_TRUE(frame->m_bKdxPresent);
  EXPECT_EQ(Only(data->calls, "Kdx."), (std::vector<std::string>{"Kdx.Open5@19200", "Kdx.Flags01"}));
  // No run was started here. The run state 1 reported by the instrument makes start-up take over
  // the run under way, with a file name made for it and its file marked as pending.
  EXPECT_EQ(g_bMessungRunning, 1);
  EXPECT_EQ(g_bRunFilePending, 1);
  EXPECT_EQ(data->Count("MakeFileName"), 1);
  EXPECT_FALSE(frame->isMaximized());
  // The saved rectangle goes from 10 to 1410 and from 20 to 920, which gives 1400 by 900.
  EXPECT_EQ(frame->geometry().size(), QSize(1400, 900));
}

TEST_F(Shell, UnitWithABaudRateThePortRefusesCountsAsAbsent) {
  g_nKdxPort = 5;
  // The fake accepts 19200 alone, so this rate is refused although opens is set.
  g_szKdxBaudrate = "1234";
  kdx->opens = true;
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_nKdxPort, 5);  // absent, but the configured port is kept
  EXPECT_FALSE(app->Frame()->m_bKdxPresent);
}

TEST_F(Shell, ExitCommandRefusesDuringARunAndClosesDevicesBeforeFreeingOnce) {
  ASSERT_TRUE(Start());
  // The run is checked before anything else: the operator gets message 4144 and no settings are
  // written.
  g_bMessungRunning = 1;
  app->OnAppExit();
  EXPECT_EQ(ui.last().stringId, 4144u);
  EXPECT_EQ(data->Count("SaveSettings"), 0);

  g_bMessungRunning = 0;
  g_bMessSaved = 0;
  // A save handler returns nothing, so the exit can learn of a cancelled save only from
  // g_bMessSaved, which this one leaves at 0.
  app->Frame()->SetCommandHandler(32782, [] {});  // the save-as is cancelled
  ui.QueueAnswer(IDYES);  // Yes: the operator wants to save first
  app->OnAppExit();
  EXPECT_EQ(data->Count("SaveSettings"), 0);

  // No discards the measurement, so the exit goes through with g_bMessSaved still 0.
  ui.QueueAnswer(IDNO);
  data->calls.clear();
  app->OnAppExit();
  // Settings are written while their data still exists. The listener is detached before its port
  // is closed, and both devices are closed before the buffers and results are freed.
  EXPECT_EQ(data->calls, (std::vector<std::string>{"SaveSettings", "SaveSystemConfig", "SaveKdxSettings",
                                                   "Instrument.Detach", "Instrument.Close", "Kdx.Close",
                                                   "MessungExit", "FreeDisplayBuffers", "DateiExit", "FreeResults"}));
  // The frame's own destruction afterwards releases nothing twice.
  app->Frame()->OnDestroy();
  app->Frame()->CloseDevices();
  // The list was cleared before the exit, so the count of 1 is the exit's own call; the two calls
  // just above added none.
  EXPECT_EQ(data->Count("MessungExit"), 1);
  EXPECT_EQ(data->Count("Kdx.Close"), 1);
}

// Yes to "save it first?" at the exit runs the document's save-as, as the
// close box does; the exit goes on only once it is saved.
TEST_F(Shell, YesAtTheExitSavesTheUnsavedDocumentFirst) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  int measurementSaves = 0, patternSaves = 0;
  frame->SetCommandHandler(32782, [&] { ++measurementSaves; });  // cancelled
  frame->SetCommandHandler(32788, [&] {
    ++patternSaves;
    g_bMusterSaved = 1;
  });
  // One document is unsaved in each half, so one queued answer is enough and the counters tell
  // which save ran: 32782 for the measurement, 32788 for the pattern.
  g_bMessSaved = 0;
  g_bMusterSaved = 1;
  ui.QueueAnswer(IDYES);
  app->OnAppExit();
  EXPECT_EQ(measurementSaves, 1);
  EXPECT_EQ(data->Count("SaveSettings"), 0) << "not saved: the program stays";

  g_bMessSaved = 1;
  g_bMusterSaved = 0;
  ui.QueueAnswer(IDYES);
  app->OnAppExit();
  EXPECT_EQ(patternSaves, 1);
  EXPECT_EQ(data->Count("SaveSettings"), 1) << "saved: the exit goes on";
}

TEST_F(Shell, ClosingAsksForUnsavedDocumentsAndKeepsThemUnlessSavedOrDiscarded) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  bool saveWorks = false;
  // Reads saveWorks by reference, so the same handler fails at first and succeeds once the test
  // sets the flag.
  frame->SetCommandHandler(32782, [&] { if (saveWorks) g_bMessSaved = 1; });
  g_bMessSaved = 0;
  ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(frame->OnClose());
  ui.QueueAnswer(IDYES);  // save-as fails: stays open
  EXPECT_FALSE(frame->OnClose());
  saveWorks = true;
  ui.QueueAnswer(IDYES);
  data->calls.clear();
  EXPECT_TRUE(frame->OnClose());
  // The list stops at the devices. Unlike the exit command, closing leaves the data layer alive
  // until the frame is destroyed.
  EXPECT_EQ(data->calls, (std::vector<std::string>{"SaveSettings", "SaveSystemConfig", "SaveKdxSettings",
                                                   "Instrument.Detach", "Instrument.Close", "Kdx.Close"}));
  frame->close();  // destruction releases the data
  EXPECT_EQ(data->Count("FreeResults"), 1);
}

TEST_F(Shell, ClosingDuringARunOnlyForDeviceType33) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  g_bMessungRunning = 1;
  g_nDeviceType = 7;
  EXPECT_FALSE(frame->OnClose());
  EXPECT_EQ(ui.last().stringId, 4144u);
  // Type 33 may be left while its run goes on: the close succeeds and the run flag stays at 1.
  g_nDeviceType = 33;
  data->calls.clear();
  EXPECT_TRUE(frame->OnClose());
  // A normal close starts with SaveSettings; here the first call is already the detaching of the
  // listener.
  EXPECT_EQ(data->calls.front(), "Instrument.Detach");
  EXPECT_EQ(ui.last().stringId, 4144u);
  EXPECT_EQ(g_bMessungRunning, 1);
}

TEST_F(Shell, FrameKeysMoveTheCursorSteerTheFlowAndNavigateTheScorePlot) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  g_nSamples = 100;
  g_nCurSample = 50;
  struct Case { int key; int expected; };
  // Each case goes on from where the last one left the cursor: 50, 100, 99, 1, 2, 1. The first and
  // last samples are 1 and 100, counted from 1.
  for (const Case& c : {Case{Qt::Key_End, 100}, Case{Qt::Key_Left, 99}, Case{Qt::Key_Home, 1},
                        Case{Qt::Key_Right, 2}, Case{Qt::Key_Down, 1}}) {
    frame->OnKeyDown(c.key, {});
    EXPECT_EQ(g_nCurSample, c.expected) << c.key;
  }
  g_nCurSample = 90;
  frame->OnKeyDown(Qt::Key_Up, {});
  EXPECT_EQ(g_nCurSample, 100);

  // Flow with Ctrl held: never below 0, nothing while dilution is on.
  const Qt::KeyboardModifiers keypadCtrl = Qt::KeypadModifier | Qt::ControlModifier;
  // One key press changes the flow by 1. From 0.5 a minus would give -0.5, so it is refused and
  // the value stays at 0.5 instead of being cut to 0; the plus then gives 1.5.
  g_fFlowSetpoint = 0.5f;
  frame->OnKeyDown(Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(0).toStdString(), LoadString(4205));
  frame->OnKeyDown(Qt::Key_Minus, keypadCtrl);
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 0.5f);
  frame->OnKeyDown(Qt::Key_Plus, keypadCtrl);
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 1.5f);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Flow 1.5 ml/min");
  // Ctrl let go: the prompt goes; a Ctrl whose release went to a dialog
  // (Ctrl+O, then Escape) does not count for the next plain key.
  frame->OnKeyUp(Qt::Key_Control);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(0).toStdString(), LoadString(AFX_IDS_IDLEMESSAGE));
  frame->OnKeyDown(Qt::Key_Control, Qt::ControlModifier);
  // This key carries no Ctrl modifier although the last Ctrl press was never released. The
  // modifiers of the event itself decide, so the flow stays at 1.5.
  frame->OnKeyDown(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 1.5f);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(0).toStdString(), LoadString(AFX_IDS_IDLEMESSAGE));
  g_Method.m_bDilution = 1;
  frame->OnKeyDown(Qt::Key_Plus, keypadCtrl);
  EXPECT_FLOAT_EQ(g_fFlowSetpoint, 1.5f);
  std::vector<UINT> ran;
  // Each handler copies its id, since the loop variable is gone by the time a key runs it. Ctrl+V,
  // Ctrl+A and Escape must then reach 32824, 32802 and 32797, in that order.
  for (UINT id : {32824u, 32802u, 32797u}) frame->SetCommandHandler(id, [&ran, id] { ran.push_back(id); });
  frame->OnKeyDown(Qt::Key_V, Qt::ControlModifier);
  frame->OnKeyDown(Qt::Key_A, Qt::ControlModifier);
  frame->OnKeyUp(Qt::Key_Control);
  frame->OnKeyDown(Qt::Key_Escape, {});
  EXPECT_EQ(ran, (std::vector<UINT>{32824, 32802, 32797}));

  // Score plot: zoom out then in restores the range; Shift+Left widens x only.
  g_nAnalyseView = 1;
  g_MethodFlags = 0x100;
  // Both axes span 4. Zooming out moves the left edge by 0.1, from -2 to -2.1, and zooming in must
  // undo exactly that. The way back is compared with a tolerance because the rounding of the two
  // steps need not cancel out.
  g_dPcaRangeWx1 = -2, g_dPcaRangeWx2 = 2, g_dPcaRangeWy1 = -1, g_dPcaRangeWy2 = 3;
  frame->OnKeyDown(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(g_dPcaRangeWx1, -2.1);
  EXPECT_EQ(g_nPcaRange, 1);
  frame->OnKeyDown(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_NEAR(g_dPcaRangeWx1, -2, 1e-12);
  EXPECT_NEAR(g_dPcaRangeWy2, 3, 1e-12);
  // After a Ctrl that was not let go here, keypad minus still zooms.
  frame->OnKeyDown(Qt::Key_Control, Qt::ControlModifier);
  frame->OnKeyDown(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(g_dPcaRangeWx1, -2.1);
  frame->OnKeyDown(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_NEAR(g_dPcaRangeWx1, -2, 1e-12);
  frame->OnKeyDown(Qt::Key_Shift, Qt::ShiftModifier);
  frame->OnKeyDown(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_NEAR(g_dPcaRangeWx2, 2.1, 1e-12);
  EXPECT_NEAR(g_dPcaRangeWy2, 3, 1e-12);
  frame->OnKeyUp(Qt::Key_Shift);
  // With the score plot shown, Home puts g_nPcaRange back to 0, undoing the 1 that the first zoom
  // had set.
  frame->OnKeyDown(Qt::Key_Home, {});
  EXPECT_EQ(g_nPcaRange, 0);
}

// During a run the clock stores samples and moves the cursor to the newest
// under the measurement lock: a key moves the cursor from where it stands
// once the sample being stored is in.
TEST_F(Shell, FrameKeysMoveTheCursorFromTheSampleJustStored) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  struct Case {
    int key;
    DWORD methods;  // 0x100: the score plot is shown
    int expected;
  } cases[] = {{Qt::Key_Left, 0, 100}, {Qt::Key_End, 0, 101}, {Qt::Key_Left, 0x100, 100}};
  // Cursor and count stand at 100 while sample 101 is being stored. Left must give 101 - 1 = 100;
  // a cursor read before the lock was taken would give 99. End must give 101, not the old 100. The
  // last case shows that Left without Shift moves the cursor under the score plot too.
  for (const Case& c : cases) {
    g_nAnalyseView = c.methods ? 1 : 0;
    g_MethodFlags = c.methods;
    g_nSamples = g_nCurSample = 100;
    {
      // The inner block ends this object's life before the cursor is checked, so the check does
      // not run beside the change.
      velmora::testing::LockedChange sample(MeasurementLock(), [] { g_nSamples = g_nCurSample = 101; });
      frame->OnKeyDown(c.key, {});
    }
    EXPECT_EQ(g_nCurSample, c.expected) << c.key << " " << c.methods;
  }
  g_nAnalyseView = 0;
  g_MethodFlags = 0;
}

TEST_F(Shell, ViewFlagsFollowClosedWindowsAndPlacementIsNeverMinimised) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  frame->m_hMessFrame = true;
  frame->m_bMessOpen = 1;
  frame->CheckButton(32794, true);
  // The event has no meaning of its own. It gives the frame an occasion to compare its open flag
  // with the window, as happens with ordinary traffic.
  QEvent any(QEvent::User);
  QApplication::sendEvent(frame, &any);
  EXPECT_TRUE(frame->m_bMessOpen);
  frame->m_hMessFrame = false;  // the operator closed the window itself
  QApplication::sendEvent(frame, &any);
  EXPECT_FALSE(frame->m_bMessOpen);
  EXPECT_FALSE(frame->IsChecked(32794));
  EXPECT_EQ(g_nIsMessDispl, 0);

  // Minimised from maximised has to be stored as maximised, and minimised from normal as anything
  // but minimised, because the next start takes the frame's state from this placement.
  frame->showMaximized();
  frame->showMinimized();
  frame->StorePlacement();
  EXPECT_EQ(g_wpMainWindow.showCmd, SW_SHOWMAXIMIZED);
  frame->showNormal();
  frame->showMinimized();
  frame->StorePlacement();
  EXPECT_NE(g_wpMainWindow.showCmd, SW_SHOWMINIMIZED);
}

TEST_F(Shell, OneWorkerMessageBoxAtATimeEvenOnTheSameThread) {
  ASSERT_TRUE(Start());
  CMainFrame* frame = app->Frame();
  int nested = 0;
  // Asks for a second box from inside the first, on the same thread. A recursive lock would let it
  // in and a plain blocking one would hang, so the frame has to turn it away at once, with -1.
  // Constructing this object is enough for it to receive the boxes.
  struct NestingUi : velmora::testing::RecordingUiServices {
    CMainFrame* frame;
    int* nested;
    int MessageBox(const platform::MessageBoxRequest& r) override {
      *nested = frame->ShowWorkerMessageBox("second", MB_OK);
      return RecordingUiServices::MessageBox(r);
    }
  } nesting;
  nesting.frame = frame;
  nesting.nested = &nested;
  EXPECT_EQ(frame->ShowWorkerMessageBox("first", MB_OK), IDOK);
  EXPECT_EQ(nested, -1);
  // The refused box never reached the user interface; only the first was shown.
  EXPECT_EQ(nesting.count(), 1u);
}

// The program's idle step runs the long-term log on the method's interval
// (hours) from the time of its last entry.
TEST_F(Shell, IdleWritesTheLongTermLogOnlyAfterTheInterval) {
  ASSERT_TRUE(Start());
  // Kept to be put back at the end, since ResetShellState does not touch the data root.
  const std::string dataRoot = g_szDataRoot;
  g_szDataRoot = velmora::testing::TestDir();
  g_Method.m_fLongTimeInterval = 24;
  g_nLangZeitAuto = 1;
  g_nSamples = 5;
  const std::string path = CDatei::SensorLogPath(SENSOR_LOG_LONG_TERM);
  // A log left by an earlier run would make the checks below meaningless.
  std::remove(path.c_str());
  app->m_tLastLongTermSave = 1000;
  // 24 hours are 86400 seconds, and the interval has to be exceeded: at exactly 86400 nothing is
  // written, one second later the log is.
  app->OnIdle(1000 + 86400);
  EXPECT_FALSE(std::ifstream(path).good());
  app->OnIdle(1000 + 86401);
  EXPECT_TRUE(std::ifstream(path).good());
  EXPECT_EQ(app->m_tLastLongTermSave, 1000 + 86401);
  g_szDataRoot = velmora::testing::TestDir() + "/missing";
  // The last entry was at 1000 + 86401, so 86402 seconds have passed and a write is due again.
  // This time the folder does not exist, and the failure has to be reported.
  app->OnIdle(1000 + 2 * 86401 + 1);
  EXPECT_TRUE(ui.last().error);
  EXPECT_NE(ui.last().text.find("SensorWerteSpeichern"), std::string::npos) << ui.last().text;
  // The message names the calls from the outside in, so OnIdle stands before the function that
  // failed.
  EXPECT_LT(ui.last().text.find("OnIdle"), ui.last().text.find("SensorWerteSpeichern")) << ui.last().text;
  g_nLangZeitAuto = 0;
  g_szDataRoot = dataRoot;
}

TEST_F(Shell, EndDeletesTheLeftOverResultFilesOnly) {
  ASSERT_TRUE(Start());
  const std::string dir = platform::PrivateTempDir();
  std::ofstream(dir + "/VEZ123.tmp") << "x";
  // Nothing between "VEZ" and ".tmp" still counts as a match; the .txt file with the same
  // beginning has to stay.
  std::ofstream(dir + "/VEZ.tmp") << "x";
  std::ofstream(dir + "/VEZ123.txt") << "x";
  app->ExitInstance();
  // With app empty, TearDown does not end the application a second time.
  app.reset();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/VEZ123.tmp")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/VEZ.tmp")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir + "/VEZ123.txt")));
  QFile::remove(QString::fromStdString(dir + "/VEZ123.txt"));
}

TEST_F(Shell, AboutBoxShowsVersionMemoryAndLinks) {
  ASSERT_TRUE(Start());
  QWidget* about = nullptr;
  // Called with false, it returns while the dialog is still there and hands it over through the
  // pointer, so the test can inspect the dialog and has to delete it.
  RunAboutBox(app->Frame(), false, &about);
  ASSERT_TRUE(about);
  auto* version = qobject_cast<QLabel*>(platform::DialogItem(about, 1379));
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->text().startsWith("1.6.2.22 / "));
  EXPECT_TRUE(qobject_cast<velmora::controls::CHLinkStatic*>(platform::DialogItem(about, 1009)));
  // Only the label is compared, as the amount of memory depends on the machine.
  EXPECT_TRUE(qobject_cast<QLabel*>(platform::DialogItem(about, 1165))->text().startsWith("Physical memory: "));
  velmora::testing::SaveWidgetPng(about, "dialog_100_about");
  delete about;
}
