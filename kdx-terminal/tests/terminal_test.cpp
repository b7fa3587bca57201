// The terminal program end to end, offscreen, against the unit simulator on
// a pseudo-terminal among silent ones: it starts, finds the unit, sends a
// method, runs a cycle, logs the unit's notifications, and its saved log
// reads back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <fstream>
#include <iterator>

#include "instruments/tests/kdx_test_support.h"
#include "controls/progress.h"
#include "kdx-terminal/kdx_app.h"
#include "kdx-terminal/kdx_dialogs.h"
#include "kdx-terminal/tests/kdx_operator.h"
#include "kdx-terminal/tests/kdx_texts.h"
#include "kdx-terminal/main_frame.h"
#include "platform/language.h"
#include "platform/pty.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/registry.h"
#include "platform/serial_line.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "tools/kdx-sim/unit_runner.h"

namespace kdx {
namespace {

using kdxtest::MapComPort;
using velmora::testing::RecordingUiServices;

// A timeout is reported only through the returned bool, so callers wrap the call in an assertion.
// The limit of 20 s holds for each wait, not for a whole test.
bool WaitFor(const std::function<bool()>& cond, int limitMs = 20000) { return kdxtest::PumpUntil(cond, limitMs); }

std::vector<std::string> LoggedTexts(CMainFrame& frame) { return kdxtest::ShownLog(frame); }
using kdxtest::Logged;

// Holds a terminal program, a simulated unit and recorded message boxes for one test. SetUp stops
// short of InitInstance, so that a test can first write settings, set faults in the unit or occupy
// a port. A test steers dialogs through onDialog and message boxes through ui.QueueAnswer.
class KdxTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = std::make_unique<kdxtest::ScopedTmpDir>(velmora::testing::TestDir());
    // The pseudo-terminals stay open in the fixture and never answer. Their order matters:
    // silent[0] is COM1 and silent[1] is COM2, which the port menu test relies on.
    for (int com : {1, 2}) {
      silent.push_back(std::make_unique<platform::PseudoTerminal>());
      ASSERT_EQ(silent.back()->Open(), ERROR_SUCCESS);
      ASSERT_TRUE(MapComPort(com, silent.back()->SlavePath()));
    }
    runner = std::make_unique<kdxsim::UnitRunner>(kdxtest::TerminalUnit(10));
    ASSERT_EQ(runner->Start(), ERROR_SUCCESS);
    ASSERT_TRUE(MapComPort(3, runner->SlavePath()));
    app.SetBundleFolder(QString::fromStdString(velmora::testing::BinDir()));
    app.SetLanguage(LANG_ENGLISH);
    app.SetRingPath(velmora::testing::TestDir() + "/KDXCD15.tmp");
    // The dialogs open and are confirmed as they stand (or as the test says).
    SetDialogRunner([this](velmora::controls::CTemplateDialog& d) {
      // This stands in for a modal run: create, initialise, let the test act, then confirm. A
      // dialog that cannot be created gives -1 and is not recorded in shown.
      if (!d.Create()) return -1;
      d.OnInitDialog();
      shown.push_back(d.TemplateId());
      if (onDialog) onDialog(d);
      // onDialog may already have ended the dialog, for example with OnCancel; confirming it then
      // would overrule the test's choice.
      if (!d.IsEnded()) d.OnOK();
      return d.IsEnded() ? d.Result() : IDCANCEL;
    });
  }
  // ExitInstance must stand a second call, because the first test has already made one. The dialog
  // runner is removed because its lambda holds this fixture's address, which is invalid once the
  // test is over.
  void TearDown() override {
    app.ExitInstance();
    SetDialogRunner(nullptr);
    UseEnglishTexts();
    tmp.reset();
  }

  std::unique_ptr<kdxtest::ScopedTmpDir> tmp;
  std::vector<UINT> shown;
  // Runs after OnInitDialog, so it sees the controls as the dialog filled them, and before the
  // confirmation, so its changes take effect. Left empty, the dialog is just confirmed.
  std::function<void(velmora::controls::CTemplateDialog&)> onDialog;

  // Members are destroyed in reverse order, so the program goes first, then the unit, the silent
  // lines and last the recorder of its messages. Keep app at the end.
  RecordingUiServices ui;
  std::vector<std::unique_ptr<platform::PseudoTerminal>> silent;
  std::unique_ptr<kdxsim::UnitRunner> runner;
  CKDXApp app;
};

