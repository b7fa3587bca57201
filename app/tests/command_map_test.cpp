// The command map: every command of the menu, the tool bars and the keys is
// routed once, and the state rules give the states of the table.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <set>

#include "app/tests/frame_fixture.h"
#include "data/datei_files.h"
#include "platform/qt/language_library.h"
#include "recognition/neuro.h"

using namespace velmora::app;
using frametest::FrameTest;

namespace {

// Walks the menu tree depth first. An entry with a submenu adds the ids found below it, not an id
// of its own, and separators add nothing. The result is a set, so a command offered in two menus
// appears once. An action whose data holds no number would come out as 0 and then be reported as a
// command without a route.
std::set<UINT> MenuCommands(QMenu* menu) {
  std::set<UINT> ids;
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      const auto sub = MenuCommands(a->menu());
      ids.insert(sub.begin(), sub.end());
    } else if (!a->isSeparator()) {
      ids.insert(a->data().toUInt());
    }
  }
  return ids;
}

}  // namespace

// Compares two lists in both directions. The ids of the command map are counted first, then the
// ids the user can reach are collected from the menu bar, the two tool bars and the accelerators.
// Each collected id must have a home, and each route must be reachable.
TEST_F(FrameTest, EveryCommandOfMenuToolBarsAndKeysIsRoutedOnce) {
  std::map<UINT, int> routes;
  int rules = 0;
  for (const CommandRoute& r : CommandMap()) {
    ++routes[r.id];
    if (r.rule) ++rules;
  }
  // The size counts distinct ids, so a doubled row leaves it at 85 and is caught by the loop
  // below, where its count would be 2. A route or rule added to the map needs these two totals
  // changed with it.
  EXPECT_EQ(routes.size(), 85u);
  EXPECT_EQ(rules, 46);
  for (const auto& [id, n] : routes) EXPECT_EQ(n, 1) << id;

  std::set<UINT> commands;
  for (QAction* top : frame->menuBar()->actions()) {
    if (top->menu()) {
      const auto ids = MenuCommands(top->menu());
      commands.insert(ids.begin(), ids.end());
    }
  }
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  ASSERT_TRUE(library);
  // Items with id 0 carry no command and are skipped, since 0 would fail the route check below.
  for (UINT bar : {IDR_MAINFRAME, IDR_TOOLBAR2})
    for (UINT id : library->LoadToolBar(bar).items) if (id) commands.insert(id);
  for (const platform::Accelerator& acc : library->LoadAccelerators(IDR_MAINFRAME)) commands.insert(acc.id);

  const std::set<UINT> application(std::begin(kApplicationCommands), std::end(kApplicationCommands));
  for (UINT id : commands) {
    // This command is exempt from both checks: it may be offered without having a route.
    if (id == ID_PHASE_DESORBIEREN) continue;
    // A command belongs to the map or to kApplicationCommands, but not to both. The sum is 0 when
    // it is in neither, and the next line fails when it is in both.
    EXPECT_NE(routes.count(id) + application.count(id), 0u) << "command " << id << " has no route";
    EXPECT_FALSE(routes.count(id) && application.count(id)) << id;
  }
  // Every route of the map has its menu item.
  for (const auto& [id, n] : routes) EXPECT_TRUE(commands.count(id)) << id;
}

// Drives the frame through its globals. They are plain variables, so UpdateCommandStates follows
// each change before the enabled state is read again.
TEST_F(FrameTest, RoutedCommandsRunTheirHandlersAndOnlyStateRulesGrey) {
  // Every route has its handler: only the state rules grey a command.
  for (const velmora::app::CommandRoute& route : velmora::app::CommandMap()) EXPECT_TRUE(route.run) << route.id;
  frame->UpdateCommandStates();
  // A command without a state rule is enabled whatever the state.
  EXPECT_TRUE(frame->IsEnabled(32832));
  EXPECT_TRUE(frame->IsEnabled(32865));
  g_nPatterns = 0;
  g_nDeviceType = 32;
  frame->UpdateCommandStates();
  EXPECT_FALSE(frame->IsEnabled(32857));
  // The run flag stays set from here on, so the stop request below arrives while a run counts as
  // active.
  g_bMessungRunning = 1;
  frame->UpdateCommandStates();
  EXPECT_TRUE(frame->IsEnabled(32832));

  // The frame's reports: the stop request runs the stop command.
  g_nDeviceType = 31;
  platform::FrameMessage stop{platform::WM_STOPMESSAGE, 0, 0, {}};
  EXPECT_EQ(frame->HandleFrameMessage(stop), 0);
  EXPECT_EQ(services->Count("EndMessung"), 1);
  // A posted command id reaches its handler.
  platform::FrameMessage command{WM_COMMAND, 32824, 0, {}};
  // No UpdateCommandStates follows, so the check mark tested below has to follow the handler by
  // itself.
  frame->HandleFrameMessage(command);
  EXPECT_EQ(g_Method.m_bDilution, 1);
  EXPECT_TRUE(frame->IsChecked(32824));
}

