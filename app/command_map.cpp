#include "app/command_map.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include "app/device_commands.h"
#include "app/file_commands.h"
#include "app/instrument_commands.h"
#include "app/frame_services.h"
#include "app/options/options_sheet.h"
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
  return [bit](Frame&, State& s) {
    s.checkable = true;
    s.checked = (g_MethodFlags & (0x40000u | bit)) != 0;
  };
}

std::function<void(Frame&, State&)> Ticked(std::function<bool(Frame&)> when) {
  return [when = std::move(when)](Frame& f, State& s) {
    s.checkable = true;
    s.checked = when(f);
  };
}

bool RunActive() { return g_bMessungRunning == 1; }
bool DrivenType() { return g_nDeviceType == 32 || g_nDeviceType == 33 || g_nDeviceType == 34 || g_nDeviceType == 45; }

void StartRule(Frame& f, State& s, bool checked) {
  s.enabled = !RunActive() && f.m_bInstrumentPresent;
  s.checkable = true;
  s.checked = checked;
}

void PhaseRule(State& s, WORD phase) {
  s.checkable = true;
  s.checked = g_nPhase == phase;
  s.enabled = g_bRunMode == 0;
}

bool Visible(const QWidget* w) { return w && w->isVisible(); }

std::vector<CommandRoute> BuildMap() {
  auto method = [](UINT id, unsigned bit) {
    return CommandRoute{id, "OnZiradeziMethod", [id](Frame& f) { OnZiradeziMethod(f, id); }, TickedByBit(bit)};
  };
  auto file = [](UINT id, const char* name, std::function<void(Frame&)> run) {
    return CommandRoute{id, name, std::move(run), nullptr};
  };
  std::vector<CommandRoute> map = {
      method(32777, 0x1),
      method(32778, 0x100),
      file(32779, "OnDateiNeu", [](Frame& f) { OnDateiNeu(f); }),
      file(32780, "OnDateiOpen", [](Frame& f) { OnDateiOpen(f); }),
      file(32781, "OnDateiSpeichern", [](Frame& f) { OnDateiSpeichern(f); }),
      file(32782, "OnDateiSpeichernunter", [](Frame& f) { OnDateiSpeichernunter(f); }),
      {32783, "OnDateiBeenden", [](Frame& f) { f.close(); }, nullptr},
      file(32784, "OnMusterdateiNeu", [](Frame& f) { OnMusterdateiNeu(f); }),
      file(32785, "OnMusterdateiOpen", [](Frame& f) { OnMusterdateiOpen(f); }),
      file(32786, "OnMusterdateiAnhaengen", [](Frame& f) { OnMusterdateiAnhaengen(f); }),
      file(32787, "OnMusterdateiSpeichern", [](Frame& f) { OnMusterdateiSpeichern(f); }),
      file(32788, "OnMusterdateiSpeichernunter", [](Frame& f) { OnMusterdateiSpeichernunter(f); }),
      file(32789, "OnMusterdateiNormierenSpeichernunter", [](Frame& f) { OnMusterdateiNormierenSpeichernunter(f); }),
      file(32790, "OnMusterdateiKohonenNetzLaden", [](Frame& f) { OnMusterdateiKohonenNetzLaden(f); }),
      {32791, "OnMessungStart", [](Frame& f) { f.OnMessungStart(); },
       [](Frame& f, State& s) { StartRule(f, s, RunActive() && g_bRunMode == 0); }},
      {32792, "OnBalkendiagramm", [](Frame& f) { OnChartKind(f, 0); }, Ticked([](Frame&) { return g_nBalkKreisDiag != 1; })},
      {32793, "OnViewBalkendiagramm", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Balken); },
        Ticked([](Frame& f) { return f.m_bBalkenOpen != 0; })},
      {32794, "OnViewMessdatendiagramm", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Mess); },
        Ticked([](Frame& f) { return f.m_bMessOpen != 0; })},
      {32795, "OnScaleLinear", [](Frame& f) { OnScale(f, 2); }, Ticked([](Frame&) { return g_nLinLog == 2; })},
      {32796, "OnScaleLogarithmic", [](Frame& f) { OnScale(f, 3); }, Ticked([](Frame&) { return g_nLinLog == 3; })},
      {32797, "OnMessungStop", [](Frame& f) { f.OnMessungStop(); },
       [](Frame&, State& s) {
         const bool idle = !RunActive() && g_bRunMode != 1;
         s.checkable = true;
         s.checked = idle;
         s.enabled = !idle;
       }},
      {32799, "OnPhaseMonitoring", [](Frame& f) { f.SetPhase(PHASE_MONITORING); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_MONITORING); }},
      {32800, "OnPhaseNullgas", [](Frame& f) { f.SetPhase(PHASE_NULLGAS); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_NULLGAS); }},
      {32802, "OnPhaseSammeln", [](Frame& f) { f.SetPhase(PHASE_SAMMELN); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_SAMMELN); }},
      {32804, "OnPhaseInjizieren", [](Frame& f) { f.SetPhase(PHASE_INJIZIEREN); },
       [](Frame&, State& s) { PhaseRule(s, PHASE_INJIZIEREN); }},
      {32805, "OnViewWiderstandwerte", [](Frame& f) { ToggleDiagramWindow(f, DiagramWindow::Text); },
        Ticked([](Frame& f) { return f.m_bTextOpen != 0; })},
      {32806, "OnKreisdiagramm", [](Frame& f) { OnChartKind(f, 1); }, Ticked([](Frame&) { return g_nBalkKreisDiag == 1; })},
      {32807, "OnNullpunktMessung", [](Frame& f) { f.OnNullpunktMessung(); },
       [](Frame&, State& s) { s.enabled = g_bZeroPointPhase == 0; }},
      method(32808, 0x2),
      method(32809, 0x4),
      {32810, "OnZiradeziMethod", [](Frame& f) { OnZiradeziMethod(f, 32810); },
       [](Frame&, State& s) {
         const bool loaded = CNeuro::IsNetLoaded() != 0;
         if (!loaded) g_MethodFlags &= ~(0x8u | 0x40000u);
         s.enabled = loaded;
         s.checkable = true;
         s.checked = (g_MethodFlags & (0x40000u | 0x8u)) != 0;
       }},
      method(32811, 0x200),
      {32812, "OnRunZiradezi", [](Frame& f) { OnRunZiradezi(f); }, nullptr},
      {32813, "OnTrainingMode", [](Frame& f) { OnTrainingMode(f); }, Ticked([](Frame& f) { return Visible(f.TrainingBar()); })},
      {32814, "OnCloseZiradezi", [](Frame& f) { OnCloseZiradezi(f); }, nullptr},
      file(32815, "OnMessdaten", [](Frame& f) { OnMessdaten(f); }),
      file(32816, "OnMusterdaten", [](Frame& f) { OnMusterdaten(f); }),
      {32817, "OnOptions", [](Frame& f) { options::RunOptionsSheet(&f); }, nullptr},
      {32818, "OnMessreiheStart", [](Frame& f) { f.OnMessreiheStart(false); },
       [](Frame& f, State& s) { StartRule(f, s, g_bRunMode == 1 && g_Method.m_bAutosample == 0); }},
      file(32819, "OnMessungKommentar", [](Frame& f) { OnMessungKommentar(f); }),
      file(32820, "OnTrainingAddPattern", [](Frame& f) { OnTrainingAddPattern(f); }),
      file(32823, "OnTrainingEnd", [](Frame& f) { OnTrainingEnd(f); }),
      {32824, "OnVerduennung", [](Frame& f) { f.OnVerduennung(); },
       Ticked([](Frame&) { return g_Method.m_bDilution != 0; })},
      method(32825, 0x400),
      method(32826, 0x10),
      file(32827, "OnMusterLernen", [](Frame& f) { OnMusterLernen(f); }),
      file(32828, "OnMusterKommentar", [](Frame& f) { OnMusterKommentar(f); }),
      {32829, "OnKdxMessreiheStart", [](Frame& f) { f.OnKdxMessreiheStart(); },
       [](Frame& f, State& s) {
         s.enabled = f.m_bKdxPresent && !RunActive() && f.m_bInstrumentPresent;
         s.checkable = true;
         s.checked = g_bPrePhase != 0;
       }},
      {32830, "OnKdxParameters", [](Frame& f) { f.OnKdxParameters(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }, true},
      {32832, "OnKdxSearch", [](Frame& f) { f.OnKdxSearch(); }, nullptr},
      {32837, "OnMessreiheStart", [](Frame& f) { f.OnMessreiheStart(true); },
       [](Frame& f, State& s) { StartRule(f, s, g_bRunMode == 1 && g_Method.m_bAutosample == 1); }},
      {32838, "OnShowResultWindow", [](Frame&) { Services().ResultShow(); }, nullptr},
      {32839, "OnKdxCheck", [](Frame& f) { f.OnKdxCheck(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }, true},
      file(32840, "OnMessungKommentarZeigen", [](Frame& f) { OnMessungKommentarZeigen(f); }),
      {32841, "OnShowDeviceConfiguration", [](Frame& f) { OnShowDeviceConfiguration(f); }, nullptr},
      {32844, "OnConnectionSettings", [](Frame& f) { f.OnConnectionSettings(); },
       [](Frame&, State& s) { s.enabled = !RunActive(); }},
      {32845, "OnDeviceVersion", [](Frame& f) { OnDeviceVersion(f); },
       [](Frame&, State& s) { s.enabled = g_nDeviceType == 31 || DrivenType(); }, true},
      {32846, "OnDeviceLog", [](Frame& f) { OnDeviceLog(f); },
       [](Frame& f, State& s) { s.enabled = f.m_bInstrumentPresent != 0; }, true},
      {32847, "OnDeviceCommand7", [](Frame& f) { OnDeviceCommand7(f); }, nullptr},
      {32848, "OnCheckDeviceClock", [](Frame& f) { OnCheckDeviceClock(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }, true},
      method(32850, 0x800),
      method(32851, 0x1000),
      {32856, "OnReadPatternFromDevice", [](Frame& f) { OnReadPatternFromDevice(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }},
      {32857, "OnSendPatternToDevice", [](Frame& f) { OnSendPatternToDevice(f); },
       [](Frame&, State& s) { s.enabled = g_nPatterns > 0 && DrivenType(); }},
      {32858, "OnDeviceParameter87", [](Frame& f) { OnDeviceParameter87(f); }, [](Frame&, State& s) { s.enabled = DrivenType(); }},
      {32859, "OnViewToolbar2", [](Frame& f) { ToggleBar(f, f.ToolBar2()); }, Ticked([](Frame& f) { return Visible(f.ToolBar2()); })},
      file(32860, "OnTrainingValueTable", [](Frame& f) { OnTrainingValueTable(f); }),
      {32861, "OnResetWindowLayout", [](Frame& f) { OnResetWindowLayout(f); }, nullptr},
      {32862, "OnStandardmuster", [](Frame& f) { OnStandardmuster(f); }, Ticked([](Frame&) { return StandardFileReadable(0); })},
      {32863, "OnStandardMethode", [](Frame& f) { OnStandardMethode(f); }, Ticked([](Frame&) { return StandardFileReadable(1); })},
      {32865, "OnDeviceSettings", [](Frame& f) { OnDeviceSettings(f); }, nullptr},
      {32869, "OnDeviceCommand86", [](Frame& f) { OnDeviceCommand86(f); }, nullptr},
      {32871, "OnKdxIdle", [](Frame& f) { f.OnKdxIdle(); },
       [](Frame& f, State& s) { s.enabled = f.m_bKdxPresent != 0; }},
      {32873, "OnSendPlsModelToDevice", [](Frame& f) { OnSendPlsModelToDevice(f); }, [](Frame&, State& s) { s.enabled = g_bPlsModelValid != 0; }},
      {32874, "OnDeviceCommand88", [](Frame& f) { OnDeviceCommand88(f); }, nullptr},
      {32876, "OnSelectDevice", [](Frame& f) { OnSelectDevice(f); }, nullptr},
      {32877, "OnDeviceCalibration", [](Frame& f) { OnDeviceCalibration(f); }, nullptr},
      {32878, "OnExportPlsModel", [](Frame& f) { OnExportPlsModel(f); }, [](Frame&, State& s) { s.enabled = g_bPlsModelValid != 0; }},
      {57605, "OnFilePageSetup", [](Frame& f) { OnFilePageSetup(f); }, nullptr},
      {57607, "OnFilePrint", [](Frame& f) { OnFilePrint(f, false); }, nullptr},
      {57609, "OnFilePrintPreview", [](Frame& f) { OnFilePrint(f, true); }, nullptr},
      {57670, "OnHelp", [](Frame& f) { OnHelp(f); }, nullptr},
      {59392, "OnViewToolbar", [](Frame& f) { ToggleBar(f, f.ToolBar()); }, Ticked([](Frame& f) { return Visible(f.ToolBar()); })},
      {59393, "OnViewStatusBar", [](Frame& f) { ToggleBar(f, f.StatusBar()); }, Ticked([](Frame& f) { return Visible(f.StatusBar()); })},
  };
  return map;
}

// Which dialog a routed command waits for before it is routed.
bool DialogReady(UINT id) {
  const FrameServices& dev = Services();
  switch (id) {
    case 32818:
    case 32837:
    case 32829: return true;  // the measurement list dialog is there
    case 32830: return dev.HasDialog(Dialog::KdxParameters);
    case 32839: return dev.HasDialog(Dialog::KdxCheck);
    case 32844: return dev.HasDialog(Dialog::Connection);
    default: return true;
  }
}

// Greys or enables the popup entry whose first item is the command.
void ApplyToPopupEntry(Frame& frame, UINT id, bool enabled) {
  QAction* action = frame.Action(id);
  if (!action) return;
  for (QObject* owner : action->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(owner);
    if (menu && !menu->actions().isEmpty() && menu->actions().first() == action) menu->menuAction()->setEnabled(enabled);
  }
}

}  // namespace

const std::vector<CommandRoute>& CommandMap() {
  static const std::vector<CommandRoute> map = BuildMap();
  return map;
}

void RegisterFrameCommands(CMainFrame& frame) {
  for (const CommandRoute& route : CommandMap()) {
    if (route.run && DialogReady(route.id)) {
      frame.SetCommandHandler(route.id, [&frame, run = route.run] {
        run(frame);
        frame.UpdateCommandStates();
      });
    }
    if (!route.rule) continue;
    if (route.popupEntryOnly) {
      // The item itself keeps the state a command without a rule has.
      frame.SetStateRule(route.id, [&frame, id = route.id, rule = route.rule](CommandState& s) {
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
  frame.SetMessageHandler(platform::WM_SHOWMESSAGEBOX, [&frame](const platform::FrameMessage& m) {
    return frame.OnShowMessageBox(m.text);
  });
  frame.SetMessageHandler(WM_TIMER, [&frame](const platform::FrameMessage& m) {
    OnFrameTimer(frame, static_cast<UINT>(m.wParam));
    return LRESULT{0};
  });
  frame.SetMessageHandler(WM_COMMAND, [&frame](const platform::FrameMessage& m) {
    frame.ExecuteCommand(static_cast<UINT>(m.wParam));
    return LRESULT{0};
  });
  StartFrameUpkeep(frame);
}

}  // namespace velmora::app
