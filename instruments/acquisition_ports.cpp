/*
 * Keeps the single set of callbacks through which acquisition code reaches the layers above it,
 * and reports which of them are filled. The set is created empty on first use and handed out by
 * reference, so whoever fills it changes what later callers see.
 */
#include "instruments/acquisition_ports.h"

AcquisitionPorts& GetAcquisitionPorts() {
  static AcquisitionPorts ports;
  return ports;
}

void ReportAcquisitionPorts(platform::PortReport& report) {
  const AcquisitionPorts& p = GetAcquisitionPorts();
  // The last value tells whether the port is filled: a std::function is tested by its conversion
  // to bool, a plain function pointer against null.
  report.push_back({"acquisition.measurementFileNamed", true, static_cast<bool>(p.measurementFileNamed)});
  report.push_back({"acquisition.analyseViewShown", true, static_cast<bool>(p.analyseViewShown)});
  report.push_back({"acquisition.plsResultFileName", true, static_cast<bool>(p.plsResultFileName)});
  report.push_back({"acquisition.restoreCalibration", true, static_cast<bool>(p.restoreCalibration)});
  report.push_back({"acquisition.clearSeriesFlag", true, static_cast<bool>(p.clearSeriesFlag)});
  report.push_back({"acquisition.clearPendingRunSave", true, static_cast<bool>(p.clearPendingRunSave)});
  report.push_back({"acquisition.analyse", true, p.analyse != nullptr});
  report.push_back({"acquisition.patternsReplaced", true, p.patternsReplaced != nullptr});
  report.push_back({"acquisition.editCalibrationValues", true, p.editCalibrationValues != nullptr});
  report.push_back({"acquisition.compactPathToWindow", true, p.compactPathToWindow != nullptr});
  report.push_back({"acquisition.contextHelp", true, p.contextHelp != nullptr});
}
