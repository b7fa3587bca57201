#pragma once
// The frame's training commands: training mode on and off, adding the
// cursor sample as a pattern, and the training value table; and the frame
// messages that refill the training bar's class and value lists.
namespace velmora::recui {
class CTrainingBar;
}

namespace velmora::app {

class CMainFrame;

void OnTrainingMode(CMainFrame& frame);
void OnTrainingEnd(CMainFrame& frame);
void OnTrainingAddPattern(CMainFrame& frame);
void OnTrainingValueTable(CMainFrame& frame);
// The pattern training dialog; afterwards the bar takes changed descriptor
// names and a shown analysis runs again.
void OnMusterLernen(CMainFrame& frame);

// The training bar over the frame's tool bar 193 (made by RegisterTrainingCommands).
recui::CTrainingBar* TrainingBar();
// The bar takes the descriptor names of the pattern set (after it changed).
void HandDescriptorsToTrainingBar();
// Makes the training bar and installs the message handlers; called with the command map.
void RegisterTrainingCommands(CMainFrame& frame);

}  // namespace velmora::app
