#pragma once
// The page setup dialog: the four print margins in millimetres that every
// printed diagram keeps free, entered as integers without limits.
#include "controls/template_dialog.h"

class CPageSetupDlg : public velmora::controls::CTemplateDialog {
 public:
  explicit CPageSetupDlg(QWidget* parent);

  void SetMargins(int left, int right, int top, int bottom);
  // Writes left, top, right, bottom into OUT (the order of g_rcMargins); OUT.
  int* GetMargins(int* out) const;

  bool OnInitDialog() override;
  // Takes every field that holds an integer; a field that does not keeps its margin.
  void OnOK() override;

 private:
  int m_nLeft = 0;
  int m_nRight = 0;
  int m_nTop = 0;
  int m_nBottom = 0;
};
