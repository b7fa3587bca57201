#pragma once
// What the analysis calls of the layers above it while it runs: the drawing
// into the open measurement view (classifier steps, phase markers, score
// points, PLS prediction curves) and the repaints of the measurement and text
// frames. Every port may be called from whichever thread runs the analysis;
// each drawing skips when its view is not open.
#include <atomic>

#include "platform/layer_ports.h"

class CLiveDrawing;
class CPredictionDrawing;

struct AnalysisPorts {
  std::atomic<CLiveDrawing*> liveDrawing{nullptr};
  std::atomic<CPredictionDrawing*> predictionDrawing{nullptr};
  std::atomic<void (*)()> invalidateMessFrame{nullptr};
  std::atomic<void (*)()> invalidateTextFrame{nullptr};
  // The pattern window of the current measurement under the method's pattern
  // procedure: true with its first and last sample when it finds one.
  // CMuster::LocatePattern unless replaced (optional: it has that default).
  std::atomic<bool (*)(int& firstSample, int& lastSample)> locatePatternWindow;

  AnalysisPorts();
};

// The program's one set.
AnalysisPorts& GetAnalysisPorts();
void ReportAnalysisPorts(platform::PortReport& report);
