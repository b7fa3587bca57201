/*
 * Stateless checks and conversions on plain integers and bit masks; callers keep the values
 * themselves, so the order of calls does not matter.
 */
#include "kdx-terminal/method_rules.h"

namespace kdx {

const FieldBound kDurationBounds[10] = {{1001, 0, 5400}, {1002, 0, 999}, {1003, 31, 999}, {1004, 0, 999},
                                        {1005, 26, 999}, {1006, 0, 999}, {1007, 0, 250},  {1008, 0, 250},
                                        {1009, 0, 250},  {1010, 0, 280}};
// 1014 is left out because it is a check box, not a number.
const FieldBound kModeBounds[4] = {{1011, 0, 999}, {1012, 0, 150}, {1013, 0, 150}, {1015, 0, 90}};

bool TemperaturesInOrder(int s, int d, int i, int c) { return s < d && d <= i && i <= c; }

int MinimumCycleMinutes(const CKdxMethodParams& m) {
  const int total =
      m.samplingTime + m.postSamplingTime + m.desorptionTime + m.injectionTime + m.cleaningTime + m.coolingTime;
  // Adding 59 rounds up: 600 s gives 10, 601 s gives 11.
  return (total + 59) / 60;
}

int SuggestedDesorptionSeconds(int t) { return t / 2 + 5; }
// Multiplying first keeps the precision: 220 gives 13200 / 140 = 94, plus 215 = 309.
int SuggestedCoolingSeconds(int t) { return t * 60 / 140 + 215; }

void AutostartBoxes(int value, bool* autostart, bool* waitForReady) {
  *autostart = value % 10 != 0;
  *waitForReady = value >= 10;
}

int AutostartValue(bool autostart, bool waitForReady) { return (autostart ? 1 : 0) + (waitForReady ? 10 : 0); }

int GroupBoxState(std::uint8_t sel) {
  // The two low bits are no tests: 0xFF counts as all, 0x03 as none.
  const std::uint8_t tests = sel & kAllTests;
  return tests == kAllTests ? 2 : tests == 0 ? 0 : 1;
}

std::uint8_t ApplyGroupBox(int state, std::uint8_t mix) {
  if (state == 2) return kAllTests;
  if (state == 0) return 0;
  return mix & kAllTests;
}

}  // namespace kdx
