#pragma once
// The rules of the method and self check dialogs, free of any window: the
// bounds of the values, the temperature order, the minimum cycle time, the
// suggested times, the autostart boxes and the select-all boxes.
#include <cstdint>

#include "kdx-terminal/kdx_method.h"

namespace kdx {

struct FieldBound {
  int control;
  unsigned lower, upper;
};
// The phase page's ten values (controls 1001 to 1010), and the modes page's four.
extern const FieldBound kDurationBounds[10];
extern const FieldBound kModeBounds[4];

// Sampling < desorption <= injection <= cleaning.
bool TemperaturesInOrder(int sampling, int desorption, int injection, int cleaning);
// Whole minutes that hold the six phase times.
int MinimumCycleMinutes(const CKdxMethodParams& m);
int SuggestedDesorptionSeconds(int desorptionTemperature);
int SuggestedCoolingSeconds(int cleaningTemperature);
// Autostart value of the record to its two boxes and back.
void AutostartBoxes(int value, bool* autostart, bool* waitForReady);
int AutostartValue(bool autostart, bool waitForReady);

// The state of a group's select-all box: 2 all six tests selected, 0 none, 1 a mix.
constexpr std::uint8_t kAllTests = 0xFC;
int GroupBoxState(std::uint8_t selection);
// The selection after the select-all box was clicked into STATE (2 all,
// 0 none, 1 the mix the group had).
std::uint8_t ApplyGroupBox(int state, std::uint8_t mix);

}  // namespace kdx
