/*
 * Shows a method through one replaceable function that is kept for the whole process. If none is
 * set, the method's sections are written to a string and shown in a modal, read-only text box.
 */
#include "data/ui/method_report.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <string>

#include "data/datei.h"

namespace velmora::dataui {
namespace {

MethodReportDialog& ReportDialog() {
  static MethodReportDialog dialog;
  return dialog;
}

}  // namespace

// Passing an empty function brings the plain-text report back.
void SetMethodReportDialog(MethodReportDialog dialog) { ReportDialog() = std::move(dialog); }
bool HasMethodReportDialog() { return static_cast<bool>(ReportDialog()); }

void ShowMethodReport(const CMethodParams& method, const QString& title, QWidget* parent) {
  // The title serves only the plain-text report; an installed dialog is not given it.
  if (ReportDialog()) {
    ReportDialog()(method, parent);
    return;
  }
  std::string text;
  CDatei::WriteMethodSections(&method, text, nullptr);
  QDialog report(parent);
  report.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&report);
  auto* view = new QPlainTextEdit(QString::fromStdString(text), &report);
  view->setReadOnly(true);
  layout->addWidget(view);
  report.resize(480, 420);
  report.exec();
}

}  // namespace velmora::dataui
