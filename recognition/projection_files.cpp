/*
 * Builds result file names and number texts, and resets the plot records of three arrays through
 * one shared template.
 */
#include "recognition/projection_files.h"

#include <algorithm>

#include "platform/c_locale.h"
#include "recognition/analyse_results.h"

std::string ReplaceExtension(const std::string& path, const char* ext) {
  std::size_t sep = path.find_last_of("/\\");
  std::size_t dot = path.find_last_of('.');
  std::string base = path;
  // A dot before the last separator belongs to a folder: "a.b/run" keeps its full path and just
  // gains the extension.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base.erase(dot);
  return base + ext;
}

std::string ResultNumber(double v) { return platform::CFormat("%g", v); }

namespace {
template <typename Record>
void ClearValid(Record* records, int limit, int capacity) {
  if (!records) return;
  int n = std::min(limit, capacity);
  // Stops at the first record that is not 1, so records behind a gap keep their flag.
  for (int i = 0; i < n && records[i].valid == 1; ++i) records[i].valid = 0;
}
}  // namespace

void ClearPatternPoints(int limit) { ClearValid(g_pPatternPoints, limit, PatternPointCount()); }
void ClearMeasPoints(int limit) { ClearValid(g_pMeasPoints, limit, MeasPointCount()); }
void ClearLoadingPoints(int limit) { ClearValid(g_pLoadingPoints, limit, LoadingPointCount()); }
