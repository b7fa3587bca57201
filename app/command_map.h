#pragma once
// The main frame's command map: every menu, tool-bar and keyboard command
// with its handler and its state rule, and the window messages the worker
// threads post to the frame.
#include <functional>
#include <vector>

#include "app/main_frame.h"

namespace velmora::app {

struct CommandRoute {
  UINT id;
  const char* handler;  // the handler's name
  // Runs the command; null while the layer that carries it is not built.
  std::function<void(CMainFrame&)> run;
  // The command's state rule; null when it has none (always enabled).
  std::function<void(CMainFrame&, CommandState&)> rule;
  // The rule greys or enables the popup entry whose first item this is,
  // never the item itself.
  bool popupEntryOnly = false;
};

// The frame's commands, one route per id.
const std::vector<CommandRoute>& CommandMap();

// Commands routed by the application object, not the frame.
constexpr UINT kApplicationCommands[] = {ID_FILE_PRINT_SETUP, ID_APP_ABOUT, ID_APP_EXIT};
// ID_PHASE_DESORBIEREN, the menu item of phase 2: ticked by the phase
// commands, no command.

// Installs the routes whose handlers exist (the rest stay greyed), every
// state rule, and the handlers of the worker messages. Called once the frame
// has been created.
void RegisterFrameCommands(CMainFrame& frame);

}  // namespace velmora::app
