// Every command of the main menu as an operator meets it: the program's own
// start-up with the instrument on its simulator, a run that becomes the
// measurement, a pattern file opened from the menu. One table says when each
// command is enabled (no measurement, a run in progress, a measurement, a
// measurement with a pattern set); a second says what each enabled one does
// once chosen, idle and during a run: it opens a dialog (answered with
// Cancel), opens or closes a window, reports in a message box, changes the
// program's state or talks to the instrument. None may do nothing at all.
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/tests/operator_fixture.h"
#include "app/view_commands.h"
#include "platform/qt/help.h"
#include "recognition/neuro.h"
#include "recognition/training.h"

using namespace operatortest;
using velmora::app::CMainFrame;

namespace {

constexpr int kSamples = 10;

// The menu's commands in menu order.
void CollectCommands(QMenu* menu, std::vector<UINT>* ids) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) CollectCommands(a->menu(), ids);
    else if (!a->isSeparator()) ids->push_back(a->data().toUInt());
  }
}

std::vector<UINT> MenuCommands(CMainFrame* frame) {
  std::vector<UINT> ids;
  for (QAction* top : frame->menuBar()->actions())
    if (top->menu()) CollectCommands(top->menu(), &ids);
  return ids;
}

// The popup entry whose first item is the command (null when it is not a first item).
QAction* PopupEntryOf(CMainFrame* frame, UINT id) {
  QAction* item = frame->Action(id);
  for (QObject* owner : item ? item->associatedObjects() : QObjectList()) {
    auto* menu = qobject_cast<QMenu*>(owner);
    if (menu && !menu->actions().isEmpty() && menu->actions().first() == item) return menu->menuAction();
  }
  return nullptr;
}

// The program's own dialogs; only the file dialogs of the measurement and
// pattern file the operator opens are answered from a script.
class OperatorFiles : public velmora::app::FileUi {
 public:
  std::deque<std::string> paths;
  bool RunFileDialog(velmora::app::FileDialogRequest& request) override {
    if (paths.empty()) return FileUi::RunFileDialog(request);
    request.path = paths.front();
    paths.pop_front();
    return true;
  }
};

// What a command did.
// kNothing: a menu item without a command of its own.
enum Effect {
  kDialog = 1,
  kWindow = 2,
  kBox = 4,
  kState = 8,
  kDevice = 16,
  kHelp = 32,
  kClipboard = 64,
  kNothing = 128
};

std::string Kinds(int effects) {
  std::string s;
  const std::pair<int, const char*> names[] = {{kDialog, "dialog"}, {kWindow, "window"}, {kBox, "box"},
                                               {kState, "state"},   {kDevice, "device"}, {kHelp, "help"},
                                               {kClipboard, "clipboard"}};
  for (const auto& [bit, name] : names)
    if (effects & bit) s += std::string(s.empty() ? "" : "+") + name;
  return s.empty() ? "nothing" : s;
}

class MenuTable : public OperatorTest {
 protected:
  void SetUp() override {
    CNeuro::FreeNet();  // a fresh program has no Kohonen net loaded
    platform::qt::SetHelpUrlOpener([this](const QUrl&) {
      ++helpOpened;
      return true;
    });
  }
  void TearDown() override {
    platform::qt::SetHelpUrlOpener(nullptr);
    OperatorTest::TearDown();
  }

  // A pattern file of the instrument's ten channels, as an operator brings it.
  std::string WritePatternFile() {
    const std::string path = measDir + "/two_classes.mus";
    std::ofstream out(path, std::ios::binary);
    out << "[FileInfo]\r\nVersion = 2.2\r\nCreated = 12/19/26 01:11:00\r\nChannels = 10\r\nMeasurement = Yes\r\n\r\n"
        << "[Comment]\r\nTwo classes\r\n\r\n[Data]\r\n";
    for (int p = 0; p < 6; ++p) {
      out << (p % 2 ? "Tea" : "Coffee");
      for (int c = 1; c <= 10; ++c) out << "\t" << (p % 2 ? 1.0 + 0.1 * c : 2.0 - 0.1 * c) + 0.01 * p;
      out << "\trun" << p << ".nos\r\n";
    }
    return path;
  }

