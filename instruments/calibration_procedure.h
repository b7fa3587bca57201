#pragma once
// The calibration procedure as the main frame drives it: the start once the
// user has chosen a calibration, and the evaluation when the calibration run
// has ended. Messages go through the user-interface seam; the frame's
// calibration command is asked for again (WM_COMMAND 32877) as the frame
// expects.
#include <functional>

#include "instruments/calibration.h"
#include "resources/resource_ids.h"

// The frame's calibration command ID_DEVICE_CALIBRATION is posted after every
// failure and after the values-only path.

// String resources of the procedure.
constexpr UINT IDS_CALIBRATION_ANSWER_246 = 229;
constexpr UINT IDS_CALIBRATION_ANSWER_255 = 473;
constexpr UINT IDS_CALIBRATION_BAD_TYPE = 472;

// Takes the chosen calibration into g_Calibration and either sends factors
// taken straight from the references (measurement time 0) or prepares the
// instrument for the calibration run (neutral factors, the calibration
// method) and calls startRun, after marking the run as a calibration run.
// A startRun that clears the mark has not started the run: the former
// factors and method go back. True when the run was started or the values
// were sent.
bool StartDeviceCalibration(CCalibrationDevice& instrument, const CCalibration& chosen,
                            const std::function<void()>& startRun);

// At the end of a calibration run: computes the factors from the measured
// samples, shows them, and on OK sends them and writes the former
// configuration back; on Cancel, or when no sound factors came out, the
// former factors and configuration are restored. Clears the calibration-run
// mark. Does nothing when no calibration run was marked.
void FinishCalibrationRun(CCalibrationDevice& instrument);

// A run the program clocks measures with the calibration's method:
// g_Method takes its measurement and averaging-window values for the
// calibration run (the run's time budget stays) and gets its own back, once,
// when the calibration run is over or could not start.
void UseCalibrationMethodForRun();
void GiveBackRunMethod();

// The same on the instrument itself.
bool StartDeviceCalibration(CInstrument& instrument, const CCalibration& chosen,
                            const std::function<void()>& startRun);
void FinishCalibrationRun(CInstrument& instrument);
