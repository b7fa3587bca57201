/*
 * Carries four integer margins through the dialog: SetMargins stores them, OnInitDialog shows
 * them, OnOK reads them back and GetMargins hands them out.
 */
#include "app/page_setup_dialog.h"

#include <QLineEdit>

namespace {

constexpr UINT IDD_PAGE_SETUP = 211;
constexpr int IDC_BOTTOM = 1107;
constexpr int IDC_LEFT = 1108;
constexpr int IDC_RIGHT = 1109;
constexpr int IDC_TOP = 1110;

}  // namespace

CPageSetupDlg::CPageSetupDlg(QWidget* parent) : CTemplateDialog(IDD_PAGE_SETUP, parent) {
  SetHelpRouted(false);
}

void CPageSetupDlg::SetMargins(int left, int right, int top, int bottom) {
  m_nLeft = left;
  m_nRight = right;
  m_nTop = top;
  m_nBottom = bottom;
}

// OUT needs room for four ints. SetMargins takes right before top, so SetMargins(10, 20, 30, 40)
// comes back as 10, 30, 20, 40.
int* CPageSetupDlg::GetMargins(int* out) const {
  out[0] = m_nLeft;
  out[1] = m_nTop;
  out[2] = m_nRight;
  out[3] = m_nBottom;
  return out;
}

bool CPageSetupDlg::OnInitDialog() {
  for (const auto& [id, value] : {std::pair{IDC_LEFT, m_nLeft}, {IDC_TOP, m_nTop}, {IDC_RIGHT, m_nRight},
                                  {IDC_BOTTOM, m_nBottom}}) {
    if (auto* edit = ItemAs<QLineEdit>(id)) edit->setText(QString::number(value));
  }
  return true;
}

void CPageSetupDlg::OnOK() {
  for (const auto& [id, value] : {std::pair{IDC_LEFT, &m_nLeft}, {IDC_TOP, &m_nTop}, {IDC_RIGHT, &m_nRight},
                                  {IDC_BOTTOM, &m_nBottom}}) {
    auto* edit = ItemAs<QLineEdit>(id);
    bool ok = false;
    // " 15 " gives 15; an empty field, "1.5" or a number beyond int leaves ok false, and the
    // dialog still closes.
    const int v = edit ? edit->text().trimmed().toInt(&ok) : 0;
    if (ok) *value = v;
  }
  EndDialog(IDOK);
}
