/*
 * Builds one table of command routes and wires it into the main frame. A route pairs a function
 * that runs the command with an optional rule that works out its enabled and ticked state from the
 * globals and the frame's fields. RegisterFrameCommands walks the table and hands both halves to
 * the frame, wrapping the run function so that the states are refreshed after the command. It then
 * adds the file and training commands and the message handlers, and starts the frame's upkeep
 * last. Rules hold no state of their own, so a change to a global shows up at the next refresh.
 */
#include "app/command_map.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include "app/device_commands.h"
#include "app/file_commands.h"
#include "app/instrument_commands.h"
#include "app/frame_services.h"
#include "app/view_commands.h"
#include "app/training_commands.h"
#include "data/datei_files.h"
#include "data/globals.h"
#include "instruments/messung.h"
#include "platform/frame_messages.h"
#include "recognition/neuro.h"

namespace velmora::app {
namespace {

using Frame = CMainFrame;
using State = CommandState;
using Dialog = FrameServices::Dialog;

// A rule written "ticked by bit b".
std::function<void(Frame&, State&)> TickedByBit(unsigned bit) {
  // The bit is captured by value because the returned rule is kept and called long after this
  // function has returned.
  return [bit](Frame&, State& s) {
    s.checkable = true;
    // Bit 0x40000 is shared by the method entries and ticks them whatever their own bit says. With
    // flags 0x100 only the entry built with 0x100 is ticked; with flags 0x40000 they are all
    // ticked.
    s.checked = (g_MethodFlags & (0x40000u | bit)) != 0;
  };
}

// Turns a yes/no test into a tick rule. The test runs at each state update, not when the table is
// built, so it sees current values. The enabled field is left as the caller passed it in.
std::function<void(Frame&, State&)> Ticked(std::function<bool(Frame&)> when) {
  return [when = std::move(when)](Frame& f, State& s) {
    s.checkable = true;
    s.checked = when(f);
  };
}

// Compares with exactly 1, so another nonzero value does not count as an active run.
bool RunActive() { return g_bMessungRunning == 1; }
// Device types that unlock the clock, pattern transfer and parameter commands. Type 31 is not
// among them; the version command adds it in its own rule.
bool DrivenType() { return g_nDeviceType == 32 || g_nDeviceType == 33 || g_nDeviceType == 34 || g_nDeviceType == 45; }

// Shared by the single measurement and the two series entries. Starting needs an instrument and no
// active run, while the tick is worked out by the caller, so an entry can be greyed and ticked at
// once during its run. The callers' tests exclude each other: the single one asks for run mode 0,
// the series ones for mode 1 with m_bAutosample 0 or 1, so at most one of the three is ticked.
void StartRule(Frame& f, State& s, bool checked) {
  s.enabled = !RunActive() && f.m_bInstrumentPresent;
  s.checkable = true;
  s.checked = checked;
}

// The tick follows g_nPhase in each run mode, so the current phase stays marked even while the
// entry is greyed. Choosing a phase by hand is possible only in run mode 0.
void PhaseRule(State& s, WORD phase) {
  s.checkable = true;
  s.checked = g_nPhase == phase;
  s.enabled = g_bRunMode == 0;
}

// A null widget counts as hidden. Qt reports a widget as visible only if its ancestors are visible
// too, so a bar inside a hidden frame reads as hidden.
bool Visible(const QWidget* w) { return w && w->isVisible(); }

// The entries keep no frame: each function receives it as an argument when called, so the table
// can be built before a frame exists and does not depend on a particular one.
std::vector<CommandRoute> BuildMap() {
  // The method commands share one handler, which tells them apart by the id captured here. The bit
  // passed along must be the one that stands for the same method in g_MethodFlags, or the tick
  // will not follow the choice.
  auto method = [](UINT id, unsigned bit) {
    return CommandRoute{id, "OnZiradeziMethod", [id](Frame& f) { OnZiradeziMethod(f, id); }, TickedByBit(bit)};
  };
  // Serves plain commands without a state rule, among them training and comment commands as well
  // as file commands.
  auto file = [](UINT id, const char* name, std::function<void(Frame&)> run) {
    return CommandRoute{id, name, std::move(run), nullptr};
  };
  // Fields are given by position: id, handler name, run function, rule, then popupEntryOnly. A
  // trailing true therefore moves the effect of the rule from the item to the submenu that it
  // heads.
  std::vector<CommandRoute> map = {
      method(ID_METHOD_EUKLID, 0x1),
      method(ID_METHOD_PCA, 0x100),
      file(ID_DATEI_NEU, "OnDateiNeu", [](Frame& f) { OnDateiNeu(f); }),
      file(ID_DATEI_OPEN, "OnDateiOpen", [](Frame& f) { OnDateiOpen(f); }),
      file(ID_DATEI_SPEICHERN, "OnDateiSpeichern", [](Frame& f) { OnDateiSpeichern(f); }),
      file(ID_DATEI_SPEICHERNUNTER, "OnDateiSpeichernunter", [](Frame& f) { OnDateiSpeichernunter(f); }),
      {ID_DATEI_BEENDEN, "OnDateiBeenden", [](Frame& f) { f.close(); }, nullptr},
      file(ID_MUSTERDATEI_NEU, "OnMusterdateiNeu", [](Frame& f) { OnMusterdateiNeu(f); }),
      file(ID_MUSTERDATEI_OPEN, "OnMusterdateiOpen", [](Frame& f) { OnMusterdateiOpen(f); }),
      file(ID_MUSTERDATEI_ANHAENGEN, "OnMusterdateiAnhaengen", [](Frame& f) { OnMusterdateiAnhaengen(f); }),
      file(ID_MUSTERDATEI_SPEICHERN, "OnMusterdateiSpeichern", [](Frame& f) { OnMusterdateiSpeichern(f); }),
      file(ID_MUSTERDATEI_SPEICHERNUNTER, "OnMusterdateiSpeichernunter", [](Frame& f) { OnMusterdateiSpeichernunter(f); }),
      file(ID_MUSTERDATEI_NORMIEREN_SPEICHERNUNTER, "OnMusterdateiNormierenSpeichernunter", [](Frame& f) { OnMusterdateiNormierenSpeichernunter(f); }),
      file(ID_MUSTERDATEI_KOHONEN_NETZ_LADEN, "OnMusterdateiKohonenNetzLaden", [](Frame& f) { OnMusterdateiKohonenNetzLaden(f); }),
      {ID_MESSUNG_START, "OnMessungStart", [](Frame& f) { f.OnMessungStart(); },
       [](Frame& f, State& s) { StartRule(f, s, RunActive() && g_bRunMode == 0); }},
      {ID_BALKENDIAGRAMM, "OnBalkendiagramm", [](Frame& f) { OnChartKind(f, 0); }, Ticked([](Frame&) { return g_nBalkKreisDiag != 1; })},
      {ID_VIEW_BALKENDIAGRAMM, "OnViewBalkendiagramm", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Balken); },
        Ticked([](Frame& f) { return f.m_bBalkenOpen != 0; })},
      {ID_VIEW_MESSDATENDIAGRAMM, "OnViewMessdatendiagramm", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Mess); },
        Ticked([](Frame& f) { return f.m_bMessOpen != 0; })},
      {ID_SCALE_LINEAR, "OnScaleLinear", [](Frame& f) { OnScale(f, 2); }, Ticked([](Frame&) { return g_nLinLog == 2; })},
      {ID_SCALE_LOGARITHMIC, "OnScaleLogarithmic", [](Frame& f) { OnScale(f, 3); }, Ticked([](Frame&) { return g_nLinLog == 3; })},
      {ID_MESSUNG_STOP, "OnMessungStop", [](Frame& f) { f.OnMessungStop(); },
       [](Frame&, State& s) {
         // Run mode 1 counts as busy even when no measurement is active at the moment. With
         // g_bMessungRunning 0 and mode 1, idle is false and Stop stays available; with 0 and mode
         // 0, it is greyed and ticked.
         const bool idle = !RunActive() && g_bRunMode != 1;
         s.checkable = true;
         s.checked = idle;
         s.enabled = !idle;
       }},
      {ID_PHASE_MONITORING, "OnPhaseMonitoring", [](Frame& f) { f.SetPhase(PHASE_MONITORING); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_MONITORING); }},
      {ID_PHASE_NULLGAS, "OnPhaseNullgas", [](Frame& f) { f.SetPhase(PHASE_NULLGAS); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_NULLGAS); }},
      {ID_PHASE_SAMMELN, "OnPhaseSammeln", [](Frame& f) { f.SetPhase(PHASE_SAMMELN); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_SAMMELN); }},
      {ID_PHASE_INJIZIEREN, "OnPhaseInjizieren", [](Frame& f) { f.SetPhase(PHASE_INJIZIEREN); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_INJIZIEREN); }},
      {ID_VIEW_WIDERSTANDWERTE, "OnViewWiderstandwerte", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Text); },
        Ticked([](Frame& f) { return f.m_bTextOpen != 0; })},
      {ID_KREISDIAGRAMM, "OnKreisdiagramm", [](Frame& f) { OnChartKind(f, 1); }, Ticked([](Frame&) { return g_nBalkKreisDiag == 1; })},
      {ID_NULLPUNKT_MESSUNG, "OnNullpunktMessung", [](Frame& f) { f.OnNullpunktMessung(); },
       [](Frame&, State& s) { s.enabled = g_bZeroPointPhase == 0; }},
      method(ID_METHOD_KORRELATION, 0x2),
      method(ID_METHOD_MAHALANOBIS, 0x4),
      {ID_METHOD_NEURONAL, "OnZiradeziMethod", [](Frame& f) { OnZiradeziMethod(f, ID_METHOD_NEURONAL); },
       [](Frame&, State& s) {
         // Asked again at each update, so the entry follows a net being loaded or dropped without
         // further notice.
         const bool loaded = CNeuro::IsNetLoaded() != 0;
         // This rule also writes. Without a net the method cannot stay selected, so its own bit
         // and the shared bit are both cleared: flags 0x40009 become 0x1. Dropping the shared bit
         // also removes the tick from other methods whose own bit is not set.
         if (!loaded) g_MethodFlags &= ~(0x8u | 0x40000u);
         s.enabled = loaded;
         s.checkable = true;
         // Must come after the clearing above, so that without a net the tick is off as well as
         // the entry greyed.
         s.checked = (g_MethodFlags & (0x40000u | 0x8u)) != 0;
       }},
      method(ID_METHOD_LOADINGS, 0x200),
      {ID_RUN_ZIRADEZI, "OnRunZiradezi", [](Frame& f) { OnRunZiradezi(f); }, nullptr},
      {ID_TRAINING_MODE, "OnTrainingMode", [](Frame& f) { OnTrainingMode(f); }, Ticked([](Frame& f) { return Visible(f.TrainingBar()); })},
      {ID_CLOSE_ZIRADEZI, "OnCloseZiradezi", [](Frame& f) { OnCloseZiradezi(f); }, nullptr},
      file(ID_MESSDATEN, "OnMessdaten", [](Frame& f) { OnMessdaten(f); }),
      file(ID_MUSTERDATEN, "OnMusterdaten", [](Frame& f) { OnMusterdaten(f); }),
      {ID_OPTIONS, "OnOptions", [](Frame& f) { OnOptions(f); }, nullptr},
      {ID_MESSREIHE_START, "OnMessreiheStart", [](Frame& f) { f.OnMessreiheStart(false); },
       [](Frame& f, State& s) { StartRule(f, s, g_bRunMode == 1 && g_Method.m_bAutosample == 0); }},
      file(ID_MESSUNG_KOMMENTAR, "OnMessungKommentar", [](Frame& f) { OnMessungKommentar(f); }),
      file(ID_TRAINING_ADD_PATTERN, "OnTrainingAddPattern", [](Frame& f) { OnTrainingAddPattern(f); }),
      file(ID_TRAINING_END, "OnTrainingEnd", [](Frame& f) { OnTrainingEnd(f); }),
      {ID_VERDUENNUNG, "OnVerduennung", [](Frame& f) { f.OnVerduennung(); },
       Ticked([](Frame&) { return g_Method.m_bDilution != 0; })},
      method(ID_METHOD_LDA, 0x400),
      method(ID_METHOD_DFA, 0x10),
      file(ID_MUSTER_LERNEN, "OnMusterLernen", [](Frame& f) { OnMusterLernen(f); }),
      file(ID_MUSTER_KOMMENTAR, "OnMusterKommentar", [](Frame& f) { OnMusterKommentar(f); }),
      {ID_KDX_MESSREIHE_START, "OnKdxMessreiheStart", [](Frame& f) { f.OnKdxMessreiheStart(); },
       [](Frame& f, State& s) {
         // This series needs both the KDX unit and the instrument, and no active run.
         s.enabled = f.m_bKdxPresent && !RunActive() && f.m_bInstrumentPresent;
         s.checkable = true;
         // The tick follows g_bPrePhase alone, unlike the other series entries, which look at the
         // run mode.
         s.checked = g_bPrePhase != 0;
       }},
      {ID_KDX_PARAMETERS, "OnKdxParameters", [](Frame& f) { f.OnKdxParameters(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }, true},
      {ID_KDX_SEARCH, "OnKdxSearch", [](Frame& f) { f.OnKdxSearch(); }, nullptr},
      {ID_MESSREIHE_AUTOSAMPLER, "OnMessreiheStart", [](Frame& f) { f.OnMessreiheStart(true); },
       [](Frame& f, State& s) { StartRule(f, s, g_bRunMode == 1 && g_Method.m_bAutosample == 1); }},
      {ID_SHOW_RESULT_WINDOW, "OnShowResultWindow", [](Frame&) { Services().ResultShow(); }, nullptr},
      {ID_KDX_CHECK, "OnKdxCheck", [](Frame& f) { f.OnKdxCheck(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }, true},
      file(ID_MESSUNG_KOMMENTAR_ZEIGEN, "OnMessungKommentarZeigen", [](Frame& f) { OnMessungKommentarZeigen(f); }),
      {ID_SHOW_DEVICE_CONFIGURATION, "OnShowDeviceConfiguration", [](Frame& f) { OnShowDeviceConfiguration(f); }, nullptr},
      {ID_CONNECTION_SETTINGS, "OnConnectionSettings", [](Frame& f) { f.OnConnectionSettings(); },
       [](Frame&, State& s) { s.enabled = !RunActive(); }},
      {ID_DEVICE_VERSION, "OnDeviceVersion", [](Frame& f) { OnDeviceVersion(f); },
       [](Frame&, State& s) { s.enabled = g_nDeviceType == 31 || DrivenType(); }, true},
      {ID_DEVICE_LOG, "OnDeviceLog", [](Frame& f) { OnDeviceLog(f); },
       [](Frame& f, State& s) { s.enabled = f.m_bInstrumentPresent != 0; }, true},
      {ID_DEVICE_COMMAND7, "OnDeviceCommand7", [](Frame& f) { OnDeviceCommand7(f); }, nullptr},
      {ID_CHECK_DEVICE_CLOCK, "OnCheckDeviceClock", [](Frame& f) { OnCheckDeviceClock(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }, true},
      method(ID_METHOD_PLS_SCORES, 0x800),
      method(ID_METHOD_PLS_PREDICTION, 0x1000),
      {ID_READ_PATTERN_FROM_DEVICE, "OnReadPatternFromDevice", [](Frame& f) { OnReadPatternFromDevice(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }},
      {ID_SEND_PATTERN_TO_DEVICE, "OnSendPatternToDevice", [](Frame& f) { OnSendPatternToDevice(f); },
       [](Frame&, State& s) { s.enabled = g_nPatterns > 0 && DrivenType(); }},
      {ID_DEVICE_PARAMETER87, "OnDeviceParameter87", [](Frame& f) { OnDeviceParameter87(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }},
      {ID_VIEW_TOOLBAR2, "OnViewToolbar2", [](Frame& f) { ToggleBar(f, f.ToolBar2()); }, Ticked([](Frame& f) { return Visible(f.ToolBar2()); })},
      file(ID_TRAINING_VALUE_TABLE, "OnTrainingValueTable", [](Frame& f) { OnTrainingValueTable(f); }),
      {ID_RESET_WINDOW_LAYOUT, "OnResetWindowLayout", [](Frame& f) { OnResetWindowLayout(f); }, nullptr},
      {ID_STANDARDMUSTER, "OnStandardmuster", [](Frame& f) { OnStandardmuster(f); }, Ticked([](Frame&) { return StandardFileReadable(0); })},
      {ID_STANDARD_METHODE, "OnStandardMethode", [](Frame& f) { OnStandardMethode(f); }, Ticked([](Frame&) { return StandardFileReadable(1); })},
      {ID_DEVICE_SETTINGS, "OnDeviceSettings", [](Frame& f) { OnDeviceSettings(f); }, nullptr},
      {ID_DEVICE_COMMAND86, "OnDeviceCommand86", [](Frame& f) { OnDeviceCommand86(f); }, nullptr},
      {ID_KDX_IDLE, "OnKdxIdle", [](Frame& f) { f.OnKdxIdle(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }},
      {ID_SEND_PLS_MODEL_TO_DEVICE, "OnSendPlsModelToDevice", [](Frame& f) { OnSendPlsModelToDevice(f); }, [](Frame&, State& s) { s.enabled = g_bPlsModelValid != 0; }},
      {ID_DEVICE_COMMAND88, "OnDeviceCommand88", [](Frame& f) { OnDeviceCommand88(f); }, nullptr},
      {ID_SELECT_DEVICE, "OnSelectDevice", [](Frame& f) { OnSelectDevice(f); }, nullptr},
      {ID_DEVICE_CALIBRATION, "OnDeviceCalibration", [](Frame& f) { OnDeviceCalibration(f); }, nullptr},
      {ID_EXPORT_PLS_MODEL, "OnExportPlsModel", [](Frame& f) { OnExportPlsModel(f); }, [](Frame&, State& s) { s.enabled = g_bPlsModelValid != 0; }},
      {ID_FILE_PAGE_SETUP, "OnFilePageSetup", [](Frame& f) { OnFilePageSetup(f); }, nullptr},
      {ID_FILE_PRINT, "OnFilePrint", [](Frame& f) { OnFilePrint(f, false); }, nullptr},
      {ID_FILE_PRINT_PREVIEW, "OnFilePrintPreview", [](Frame& f) { OnFilePrint(f, true); }, nullptr},
      {ID_EDIT_COPY, "OnEditCopy", [](Frame& f) { OnEditCopy(f); }, nullptr},
      {ID_HELP, "OnHelp", [](Frame& f) { OnHelp(f); }, nullptr},
      {ID_VIEW_TOOLBAR, "OnViewToolbar", [](Frame& f) { ToggleBar(f, f.ToolBar()); }, Ticked([](Frame& f) { return Visible(f.ToolBar()); })},
      {ID_VIEW_STATUS_BAR, "OnViewStatusBar", [](Frame& f) { ToggleBar(f, f.StatusBar()); }, Ticked([](Frame& f) { return Visible(f.StatusBar()); })},
  };
  return map;
}

// Which dialog a routed command waits for before it is routed.
bool DialogReady(UINT id) {
  // A false answer only keeps the run function from being registered; the state rule is installed
  // all the same.
  const FrameServices& dev = Services();
  switch (id) {
    case ID_MESSREIHE_START:
    case ID_MESSREIHE_AUTOSAMPLER:
    case ID_KDX_MESSREIHE_START: return true;  // the measurement list dialog is there
    // For this dialog and the two below, HasDialog decides. It answers true for all three, so
    // their commands are routed.
    case ID_KDX_PARAMETERS: return dev.HasDialog(Dialog::KdxParameters);
    case ID_KDX_CHECK: return dev.HasDialog(Dialog::KdxCheck);
    case ID_CONNECTION_SETTINGS: return dev.HasDialog(Dialog::Connection);
    // A new command passes by default. It needs a case above only if it must wait for a dialog.
    default: return true;
  }
}

// Greys or enables the popup entry whose first item is the command.
void ApplyToPopupEntry(Frame& frame, UINT id, bool enabled) {
  // The frame may have no action for the id; then there is no popup to find either.
  QAction* action = frame.Action(id);
  if (!action) return;
  // One action can sit in several menus and tool bars. The cast keeps the menus and skips the
  // other owners.
  for (QObject* owner : action->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(owner);
    // The menu's own action is the entry that opens it, so disabling that closes off the whole
    // submenu. A menu that holds the command further down is left alone. The empty test must come
    // before first(), which needs at least one element.
    if (menu && !menu->actions().isEmpty() && menu->actions().first() == action) menu->menuAction()->setEnabled(enabled);
  }
}

}  // namespace

// Built on the first call and kept until the program ends, so references to it and its routes stay
// valid.
const std::vector<CommandRoute>& CommandMap() {
  static const std::vector<CommandRoute> map = BuildMap();
  return map;
}

// The handlers capture the frame by reference, so it must stay alive and in place for as long as
// they can be called.
void RegisterFrameCommands(CMainFrame& frame) {
  for (const CommandRoute& route : CommandMap()) {
    // The run function and the rule are registered independently: a route can have its state kept
    // up to date while its command is not routed.
    if (route.run && DialogReady(route.id)) {
      frame.SetCommandHandler(route.id, [&frame, run = route.run] {
        run(frame);
        // A command may change flags, run mode or window visibility that other entries' rules
        // read, so the states are refreshed after it has returned.
        frame.UpdateCommandStates();
      });
    }
    if (!route.rule) continue;
    if (route.popupEntryOnly) {
      // The item itself keeps the state a command without a rule has.
      frame.SetStateRule(route.id, [&frame, id = route.id, rule = route.rule](CommandState& s) {
        // The rule writes into a scratch state, of which only the enabled field is used. A tick
        // set by such a rule would be lost.
        CommandState popup;
        rule(frame, popup);
        ApplyToPopupEntry(frame, id, popup.enabled);
        s.enabled = true;
      });
    } else {
      frame.SetStateRule(route.id, [&frame, rule = route.rule](CommandState& s) { rule(frame, s); });
    }
  }

  RegisterFileCommands(frame);
  RegisterTrainingCommands(frame);

  frame.SetMessageHandler(platform::WM_STOPMESSAGE, [&frame](const platform::FrameMessage&) {
    return frame.OnStopMessage();
  });
  frame.SetMessageHandler(platform::WM_MESSUNGSTATUS, [&frame](const platform::FrameMessage& m) {
    return frame.OnMessungStatus(m.wParam, m.lParam);
  });
  // The text travels in the message's own text field, not in wParam or lParam.
  frame.SetMessageHandler(platform::WM_SHOWMESSAGEBOX, [&frame](const platform::FrameMessage& m) {
    return frame.OnShowMessageBox(m.text);
  });
  // The timer id arrives in wParam, as with the Win32 message.
  frame.SetMessageHandler(WM_TIMER, [&frame](const platform::FrameMessage& m) {
    OnFrameTimer(frame, static_cast<UINT>(m.wParam));
    return LRESULT{0};
  });
  // Lets a command be started by message. The value of wParam is taken as the id without masking,
  // so whoever posts it must leave the high word zero.
  frame.SetMessageHandler(WM_COMMAND, [&frame](const platform::FrameMessage& m) {
    frame.ExecuteCommand(static_cast<UINT>(m.wParam));
    return LRESULT{0};
  });
  // Comes last, when the commands, rules and message handlers are all in place.
  StartFrameUpkeep(frame);
}

}  // namespace velmora::app
