#pragma once
// Helpers the projections share: result file names beside the pattern file,
// number texts as the result files hold them, and the clearing of plot
// records before a projection writes them anew.
#include <string>

// path with its extension replaced by ext (".pca"); added when it has none.
std::string ReplaceExtension(const std::string& path, const char* ext);
// A number as the result files write it: 6 significant digits, the shorter of
// fixed and exponent form, C locale.
std::string ResultNumber(double v);

// Clears the valid field of the pattern points from record 0 on while it is
// 1, over at most limit records (and never beyond the array); the same for
// the trajectory records and the loading points.
void ClearPatternPoints(int limit);
void ClearMeasPoints(int limit);
void ClearLoadingPoints(int limit);
