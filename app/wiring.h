#pragma once
// The program's composition root: the one place that fills the ports of every
// layer (platform, data, acquisition, analysis, diagrams) with the program's
// own implementations, and empties them again at the end.
#include <string>
#include <vector>

#include "platform/layer_ports.h"

class QFont;

namespace velmora::app {

class CVelmoraApp;
class CMainFrame;

// Fills every port. Start-up calls it once, on the user-interface thread,
// right after the main frame exists. A debug build stops when a required
// port stays empty.
void WireProgram(CVelmoraApp& app, CMainFrame& frame);
// Empties the ports in the reverse order (the end of the program).
void UnwireProgram();

// Every port of every layer with its state.
platform::PortReport WiringReport();
// The required ports that are empty ("layer.port"); empty when the program is
// wired completely.
std::vector<std::string> CheckWiring();

// The text of a help topic's popup: the topic's (or the general topic's)
// text from the help source the bundle names, else string 467.
std::string ContextHelpPopupText(int topic);

// The main window's title for the current measurement and pattern files,
// each name shortened to 275 pixels of FONT's widths.
std::string MeasurementTitle(const QFont& font);

}  // namespace velmora::app
