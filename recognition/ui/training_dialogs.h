#pragma once
// The pattern training dialog (template 231) and the automatic training
// dialog (template 233). The training dialog edits the pattern set row by
// row in an editable pattern table with the value table of the PLS
// reference values beside it; only its OK stores the table into the set.
#include <QStringList>
#include <functional>
#include <memory>

#include "controls/template_dialog.h"
#include "recognition/training_edit.h"

namespace velmora::recui {

class CDlgValueTable;
class CPatternListCtrl;

class CDlgTrainingAutomatic : public controls::CTemplateDialog {
  Q_OBJECT

 public:
  CDlgTrainingAutomatic(CPatternTable* table, QWidget* parent);

  bool OnInitDialog() override;
  // The training (OK and button 1517); the dialog stays open.
  void OnOK() override;
  void OnAddFiles();
  void OnRemoveFiles();
  void OnProcedureChanged();
  // The fields into the training; false (with the focus moved) when one is wrong.
  bool TakeFields();

  // Chooses measurement files (the program's file dialog unless replaced).
  std::function<QStringList(const QString& folder)> m_chooseFiles;
  CAutomaticTraining& Training() { return m_training; }
  CAutomaticTraining::Result LastResult() const { return m_last; }

 private:
  void ShowFields();
  void ShowFiles();
  CPatternTable* m_pTable;
  CAutomaticTraining m_training;
  CAutomaticTraining::Result m_last;
};

class CDlgMusterLern : public controls::CTemplateDialog {
  Q_OBJECT

 public:
  CDlgMusterLern(NEWMAT::Matrix* reference, CStringArray* names, QWidget* parent);
  ~CDlgMusterLern() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnAutomaticTraining();
  void OnRestoreRows();
  void OnMarkRowsDeleted();
  void OnShowValueTable();
  void OnChangeClass();
  // Whether the descriptor names were changed (the caller refreshes its lists).
  bool DescriptorsChanged() const { return m_edit.NamesChanged(); }

  // Runs the automatic training dialog (the modal one unless replaced).
  std::function<void(CDlgTrainingAutomatic&)> m_runAutomatic;
  // Runs the class-pair dialog: (classes of the selection, all classes) -> (pattern, replacement).
  std::function<bool(const QStringList&, const QStringList&, QString*, QString*)> m_choosePair;

  CTrainingEdit& Edit() { return m_edit; }
  CPatternListCtrl* Table() const { return m_pTable; }
  CDlgValueTable* ValueTable() const { return m_pValueTable.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void StoreWidths();
  CTrainingEdit m_edit;
  CPatternListCtrl* m_pTable = nullptr;
  bool m_bPlaced = false;  // its placement was restored: it is saved at the end
  std::unique_ptr<CDlgValueTable> m_pValueTable;
};

}  // namespace velmora::recui
