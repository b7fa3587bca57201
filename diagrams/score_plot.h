#pragma once
// Pieces of the projection score plots that the frame, the body and the live
// painters share: the tick rule of an axis, the shown range, the mapping of
// score values onto the screen plot, and the ellipses of a class.
#include <string>
#include <utility>
#include <vector>

#include "diagrams/display_globals.h"

// The ticks of an axis over lo..hi: a step of 1, 2 or 5 times a power of
// ten, labels scaled by a common power of ten (a multiple of 3) and written
// in FORMAT. No ticks (count 0) for a range that is empty or not finite.
struct ScoreAxisTicks {
  double step = 0.0;
  int digits = 0;  // decimal position of the step
  int power = 0;   // labels show value * 10^-power
  std::string format;
  double first = 0.0;
  int count = 0;
  double At(int i) const { return first + i * step; }
};
ScoreAxisTicks MakeScoreAxisTicks(double lo, double hi);

// The shown range from the settings: the stored range when it is fixed, else
// the data range widened by 5 % per side, which is then stored. False when
// either axis has an empty or not finite range (nothing can be mapped).
bool ScorePlotRange(ScorePlotFrame& frame, bool singlePrecision);
bool ScoreRangeUsable(const ScorePlotFrame& frame);

// The axis title of a component: "n. <component> (<variance>: p%)".
std::string ScoreAxisTitle(int component, float percent);

// Device position of a score point in the screen plot the frame describes
// (client height H), as doubles.
double ScoreScreenX(const ScorePlotFrame& f, double x);
double ScoreScreenY(const ScorePlotFrame& f, int clientHeight, double y);

// The two ellipses of a class from its points: the centre, the unit first
// principal axis (v11, v21), the extent half-axes (along the first axis and
// across it, at least trunc(5 d)) and the standard-deviation half-axes
// (hasStdDev when both are at least d). False for a class without points.
struct ClassEllipse {
  double mx = 0.0, my = 0.0;
  double v11 = 0.0, v21 = 1.0;
  int extentAlong = 0, extentAcross = 0;
  int sdAlong = 0, sdAcross = 0;
  bool hasStdDev = false;
};
bool ComputeClassEllipse(const std::vector<std::pair<double, double>>& points, double d, ClassEllipse* out);

// The score frame that the paper form painted last (printer units); the
// screen's stays in g_ScoreFrame, so a print never moves the live points.
extern ScorePlotFrame g_PrintScoreFrame;