// One row: the state set up, the command, and the state its rule must give.
struct RuleCase {
  const char* what;
  // Runs after the common reset, so it sets only what differs from the cleared state. It takes the
  // frame because some of the flags are members of it, while the others are globals.
  std::function<void(CMainFrame&)> arrange;
  UINT id;
  bool enabled;
  bool checked;
};

// Calls each rule directly and reads the CommandState it fills, without going through the actions
// of the menu. Enabled and checked are independent: command 32791 is disabled but checked during a
// single run, and disabled and unchecked during a series.
TEST_F(FrameTest, StateRulesFollowTheProgramState) {
  // Several rows come in pairs that differ in one value. With g_bRunMode at 1, m_bAutosample
  // decides whether 32818 or 32837 is checked, and g_nPhase 3 checks 32804 but not 32802. Flag
  // 0x40000 alone is enough to check 32778.
  const std::vector<RuleCase> cases = {
      {"start: idle, instrument present", [](CMainFrame& f) { f.m_bInstrumentPresent = 1; }, 32791, true, false},
      {"start: no instrument", [](CMainFrame&) {}, 32791, false, false},
      {"start: single run active", [](CMainFrame& f) { f.m_bInstrumentPresent = 1, g_bMessungRunning = 1; }, 32791,
       false, true},
      {"start: series active", [](CMainFrame&) { g_bMessungRunning = 1, g_bRunMode = 1; }, 32791, false, false},
      {"stop: idle", [](CMainFrame&) {}, 32797, false, true},
      {"stop: run active", [](CMainFrame&) { g_bMessungRunning = 1; }, 32797, true, false},
      {"stop: series flag only", [](CMainFrame&) { g_bRunMode = 1; }, 32797, true, false},
      {"phase Monitoring", [](CMainFrame&) { g_nPhase = 0; }, 32799, true, true},
      {"phase Nullgas during series", [](CMainFrame&) { g_nPhase = 5, g_bRunMode = 1; }, 32800, false, true},
      {"phase Sammeln not in force", [](CMainFrame&) { g_nPhase = 3; }, 32802, true, false},
      {"phase Injizieren", [](CMainFrame&) { g_nPhase = 3; }, 32804, true, true},
      {"zero point: phase active", [](CMainFrame&) { g_bZeroPointPhase = 1; }, 32807, false, false},
      {"series: plain series runs",
       [](CMainFrame&) { g_bMessungRunning = 1, g_bRunMode = 1, g_Method.m_bAutosample = 0; }, 32818, false, true},
      {"series with autosampler runs",
       [](CMainFrame&) { g_bMessungRunning = 1, g_bRunMode = 1, g_Method.m_bAutosample = 1; }, 32837, false, true},
      {"series: autosampler series is not the plain one",
       [](CMainFrame&) { g_bRunMode = 1, g_Method.m_bAutosample = 1; }, 32818, false, false},
      {"KDX series: unit and instrument present",
       [](CMainFrame& f) { f.m_bKdxPresent = 1, f.m_bInstrumentPresent = 1; }, 32829, true, false},
      {"KDX series: unit absent", [](CMainFrame& f) { f.m_bInstrumentPresent = 1; }, 32829, false, false},
      {"KDX series: pre-phase run", [](CMainFrame&) { g_bPrePhase = 1; }, 32829, false, true},
      {"unit parameters popup entry with the unit absent", [](CMainFrame&) {}, 32830, false, false},
      {"connection during a run", [](CMainFrame&) { g_bMessungRunning = 1; }, 32844, false, false},
      {"dilution on", [](CMainFrame&) { g_Method.m_bDilution = 1; }, 32824, true, true},
      {"Euklid by its bit", [](CMainFrame&) { g_MethodFlags = 0x1; }, 32777, true, true},
      {"PCA by the all-methods bit", [](CMainFrame&) { g_MethodFlags = 0x40000; }, 32778, true, true},
      {"LDA not selected", [](CMainFrame&) { g_MethodFlags = 0x100; }, 32825, true, false},
      {"bar chart unless polar", [](CMainFrame&) { g_nBalkKreisDiag = 0; }, 32792, true, true},
      {"polar chart", [](CMainFrame&) { g_nBalkKreisDiag = 1; }, 32806, true, true},
      {"linear scale", [](CMainFrame&) { g_nLinLog = 2; }, 32795, true, true},
      {"logarithmic scale not in force", [](CMainFrame&) { g_nLinLog = 2; }, 32796, true, false},
      {"bar window open", [](CMainFrame& f) { f.m_bBalkenOpen = 1; }, 32793, true, true},
      {"unit to idle with the unit absent", [](CMainFrame&) {}, 32871, false, false},
      {"PLS export with a valid model", [](CMainFrame&) { g_bPlsModelValid = 1; }, 32878, true, false},
      {"pattern upload without patterns", [](CMainFrame&) { g_nDeviceType = 34, g_nPatterns = 0; }, 32857, false,
       false},
      {"pattern download for type 34", [](CMainFrame&) { g_nDeviceType = 34; }, 32856, true, false},
      {"pattern download for type 31", [](CMainFrame&) { g_nDeviceType = 31; }, 32856, false, false},
  };
  for (const RuleCase& c : cases) {
    // Every row starts from the same state. Without the clears, g_bPrePhase set by one row would
    // still check 32829 in a later one. A new global read by a rule under test has to be cleared
    // here too.
    velmora::testing::ResetShellState();
    g_bPrePhase = 0, g_bPlsModelValid = 0, g_nPatterns = 0, g_nBalkKreisDiag = 0, g_nLinLog = 0;
    g_Method.m_bAutosample = 0;
    frame->m_bInstrumentPresent = frame->m_bKdxPresent = frame->m_bBalkenOpen = 0;
    c.arrange(*frame);
    const CommandRoute* route = nullptr;
    for (const CommandRoute& r : CommandMap())
      if (r.id == c.id) route = &r;
    // Stops the test at a row whose command has no route or no rule, because the call below needs
    // both.
    ASSERT_TRUE(route && route->rule) << c.what;
    // A fresh state for each row, so a value the rule leaves alone cannot carry over from the row
    // before.
    CommandState s;
    route->rule(*frame, s);
    EXPECT_EQ(s.enabled, c.enabled) << c.what;
    EXPECT_EQ(s.checked, c.checked) << c.what;
  }
}

