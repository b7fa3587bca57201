#pragma once
// The name/value table window (template 382): one row per descriptor name
// with the value the selected patterns share. Names and values are edited
// in place; every edit is told to the owner through the table's notices.
// Closing the window or its hide button only hides it; its place and its
// shown state carry over to the next value table of the program run.
#include <QString>

#include "controls/template_dialog.h"
#include "recognition/value_table.h"

class QLineEdit;
class QTreeWidget;
class QTimer;

namespace velmora::recui {

class CDlgValueTable : public controls::CTemplateDialog {
  Q_OBJECT

 public:
  CDlgValueTable(CValueTable* table, QWidget* parent);
  ~CDlgValueTable() override;

  // Creates the modeless window (hidden unless the last one was shown).
  bool CreateWindow();
  // Forgets the size, place and shown state the program run keeps for the
  // window, as at the program's start.
  static void ForgetPlacement();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void SetRows(const std::vector<unsigned>& rows);
  void FillList();
  void FillValues();
  void ShowRowSelection(bool show);

  // Editing a row's name or value (0-based row) with the edit box.
  void EditName(int row);
  void EditValue(int row);
  void OnAddDescriptor();
  void OnDeleteDescriptor();
  void OnResetToClasses();
  void OnHide();

  QString StatusText() const;
  QTreeWidget* List() const;
  QLineEdit* EditBox() const;
  bool IsShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BeginEdit(int row, int column);
  void SetStatus(UINT id);
  void EndEdit();

  CValueTable* m_pTable;
  int m_nEditRow = -1;
  int m_nEditColumn = 0;
  QTimer* m_pTimer = nullptr;
};

}  // namespace velmora::recui
