#pragma once
// The frame's instrument commands that open the device dialogs, and the
// installation of those dialogs into the seams that wait for them.
class CCalibration;
class CMainFrame;

namespace velmora::app {

// Installs the set-clock dialog in the instrument settings sheet and the
// calibration values editor; called once by start-up.
void InstallDeviceDialogs();

// 32845: the instrument's identity line in a message box.
void OnDeviceVersion(CMainFrame& frame);
// 32846: the instrument's stored records.
void OnDeviceLog(CMainFrame& frame);
// 32841: the configuration report of the current method's pattern, result
// and comment sections.
void OnShowDeviceConfiguration(CMainFrame& frame);

// For the calibration command: the calibration browser over the frame; true
// after OK with the selection in *out. (The search command runs
// RunSelectDevice of instruments/ui/select_device_dialog.h.)
bool RunCalibrationBrowser(CMainFrame* frame, CCalibration* out);

}  // namespace velmora::app
