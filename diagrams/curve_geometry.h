#pragma once
// Internals shared by the curve, cursor and marker painters.
#include "diagrams/dc.h"
#include "diagrams/display_globals.h"

// 1 when the measurement's values are frequencies ("F[Hz]").
extern int g_nMessStart;

namespace curves {

struct ValueRange {
  double low, high;
};
struct LogMap {
  double factor, offset;
};

// Where the frame painter puts things; offsets are relative to the plot's
// corner (Lx, Ty) unless noted.
struct FrameLayout {
  bool paper = false;
  int Lx = 0, Ty = 0, W = 0, H = 0;  // plot from (Lx, Ty) to (W, H)
  int titleFontHeight = 14;
  CPoint yTitle;       // absolute
  CPoint valueLabel;   // relative to (Lx, y)
  CPoint valuePower;   // x relative to Lx, y absolute
  CPoint decadeLabel;  // relative to (Lx, y)
  CPoint timeLabel;    // relative to (x, Ty)
  CPoint timePower;    // absolute
};

// Truncation to int that never sees a value that is not finite or too big.
int SafeInt(double v);
// The value range of the settings made drawable: positive limits for a
// logarithmic axis, a non-empty range for a linear one.
ValueRange EffectiveRange(bool log);
double ScaleFactor(const ValueRange& r);
LogMap MakeLogMap(const ValueRange& r, bool log);
int CurveY(double u, const ValueRange& r, bool log, const LogMap& m, double f, int extent);
double ChannelValue(int sample, int ch);
bool ChannelShown(int ch);
int LastChannel();
// For comparisons: the curve painter draws every sample, not the few that
// give a device column its pixels.
extern bool g_drawEverySample;

}  // namespace curves
