/*
 * Two dialogs that train a pattern set: one fills it from a list of measurement files, the other
 * edits its rows by hand and can start the first on the same table. In the automatic dialog the
 * fields travel into m_training through TakeFields, Train works on the table, and ShowFields and
 * ShowFiles write the outcome back. In the pattern dialog m_edit holds the data; the pattern list
 * and the value table window are views on it and have to be refreshed after a change made
 * elsewhere.
 */
#include "recognition/ui/training_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/small_dialogs.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "data/ui/file_dlg_comment.h"
#include "instruments/byte_utils.h"
#include "instruments/acquisition_ports.h"
#include "instruments/messung.h"
#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/ui_services.h"
#include "recognition/ui/pattern_list_ctrl.h"
#include "recognition/ui/value_table_dialog.h"

namespace velmora::recui {
namespace {

constexpr UINT IDD_PATTERN_TRAINING = 231;
constexpr UINT IDD_AUTOMATIC_TRAINING = 233;
constexpr UINT IDS_ADD_FILES = 244;
constexpr UINT IDS_MAIN_TITLE = 4074;
constexpr int kTitleChars = 40;
constexpr int IDHELP = 9;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The folder of the file dialog, kept for the program run.
QString& AutomaticFolder() {
  // A function static, so each automatic dialog of the run shares it. It stays empty until files
  // have been chosen once.
  static QString folder;
  return folder;
}

int Box(UINT id, const std::string& text, UINT style) { return platform::MessageBoxId(id, text, style); }

}  // namespace

// ---- automatic training ----

CDlgTrainingAutomatic::CDlgTrainingAutomatic(CPatternTable* table, QWidget* parent)
    : CTemplateDialog(IDD_AUTOMATIC_TRAINING, parent), m_pTable(table) {
  // A cancelled file dialog gives an empty list, which OnAddFiles takes as nothing chosen.
  // Dialog() is asked for when the function runs, not while the object is still being constructed.
  m_chooseFiles = [this](const QString& folder) {
    dataui::CFileDlgComment dlg(true, nullptr, QStringLiteral("nos"), QString(),
                                QStringLiteral("Messdateien (*.nos und *.msg)"), QStringLiteral("*.nos;*.msg"), Dialog());
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setWindowTitle(Q(LoadString(IDS_ADD_FILES)));
    dlg.setDirectory(folder);
    return dlg.DoModal() == IDOK ? dlg.selectedFiles() : QStringList();
  };
  // The port may be unset, so it is tested at each call and not once here.
  m_training.retitle = [] {
    if (GetAcquisitionPorts().measurementFileNamed) GetAcquisitionPorts().measurementFileNamed();
  };
}

bool CDlgTrainingAutomatic::OnInitDialog() {
  // Loaded first, because the ShowFields call at the end copies m_training into the controls.
  m_training.LoadFromMethod();
  auto connectButton = [this](int id, void (CDlgTrainingAutomatic::*step)()) {
    if (auto* b = ItemAs<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, step);
  };
  connectButton(1519, &CDlgTrainingAutomatic::OnAddFiles);
  connectButton(1520, &CDlgTrainingAutomatic::OnRemoveFiles);
  connectButton(1517, &CDlgTrainingAutomatic::OnOK);
  if (auto* help = ItemAs<QAbstractButton>(IDHELP))
    connect(help, &QAbstractButton::clicked, this, [] { platform::qt::ShowHelpTopic("idh_training_automatic.html"); });
  if (auto* list = ItemAs<QListWidget>(1090)) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (auto* cls = ItemAs<QComboBox>(1248)) {
    cls->lineEdit()->setMaxLength(24);
    CNameArray names;
    // With false the classes of the whole table are listed; OnChangeClass passes true to get those
    // of the selected rows.
    if (m_pTable) m_pTable->GetClassNames(names, false);
    for (const std::string& n : names)
      if (!n.empty()) cls->addItem(Q(n));
    // Adding the first item to an empty combo box makes it the current text. Clearing it leaves
    // the class name empty until the operator gives one, which OnOK relies on to notice a missing
    // class.
    cls->setEditText(QString());
  }
  // The activated signal comes only from a choice by the user, so setCurrentIndex in ShowFields
  // does not call OnProcedureChanged again.
  if (auto* proc = ItemAs<QComboBox>(1411))
    connect(proc, qOverload<int>(&QComboBox::activated), this, [this](int) { OnProcedureChanged(); });
  // Only the first and last fields are followed while editing, since the time range is worked out
  // anew from them in ShowFields. The other two numbers are read when TakeFields next runs.
  for (int id : {1234, 1236}) {
    if (auto* edit = ItemAs<QLineEdit>(id))
      connect(edit, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) ShowFields();
      });
  }
  ShowFields();
  ShowFiles();
  return true;
}