  bool Enabled(UINT id) {
    frame->UpdateCommandStates();
    return frame->IsEnabled(id);
  }

  // What an operator can see of the program's state.
  std::string StateText() {
    frame->UpdateCommandStates();
    std::ostringstream s;
    for (UINT id : MenuCommands(frame)) s << id << (frame->IsChecked(id) ? "x" : "-");
    const QWidget* bars[] = {frame->ToolBar(), frame->ToolBar2(), frame->StatusBar()};
    for (const QWidget* bar : bars) s << (bar && bar->isVisible());
    s << "|" << frame->StatusBar()->GetPaneText(1).toStdString();  // the phase set by hand
    s << "|" << g_MethodFlags << "|" << g_nLinLog << "|" << g_nBalkKreisDiag << "|" << g_nPhase << "|"
      << int(g_Method.m_bDilution) << "|" << g_nAnalyseView << "|" << int(g_bMessungRunning) << "|"
      << int(g_bTrainingMode) << "|" << g_nSamples << "|" << g_nPatterns << "|" << g_szMessFile << "|"
      << g_szMusterFile << "|" << int(g_bMessSaved) << int(g_bMusterSaved) << int(g_bMusterChanged) << "|"
      << velmora::app::StandardFile(0) << "|" << velmora::app::StandardFile(1) << "|"
      << int(frame->m_bInstrumentPresent) << int(frame->m_bKdxPresent);
    for (const std::string& f : {measFile, patternFile})
      if (std::filesystem::exists(f)) s << "|" << std::filesystem::last_write_time(f).time_since_epoch().count();
    return s.str();
  }

  // The windows an operator sees: the diagram windows and the visible top-level windows.
  std::string WindowText() {
    std::multiset<std::string> names;
    for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
      names.insert(std::string("mdi:") + w->widget()->metaObject()->className());
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != frame) names.insert(std::string("top:") + w->metaObject()->className());
    std::string s;
    for (const std::string& n : names) s += n + " ";
    return s;
  }

  std::deque<std::string> DeviceFrames() {
    return sim->WithEngine([](instrument_sim::Engine& e) { return e.Received(); });
  }

  // Chooses the command as an operator does; every modal dialog it opens is
  // answered with Cancel. The effects it had, and the dialogs' class names.
  int Choose(UINT id, std::string* dialogs) {
    ui.clear();
    const std::string state = StateText(), windows = WindowText();
    const auto frames = DeviceFrames();
    const int help = helpOpened;
    QGuiApplication::clipboard()->clear();
    int effects = 0;
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      effects |= kDialog;
      *dialogs += std::string(dialog->metaObject()->className()) + " ";
      dialog->reject();
    });
    cancel.start();
    Command(id);
    for (int i = 0; i < 20; ++i) {  // posted commands and repaints
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.stop();
    if (!ui.boxes().empty()) effects |= kBox;
    if (StateText() != state) effects |= kState;
    if (WindowText() != windows) effects |= kWindow;
    if (DeviceFrames() != frames) effects |= kDevice;
    if (helpOpened != help) effects |= kHelp;
    if (!QGuiApplication::clipboard()->image().isNull()) effects |= kClipboard;
    return effects;
  }

  // Back to the measurement and the pattern set when a command gave them up.
  void KeepDocuments() {
    if (g_nSamples == 0 && !g_bMessungRunning) {
      operatorFiles->paths = {measFile};
      Command(32780);
    }
    if (g_nPatterns == 0) {
      operatorFiles->paths = {patternFile};
      Command(32785);
    }
  }

  // Starts the program and takes it through the four states of the rule
  // table; STATE is called in each.
  void ReachTheStates(const std::function<void(const char*)>& state) {
    StartInstrument(0, kSamples);
    StartProgram();
    ASSERT_TRUE(frame->m_bInstrumentPresent);
    ASSERT_EQ(g_nDeviceType, 34);
    velmora::app::InstallFileUi(operatorFiles);
    measFile = measDir + "/menu_table.nos";
    patternFile = WritePatternFile();
    state("no measurement");
    ASSERT_TRUE(Command(32791));
    ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 1; }, 20)) << ui.all();
    state("run in progress");
    ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 0 && WaitForAcquisitionThreads(0); }, 60)) << ui.all();
    ASSERT_GT(g_nSamples, 0);
    operatorFiles->paths = {measFile};
    ASSERT_TRUE(Command(32782));
    ASSERT_TRUE(std::filesystem::exists(measFile)) << ui.all();
    state("measurement");
    operatorFiles->paths = {patternFile};
    ASSERT_TRUE(Command(32785));
    ASSERT_EQ(g_nPatterns, 6) << ui.all();
    state("measurement and pattern set");
    ui.clear();
  }

  // Chooses every command of the effect table below, idle with the
  // measurement and the pattern set, or during a run.
  void ChooseEveryCommand(bool running);

  std::shared_ptr<OperatorFiles> operatorFiles = std::make_shared<OperatorFiles>();
  std::string measFile, patternFile;
  int helpOpened = 0;
};

