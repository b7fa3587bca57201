#pragma once
// A method shown as a text report over PARENT, modal: the program's report
// dialog (the device report's listing of the record's sections), which the
// program installs at start. Without one the method's sections are shown as
// plain text.
#include <QString>
#include <functional>

class CMethodParams;
class QWidget;

namespace velmora::dataui {

void ShowMethodReport(const CMethodParams& method, const QString& title, QWidget* parent);

using MethodReportDialog = std::function<void(const CMethodParams& method, QWidget* parent)>;
void SetMethodReportDialog(MethodReportDialog dialog);
bool HasMethodReportDialog();

}  // namespace velmora::dataui
