#pragma once
// What the data layer calls of the layers above it: the full reset of the
// current measurement that every reader starts with, and the events other
// layers follow (the measurement's data cleared, the pattern set emptied).
#include <functional>

#include "platform/layer_ports.h"

struct DataPorts {
  // The acquisition layer's full reset of the current measurement (it also
  // names the run's file and closes its result file). Without it the readers
  // clear the data model only (ClearMeasurementData).
  std::function<void()> resetMeasurement;
  // ClearMeasurementData has cleared the samples: the analysis clears what it
  // marked per sample.
  platform::ObserverList<> measurementCleared;
  // ClearPatterns empties the pattern set: the analysis starts its result
  // arrays afresh.
  platform::ObserverList<> patternSetCleared;
};

// The program's one set.
DataPorts& GetDataPorts();
void ReportDataPorts(platform::PortReport& report);