// When each command is enabled, in the four states in the order an operator
// reaches them: no measurement, a run in progress, its measurement, the
// measurement with a pattern set ('1' enabled). The instrument drives its own
// cycle (device type 34); no KDX unit, no Kohonen net, no PLS model.
struct RuleRow {
  UINT id;
  const char* enabled;
};
const RuleRow kRules[] = {
    // File
    {32779, "1111"}, {32780, "1111"}, {32781, "1111"}, {32782, "1111"}, {32819, "1111"}, {32840, "1111"},
    {32815, "1111"}, {57605, "1111"}, {57607, "1111"}, {57609, "1111"}, {57606, "1111"}, {32783, "1111"},
    {57665, "1111"},
    // Edit
    {57634, "1111"},
    // Patterns
    {32784, "1111"}, {32785, "1111"}, {32786, "1111"}, {32787, "1111"}, {32788, "1111"}, {32789, "1111"},
    {32828, "1111"}, {32816, "1111"}, {32790, "1111"}, {32862, "1111"}, {32863, "1111"},
    // Measurement: the start commands need an idle instrument, stop a run;
    // the phases follow g_bRunMode, zero point g_bZeroPointPhase; the unit is
    // absent. Desorbing (32803) is only ticked by the phase commands: no command, never greyed.
    {32791, "1011"}, {32818, "1011"}, {32837, "1011"}, {32829, "0000"}, {32797, "0100"}, {32807, "1111"},
    {32799, "1111"}, {32802, "1111"}, {32803, "1111"}, {32804, "1111"}, {32800, "1111"}, {32824, "1111"},
    // The unit's rules act on their popup entry only (checked below), the items stay enabled.
    {32830, "1111"}, {32839, "1111"}, {32871, "0000"}, {32832, "1111"},
    // Instrument
    {32844, "1011"}, {32876, "1111"}, {32865, "1111"}, {32845, "1111"}, {32846, "1111"}, {32848, "1111"},
    {32847, "1111"}, {32877, "1111"}, {32856, "1111"}, {32857, "0001"}, {32869, "1111"}, {32858, "1111"},
    {32873, "0000"}, {32874, "1111"}, {32878, "0000"}, {32841, "1111"},
    // Analysis: the Neuronal classifier needs a Kohonen net.
    {32777, "1111"}, {32808, "1111"}, {32809, "1111"}, {32810, "0000"}, {32826, "1111"}, {32778, "1111"},
    {32811, "1111"}, {32825, "1111"}, {32850, "1111"}, {32851, "1111"}, {32812, "1111"}, {32814, "1111"},
    {32838, "1111"}, {32813, "1111"}, {32820, "1111"}, {32823, "1111"}, {32860, "1111"}, {32827, "1111"},
    // View
    {32794, "1111"}, {32793, "1111"}, {32805, "1111"}, {32792, "1111"}, {32806, "1111"}, {32795, "1111"},
    {32796, "1111"}, {59392, "1111"}, {32859, "1111"}, {59393, "1111"}, {32861, "1111"}, {32817, "1111"},
    // Help
    {57670, "1111"}, {57664, "1111"},
};