TEST_F(KdxTerminalTest, FindsTheUnitSendsAMethodRunsACycleAndItsLogReadsBack) {
  {
    // A quick method, made the active one.
    CKdxSettings settings;
    ASSERT_TRUE(settings.SetActiveConfig("Quick"));
    CKdxMethodParams m;
    // ReadMethod and WriteMethod work on the active configuration. The default is made active to
    // copy its values into m, then Quick again to receive them; Quick also stays active for the
    // start below, as the window title shows.
    settings.SetActiveConfig("default");
    settings.ReadMethod(m);
    settings.SetActiveConfig("Quick");
    // Phases of 3 s bring the end of the cycle within the limit of the waits below.
    m.samplingTime = m.postSamplingTime = m.desorptionTime = m.injectionTime = m.cleaningTime = m.coolingTime = 3;
    m.desorptionTemperature = 240;
    ASSERT_TRUE(settings.WriteMethod(m));
  }
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  EXPECT_EQ(frame.windowTitle(), "QMR Instrument Control Panel - Quick");

  // The first showing searches: the unit answers on COM3 after two silent lines.
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected() && frame.Document().IsReady(); }));
  EXPECT_EQ(frame.Link().OpenPortText(), "COM3");
  EXPECT_TRUE(Logged(frame, 61209));  // stand-by
  EXPECT_TRUE(frame.Action(ID_PARAMETERS)->isEnabled());

  // Parameters: the active method goes to the unit after the question.
  ui.QueueAnswer(IDYES);
  frame.OnCommand(ID_PARAMETERS);
  EXPECT_EQ(ui.last().stringId, IDS_SEND_METHOD);
  // No wait is needed here: OnCommand returns only after the unit has taken the values. The unit's
  // own notification comes separately, hence the wait that follows.
  EXPECT_EQ(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().desorptionTemperature; }), 240u);
  EXPECT_EQ(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().samplingTime; }), 3u);
  ASSERT_TRUE(WaitFor([&] { return Logged(frame, 61290); }));  // parameters received

  // Start: the cycle's phases are logged as the unit announces them.
  frame.OnCommand(ID_START);
  // The condition runs again and again, and the desorption entry stays in the log once written.
  // The flag limits the row check and the picture to the first time it is seen.
  bool pictured = false;
  ASSERT_TRUE(WaitFor([&] {
    if (!pictured && Logged(frame, 61226)) {  // desorption: the window during the cycle
      EXPECT_EQ(frame.ListView()->List()->topLevelItemCount(), 5) << "firmware 2.4: one cleaning and cooling row";
      velmora::testing::SaveWidgetPng(&frame, "kdx_main_window_cycle");
      pictured = true;
    }
    return Logged(frame, 61293);  // cooling down
  }));
  // Proves that the checks inside the waiting condition were reached at all.
  EXPECT_TRUE(pictured);
  for (UINT id : {61223u, 61224u, 61226u, 61227u, 61228u}) EXPECT_TRUE(Logged(frame, id)) << id;
  // The cycle ends in stand-by, which counts the cycles from 0 again.
  ASSERT_TRUE(WaitFor([&] { return frame.Document().Status() == IDS_STATUS_STANDBY; }));
  EXPECT_EQ(frame.Document().Cycle(), 0);
  // The temperature arrives in reports of its own, so it can lag behind the stand-by status.
  EXPECT_TRUE(WaitFor([&] { return frame.Document().Temperature() == 25; }));
  velmora::testing::SaveWidgetPng(&frame, "kdx_main_window");

  // The saved log reads back as the same lines, all of them old entries.
  const std::string file = velmora::testing::TestDir() + "/cycle.kdx";
  // The asker replaces the file dialog for both saving and opening, so the two commands below use
  // the same path. It refers to the local variable file, which must outlive those commands.
  frame.SetLogPathAsker([&](bool) { return file; });
  frame.OnCommand(ID_LOG_SAVE);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // The file has the full ring size however few lines were logged.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kRingFileSize));
  std::vector<std::string> saved;
  for (int slot = 0; slot < kLogSlots; ++slot) {
    // The records follow a header of 4 bytes, so slot 0 starts at byte 4 and slot 2 at 4 + 2 *
    // kLogRecordSize. A level of 0 marks a slot without an entry.
    const LogRecord r = DecodeLogRecord(&bytes[4 + static_cast<std::size_t>(slot) * kLogRecordSize]);
    if (r.level) saved.push_back(r.text);
  }
  EXPECT_NE(std::find(saved.begin(), saved.end(), LoadString(61223)), saved.end());
  const auto shown = LoggedTexts(frame);
  frame.OnCommand(ID_LOG_CLEAR);
  // The view must be empty before the file is opened, or the lines compared next could be the ones
  // that were there all along.
  EXPECT_TRUE(LoggedTexts(frame).empty());
  frame.OnCommand(ID_LOG_OPEN);
  EXPECT_EQ(LoggedTexts(frame), shown);
  for (const auto& e : frame.LogView()->Engine().Entries()) EXPECT_EQ(e.record.newEntry, 0u);

  // A failed save says so.
  frame.SetLogPathAsker([&](bool) { return velmora::testing::TestDir() + "/no/such/dir/x.kdx"; });
  frame.OnCommand(ID_LOG_SAVE);
  EXPECT_EQ(ui.last().stringId, IDS_SAVE_LOG_FAILED);

  app.ExitInstance();
  // A fresh settings object is read after the program has ended, so the port and baud rate come
  // from the store and not from the link's memory.
  CKdxSettings settings;
  std::string port;
  int baud = 0;
  settings.LoadPort(&port, &baud);
  EXPECT_EQ(port, "COM3");
  EXPECT_EQ(baud, 19200);
}

