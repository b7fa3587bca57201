#pragma once
// The label rule of a PLS descriptor axis: labels show value / 10^exponent
// with `decimals` decimals (never fewer than 0).
struct PlsAxisScale {
  int exponent = 0;
  int decimals = 0;
};
PlsAxisScale PlsAxisScaleOf(double low, double high, int divisions);
