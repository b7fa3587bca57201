/*
 * Keeps one set of callbacks, built on the first call and handed out by reference, so whatever is
 * assigned to it at start is what later callers find, and can list which ports are filled.
 */
#include "diagrams/diagram_hooks.h"

DiagramHooks& GetDiagramHooks() {
  static DiagramHooks hooks;
  return hooks;
}

// An empty std::function converts to false, so the last field shows whether the port is filled at
// the moment of this call; run it after the ports are assigned.
void ReportDiagramPorts(platform::PortReport& report) {
  const DiagramHooks& h = GetDiagramHooks();
  report.push_back({"diagrams.setMainTitle", true, static_cast<bool>(h.setMainTitle)});
  report.push_back({"diagrams.setStatusText", true, static_cast<bool>(h.setStatusText)});
  report.push_back({"diagrams.runAnalysis", true, static_cast<bool>(h.runAnalysis)});
  report.push_back({"diagrams.reactivateChild", true, static_cast<bool>(h.reactivateChild)});
  report.push_back({"diagrams.cursorSampleChanged", true, static_cast<bool>(h.cursorSampleChanged)});
  // Without it a right click on a PLS axis edits nothing.
  report.push_back({"diagrams.editValueRanges", false, static_cast<bool>(h.editValueRanges)});
}