TEST_F(KdxTerminalTest, PortMenuListsThePortsOnceWithTheirStates) {
  platform::SerialLine held;  // another program holds COM2
  // Opened before the program starts, so that COM2 is busy during the first search as well as when
  // the menu is built.
  ASSERT_EQ(held.Open(silent[1]->SlavePath()), ERROR_SUCCESS);
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected(); }));
  frame.BuildPortMenu();
  // Built twice on purpose: a second build that only appended would list each port again.
  frame.BuildPortMenu();
  QMenu* menu = frame.PortMenu();
  ASSERT_NE(menu, nullptr);
  std::map<QString, QAction*> items;
  for (QAction* a : menu->actions()) items[a->text()] = a;
  // The map keeps one action per text, so a repeated port makes it smaller than the menu: two COM1
  // entries would count as one here and as two there.
  EXPECT_EQ(items.size(), menu->actions().size());
  ASSERT_TRUE(items.count("COM1") && items.count("COM2") && items.count("COM3"));
  EXPECT_TRUE(items["COM1"]->isEnabled());
  EXPECT_FALSE(items["COM1"]->isChecked());
  EXPECT_FALSE(items["COM2"]->isEnabled());
  EXPECT_TRUE(items["COM3"]->isEnabled());
  EXPECT_TRUE(items["COM3"]->isChecked());

  // Choosing a silent port: no unit there.
  items["COM1"]->trigger();
  EXPECT_FALSE(frame.Link().IsConnected());
  EXPECT_EQ(ui.last().caption, LoadString(IDS_NO_DEVICE_FOUND));
  EXPECT_TRUE(Logged(frame, 61217));
  // And back to the unit.
  items["COM3"]->trigger();
  EXPECT_TRUE(frame.Link().IsConnected());
  EXPECT_TRUE(items["COM3"]->isChecked());
  // The marks follow a connection made by another command too.
  items["COM1"]->trigger();
  ASSERT_FALSE(items["COM3"]->isChecked());
  frame.OnCommand(ID_AUTO_CONNECT);
  ASSERT_TRUE(frame.Link().IsConnected());
  // The marks are brought up to date when the menu is about to show. The test never opens the
  // menu, so it sends the signal itself.
  emit menu->aboutToShow();
  EXPECT_TRUE(items["COM3"]->isChecked());
  EXPECT_FALSE(items["COM1"]->isChecked());
}

// The panes are driven by the native modifier state of a key event, because Qt's own modifier
// flags have none for Caps Lock. In the cases 0x02 lights CAPS, 0x10 lights NUM and 0x12 both; the
// final 0 shows that lit panes are cleared again.
TEST_F(KdxTerminalTest, TheCapsAndNumPanesFollowTheLockKeys) {
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  struct Case {
    quint32 state;
    bool caps, num;
  } cases[] = {{0x02, true, false}, {0x10, false, true}, {0x12, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 97, c.state, QStringLiteral("a"));
    QCoreApplication::sendEvent(&frame, &key);
    EXPECT_EQ(frame.CapsPane()->text(), c.caps ? QString::fromStdString(LoadString(59137)) : QString()) << c.state;
    EXPECT_EQ(frame.NumPane()->text(), c.num ? QString::fromStdString(LoadString(59138)) : QString()) << c.state;
  }
}

