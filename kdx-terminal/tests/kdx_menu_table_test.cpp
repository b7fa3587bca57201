// The commands of the terminal's menus and tool bar in the states that
// matter: not connected, connected and idle, and with a cycle running. Each
// case starts the program anew, brings it into its state through the
// operator's own commands, opens the menu and finds the command enabled or
// greyed as the unit's state says; an enabled command must show what it
// does: its dialog or file dialog, its question or its message, or a change
// in the window or at the unit. None may do nothing at all.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QWhatsThis>

#include "instruments/tests/kdx_test_support.h"
#include "kdx-terminal/kdx_app.h"
#include "kdx-terminal/main_frame.h"
#include "kdx-terminal/tests/kdx_operator.h"
#include "platform/pty.h"
#include "platform/qt/help.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/testing/test_support.h"
#include "tools/kdx-sim/unit_runner.h"

namespace kdx {
namespace {

using kdxtest::Operator;
using kdxtest::PumpUntil;

enum class State { kNotConnected, kIdle, kCycle };
const char* const kStateNames[] = {"NotConnected", "Idle", "Cycle"};

constexpr UINT ID_PORT_COM1 = ID_FIRST_PORT;  // the first port of the list

class KdxMenuTable;

// What the operator sees after choosing an enabled command: the modal windows
// in order (a dialog by one of its controls, a box by its string id, a file
// dialog), each closed or answered; then the change the command made.
struct Window {
  enum Kind { kDialog, kBox, kFile } kind;
  int id = 0;  // control of the dialog, string of the box
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// Where the operator finds the command: the menu bar (or tool bar), the
// log's context menu, or a key of the frame.
enum class From { kFrame, kLogMenu, kKey };

struct Case {
  UINT command;
  State state;
  bool enabled;
  std::vector<Window> windows;
  // The change to see afterwards (null: the windows are the effect).
  bool (*effect)(KdxMenuTable&) = nullptr;
  From from = From::kFrame;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "command " << c.command << " " << kStateNames[static_cast<int>(c.state)]
      << (c.from == From::kLogMenu ? " from the log" : c.from == From::kKey ? " by its key" : "");
}

Window Dialog(int control) { return {Window::kDialog, control}; }
Window Box(UINT id, QMessageBox::StandardButton answer = QMessageBox::Ok) {
  return {Window::kBox, static_cast<int>(id), answer};
}
Window File() { return {Window::kFile}; }

class KdxMenuTable : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    tmp = std::make_unique<kdxtest::ScopedTmpDir>(velmora::testing::TestDir());
    const State state = GetParam().state;
    for (int com : {1, 2}) {
      const bool unitHere = com == 1 && state != State::kNotConnected;
      if (unitHere) {
        unit = std::make_unique<kdxsim::UnitRunner>(kdxtest::TerminalUnit());
        ASSERT_EQ(unit->Start(), ERROR_SUCCESS);
        ASSERT_TRUE(kdxtest::MapComPort(com, unit->SlavePath()));
      } else {
        silent.push_back(std::make_unique<platform::PseudoTerminal>());
        ASSERT_EQ(silent.back()->Open(), ERROR_SUCCESS);
        ASSERT_TRUE(kdxtest::MapComPort(com, silent.back()->SlavePath()));
      }
    }
    platform::InstallUiServices(&ui);
    platform::qt::SetHelpUrlOpener([this](const QUrl& url) {
      helpOpened = url.fileName().toStdString();
      return true;
    });
    app.SetLanguage(LANG_ENGLISH);

