/*
 * Keeps the program-wide set of hooks through which the analysis reaches the view layers, created
 * on the first request, and lists for a port report which of them are currently filled.
 */
#include "recognition/analysis_ports.h"

#include "data/muster.h"

namespace {
bool LocateCurrentPatternWindow(int& first, int& last) { return CMuster::LocatePattern(&first, &last); }
}  // namespace

AnalysisPorts::AnalysisPorts() : locatePatternWindow(&LocateCurrentPatternWindow) {}

AnalysisPorts& GetAnalysisPorts() {
  static AnalysisPorts ports;
  return ports;
}

void ReportAnalysisPorts(platform::PortReport& report) {
  const AnalysisPorts& p = GetAnalysisPorts();
  // The flag is true for the ports that start out null, false for the one the constructor fills.
  report.push_back({"analysis.liveDrawing", true, p.liveDrawing.load() != nullptr});
  report.push_back({"analysis.predictionDrawing", true, p.predictionDrawing.load() != nullptr});
  report.push_back({"analysis.invalidateMessFrame", true, p.invalidateMessFrame.load() != nullptr});
  report.push_back({"analysis.invalidateTextFrame", true, p.invalidateTextFrame.load() != nullptr});
  report.push_back({"analysis.locatePatternWindow", false, p.locatePatternWindow.load() != nullptr});
}
