// The frame's services that open the device dialogs, and the commands of the
// instrument menu that show them.
#include <QAction>
#include <QPointer>

#include "app/device_commands.h"
#include "app/device_settings_sheet.h"
#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "data/globals.h"
#include "instruments/instrument.h"
#include "instruments/kdx_link.h"
#include "instruments/messung.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/calibration_values_dialog.h"
#include "instruments/ui/connection_dialog.h"
#include "instruments/ui/countdown_window.h"
#include "instruments/ui/device_info_ctrl.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/identity_line.h"
#include "instruments/ui/kdx_check_dialog.h"
#include "instruments/ui/kdx_parameter_dialog.h"
#include "instruments/ui/set_clock_dialog.h"
#include "platform/frame_messages.h"
#include "platform/ui_services.h"

namespace velmora::app {
namespace {

constexpr UINT IDS_PORT_NOT_OPEN = 214;
constexpr UINT IDS_RUN_ACTIVE = 4144;
constexpr UINT IDS_ASK_SAVE = 4095;
constexpr UINT kSaveCommand = 32781;

// The frame's countdown window, made with the frame on first use.
CCountdownDlg* Countdown(bool make) {
  // The frame is the window's parent and deletes it with itself. QPointer then turns null, so a
  // later call makes a new window or returns null instead of using a deleted one.
  static QPointer<CCountdownDlg> window;
  if (!window && make) window = new CCountdownDlg(std::string(), 0, MainFrame());
  return window.data();
}

}  // namespace

// Answers for the dialogs this file can open; DialogReady uses it to decide whether a command is
// routed.
bool FrameServices::HasDialog(Dialog dialog) const {
  return dialog == Dialog::KdxParameters || dialog == Dialog::KdxCheck || dialog == Dialog::Connection;
}

void FrameServices::RunKdxParameters(CMethodParams& record) {
  CDlgKdxParameters dlg(&record, &Kdx().Get(), MainFrame());
  dlg.exec();
}

void FrameServices::RunKdxCheck() {
  // The callback looks the frame up on each call and does nothing if there is none.
  CDlgKdxCheck dlg(
      &Kdx().Get(), [](int seconds) { if (CMainFrame* f = MainFrame()) f->m_nWaitSeconds = seconds; }, MainFrame());
  // Start has to come first, because exec returns only when the dialog is closed.
  dlg.Start();
  dlg.exec();
}

bool FrameServices::RunConnectionDialog(ConnectionRecord& record) {
  // The dialog works on a copy, so cancelling leaves the caller's record as it was.
  CONNECTION_SETTINGS s;
  s.port = record.port;
  // At most 12 characters go into the dialog, and its text is what comes back after OK.
  s.baud = record.baud.substr(0, 12);
  s.deviceType = record.deviceType;
  s.value1 = record.value36;
  s.value2 = record.value9;
  s.value3 = record.value37;
  // The numbering is crossed on purpose of the mapping: option2 carries driftCompensation and
  // option1 carries parameter21. The copy back below must use the same pairs.
  s.option2 = record.driftCompensation;
  s.option1 = record.parameter21;
  // The leading :: selects the free function; without it the name would find this member function.
  if (!::RunConnectionDialog(s, MainFrame())) return false;
  record.port = s.port;
  record.baud = s.baud;
  record.deviceType = s.deviceType;
  record.value36 = s.value1;
  record.value9 = s.value2;
  record.value37 = s.value3;
  record.driftCompensation = s.option2 ? 1 : 0;
  record.parameter21 = s.option1 ? 1 : 0;
  return true;
}

// Asking or hiding passes false, so neither creates a window just to find it idle.
bool FrameServices::CountdownRunning() {
  CCountdownDlg* w = Countdown(false);
  return w && w->IsRunning();
}
void FrameServices::CountdownHide() {
  if (CCountdownDlg* w = Countdown(false)) w->hide();
}
void FrameServices::CountdownResetButton() { Countdown(true)->ResetButton(); }
void FrameServices::CountdownSetStopButton(const std::string& text) {
  CCountdownDlg* w = Countdown(true);
  w->SetButtonText(text);
  // RegisterFrameCommands ties this message to the frame's OnStopMessage, which is how the button
  // reaches the run.
  w->SetButtonMessage(platform::WM_STOPMESSAGE);
}
void FrameServices::CountdownSetMessage(const std::string& text) { Countdown(true)->SetMessageText(text); }
void FrameServices::CountdownStart(int seconds) { Countdown(true)->StartCountdown(seconds, true); }

void InstallDeviceDialogs() {
  CPropVxn3Config::SetClockDialog([](QWidget* parent) {
    // A new dialog is made for each opening, and the instrument is looked up then, not at
    // installation.
    CDlgSetClock dlg(&Instrument().Get(), parent);
    dlg.exec();
  });
}

void OnDeviceVersion(CMainFrame& frame) {
  CInstrument& instrument = Instrument().Get();
  const int rc = instrument.Open();
  // Both 0 and -11 let the query go on; other results end with the message that the port is not
  // open.
  if (rc != 0 && rc != -11) {
    platform::MessageBoxId(IDS_PORT_NOT_OPEN, MB_ICONSTOP);
    return;
  }
  std::string raw;
  if (!ReadIdentityLine(instrument, &raw)) {
    platform::MessageBoxText("Get Version failed", MB_ICONSTOP);
    return;
  }
  platform::MessageBoxText(raw, MB_ICONINFORMATION);
  (void)frame;
}

void OnDeviceLog(CMainFrame& frame) {
  if (g_bMessungRunning == 1) {
    platform::MessageBoxId(IDS_RUN_ACTIVE, MB_ICONEXCLAMATION);
    return;
  }
  // Cancel abandons the command, Yes saves first, and No goes on without saving.
  if (!g_bMessSaved) {
    const int answer = platform::MessageBoxId(IDS_ASK_SAVE, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    if (answer == IDYES)
      if (QAction* save = frame.Action(kSaveCommand)) save->trigger();
  }
  Instrument().SetListener(true);
  // The port may be closed (a stopped run closes it); an open one stays open.
  Instrument().Get().Open();
  CDlgDeviceLog dlg(&Instrument().Get(), nullptr);
  dlg.Start();
  dlg.exec();
}

void OnShowDeviceConfiguration(CMainFrame& /*frame*/) {
  CMethodParams record;
  const int mask = g_Method.m_nSections;
  // The section mask is changed only while the record is copied, then put back. The copy thus
  // carries 0x16 (bits 0x10, 0x4 and 0x2) and the global method keeps its own mask.
  g_Method.m_nSections = 0x16;
  record = g_Method;
  g_Method.m_nSections = mask;
  CReportDlg dlg(&record, nullptr);
  dlg.exec();
}

bool RunCalibrationBrowser(CMainFrame* frame, CCalibration* out) {
  CDlgCalibrationBrowser dlg(frame);
  dlg.Start();
  // Cancelling leaves *out untouched. After OK the result is that of GetSelected.
  if (dlg.exec() != QDialog::Accepted) return false;
  return dlg.GetSelected(*out);
}

}  // namespace velmora::app
