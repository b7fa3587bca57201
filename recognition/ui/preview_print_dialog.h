#pragma once
// The print dialog with a preview button: after OK the caller reads the
// preview flag to choose between printing and the print preview.
#include <QPrintDialog>

class CPreviewPrintDlg : public QPrintDialog {
  Q_OBJECT

 public:
  explicit CPreviewPrintDlg(QPrinter* printer, QWidget* parent = nullptr);

  // 0 = print, 1 = preview.
  int m_nPreview = 0;

  int exec() override;
  // Button 1264: closes the dialog as OK with the preview flag set.
  void OnPreview();
};
