/*
 * Extends Qt's own file dialog with a template holding a comment box and an option check box. The
 * constructor sets up the dialog and hooks the selection signals, DoModal fills the controls and
 * runs the loop, and accept reads them back. Whether m_pComment is null decides the direction:
 * null shows the comment of the selected file, otherwise the caller's string is edited. That
 * string is held by pointer and must outlive the dialog.
 */
#include "data/ui/file_dlg_comment.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "data/measurement_list.h"
#include "platform/qt/language_library.h"

namespace velmora::dataui {
namespace {

constexpr UINT IDD_FILE_COMMENT = 332;
constexpr int IDC_COMMENT = 1051;
constexpr int IDC_OPTION = 1368;
constexpr int IDC_OPTION_LABEL = 1369;
constexpr int IDC_COMMENT_TITLE = 1370;

}  // namespace

// A text that names its patterns itself ("Netzdateien (*.svq)") gives them
// up for the patterns, so that none is shown twice.
QString CFileDlgComment::FilterOf(const QString& text, const QString& patterns) {
  // "Netzdateien (*.svq)" with "*.svq;*.sv2" gives "Netzdateien (*.svq *.sv2)". A bracket at
  // position 0 is kept, since cutting there would leave no label.
  QString label = text.trimmed();
  const qsizetype open = label.lastIndexOf('(');
  if (label.endsWith(')') && open > 0) label = label.left(open).trimmed();
  return label + QStringLiteral(" (") + QString(patterns).replace(';', ' ') + QStringLiteral(")");
}

CFileDlgComment::CFileDlgComment(bool openFileDialog, std::string* comment, const QString& defaultExt,
                                 const QString& fileName, const QString& filter, const QString& patterns,
                                 QWidget* parent)
    : QFileDialog(parent), m_pComment(comment), m_defaultExt(defaultExt) {
  // Must come first: a native dialog has neither the layout nor the name field that the code below
  // extends.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ReadOnly, false);
  setAcceptMode(openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(openFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!defaultExt.isEmpty()) setDefaultSuffix(defaultExt);
  if (!patterns.isEmpty()) setNameFilter(FilterOf(filter, patterns));
  if (!fileName.isEmpty()) selectFile(fileName);

  // Without a library or template the dialog still works as a plain file dialog; Item then returns
  // null and its callers skip the control.
  if (platform::LanguageLibrary* library = platform::ResourceLibrary()) m_template = library->LoadDialog(IDD_FILE_COMMENT, this);
  if (m_template) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      // rowCount is the first row below the existing controls, and the template spans all columns.
      grid->addWidget(m_template, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (layout()) {
      layout()->addWidget(m_template);
    }
  }
  connect(this, &QFileDialog::currentChanged, this, &CFileDlgComment::OnFileNameChange);
  // A name typed or selected in the name field is a new selection too.
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
      // A bare name is completed with the current folder; an absolute path passes through
      // unchanged.
      if (!text.isEmpty()) OnFileNameChange(directory().absoluteFilePath(text));
    });
  }
}

QWidget* CFileDlgComment::Item(int id) const { return m_template ? platform::DialogItem(m_template, id) : nullptr; }

void CFileDlgComment::OnInitDone() {
  auto* box = qobject_cast<QPlainTextEdit*>(Item(IDC_COMMENT));
  if (m_pComment) {
    if (box) {
      box->setReadOnly(false);
      box->setPlainText(QString::fromStdString(*m_pComment));
    }
  } else if (auto* title = qobject_cast<QLabel*>(Item(IDC_COMMENT_TITLE)); title && !m_defaultExt.isEmpty()) {
    // The caption is cut to 20 characters before the pattern is added, for example " (*.mtd)" for
    // the extension mtd.
    title->setText(title->text().left(20) + QStringLiteral(" (*.") + m_defaultExt + QStringLiteral(")"));
  }
  if (QWidget* option = Item(IDC_OPTION)) option->setVisible(m_bShowOption);
  if (QWidget* label = Item(IDC_OPTION_LABEL)) label->setVisible(m_bShowOption);
}

void CFileDlgComment::OnFileNameChange(const QString& path) {
  if (!m_pComment) ReadComment(path);
}

bool CFileDlgComment::ReadComment(const QString& path) {
  auto* box = qobject_cast<QPlainTextEdit*>(Item(IDC_COMMENT));
  // Cleared before reading, so a file without a comment does not keep showing the previous file's
  // text.
  if (box) box->clear();
  std::string comment;
  const bool found = ReadFileComment(path.toStdString(), comment);
  if (found && box) box->setPlainText(QString::fromStdString(comment));
  return found;
}

void CFileDlgComment::OnFileNameOK() {
  if (auto* box = qobject_cast<QPlainTextEdit*>(Item(IDC_COMMENT)); box && m_pComment)
    *m_pComment = box->toPlainText().toStdString();
  if (auto* option = qobject_cast<QCheckBox*>(Item(IDC_OPTION))) m_bOptionChecked = option->isChecked();
}

void CFileDlgComment::accept() {
  // Runs on each OK, even one QFileDialog turns down, such as a missing file in an open dialog;
  // the next OK reads the controls again.
  OnFileNameOK();
  QFileDialog::accept();
}

int CFileDlgComment::DoModal() {
  // Done here and not in the constructor, so that m_bShowOption can still be set in between.
  OnInitDone();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString CFileDlgComment::GetPathName() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace velmora::dataui
