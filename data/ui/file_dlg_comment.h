#pragma once
// The program's file dialog for measurement, pattern and method files: a
// file dialog with the comment box of template 332 below its controls. In
// open dialogs without a comment text the box shows the "[Comment]" section
// of the file the operator selects; with a comment text the box edits it and
// OK writes it back. The option check box (1368, label 1369) makes a saved
// pattern file the standard pattern set.
#include <QFileDialog>
#include <string>

#include "platform/win_types.h"

class QPlainTextEdit;

namespace velmora::dataui {

class CFileDlgComment : public QFileDialog {
  Q_OBJECT

 public:
  // FILTER is the text shown and PATTERNS the ";"-separated patterns
  // ("Musterdateien (*.mus)", "*.mus"); COMMENT may be null.
  CFileDlgComment(bool openFileDialog, std::string* comment, const QString& defaultExt, const QString& fileName,
                  const QString& filter, const QString& patterns, QWidget* parent);

  // The check box of the option is shown (false after construction).
  bool m_bShowOption = false;
  // Its state when the dialog was closed with OK.
  bool m_bOptionChecked = false;

  // Fills the comment box from the file; true when it has a comment section.
  bool ReadComment(const QString& path);
  // The steps of the dialog: after its creation, on a new selection, and on OK.
  void OnInitDone();
  void OnFileNameChange(const QString& path);
  void OnFileNameOK();

  // OnInitDone, the modal loop; IDOK or IDCANCEL.
  int DoModal();
  // The chosen path after OK.
  QString GetPathName() const;
  // A control of the comment template, or null.
  QWidget* Item(int id) const;

  // "TEXT (p1 p2)": the filter text with its patterns in the form the dialog reads.
  static QString FilterOf(const QString& text, const QString& patterns);

 protected:
  void accept() override;

 private:
  std::string* m_pComment;
  QString m_defaultExt;
  QWidget* m_template = nullptr;
};

}  // namespace velmora::dataui