TEST_F(KdxTerminalTest, ValueOutOfRangeNamesTheField) {
  {
    CKdxSettings settings;
    CKdxMethodParams m;
    // Starting from the stored method leaves the cleaning temperature as the only value changed,
    // so the message can be pinned to that field and its limit of 999.
    settings.ReadMethod(m);
    settings.SetActiveConfig("Hot");
    m.cleaningTemperature = 1000;
    ASSERT_TRUE(settings.WriteMethod(m));
  }
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected() && frame.Document().IsReady(); }));
  ui.QueueAnswer(IDYES);
  frame.OnCommand(ID_PARAMETERS);
  const auto last = ui.last();
  EXPECT_EQ(last.stringId, IDS_VALUE_OUT_OF_RANGE);
  EXPECT_NE(last.text.find("Cleaning temperature"), std::string::npos) << last.text;
  EXPECT_NE(last.text.find("999"), std::string::npos) << last.text;
}

TEST_F(KdxTerminalTest, SelfCheckWithAFailingSectionShowsItsRowsLampsAndLog) {
  // The fault is set before the program starts, so it is in place whenever the check runs.
  runner->WithEngine([](kdxsim::UnitEngine& e) { e.faults().failingSections = 0x10; });
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected() && frame.Document().IsReady(); }));
  // Power supply, detector line and heater, and then the question to run it now.
  onDialog = [](velmora::controls::CTemplateDialog& d) {
    for (int id = 1019; id <= 1024; ++id) {
      const bool wanted = id == 1019 || id == 1022 || id == 1024;
      // click() runs the handlers of a user's click, which setChecked() would not. As it also
      // toggles the box, it is used only where the state differs from the wanted one.
      if (auto* b = qobject_cast<QCheckBox*>(d.Item(id)); b && b->isChecked() != wanted) b->click();
    }
  };
  ui.QueueAnswer(IDYES);
  frame.OnCommand(ID_SELF_CHECK_OPTIONS);
  EXPECT_EQ(shown, std::vector<UINT>{IDD_SELF_CHECK});
  EXPECT_EQ(ui.last().stringId, IDS_SELF_CHECK_CHANGED);
  // The six boxes stand for the bits 0x80 down to 0x04. The first, fourth and sixth give 0x80 +
  // 0x10 + 0x04 = 0x94; the mask leaves out the two low bits, which belong to no box.
  EXPECT_EQ(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.selection(); }) & 0xFC, 0x94);
  ASSERT_TRUE(WaitFor([&] { return Logged(frame, 61230); }));  // failed: check status
  EXPECT_TRUE(Logged(frame, 61211));
  EXPECT_EQ(frame.Document().Status(), IDS_STATUS_CHECK);
  CPhaseListCtrl* list = frame.ListView()->List();
  // Only the selected sections get rows, so the failing bit 0x10, fourth among the boxes, is the
  // second row here.
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromStdString(LoadString(61261)));
  EXPECT_EQ(list->Bar(0)->Text(), "OK");
  EXPECT_EQ(list->Bar(1)->Text(), "Error");
  EXPECT_EQ(list->Bar(2)->Text(), "OK");
  velmora::testing::SaveWidgetPng(&frame, "kdx_main_window_self_check");

  // The lamps of the selection show the verdicts.
  std::vector<unsigned> lamps;
  onDialog = [&](velmora::controls::CTemplateDialog& d) {
    for (int k = 0; k < 6; ++k) lamps.push_back(d.Item(1041 + k)->property("lamp").toUInt());
    // Cancelling leaves the selection as it is and keeps the runner from confirming the dialog.
    d.OnCancel();
  };
  frame.OnCommand(ID_SELF_CHECK_OPTIONS);
  // Each selected section shows 156 if it passed and 155 if it failed; the three that were not
  // selected show 157.
  EXPECT_EQ(lamps, (std::vector<unsigned>{156, 157, 157, 155, 157, 156}));
}

TEST_F(KdxTerminalTest, HeaterSettingsGoToTheUnit) {
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected(); }));
  onDialog = [](velmora::controls::CTemplateDialog& d) {
    qobject_cast<QLineEdit*>(d.Item(1058))->setText("42.5");
  };
  frame.OnCommand(ID_HEATER_CONFIG);
  EXPECT_EQ(shown, std::vector<UINT>{IDD_HEATER});
  EXPECT_EQ(ui.last().stringId, IDS_RESTART_DEVICE) << "firmware 2.4";
  // Reading the values back from the unit replaces those the link still holds from the dialog, so
  // 42.5 here is what the unit stored.
  ASSERT_EQ(frame.Link().ReadHeaterParams(), kDone);
  EXPECT_DOUBLE_EQ(frame.Link().HeaterValues()[CKdxProtocol::kP], 42.5);
}

