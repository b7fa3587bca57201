#pragma once
// A modal property sheet built in code: its pages as tabs, OK, Cancel and
// Help (no Apply), the title-bar help button, and the page shown last. Pages
// name their help topic in the Qt property "helpTopic". Also the helpers with
// which pages built in code name and read their controls by numeric id.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "platform/win_types.h"

class QDialog;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace velmora::controls {

// Gives W the object name of control ID and returns it.
void NameControl(QWidget* w, int id);
template <class W>
W* Named(W* w, int id) {
  NameControl(w, id);
  return w;
}
QLineEdit* NamedEdit(QWidget* parent, int id, int maxWidth = 90);
// Text and check state of the page's control ID (empty / false when absent).
std::string ItemText(const QWidget* page, int id);
void SetItemText(QWidget* page, int id, const std::string& text);
bool ItemChecked(const QWidget* page, int id);
void SetItemChecked(QWidget* page, int id, bool on);

// String ids of the sheet's buttons.
constexpr UINT IDS_SHEET_OK = 4419;
constexpr UINT IDS_SHEET_CANCEL = 4342;
constexpr UINT IDS_SHEET_HELP = 4417;

class CPropertySheet : public QObject {
  Q_OBJECT

 public:
  CPropertySheet(QWidget* parent, const QString& caption, const QString& objectName);
  ~CPropertySheet() override;

  // The sheet takes the page over.
  void AddPage(QWidget* page, const QString& title);
  // Shows page INDEX (an index outside the pages: the first) and reports it
  // as activated.
  void Open(int index);
  void SetActivePage(int index);
  int ActiveIndex() const;
  int IndexOf(QWidget* page) const;
  QWidget* CurrentPage() const;
  // Modal run; the result Finish gave (IDCANCEL when none).
  int Exec();
  // Ends the sheet with RESULT (once); reports the page shown last.
  void Finish(int result);
  int Result() const { return m_result; }
  QDialog* Dialog() const { return m_dialog; }

  // The OK step of the owner; it calls Finish when the sheet may close.
  std::function<void()> onOK;

 signals:
  void PageActivated(QWidget* page);
  void Finished(int lastPageIndex);

 private:
  QPointer<QDialog> m_dialog;
  QTabWidget* m_tabs = nullptr;
  QWidget* m_lastPage = nullptr;
  int m_result = 0;
};

}  // namespace velmora::controls