// Writes m_training into the controls. UpdateTimeRange has to run before the texts are set, or the
// fields would show the numbers from before the last change.
void CDlgTrainingAutomatic::ShowFields() {
  m_training.UpdateTimeRange();
  if (auto* proc = ItemAs<QComboBox>(1411)) proc->setCurrentIndex(m_training.procedure);
  auto set = [this](int id, const QString& text) {
    if (auto* e = ItemAs<QLineEdit>(id)) e->setText(text);
  };
  set(1234, QString::number(m_training.first));
  set(1236, QString::number(m_training.last));
  set(1235, QString::number(m_training.range));
  set(1237, QString::number(m_training.offset));
  // With the time range procedure, range and offset are not the operator's to enter, so their
  // fields are locked.
  const bool timeRange = m_training.procedure == PROCEDURE_TIME_RANGE;
  for (int id : {1235, 1237})
    if (QWidget* w = Item(id)) w->setEnabled(!timeRange);
}

// Keeps the list in the order of m_training.files, one item per file. OnRemoveFiles uses the list
// position as the index into that vector, so the list must not be sorted or filtered.
void CDlgTrainingAutomatic::ShowFiles() {
  if (auto* list = ItemAs<QListWidget>(1090)) {
    list->clear();
    for (const std::string& f : m_training.files) list->addItem(Q(f));
  }
}

bool CDlgTrainingAutomatic::TakeFields() {
  // A field that is missing from the template counts as 0 and passes; one that exists but holds no
  // whole number gets the focus and fails. Blanks around the number are allowed, so " 12 " reads
  // as 12, while "1.5" is refused.
  auto number = [this](int id, long long* out) {
    auto* e = ItemAs<QLineEdit>(id);
    bool ok = false;
    const long long v = e ? e->text().trimmed().toLongLong(&ok) : 0;
    if (!ok && e) {
      e->setFocus();
      return false;
    }
    *out = v;
    return true;
  };
  // All four numbers are read before any is stored, so a bad field leaves m_training as it was.
  // The test stops at the first bad one, and the focus stays there.
  long long first = 0, last = 0, range = 0, offset = 0;
  if (!number(1234, &first) || !number(1236, &last) || !number(1235, &range) || !number(1237, &offset)) return false;
  // The position in the combo box is the procedure code itself, here and in ShowFields; the order
  // of its entries must match the PROCEDURE_ constants.
  if (auto* proc = ItemAs<QComboBox>(1411)) m_training.procedure = proc->currentIndex();
  m_training.first = static_cast<unsigned>(first);
  m_training.last = static_cast<unsigned>(last);
  m_training.range = static_cast<unsigned>(range);
  m_training.offset = static_cast<int>(offset);
  if (auto* cls = ItemAs<QComboBox>(1248)) m_training.className = cls->currentText().toStdString();
  return true;
}

// If a number is unreadable, TakeFields returns before it takes the procedure, and ShowFields then
// sets the combo box back to the stored one. The threshold is asked for in its own field dialog
// each time that procedure is chosen.
void CDlgTrainingAutomatic::OnProcedureChanged() {
  TakeFields();
  if (m_training.procedure == PROCEDURE_THRESHOLD) {
    controls::CDlgTextField field(&m_training.threshold, Dialog());
    field.DoModal();
  }
  ShowFields();
}

void CDlgTrainingAutomatic::OnAddFiles() {
  // The folder of the last choice wins over the measurement path; the program folder is the
  // fallback when the result is not an existing folder.
  QString folder = AutomaticFolder().isEmpty() ? Q(g_szLastMeasPath) : AutomaticFolder();
  if (!QFileInfo(folder).isDir()) folder = Q(g_szProgramDir);
  const QStringList chosen = m_chooseFiles ? m_chooseFiles(folder) : QStringList();
  std::vector<std::string> paths;
  for (const QString& p : chosen) paths.push_back(p.toStdString());
  m_training.AddFiles(paths);
  // A cancelled choice keeps the remembered folder.
  if (!chosen.isEmpty()) AutomaticFolder() = QFileInfo(chosen.last()).absolutePath();
  ShowFiles();
}

