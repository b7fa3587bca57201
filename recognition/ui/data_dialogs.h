#pragma once
// The measurement data (template 299) and pattern data (template 301)
// dialogs: the header values and the full value table of what is loaded,
// the method of the data as a report, and column widths kept for the run.
#include "controls/template_dialog.h"

namespace velmora::recui {

class CPatternListCtrl;

class CDataDialogBase : public controls::CTemplateDialog {
  Q_OBJECT

 public:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  CPatternListCtrl* Table() const { return m_pTable; }

 protected:
  CDataDialogBase(UINT templateId, int tableId, int* widths, int nWidths, QWidget* parent);
  virtual void Fill() = 0;
  virtual void ShowMethod() = 0;
  virtual bool HasFile() const = 0;
  void SetText(int id, const QString& text);
  void SetPath(int id, const std::string& path);
  int* m_pWidths;
  int m_nWidths;

 private:
  void StoreWidths();
  int m_nTableId;
  CPatternListCtrl* m_pTable = nullptr;
};

class CDlgMeasurementData : public CDataDialogBase {
  Q_OBJECT

 public:
  explicit CDlgMeasurementData(QWidget* parent = nullptr);
  // The widths kept for the run (14 entries).
  static int* Widths();

 protected:
  void Fill() override;
  void ShowMethod() override;
  bool HasFile() const override;
};

class CDlgPatternData : public CDataDialogBase {
  Q_OBJECT

 public:
  explicit CDlgPatternData(QWidget* parent = nullptr);
  // The widths kept for the run (15 entries).
  static int* Widths();

 protected:
  void Fill() override;
  void ShowMethod() override;
  bool HasFile() const override;
};

}  // namespace velmora::recui