// This rule does more than report a state: with no net loaded it also changes g_MethodFlags. The
// assertion first makes sure that no net is present.
TEST_F(FrameTest, NeuronalItemIsGreyedAndClearsItsBitsWithoutANet) {
  ASSERT_FALSE(CNeuro::IsNetLoaded());
  // The value is 0x40009. The rule must take out 0x8 and 0x40000 and keep the unrelated 0x1. Bit
  // 0x40000 also checks command 32778, so clearing it reaches beyond this one item.
  g_MethodFlags = 0x40000 | 0x8 | 0x1;
  for (const CommandRoute& r : CommandMap()) {
    // Were 32810 missing from the map, no rule would run and the flags would stay 0x40009, so the
    // last check would still fail.
    if (r.id != 32810) continue;
    CommandState s;
    r.rule(*frame, s);
    EXPECT_FALSE(s.enabled);
    EXPECT_FALSE(s.checked);
  }
  EXPECT_EQ(g_MethodFlags, 0x1u);
}

// The rule for 32830 reports disabled when the unit is absent, as the table above shows, but the
// frame applies that to the entry that opens the popup. The item itself stays enabled.
TEST_F(FrameTest, UnitItemsGreyOnlyTheirPopupEntry) {
  QAction* item = frame->Action(32830);
  ASSERT_TRUE(item);
  QMenu* popup = nullptr;
  // An action can sit in several widgets, tool bars included, so the cast keeps only menus. The
  // popup wanted is the one that has this item as its first action.
  for (QObject* o : item->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o); m && m->actions().first() == item) popup = m;
  frame->m_bKdxPresent = 0;
  frame->UpdateCommandStates();
  EXPECT_TRUE(item->isEnabled());
  if (popup) {
    EXPECT_FALSE(popup->menuAction()->isEnabled());
    // The grey state must also be lifted again once the unit is back.
    frame->m_bKdxPresent = 1;
    frame->UpdateCommandStates();
    EXPECT_TRUE(popup->menuAction()->isEnabled());
  }
}
