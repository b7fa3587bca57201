#pragma once
// Qt test helpers: screenshots of widgets for a person to look at.
#include <string>

class QTimer;
class QWidget;

namespace velmora::testing {

// Renders the widget with QWidget::grab() and saves it as NAME.png in the
// artefact folder of the build; returns the path written (empty on failure).
std::string SaveWidgetPng(QWidget* widget, const std::string& name);

// A timer that looks for a test's dialog while a command waits in its event
// loop. It belongs to the test that made it: every one still running when a
// test ends is deleted then, so that a dialog that never came does not leave
// it to take a later test's dialog.
QTimer* NewDialogPoll();
void DeleteDialogPolls();

}  // namespace velmora::testing
