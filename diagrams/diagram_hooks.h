#pragma once
// What the diagrams need from the main frame and the analysis: the ports the
// program's composition root fills at start (the diagrams skip a step whose
// port is empty).
#include <functional>
#include <string>
#include <vector>

#include "diagrams/axis_mapping.h"

#include "platform/layer_ports.h"

struct DiagramHooks {
  // The main window's title.
  std::function<void(const std::string& title)> setMainTitle;
  // A pane of the main frame's status bar.
  std::function<void(int pane, const std::string& text)> setStatusText;
  // Re-runs the analysis with SAMPLE as the current one (CAnalyse::Analyse);
  // called when moving the time cursor scrolls the window of an analysis view.
  std::function<int(int sample)> runAnalysis;
  // After a print preview: activate the frame's active child window again.
  std::function<void()> reactivateChild;
  // The diagram view's click moved the cursor: the training bar refills its
  // value list (the frame's WM_USER+104 handling).
  std::function<void()> cursorSampleChanged;
  // The item values dialog over the PLS descriptors: edits RANGES (one per
  // name) with ITEM (1-based) selected; true after OK.
  std::function<bool(const std::vector<std::string>& names, std::vector<CValueRange>& ranges, int item)>
      editValueRanges;
};

// The program's one set (user-interface thread).
DiagramHooks& GetDiagramHooks();
void ReportDiagramPorts(platform::PortReport& report);