TEST_F(KdxTerminalTest, StopAsksAndTheUnitReportsTheCancelledCycle) {
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected() && frame.Document().IsReady(); }));
  frame.OnCommand(ID_START);
  ASSERT_TRUE(WaitFor([&] { return Logged(frame, 61223); }));  // sampling
  EXPECT_TRUE(frame.Action(ID_STOP)->isEnabled());
  // Answering no must leave the cycle running, so the unit itself is asked and not just the
  // window. Only the second question, answered with yes, ends it.
  ui.QueueAnswer(IDNO);
  frame.OnCommand(ID_STOP);
  EXPECT_EQ(ui.last().stringId, IDS_CONFIRM_STOP);
  EXPECT_TRUE(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.cycleRunning(); }));
  ui.QueueAnswer(IDYES);
  frame.OnCommand(ID_STOP);
  EXPECT_FALSE(runner->WithEngine([](kdxsim::UnitEngine& e) { return e.cycleRunning(); }));
  EXPECT_TRUE(WaitFor([&] { return Logged(frame, 61291); }));  // execution cancelled
}

TEST_F(KdxTerminalTest, ADamagedStoreIsReportedOnceAtStartUp) {
  // The store is reset before its file is overwritten, so that the start-up reads the damaged
  // file. QUORVEL_REGISTRY_DIR must be set by then, as its value goes straight into a string.
  platform::ResetRegistryStore();
  const std::string machine = std::string(std::getenv("QUORVEL_REGISTRY_DIR")) + "/machine.db";
  { std::ofstream(machine, std::ios::binary) << std::string(5000, 'Q'); }
  // Takes away messages left from earlier, so that only those of the start-up count.
  platform::TakeRegistryStoreMessages();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(app.InitInstance());
  ::testing::internal::GetCapturedStderr();
  std::size_t shown = 0;
  for (const auto& box : ui.boxes()) shown += box.text.find("moved to") != std::string::npos;
  EXPECT_EQ(shown, 1u);
  // Taking the messages empties the store's list, so an empty result means the start-up has
  // already fetched and shown them.
  EXPECT_EQ(platform::TakeRegistryStoreMessages(), "");
}

TEST_F(KdxTerminalTest, WindowsInBothLanguages) {
  for (WORD language : {LANG_ENGLISH, LANG_GERMAN}) {
    CKDXApp other;
    other.SetBundleFolder(QString::fromStdString(velmora::testing::BinDir()));
    other.SetLanguage(language);
    // This program has a ring file of its own, apart from the one set for the fixture's app, which
    // is never started in this test.
    other.SetRingPath(velmora::testing::TestDir() + "/other.tmp");
    ASSERT_TRUE(other.InitInstance());
    const std::string suffix = language == LANG_GERMAN ? "_de" : "_en";
    CMainFrame& frame = *other.MainFrame();
    EXPECT_EQ(frame.windowTitle().toStdString(), LoadString(IDS_APP_TITLE) + " - default");
    ASSERT_TRUE(WaitFor([&] { return frame.Link().IsConnected(); }));  // the first-show search is over
    std::unique_ptr<QDialog> about = frame.MakeAboutBox();
    ASSERT_TRUE(about);
    about->show();
    velmora::testing::SaveWidgetPng(about.get(), "kdx_about" + suffix);
    velmora::controls::CProgressDlg progress(IDS_SEARCH_CAPTION, IDD_SEARCH_PROGRESS);
    progress.SetControlIds(1004, 1003, 1005);
    ASSERT_TRUE(progress.Create(&frame));
    progress.SetRange(0, 9);
    progress.SetStatus(QString::fromStdString(LoadString(IDS_SEARCH) + " COM3 56000 Baud"));
    progress.SetPos(4);
    EXPECT_EQ(progress.Dialog()->windowTitle().toStdString(), LoadString(IDS_SEARCH_CAPTION));
    velmora::testing::SaveWidgetPng(progress.Dialog(), "kdx_search_progress" + suffix);
    progress.DestroyWindow();
    // The box must go before the frame does: a QObject deletes its children, and the unique_ptr
    // would then delete the box a second time.
    about.reset();  // a child of the frame
    other.ExitInstance();
  }
}

// Two instances compete for one folder. The failed Acquire of the second is what calls the first
// one's callback, which is waited for because it does not run inside that call. After Release the
// folder is free for the second.
TEST(KdxSingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
  const std::string dir = velmora::testing::TestDir();
  SingleInstance first(dir), second(dir);
  int activated = 0;
  ASSERT_TRUE(first.Acquire([&] { ++activated; }));
  EXPECT_FALSE(second.Acquire([] {}));
  EXPECT_TRUE(WaitFor([&] { return activated == 1; }, 5000));
  first.Release();
  EXPECT_TRUE(second.Acquire([] {}));
}

}  // namespace
}  // namespace kdx
