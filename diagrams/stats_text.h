#pragma once
// Rules of the analysis statistics pages, shared by the screen page, the
// printed pages and their tests.
#include <newmat/newmat.h>

#include <string>
#include <vector>

#include "diagrams/dc.h"

// A number with DIGITS significant digits as the C run time's _gcvt writes
// it: no exponent for ordinary values, a whole value keeps its point.
std::string GcvtText(double value, int digits);
// An explained-variance percentage: three decimals for every row, so that a
// column of them lines up ("0.751", "98.976").
std::string ExplainedText(double percent);
// The 1-based factor count of the smallest PRESS (the last of equal ones);
// 0 for none.
int OptimalFactorCount(const NEWMAT::RowVector& press);
// Green from 0.9499 on, red up to 0.4999, black between.
COLORREF DiscriminationColour(double d);
// A predicted value: exponent form above 10000, else four decimals.
std::string PredictionText(double v);
// Column widths of the discrimination table in DC's font: entry i for
// class i, entry 0 the widest.
std::vector<int> DiscriminationColumnWidths(CDC* dc, int fontHeight);
