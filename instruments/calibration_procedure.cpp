#include "instruments/calibration_procedure.h"

#include <memory>

#include "data/globals.h"
#include "instruments/calibration_device.h"
#include "instruments/messung.h"
#include "platform/frame_messages.h"
#include "platform/ui_services.h"

namespace {

void AskForCalibrationCommand() { platform::PostFrameMessage(WM_COMMAND, ID_DEVICE_CALIBRATION, 0); }

// Reports a send result; true when it was 0.
bool ReportSend(int result, const char* failure) {
  if (result == 0) return true;
  if (result == 246)
    platform::MessageBoxId(IDS_CALIBRATION_ANSWER_246);
  else if (result == 255)
    platform::MessageBoxId(IDS_CALIBRATION_ANSWER_255);
  else
    platform::MessageBoxText(failure);
  return false;
}

void RestoreOrSay(CCalibrationDevice& instrument, int flags) {
  if (!g_Calibration.Restore(instrument, flags)) platform::MessageBoxText("Failed to restore old device settings");
}

// The method g_Method held before a calibration run took the calibration's.
std::unique_ptr<CMethodParams> g_MethodBeforeRun;

// Copies every section of FROM into TO, and FROM's mask.
void CopyWhole(CMethodParams& to, CMethodParams& from) {
  const int mask = from.m_nSections;
  from.m_nSections = 0x7F;
  to = from;
  from.m_nSections = mask;
  to.m_nSections = mask;
}

}  // namespace

void UseCalibrationMethodForRun() {
  if (!g_MethodBeforeRun) {
    g_MethodBeforeRun = std::make_unique<CMethodParams>();
    CopyWhole(*g_MethodBeforeRun, g_Method);
  }
  const float budget = g_Method.m_fLongTimeInterval;
  const int mask = g_Calibration.m_CalMethod.m_nSections;
  g_Calibration.m_CalMethod.m_nSections = METHOD_MEASUREMENT | METHOD_PATTERN;
  g_Method = g_Calibration.m_CalMethod;
  g_Calibration.m_CalMethod.m_nSections = mask;
  g_Method.m_fLongTimeInterval = budget;
}

void GiveBackRunMethod() {
  if (!g_MethodBeforeRun) return;
  CopyWhole(g_Method, *g_MethodBeforeRun);
  g_MethodBeforeRun.reset();
}

bool StartDeviceCalibration(CCalibrationDevice& instrument, const CCalibration& chosen,
                            const std::function<void()>& startRun) {
  g_Calibration = chosen;
  CCalibration& cal = g_Calibration;
  if (!cal.ReadDeviceValues(instrument)) {
    platform::MessageBoxText("Failed to read current device settings");
    AskForCalibrationCommand();
    return false;
  }
  if (!(cal.m_CalMethod.m_fMeasurementTime > 0)) {
    CFloatMatrix none;
    bool sent = false;
    if (!cal.ComputeFactors(none))
      platform::MessageBoxText("Failed to compute new calibration values");
    else if (cal.EditValues())  // a cancelled dialog sends nothing
      sent = ReportSend(cal.SendToDevice(instrument), "Failed to reset calibration values");
    AskForCalibrationCommand();
    return sent;
  }
  if (cal.GetType() != 1 && cal.GetType() != 2) {
    // An unusable calibration ends the loop: the browser does not come back.
    platform::MessageBoxId(IDS_CALIBRATION_BAD_TYPE);
    return false;
  }
  cal.ResetFactors();
  if (!ReportSend(cal.SendToDevice(instrument), "Failed to reset calibration values")) {
    // The instrument may have taken the neutral factors although its answer
    // was lost: its former factors go back.
    RestoreOrSay(instrument, 1);
    AskForCalibrationCommand();
    return false;
  }
  // From here on the instrument measures with neutral factors: a failure
  // puts its former factors back.
  cal.m_DeviceMethod.Reset();
  cal.m_DeviceMethod.m_nSections = 0x67;
  const char* failure = nullptr;
  int restore = 0;
  if (!instrument.ReadConfiguration(cal.m_DeviceMethod)) {
    failure = "Failed to read current device parameters";
    restore = 1;  // the configuration is unchanged and was not read
  } else if (!instrument.WriteMethod(cal.m_CalMethod)) {
    failure = "Failed to set calibration measurement parameters";
    restore = 3;
  }
  if (failure) {
    platform::MessageBoxText(failure);
    RestoreOrSay(instrument, restore);
    AskForCalibrationCommand();
    return false;
  }
  g_bCalibrationRun = 1;
  if (startRun) startRun();
  // A start command that fails clears the mark: no run will put the
  // instrument's factors and method back, so that is done here.
  if (startRun && g_bCalibrationRun != 1) {
    GiveBackRunMethod();
    RestoreOrSay(instrument, 3);
    AskForCalibrationCommand();
    return false;
  }
  return true;
}

void FinishCalibrationRun(CCalibrationDevice& instrument) {
  if (g_bCalibrationRun != 1) return;
  g_bCalibrationRun = 0;
  GiveBackRunMethod();
  CCalibration& cal = g_Calibration;
  CFloatMatrix none;
  if (!cal.ComputeFactors(g_pMessDaten ? *g_pMessDaten : none)) {
    platform::MessageBoxText("Failed to compute new calibration values");
    RestoreOrSay(instrument, 3);
  } else if (cal.EditValues()) {
    bool sent = ReportSend(cal.SendToDevice(instrument), "Failed to write new calibration values");
    // Not sent: the former factors go back along with the configuration.
    RestoreOrSay(instrument, sent ? 2 : 3);
  } else {
    RestoreOrSay(instrument, 3);
  }
  AskForCalibrationCommand();
}

bool StartDeviceCalibration(CInstrument& instrument, const CCalibration& chosen,
                            const std::function<void()>& startRun) {
  CInstrumentCalibrationDevice device(instrument);
  return StartDeviceCalibration(device, chosen, startRun);
}

void FinishCalibrationRun(CInstrument& instrument) {
  CInstrumentCalibrationDevice device(instrument);
  FinishCalibrationRun(device);
}
