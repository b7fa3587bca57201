/*
 * Runs a modal tabbed dialog and reports through signals which page came up and how the run ended.
 * The owner adds pages, picks the first with Open and then calls Exec; later tab changes arrive as
 * PageActivated. Cancel, Esc, the close button and an OK without onOK end in Finish, which keeps
 * the first result in m_result and ignores later ones. That field is not reset, so one object
 * serves one run. The free functions find controls by the object name derived from a numeric id.
 */
#include "controls/property_sheet.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"

namespace velmora::controls {

void NameControl(QWidget* w, int id) { w->setObjectName(platform::DialogItemName(id)); }

QLineEdit* NamedEdit(QWidget* parent, int id, int maxWidth) {
  auto* e = Named(new QLineEdit(parent), id);
  e->setMaximumWidth(maxWidth);
  return e;
}

// An absent control and a blank edit both give an empty string, so the caller cannot tell a wrong
// id from an empty field.
std::string ItemText(const QWidget* page, int id) {
  auto* e = page->findChild<QLineEdit*>(platform::DialogItemName(id));
  return e ? e->text().toStdString() : std::string();
}

// setText emits textChanged but not textEdited, so values filled in here do not look like typing.
void SetItemText(QWidget* page, int id, const std::string& text) {
  if (auto* e = page->findChild<QLineEdit*>(platform::DialogItemName(id))) e->setText(QString::fromStdString(text));
}

bool ItemChecked(const QWidget* page, int id) {
  auto* b = page->findChild<QAbstractButton*>(platform::DialogItemName(id));
  return b && b->isChecked();
}

void SetItemChecked(QWidget* page, int id, bool on) {
  if (auto* b = page->findChild<QAbstractButton*>(platform::DialogItemName(id))) b->setChecked(on);
}

CPropertySheet::CPropertySheet(QWidget* parent, const QString& caption, const QString& objectName)
    : m_dialog(new QDialog(parent)) {
  m_dialog->setObjectName(objectName);
  m_dialog->setWindowTitle(caption);
  m_dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* root = new QVBoxLayout(m_dialog);
  m_tabs = new QTabWidget(m_dialog);
  root->addWidget(m_tabs);
  auto* box = new QDialogButtonBox(m_dialog);
  QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
  QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
  QPushButton* help = box->addButton(QDialogButtonBox::Help);
  ok->setObjectName(platform::DialogItemName(IDOK));
  cancel->setObjectName(platform::DialogItemName(IDCANCEL));
  ok->setText(QString::fromStdString(LoadString(IDS_SHEET_OK)));
  cancel->setText(QString::fromStdString(LoadString(IDS_SHEET_CANCEL)));
  help->setText(QString::fromStdString(LoadString(IDS_SHEET_HELP)));
  root->addWidget(box);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (onOK) onOK();
    else Finish(IDOK);
  });
  connect(cancel, &QPushButton::clicked, this, [this] { Finish(IDCANCEL); });
  connect(help, &QPushButton::clicked, this, [this] {
    if (QWidget* page = CurrentPage()) platform::qt::ShowHelpTopic(page->property("helpTopic").toString().toStdString());
  });
  // Esc and the title-bar close reject the dialog without a click on Cancel; this routes them
  // through Finish so that Finished is emitted for them too.
  connect(m_dialog, &QDialog::rejected, this, [this] {
    if (!m_result) Finish(IDCANCEL);
  });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (QWidget* page = m_tabs->widget(index)) {
      m_lastPage = page;
      emit PageActivated(page);
    }
  });
}

// The dialog may already have gone with its parent; the QPointer is then null and the delete does
// nothing.
CPropertySheet::~CPropertySheet() { delete m_dialog; }

void CPropertySheet::AddPage(QWidget* page, const QString& title) {
  // QTabWidget makes the first added tab current and emits currentChanged; blocked here, so no
  // page counts as activated before Open.
  const QSignalBlocker block(m_tabs);
  m_tabs->addTab(page, title);
}

void CPropertySheet::Open(int index) {
  if (index < 0 || index >= m_tabs->count()) index = 0;
  {
    const QSignalBlocker block(m_tabs);
    // Blocked because currentChanged comes only when the index differs; emitting by hand below
    // gives one PageActivated even if page 0 was already current.
    m_tabs->setCurrentIndex(index);
  }
  m_lastPage = m_tabs->currentWidget();
  if (m_lastPage) emit PageActivated(m_lastPage);
}

void CPropertySheet::SetActivePage(int index) {
  if (index >= 0 && index < m_tabs->count()) m_tabs->setCurrentIndex(index);
}

int CPropertySheet::ActiveIndex() const { return m_tabs->currentIndex(); }
int CPropertySheet::IndexOf(QWidget* page) const { return m_tabs->indexOf(page); }
QWidget* CPropertySheet::CurrentPage() const { return m_tabs->currentWidget(); }

int CPropertySheet::Exec() {
  m_dialog->exec();
  // The dialog's own return value is 0 after Esc, so the result comes from m_result.
  return m_result ? m_result : IDCANCEL;
}

void CPropertySheet::Finish(int result) {
  if (m_result) return;
  // Set before the signal and done(), so a nested Finish returns at once. RESULT must not be 0,
  // which means still running.
  m_result = result;
  emit Finished(m_lastPage ? m_tabs->indexOf(m_lastPage) : -1);
  m_dialog->done(result);
}

}  // namespace velmora::controls