void CDlgTrainingAutomatic::OnRemoveFiles() {
  auto* list = ItemAs<QListWidget>(1090);
  if (!list) return;
  // Runs from the end so that an erased file does not shift the indexes still to be visited. With
  // files 0 to 3 and 1 and 3 selected, 3 goes first and 1 still names the right file.
  for (int i = list->count() - 1; i >= 0; --i)
    if (list->item(i)->isSelected()) m_training.files.erase(m_training.files.begin() + i);
  ShowFiles();
}

void CDlgTrainingAutomatic::OnOK() {
  if (!TakeFields()) return;
  // Only the focus is moved here; the call goes on to Train, whose stop code is kept in m_last.
  if (m_training.first <= m_training.last && m_training.className.empty()) {
    if (QWidget* cls = Item(1248)) cls->setFocus();
  }
  // With a valid range and a class but no files, OK opens the file choice instead of training. The
  // operator has to press it again to train with the chosen files.
  if (m_training.first <= m_training.last && !m_training.className.empty() && m_training.files.empty()) {
    OnAddFiles();
    return;
  }
  // Train needs the table, so the dialog must have been given one. Box is handed over for its
  // messages.
  m_last = m_training.Train(*m_pTable, Box);
  if (m_last.stop == IDS_FIRST_AFTER_LAST) {
    if (QWidget* first = Item(1234)) first->setFocus();
  }
  // The one stop that closes the dialog; after the others it stays open with the fields and the
  // list refreshed.
  if (m_last.stop == IDS_NO_TEMPORARY_FILE) {
    EndDialog(IDCANCEL);
    return;
  }
  ShowFields();
  ShowFiles();
}

// ---- pattern training ----

CDlgMusterLern::CDlgMusterLern(NEWMAT::Matrix* reference, CStringArray* names, QWidget* parent)
    : CTemplateDialog(IDD_PATTERN_TRAINING, parent), m_edit(reference, names) {
  // The two functions are the default dialogs. Being members, they can be replaced to run the
  // handlers without a modal window.
  m_runAutomatic = [](CDlgTrainingAutomatic& dlg) { dlg.DoModal(); };
  m_choosePair = [this](const QStringList& selected, const QStringList& all, QString* pattern, QString* replacement) {
    controls::CDlgSelectPair dlg(&selected, &all, Dialog());
    if (dlg.DoModal() != IDOK) return false;
    *pattern = dlg.m_strFirst;
    *replacement = dlg.m_strSecond;
    return true;
  };
}

constexpr const char* kMusterLernPlacement = "Dialogs\\MusterLernDlg";

// The dialog keeps its size and position for the next time.
CDlgMusterLern::~CDlgMusterLern() {
  // A dialog that was never initialised has no placement of its own, and saving it would overwrite
  // the stored one.
  if (m_bPlaced) controls::SaveDialogPlacement(Dialog(), kMusterLernPlacement);
}

bool CDlgMusterLern::OnInitDialog() {
  m_bPlaced = true;
  controls::RestoreDialogPlacement(Dialog(), kMusterLernPlacement);
  if (QWidget* place = Item(1259)) {
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pTable = new CPatternListCtrl(place, &m_edit.table);
    layout->addWidget(m_pTable);
  }
  // Fill loads m_edit.table before the list control, which only points to it, is refreshed.
  m_edit.Fill();
  Refresh();
  // The value table window keeps a pointer into m_edit. m_edit is declared before m_pValueTable
  // and so is destroyed after it; keep that order.
  m_pValueTable = std::make_unique<CDlgValueTable>(&m_edit.valueTable, Dialog());
  m_pValueTable->CreateWindow();
  if (m_pTable) {
    connect(m_pTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      if (m_pValueTable) m_pValueTable->SetRows(m_edit.SelectedRows());
    });
  }
  // The value table edits the reference values only when both were given.
  for (int id : {1095, 1524})
    if (QWidget* w = Item(id)) w->setEnabled(m_edit.HasReference());
  auto connectButton = [this](int id, void (CDlgMusterLern::*step)()) {
    if (auto* b = ItemAs<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, step);
  };
  connectButton(1521, &CDlgMusterLern::OnAutomaticTraining);
  connectButton(1522, &CDlgMusterLern::OnRestoreRows);
  connectButton(1523, &CDlgMusterLern::OnMarkRowsDeleted);
  connectButton(1524, &CDlgMusterLern::OnShowValueTable);
  connectButton(1525, &CDlgMusterLern::OnChangeClass);
  if (auto* help = ItemAs<QAbstractButton>(IDHELP))
    connect(help, &QAbstractButton::clicked, this, [] { platform::qt::ShowHelpTopic("idh_training_edit.html"); });
  return true;
}

