#pragma once
// The measurement list dialog of a series (template 336): file names with
// comments inside one folder, the folder, the method of the series, and the
// list files (.lst). The start button checks the list and only then puts the
// full names and the comments into the two lists the dialog was given.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "controls/template_dialog.h"
#include "data/measurement_list.h"
#include "data/method_params.h"

class QListWidget;

namespace velmora::dataui {

class CDlgMeasurementList : public controls::CTemplateDialog {
  Q_OBJECT

 public:
  // MODE: 0 a plain series, 1 a series with autosampler, 2 with the KDX unit.
  CDlgMeasurementList(std::vector<std::string>* names, std::vector<std::string>* comments, int mode,
                      QWidget* parent);

  void SetMethod(const CMethodParams& record) { m_Method = record; }
  void GetMethod(CMethodParams& record) const { record = m_Method; }

  bool OnInitDialog() override;
  // Enter never closes the dialog.
  void OnOK() override {}
  void OnCancel() override;

  // The commands of the dialog's controls.
  void OnAddFiles();
  void OnDelete();
  void OnUp();
  void OnDown();
  void OnSelChange();
  void OnCommentKillFocus();
  void OnStart();
  void OnBrowseFolder();
  void OnEditFolder();
  void OnLoadList();
  void OnSaveList();
  void OnChooseMethod();
  void OnShowMethod();

  // The list file steps after the file was chosen.
  bool LoadListFrom(const std::string& path);
  bool SaveListTo(const std::string& path);
  // The method step after the file was chosen (an existing file is read, a
  // new one is written with the dialog's method).
  void UseMethodFile(const std::string& path);

  // Choosers of the file dialogs (the program's dialogs unless replaced):
  // the list file (save or open) and the method file; empty = cancelled.
  std::function<QString(bool save, const QString& folder)> m_chooseListFile;
  std::function<QString(const QString& folder)> m_chooseMethodFile;

  CMeasurementList& List() { return m_list; }
  const QString& Title() const { return m_strTitle; }
  int Mode() const { return m_nMode; }
  const CMethodParams& Method() const { return m_Method; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillList();
  void UpdateButtons(bool withComment = true);
  QString ListFolder() const;
  void StoreListFolder(const std::string& file);
  QListWidget* ListBox() const;

  std::vector<std::string>* m_pNames;
  std::vector<std::string>* m_pComments;
  int m_nMode;
  QString m_strTitle;
  CMeasurementList m_list;
  CMethodParams m_Method;
  bool m_bFilling = false;
};

}  // namespace velmora::dataui
