#pragma once
// Base of the dialogs that come from a dialog template of the language
// library: the template is loaded into a QDialog, its controls are found by
// their numeric ids, and the subclass gets the initialisation, OK and Cancel
// steps of a classic dialog. Tests drive those steps directly (Create,
// OnInitDialog, change the controls, OnOK) without running a modal loop.
#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/win_types.h"

#include <QDialog>
class QWidget;

namespace velmora::controls {

// The width a window needs so that the title bar shows its whole caption
// beside the bar's icon and buttons.
int CaptionWidth(const QWidget* window);

class CTemplateDialog : public QObject {
  Q_OBJECT

 public:
  CTemplateDialog(UINT templateId, QWidget* parent);
  ~CTemplateDialog() override;

  // Loads the template (once); false when the library has none.
  bool Create();
  // Create, initialisation, modal loop. IDOK or IDCANCEL; -1 when the template
  // cannot be loaded.
  int DoModal();

  // Initialisation: true leaves the focus to the dialog.
  virtual bool OnInitDialog() { return true; }
  // The OK and Cancel steps; the defaults end the dialog.
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  // Ends the dialog with RESULT (the result of DoModal).
  void EndDialog(int result);
  // The result EndDialog gave (0 while the dialog runs).
  int Result() const { return m_result; }
  bool IsEnded() const { return m_ended; }

  QDialog* Dialog() const { return m_dialog; }
  // The control ID of the template, or null.
  QWidget* Item(int id) const;
  template <class T>
  T* ItemAs(int id) const {
    return qobject_cast<T*>(Item(id));
  }

  UINT TemplateId() const { return m_templateId; }

 protected:
  // Whether F1 goes to OnHelpInfo (the default) or to nothing.
  void SetHelpRouted(bool routed) { m_helpRouted = routed; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  UINT m_templateId;
  QPointer<QWidget> m_parent;
  QPointer<QDialog> m_dialog;
  int m_result = 0;
  bool m_ended = false;
  bool m_helpRouted = true;
};

// A resizable dialog's size and position in the profile under SECTION, value
// "WindowPlacement" ("flags,show,left,top,right,bottom"). A saved rectangle
// that lies on no screen keeps only its size; an older "WindowSize" value
// ("width,height") still gives the size. False when nothing was saved.
bool RestoreDialogPlacement(QWidget* dialog, const char* section);
void SaveDialogPlacement(const QWidget* dialog, const char* section);

}  // namespace velmora::controls