// What each command does when chosen, in the order chosen: idle with the
// measurement and the pattern set, and during a run (0: greyed then; the
// start and closing commands come last, as they end what the others need;
// stop ends the idle table's run at once, and the run of the other last).
// BOX: the string of the box it shows, when it is one of the bundle's.
// TOGGLE: choosing it again gives back the state and windows of before (idle).
struct EffectRow {
  UINT id;
  int idle, running;
  UINT idleBox = 0, runningBox = 0;
  bool toggle = false;
};
constexpr UINT kRunning = 4144, kRunCheck = 4130, kExists = 4088, kUnsaved = 4095;
const EffectRow kEffects[] = {
    // File
    {32780, kDialog, kBox, 0, kRunning}, {32781, kBox, kBox, kExists, kRunning},
    {32782, kDialog, kBox, 0, kRunning}, {32819, kDialog, kDialog}, {32840, kDialog, kDialog},
    {32815, kDialog, kDialog}, {57605, kDialog, kDialog}, {57607, kDialog, kDialog}, {57609, kDialog, kDialog},
    {57606, kDialog, kDialog}, {32779, kState, kBox, 0, kRunning},
    // Edit
    {57634, kClipboard, kClipboard},
    // Patterns
    {32785, kDialog, kDialog}, {32786, kDialog, kDialog}, {32787, kBox, kBox, kExists, kExists},
    {32788, kDialog, kDialog}, {32789, kDialog, kDialog}, {32828, kDialog, kDialog}, {32816, kDialog, kDialog},
    {32790, kDialog, kDialog}, {32862, kDialog, kDialog}, {32863, kDialog, kDialog}, {32784, kState, kState},
    // Measurement
    {32818, kDialog, 0}, {32837, kDialog, 0}, {32807, kState, kBox, 0, kRunCheck}, {32802, kState, kState},
    {32804, kState, kState}, {32800, kState, kState}, {32799, kState, kState},
    {32824, kState, kState, 0, 0, true}, {32803, kNothing, kNothing}, {32830, kBox, kBox}, {32839, kBox, kBox}, {32832, kBox, kBox},
    // Instrument
    {32844, kDialog, 0}, {32865, kDialog, kDialog}, {32845, kBox, kBox}, {32846, kDialog, kBox, 0, kRunning},
    {32848, kDevice, kDevice}, {32847, kBox, kBox, 245, 245}, {32877, kDialog, kDialog}, {32856, kBox, kBox},
    {32857, kBox, kBox}, {32869, kBox, kBox, 32870, 32870}, {32858, kDevice, kDevice},
    {32874, kBox, kBox, 462, 462}, {32841, kDialog, kDialog},
    // Analysis
    {32808, kState, kState}, {32809, kState, kState}, {32826, kState, kState}, {32777, kState, kState},
    {32811, kState, kState}, {32825, kState, kState}, {32850, kState, kState}, {32851, kState, kState},
    {32778, kState, kState}, {32812, kState, kState}, {32814, kState, kState}, {32838, kWindow, kWindow},
    {32813, kWindow, kWindow}, {32820, kBox, kBox, 4068, 4068}, {32823, kWindow, kWindow},
    {32860, kWindow, kWindow, 0, 0, true}, {32827, kDialog, kDialog},
    // View
    {32794, kWindow, kWindow, 0, 0, true}, {32793, kWindow, kWindow, 0, 0, true}, {32792, kState, kState},
    {32806, kState, kState}, {32796, kState, kState}, {32795, kState, kState},
    {59392, kState, kState, 0, 0, true}, {32859, kState, kState, 0, 0, true},
    {59393, kState, kState, 0, 0, true}, {32805, kWindow, kWindow}, {32861, kWindow, kWindow},
    {32817, kDialog, kDialog},
    // Help
    {57670, kHelp, kHelp}, {57664, kDialog, kDialog},
    // The device search and the closing roads. During a run they refuse;
    // idle, the measurement of a run stopped by hand is not saved, so that
    // neither closing road closes the program.
    {32791, kState, 0}, {32797, kState, 0}, {32876, kDialog, kBox, 0, kRunning},
    {32783, kBox, kBox, kUnsaved, kRunning}, {57665, kBox, kBox, kUnsaved, kRunning}, {32797, 0, kState},
};