    // Into the state, as the operator gets there.
    op.ExpectBox(state == State::kNotConnected ? IDS_NO_DEVICE_FOUND : IDS_DEVICE_FOUND, QMessageBox::Ok);
    ASSERT_TRUE(app.InitInstance());
    Finish();
    if (state == State::kNotConnected) {
      ASSERT_TRUE(PumpUntil([&] { return Frame().Document().Status() == IDS_STATUS_ERROR; }));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return Frame().Document().IsStandby(); }));
    }
    if (state == State::kCycle) {
      ASSERT_TRUE(Choose(ID_START));
      ASSERT_TRUE(PumpUntil([&] { return Frame().Document().Status() == IDS_STATUS_CYCLE; }));
    }
    logLines = LogLines();
    unitCommands = unit ? unit->WithEngine([](kdxsim::UnitEngine& e) { return e.commandsSeen(); }) : 0;
  }
  void TearDown() override {
    app.ExitInstance();
    tmp.reset();
    platform::qt::SetHelpUrlOpener(nullptr);
    platform::InstallUiServices(nullptr);
  }

 public:
  CMainFrame& Frame() { return *app.MainFrame(); }
  bool Choose(UINT id) {
    QAction* a = kdxtest::FindCommand(Frame(), id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  void Finish() {
    EXPECT_TRUE(PumpUntil([&] { return op.Done(); })) << "a window did not come";
    for (const std::string& w : op.Unexpected()) ADD_FAILURE() << "unexpected window " << w;
  }
  int LogLines() {
    int n = 0;
    for (const auto& e : Frame().LogView()->Engine().Entries()) n += e.record.level != 0;
    return n;
  }
  int UnitCommands() { return unit->WithEngine([](kdxsim::UnitEngine& e) { return e.commandsSeen(); }); }

  platform::qt::QtUiServices ui;
  std::vector<std::unique_ptr<platform::PseudoTerminal>> silent;
  std::unique_ptr<kdxtest::ScopedTmpDir> tmp;
  std::unique_ptr<kdxsim::UnitRunner> unit;
  Operator op;
  CKDXApp app;
  std::string helpOpened;
  int logLines = 0;
  int unitCommands = 0;
};

// The changes the commands make.
bool LogCleared(KdxMenuTable& t) { return t.LogLines() == 0; }
bool NewLogLine(KdxMenuTable& t) { return t.LogLines() > t.logLines; }
bool Closed(KdxMenuTable& t) { return !t.Frame().isVisible(); }
bool ToolBarHidden(KdxMenuTable& t) { return t.Frame().findChild<QToolBar*>()->isHidden(); }
bool StatusBarHidden(KdxMenuTable& t) { return t.Frame().statusBar()->isHidden(); }
bool HelpShown(KdxMenuTable& t) { return t.helpOpened == "kdx_terminal.html"; }
bool WhatsThisMode(KdxMenuTable&) {
  const bool on = QWhatsThis::inWhatsThisMode();
  if (on) QWhatsThis::leaveWhatsThisMode();
  return on;
}
bool SelfCheckRuns(KdxMenuTable& t) { return t.Frame().Document().Status() == IDS_STATUS_SELF_CHECK; }
bool CycleRuns(KdxMenuTable& t) { return t.Frame().Document().Status() == IDS_STATUS_CYCLE; }
bool CycleCancelled(KdxMenuTable& t) {
  return !t.unit->WithEngine([](kdxsim::UnitEngine& e) { return e.cycleRunning(); }) && NewLogLine(t);
}
bool UnitAsked(KdxMenuTable& t) { return t.UnitCommands() > t.unitCommands; }

constexpr auto NC = State::kNotConnected;
constexpr auto IDLE = State::kIdle;
constexpr auto CYCLE = State::kCycle;

const Case kCases[] = {
    // File menu: the log is the operator's in every state.
    {ID_LOG_CLEAR, NC, true, {}, LogCleared},
    {ID_LOG_CLEAR, IDLE, true, {}, LogCleared},
    {ID_LOG_CLEAR, CYCLE, true, {}, LogCleared},
    {ID_LOG_OPEN, NC, true, {File()}},
    {ID_LOG_OPEN, IDLE, true, {File()}},
    {ID_LOG_OPEN, CYCLE, true, {File()}},
    {ID_LOG_SAVE, NC, true, {File()}},
    {ID_LOG_SAVE, IDLE, true, {File()}},
    {ID_LOG_SAVE, CYCLE, true, {File()}},
    {ID_LOG_CLEAR, IDLE, true, {}, LogCleared, From::kLogMenu},
    {ID_LOG_OPEN, IDLE, true, {File()}, nullptr, From::kLogMenu},
    {ID_LOG_SAVE, CYCLE, true, {File()}, nullptr, From::kLogMenu},
    {ID_APP_EXIT, NC, true, {}, Closed},
    {ID_APP_EXIT, IDLE, true, {}, Closed},
    {ID_APP_EXIT, CYCLE, true, {}, Closed},
    // Parameters: only while the unit takes a method.
    {ID_PARAMETERS, NC, false, {}},
    {ID_PARAMETERS, IDLE, true, {Dialog(1030), Box(IDS_SEND_METHOD, QMessageBox::No)}, UnitAsked},
    {ID_PARAMETERS, CYCLE, false, {}},
    // Self check: not while a cycle runs.
    {ID_SELF_CHECK_START, NC, true, {}, NewLogLine},
    {ID_SELF_CHECK_START, IDLE, true, {}, SelfCheckRuns},
    {ID_SELF_CHECK_START, CYCLE, false, {}},
    {ID_SELF_CHECK_OPTIONS, NC, true, {Dialog(1019)}},
    {ID_SELF_CHECK_OPTIONS, IDLE, true, {Dialog(1019)}},
    {ID_SELF_CHECK_OPTIONS, CYCLE, false, {}},
    // Communication: the search and the ports are always there.
    {ID_CONNECTION_TEST, NC, true, {Box(IDS_NO_DEVICE_FOUND)}, NewLogLine},
    {ID_CONNECTION_TEST, IDLE, true, {Box(IDS_DEVICE_FOUND)}, UnitAsked},
    {ID_CONNECTION_TEST, CYCLE, true, {Box(IDS_DEVICE_FOUND)}, UnitAsked},
    {ID_PORT_COM1, NC, true, {Box(IDS_NO_DEVICE_FOUND)}, NewLogLine},
    {ID_PORT_COM1, IDLE, true, {Box(IDS_DEVICE_FOUND)}, UnitAsked},
    {ID_PORT_COM1, CYCLE, true, {Box(IDS_DEVICE_FOUND)}, UnitAsked},
    // View and help.
    {ID_VIEW_TOOLBAR, NC, true, {}, ToolBarHidden},
    {ID_VIEW_TOOLBAR, CYCLE, true, {}, ToolBarHidden},
    {ID_VIEW_STATUS_BAR, NC, true, {}, StatusBarHidden},
    {ID_VIEW_STATUS_BAR, CYCLE, true, {}, StatusBarHidden},
    {ID_HELP_FINDER, NC, true, {}, HelpShown},
    {ID_HELP_FINDER, CYCLE, true, {}, HelpShown},
    {ID_APP_ABOUT, NC, true, {Dialog(1061)}},
    {ID_APP_ABOUT, CYCLE, true, {Dialog(1061)}},
    // The tool bar's unit commands.
    {ID_START, NC, false, {}},
    {ID_START, IDLE, true, {}, CycleRuns},
    {ID_START, CYCLE, false, {}},
    {ID_STOP, NC, false, {}},
    {ID_STOP, IDLE, false, {}},
    {ID_STOP, CYCLE, true, {Box(IDS_CONFIRM_STOP, QMessageBox::Yes)}, CycleCancelled},
    {ID_CONTEXT_HELP, NC, true, {}, WhatsThisMode},
    // The heater settings have a key of their own (Ctrl+Shift+Alt+C).
    {ID_HEATER_CONFIG, NC, true, {Box(IDS_NO_DEVICE_FOUND)}, nullptr, From::kKey},
    {ID_HEATER_CONFIG, IDLE, true, {Dialog(1058)}, UnitAsked, From::kKey},
};

TEST_P(KdxMenuTable, CommandIsEnabledByStateAndDoesWhatItSays) {
  const Case& c = GetParam();
  if (c.from == From::kLogMenu) op.ExpectMenuItem(c.command);  // first the log's menu
  for (const Window& w : c.windows) {
    switch (w.kind) {
      case Window::kDialog:
        op.ExpectDialog(w.id, [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        break;
      case Window::kBox: op.ExpectBox(static_cast<UINT>(w.id), w.answer); break;
      case Window::kFile: op.ExpectFile({}); break;
    }
  }
  if (c.from == From::kLogMenu) {
    // A right click into the log.
    QWidget* log = Frame().LogView()->ListBox()->viewport();
    const QPoint at = log->rect().center();
    QCoreApplication::postEvent(log, new QContextMenuEvent(QContextMenuEvent::Mouse, at, log->mapToGlobal(at)));
  } else if (c.from == From::kKey) {
    Frame().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    QTest::keyClick(&Frame(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  } else {
    QAction* item = kdxtest::FindCommand(Frame(), c.command);
    ASSERT_NE(item, nullptr) << "no menu or tool-bar item";
    EXPECT_EQ(item->isEnabled(), c.enabled);
    if (!c.enabled) return;
    ASSERT_TRUE(Choose(c.command));
  }
  Finish();
  if (c.effect) EXPECT_TRUE(PumpUntil([&] { return c.effect(*this); }, 10000)) << "the command changed nothing";
  else EXPECT_FALSE(c.windows.empty()) << "a command without a window must change something";
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::to_string(info.param.command) + "_" + kStateNames[static_cast<int>(info.param.state)] +
         (info.param.from == From::kLogMenu ? "_LogMenu" : info.param.from == From::kKey ? "_Key" : "");
}

INSTANTIATE_TEST_SUITE_P(Commands, KdxMenuTable, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kdx
