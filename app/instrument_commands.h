#pragma once
// The frame's commands that talk to the instrument outside a run: command 7,
// the clock check, the pattern set and PLS model kept in the instrument
// (download, upload, deletion), parameter 87, the instrument's own method in
// the settings sheet, the device search, the calibration loop and the PLS
// model export; and the frame's timer.
#include <string>

#include "platform/win_types.h"

namespace velmora::app {

class CMainFrame;

void OnDeviceCommand7(CMainFrame& frame);      // 32847
void OnCheckDeviceClock(CMainFrame& frame);    // 32848
void OnReadPatternFromDevice(CMainFrame& frame);  // 32856
void OnSendPatternToDevice(CMainFrame& frame);    // 32857
void OnDeviceParameter87(CMainFrame& frame);   // 32858
void OnDeviceSettings(CMainFrame& frame);      // 32865
void OnDeviceCommand86(CMainFrame& frame);     // 32869
void OnSendPlsModelToDevice(CMainFrame& frame);  // 32873
void OnDeviceCommand88(CMainFrame& frame);     // 32874
void OnSelectDevice(CMainFrame& frame);        // 32876
void OnDeviceCalibration(CMainFrame& frame);   // 32877
void OnExportPlsModel(CMainFrame& frame);      // 32878

// The uploads: true only on success; *message gets the text to show.
bool SendPatternToDevice(std::string* message);
bool SendPlsModelToDevice(std::string* message);

// WM_TIMER: timer 100 sends the unit to idle when no run is active; every
// timer message kills timer 100.
void OnFrameTimer(CMainFrame& frame, UINT timer);

// The name the PLS export proposes for the pattern file PATH.
std::string PlsExportName(const std::string& patternFile);
// Whether two clock readings differ in anything but their milliseconds.
bool ClockDiffers(const SYSTEMTIME& a, const SYSTEMTIME& b);
// Text bound for the instrument: bare line feeds become CR LF (the
// instrument reads lines ending with CR LF).
std::string InstrumentLines(const std::string& text);

}  // namespace velmora::app
