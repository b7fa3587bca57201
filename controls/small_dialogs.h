#pragma once
// Small modal dialogs that several parts of the program open to ask for one
// thing. Each is built on its dialog template of the language library.
#include <QString>
#include <QStringList>

#include "controls/template_dialog.h"
#include "platform/value_range.h"
#include "resources/resource_ids.h"

class QComboBox;
class QLineEdit;

namespace velmora::controls {

// Template ids.

// Edits a text (comments of the measurement and the pattern set). The text
// and the changed flag are written only when the operator modified the edit
// and pressed OK.
class CDlgTextInput : public CTemplateDialog {
 public:
  CDlgTextInput(QString* text, const QString& title, bool* changed, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QString m_title;
  bool* m_pChanged;
  QString* m_pText;
};

// Edits a (low, high) pair for each item of a named list. Switching items
// stores the edited ends into the caller's array at once, so a later Cancel
// keeps them; the caller uses the array only after IDOK.
class CDlgItemValues : public CTemplateDialog {
 public:
  // ITEM counts from 1. RANGES holds at least as many elements as NAMES.
  CDlgItemValues(const QStringList* names, CValueRange* ranges, int item, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  // The selection change of combo box 1093.
  void OnSelChangeItem();

 private:
  bool TakeEdits();
  void StoreModified();
  void ShowCurrent();

  QString m_strHigh;
  QString m_strLow;
  int m_nItems;
  const QStringList* m_pNames;
  int m_nCurrent;
  CValueRange* m_pRanges;
};

// Picks one entry from each of two lists.
class CDlgSelectPair : public CTemplateDialog {
 public:
  CDlgSelectPair(const QStringList* first, const QStringList* second, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;

  QString m_strFirst;   // text of combo box 1564 at OK
  QString m_strSecond;  // text of combo box 1563 at OK

 private:
  const QStringList* m_pFirst;
  const QStringList* m_pSecond;
};

// Edits one floating-point number. Text that is not a number keeps the
// dialog open with a message and leaves the value unchanged.
class CDlgTextField : public CTemplateDialog {
 public:
  CDlgTextField(float* value, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  float* m_pValue;
};

// Edits a folder path in the caller's buffer of MAX_PATH characters. The
// dialog edits a copy; the buffer is written only on a successful OK.
class CMdiPathDlg : public CTemplateDialog {
 public:
  CMdiPathDlg(char* path, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  char* m_pPath;
};

// The framework's exchange of a number field: one number, blanks around it
// allowed. Anything else shows its message (61715 for a float, 61712 for an
// integer), focuses and selects the field and returns false.
bool ExchangeFloat(QLineEdit* edit, double* value);
bool ExchangeInt(QLineEdit* edit, int* value);

// Appends the folder separator "/" unless the path already ends with a separator.
QString PathAddSeparator(const QString& path);

}  // namespace velmora::controls
