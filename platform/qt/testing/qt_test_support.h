#pragma once
// Qt test helpers: screenshots of widgets for a person to look at.
#include <string>

class QWidget;

namespace velmora::testing {

// Renders the widget with QWidget::grab() and saves it as NAME.png in the
// artefact folder of the build; returns the path written (empty on failure).
std::string SaveWidgetPng(QWidget* widget, const std::string& name);

}  // namespace velmora::testing
