#pragma once
// What the acquisition layer calls of the layers above it: the frame (main
// title, series flag, the calibration's restore), the analysis (per sample,
// after drift compensation), the profile, the user interface's dialogs and
// measuring. The program's composition root fills every port.
#include <functional>
#include <string>

#include "platform/layer_ports.h"

namespace NEWMAT {
class Matrix;
}
struct ContextHelpRequest;

// The calibration values dialog: shows the factors next to the instrument's
// values and lets the user change them; true on OK (factors then edited in
// place).
using EditCalibrationValuesFn = bool (*)(NEWMAT::Matrix& factors, const NEWMAT::Matrix& deviceValues);
// Shortening of a path for a window's client width in the window's font.
using CompactPathToWindowHook = std::string (*)(const std::string& path, void* window);
// Shows the help popup of a control.
using ContextHelpHook = void (*)(const ContextHelpRequest& request);

struct AcquisitionPorts {
  // The run has named the current measurement's file (g_szMessFile): the main
  // title follows it. Any thread.
  std::function<void()> measurementFileNamed;
  // Whether the analysis view is shown (g_nAnalyseView is 1).
  std::function<bool()> analyseViewShown;
  // The profile value "PlsResultFileName" of section "ini".
  std::function<std::string()> plsResultFileName;
  // Restores the instrument's former settings after a calibration run (flags
  // 3); false when that failed.
  std::function<bool()> restoreCalibration;
  // Clears the series flag of the frame's start commands.
  std::function<void()> clearSeriesFlag;
  // Clears the pending-save flag of instrument-driven runs (a new run starts).
  std::function<void()> clearPendingRunSave;
  // CAnalyse::Analyse (sample) of each stored sample; its result is not used.
  int (*analyse)(int sample) = nullptr;
  // Drift compensation has replaced patterns: the Mahalanobis classifier
  // recomputes its class means.
  void (*patternsReplaced)() = nullptr;
  // Without it CalibrationValues::EditValues answers false and nothing changes.
  EditCalibrationValuesFn editCalibrationValues = nullptr;
  // Without it CompactPathToWindow returns the path unchanged.
  CompactPathToWindowHook compactPathToWindow = nullptr;
  // Without it ShowContextHelp shows nothing.
  ContextHelpHook contextHelp = nullptr;
};

// The program's one set. Filled before any worker thread runs and emptied
// after the last one ended.
AcquisitionPorts& GetAcquisitionPorts();
void ReportAcquisitionPorts(platform::PortReport& report);
