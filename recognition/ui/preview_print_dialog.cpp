#include "recognition/ui/preview_print_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/language.h"

namespace {
constexpr UINT kPreviewButton = 1264;  // the button's id, also its label's string id
}

CPreviewPrintDlg::CPreviewPrintDlg(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
  auto* preview = new QPushButton(QString::fromStdString(LoadString(kPreviewButton)), this);
  preview->setObjectName(QStringLiteral("id_1264"));
  connect(preview, &QPushButton::clicked, this, &CPreviewPrintDlg::OnPreview);
  // The framework's dialog has its button box; the preview button joins it.
  if (auto* box = findChild<QDialogButtonBox*>()) box->addButton(preview, QDialogButtonBox::ActionRole);
}

int CPreviewPrintDlg::exec() {
  m_nPreview = 0;
  return QPrintDialog::exec();
}

void CPreviewPrintDlg::OnPreview() {
  m_nPreview = 1;
  accept();
}