void MenuTable::ChooseEveryCommand(bool running) {
  ReachTheStates([](const char*) {});
  // The instrument's own method now takes two minutes, so that a run lasts
  // through the table (the idle table's run is stopped by hand).
  sim->WithEngine([](instrument_sim::Engine& e) {
    e.SetParameterValue(7, 12000);
    e.SetParameterValue(1, kSamples * 12000);
    return 0;
  });
  if (running) {
    ASSERT_TRUE(Command(32791));
    ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 1; }, 20)) << ui.all();
  }
  // The table has a row for every command enabled now (idle, stop is chosen
  // in the run that start begins).
  std::set<UINT> enabled, chosen;
  for (UINT id : MenuCommands(frame))
    if (Enabled(id)) enabled.insert(id);
  if (!running) enabled.insert(32797);
  for (const EffectRow& row : kEffects)
    if (running ? row.running : row.idle) chosen.insert(row.id);
  EXPECT_EQ(chosen, enabled);
  for (const EffectRow& row : kEffects) {
    const int effect = running ? row.running : row.idle;
    const UINT box = running ? row.runningBox : row.idleBox;
    if (!effect) continue;
    KeepDocuments();
    // The idle run is stopped once it has samples (its measurement is then not saved).
    if (row.id == 32797) ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 2; }, 30)) << ui.all();
    if (running) ASSERT_EQ(g_bMessungRunning, 1) << "the run ended before command " << row.id;
    const std::string where = std::string(running ? "during a run" : "idle") + ", command " +
                              std::to_string(row.id);
    ASSERT_TRUE(Enabled(row.id)) << where;
    const std::string state = StateText(), windows = WindowText();
    std::string dialogs;
    const int did = Choose(row.id, &dialogs);
    if (effect == kNothing) {
      EXPECT_EQ(did, 0) << where << " did " << Kinds(did);
      continue;
    }
    EXPECT_NE(did, 0) << where << " does nothing";
    EXPECT_TRUE(did & effect) << where << " did " << Kinds(did) << ", expected " << Kinds(effect) << ": "
                              << dialogs << ui.all();
    const std::string text = box ? LoadString(box) : std::string();
    if (box) EXPECT_NE(ui.all().find(text.substr(0, text.find_first_of("%\n"))), std::string::npos)
        << where << ": " << ui.all();
    if (row.toggle && !running) {  // (a run changes the state by itself)
      Choose(row.id, &dialogs);
      EXPECT_EQ(StateText(), state) << where << " twice";
      EXPECT_EQ(WindowText(), windows) << where << " twice";
    }
    ASSERT_TRUE(frame->isVisible()) << where << " closed the program";
  }
}

}  // namespace

TEST_F(MenuTable, EveryCommandIsEnabledExactlyWhenItsRuleSays) {
  std::set<UINT> ruled;
  for (const RuleRow& r : kRules) EXPECT_TRUE(ruled.insert(r.id).second) << r.id << " twice";
  std::map<UINT, std::string> seen;
  ReachTheStates([&](const char* state) {
    for (const RuleRow& r : kRules) seen[r.id] += Enabled(r.id) ? '1' : '0';
    QAction* unit = PopupEntryOf(frame, 32830);
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->isEnabled()) << "the KDX popup without the unit, " << state;
  });
  // The table names every command of the menu.
  const std::vector<UINT> menu = MenuCommands(frame);
  EXPECT_EQ(std::set<UINT>(menu.begin(), menu.end()), ruled);
  for (const RuleRow& r : kRules) EXPECT_EQ(seen[r.id], r.enabled) << "command " << r.id;
}

TEST_F(MenuTable, EveryEnabledCommandDoesWhatItSaysIdle) { ChooseEveryCommand(false); }

TEST_F(MenuTable, EveryEnabledCommandDoesWhatItSaysDuringARun) { ChooseEveryCommand(true); }