void CDlgMusterLern::Refresh() {
  if (m_pTable) m_pTable->Refresh();
}

void CDlgMusterLern::OnAutomaticTraining() {
  // The row count tells whether the automatic run added patterns. Only then are the reference
  // values brought into line and the value list rebuilt.
  const std::size_t before = m_edit.table.Rows().size();
  CDlgTrainingAutomatic dlg(&m_edit.table, Dialog());
  if (m_runAutomatic) m_runAutomatic(dlg);
  Refresh();
  if (m_edit.table.Rows().size() > before) {
    m_edit.OnValueTableChanged(0);
    if (m_pValueTable) m_pValueTable->FillList();
  }
}

void CDlgMusterLern::OnRestoreRows() {
  if (m_pTable) m_pTable->UnmarkSelectedRows();
}

void CDlgMusterLern::OnMarkRowsDeleted() {
  if (m_pTable) m_pTable->MarkSelectedRows();
}

void CDlgMusterLern::OnShowValueTable() {
  if (!m_pValueTable || !m_pValueTable->Dialog()) return;
  // The selection is handed over before the list is filled, so the window opens with the values of
  // the rows now selected.
  m_pValueTable->SetRows(m_edit.SelectedRows());
  m_pValueTable->FillList();
  m_pValueTable->Dialog()->show();
}

void CDlgMusterLern::OnChangeClass() {
  if (!m_pTable) return;
  CNameArray selected, all;
  if (m_pTable->GetClassNames(selected, true) == 0) {
    platform::MessageBoxId(IDS_NO_ROWS_SELECTED);
    return;
  }
  m_pTable->GetClassNames(all, false);
  QStringList first, second;
  for (const std::string& s : selected) first << Q(s);
  for (const std::string& s : all) second << Q(s);
  QString pattern, replacement;
  if (!m_choosePair || !m_choosePair(first, second, &pattern, &replacement)) return;
  std::vector<int> changed;
  // The UTF-8 buffers are temporaries that live until the end of this call, so their pointers must
  // not be kept beyond it. The rows reported in changed then get the edited image.
  m_pTable->ReplaceClassText(pattern.toUtf8().constData(), replacement.toUtf8().constData(), &changed);
  for (int row : changed) m_pTable->SetRowImage(CPatternTable::kEdited, row);
}

// Called when the dialog closes by OK and by Cancel, so the column widths are kept even if the
// edits are dropped.
void CDlgMusterLern::StoreWidths() {
  if (m_pTable) m_pTable->GetColumnWidths(CTrainingEdit::KeptWidths(), CTrainingEdit::kKeptWidths);
}

void CDlgMusterLern::OnOK() {
  // While a class name is being edited, OK only finishes that edit; a second OK stores the table.
  if (m_pTable && m_pTable->IsEditing()) {
    m_pTable->EndClassEdit();
    return;
  }
  if (const UINT message = m_edit.OnOK()) {
    // Nothing was stored; the operator can delete rows and try again.
    platform::MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  StoreWidths();
  EndDialog(IDOK);
}

void CDlgMusterLern::OnCancel() {
  // No is the default button, so a hasty Enter keeps the dialog and its edits.
  if (m_edit.CancelAsks() &&
      platform::MessageBoxId(IDS_DISCARD_TRAINING, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  StoreWidths();
  EndDialog(IDCANCEL);
}

bool CDlgMusterLern::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && m_pTable) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+A selects all rows and Ctrl+Shift+A clears the selection. Returning true keeps the key
    // from the focused control, which could act on it itself.
    if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
      if (key->modifiers() & Qt::ShiftModifier) m_pTable->clearSelection();
      else m_pTable->selectAll();
      return true;
    }
  }
  return CTemplateDialog::eventFilter(watched, event);
}

}  // namespace velmora::recui
