#pragma once
// A method shown as a text report: its method sections in a read-only text
// window over PARENT, modal.
#include <QString>

class CMethodParams;
class QWidget;

namespace velmora::dataui {

void ShowMethodReport(const CMethodParams& method, const QString& title, QWidget* parent);

}  // namespace velmora::dataui
