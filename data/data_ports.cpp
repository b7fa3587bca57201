/*
 * Holds the data layer's single set of ports, created on first use, and reports for each port
 * whether something is connected to it.
 */
#include "data/data_ports.h"

DataPorts& GetDataPorts() {
  static DataPorts ports;
  return ports;
}

void ReportDataPorts(platform::PortReport& report) {
  const DataPorts& p = GetDataPorts();
  report.push_back({"data.resetMeasurement", true, static_cast<bool>(p.resetMeasurement)});
  report.push_back({"data.measurementCleared", true, !p.measurementCleared.Empty()});
  report.push_back({"data.patternSetCleared", true, !p.patternSetCleared.Empty()});
}
