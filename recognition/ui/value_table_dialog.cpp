/*
 * Shows descriptor names and their values in a two-column list and edits one cell at a time with a
 * single line edit laid over it. Each edit goes through BeginEdit, then OnOK or OnCancel, and both
 * finish in EndEdit; the data itself is changed only by the CValueTable behind the window, after
 * which the list is filled again. The event filter routes keys, focus loss and closing into these
 * methods. File-level variables carry size, place and shown state from one window to the next.
 */
#include "recognition/ui/value_table_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "platform/language.h"
#include "platform/ui_services.h"

namespace velmora::recui {
namespace {

constexpr UINT IDD_VALUE_TABLE = 382;
constexpr int IDC_ADD = 1529;
constexpr int IDC_DELETE = 1530;
constexpr int IDC_CLASSES = 1531;
constexpr int IDC_ROWS = 1532;
constexpr int IDC_LIST = 1533;
constexpr int IDC_EDIT = 1534;
constexpr int IDC_STATUS = 1535;
constexpr int IDC_HIDE = 1536;
constexpr int IDC_ROWS_LABEL = 1378;
constexpr UINT IDS_VALUE_COLUMN = 272;
constexpr UINT IDS_NAME_COLUMN = 273;
constexpr UINT IDS_DELETE_NAME = 275;
constexpr UINT IDS_RESET_TO_CLASSES = 277;
constexpr UINT IDS_IDLE = 278;
constexpr UINT IDS_NOT_A_NUMBER = 279;
constexpr UINT IDS_EDITING = 281;
constexpr int kNameColumn = 0;  // shown left
constexpr int kValueColumn = 1;
// How long, in milliseconds, the message about a refused value stays before the idle text returns.
constexpr int kNotNumberMs = 2000;

// The window's memory for the program run.
QSize g_ValueTableMinSize;
// Written on show, on hide and in the destructor; used by CreateWindow once a minimum size is
// known.
QRect g_ValueTableRect;
bool g_bValueTableShown = false;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The table is not owned and is used without a null test, so it has to outlive the window.
CDlgValueTable::CDlgValueTable(CValueTable* table, QWidget* parent)
    : CTemplateDialog(IDD_VALUE_TABLE, parent), m_pTable(table) {}

CDlgValueTable::~CDlgValueTable() {
  // Only a window that was placed (shown or restored) has a place to keep.
  if (Dialog() && Dialog()->testAttribute(Qt::WA_Moved)) g_ValueTableRect = Dialog()->geometry();
}

QTreeWidget* CDlgValueTable::List() const { return ItemAs<QTreeWidget>(IDC_LIST); }
QLineEdit* CDlgValueTable::EditBox() const { return ItemAs<QLineEdit>(IDC_EDIT); }
bool CDlgValueTable::IsShown() const { return Dialog() && Dialog()->isVisible(); }

void CDlgValueTable::ForgetPlacement() {
  g_ValueTableMinSize = QSize();
  g_ValueTableRect = QRect();
  g_bValueTableShown = false;
}

QString CDlgValueTable::StatusText() const {
  auto* status = ItemAs<QLabel>(IDC_STATUS);
  return status ? status->text() : QString();
}

bool CDlgValueTable::CreateWindow() {
  if (!Create()) return false;
  QDialog* dlg = Dialog();
  dlg->setModal(false);
  // Changing the window flags hides a widget in Qt, so this comes before the shown state is
  // restored below.
  dlg->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  OnInitDialog();
  // A valid minimum size means an earlier window of this run has measured itself, so its size
  // limit, place and shown state are taken over. The first window measures its natural size
  // instead and stays hidden.
  if (g_ValueTableMinSize.isValid() && !g_ValueTableMinSize.isEmpty()) {
    dlg->setMinimumSize(g_ValueTableMinSize);
    if (!g_ValueTableRect.isEmpty()) dlg->setGeometry(g_ValueTableRect);
    dlg->setVisible(g_bValueTableShown);
  } else {
    dlg->adjustSize();
    g_ValueTableMinSize = dlg->size();
    dlg->setMinimumSize(g_ValueTableMinSize);
  }
  return true;
}

bool CDlgValueTable::OnInitDialog() {
  QDialog* dlg = Dialog();
  // The name edit sits over a cell of the list; it lives in the list's viewport.
  QTreeWidget* list = List();
  if (list) {
    list->setColumnCount(2);
    list->setHeaderLabels({Q(LoadString(IDS_NAME_COLUMN)), Q(LoadString(IDS_VALUE_COLUMN))});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list's own editors are switched off; a double click opens the overlay edit box instead.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionResizeMode(QHeaderView::Stretch);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list](QTreeWidgetItem* item, int column) {
      const int row = list->indexOfTopLevelItem(item);
      if (column == kNameColumn) EditName(row);
      else EditValue(row);
    });
  }
  // As a child of the viewport the box shares the coordinates of visualItemRect, which BeginEdit
  // uses to place it.
  auto* edit = new QLineEdit(list ? list->viewport() : dlg);
  // The box is not held in a member; EditBox finds it by its control number, which this name
  // carries.
  edit->setObjectName(QStringLiteral("id_%1").arg(IDC_EDIT));
  edit->hide();
  edit->installEventFilter(this);
  auto connectButton = [this](int id, void (CDlgValueTable::*step)()) {
    if (auto* b = ItemAs<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, step);
  };
  connectButton(IDC_ADD, &CDlgValueTable::OnAddDescriptor);
  connectButton(IDC_DELETE, &CDlgValueTable::OnDeleteDescriptor);
  connectButton(IDC_CLASSES, &CDlgValueTable::OnResetToClasses);
  connectButton(IDC_HIDE, &CDlgValueTable::OnHide);
  // EndEdit uses the timer without a null test, so it must exist before any edit can begin.
  m_pTimer = new QTimer(this);
  m_pTimer->setSingleShot(true);
  connect(m_pTimer, &QTimer::timeout, this, [this] { SetStatus(IDS_IDLE); });
  // Installed before CreateWindow restores visibility, so that the first Show event is already
  // recorded.
  dlg->installEventFilter(this);
  SetStatus(IDS_IDLE);
  FillList();
  return true;
}

void CDlgValueTable::SetStatus(UINT id) {
  if (auto* status = ItemAs<QLabel>(IDC_STATUS)) status->setText(Q(LoadString(id)));
}

// The table drops invalid and repeated rows, so the text shown comes from its cleaned list and not
// from the argument. Names do not depend on the rows, so only the values are refilled.
void CDlgValueTable::SetRows(const std::vector<unsigned>& rows) {
  m_pTable->SetRows(rows);
  if (auto* field = ItemAs<QLabel>(IDC_ROWS)) field->setText(Q(m_pTable->RowsText()));
  FillValues();
}

// Rebuilds the items, one per name, and thereby loses the current item. It is needed when names
// change; FillValues is enough when only values do.
void CDlgValueTable::FillList() {
  QTreeWidget* list = List();
  if (!list) return;
  list->clear();
  const CStringArray* names = m_pTable->Names();
  for (std::size_t i = 0; names && i < names->size(); ++i) {
    auto* item = new QTreeWidgetItem(list);
    item->setText(kNameColumn, Q((*names)[i]));
    item->setTextAlignment(kValueColumn, Qt::AlignRight | Qt::AlignVCenter);
  }
  FillValues();
}

void CDlgValueTable::FillValues() {
  QTreeWidget* list = List();
  if (!list) return;
  // Values gives one text per name, blank where the rows differ, so an old value is overwritten
  // and does not linger.
  const std::vector<std::string> values = m_pTable->Values();
  for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(values.size()); ++i)
    list->topLevelItem(i)->setText(kValueColumn, Q(values[static_cast<std::size_t>(i)]));
}

void CDlgValueTable::ShowRowSelection(bool show) {
  if (QWidget* field = Item(IDC_ROWS)) field->setVisible(show);
  if (QWidget* label = Item(IDC_ROWS_LABEL)) label->setVisible(show);
}

void CDlgValueTable::BeginEdit(int row, int column) {
  QTreeWidget* list = List();
  QLineEdit* edit = EditBox();
  if (!list || !edit || row < 0 || row >= list->topLevelItemCount()) return;
  QTreeWidgetItem* item = list->topLevelItem(row);
  // Scrolling comes first, because the cell rectangle is measured at the current scroll position.
  list->scrollToItem(item);
  QRect cell = list->visualItemRect(item);
  const int x = list->header()->sectionViewportPosition(column);
  // A column scrolled partly out to the left has a negative position; at -30 the box starts at 0
  // instead. setLeft alone leaves the right edge in place, so the width has to be set after it.
  cell.setLeft(std::max(0, x));
  cell.setWidth(std::min(list->header()->sectionSize(column), list->viewport()->width()));
  edit->setGeometry(cell);
  edit->setText(item->text(column));
  edit->selectAll();
  edit->show();
  edit->raise();
  edit->setFocus();
  m_nEditRow = row;
  m_nEditColumn = column;
  SetStatus(IDS_EDITING);
}

void CDlgValueTable::EditName(int row) { BeginEdit(row, kNameColumn); }

void CDlgValueTable::EditValue(int row) {
  if (m_pTable->Rows().empty()) return;  // nothing to set a value for
  BeginEdit(row, kValueColumn);
}

// Closes the edit without storing its text. Hiding the focused box can send FocusOut, which leads
// back here through the event filter, so each step must bear being run twice.
void CDlgValueTable::EndEdit() {
  if (QLineEdit* edit = EditBox()) edit->hide();
  m_nEditRow = -1;
  // While the timer runs, the refusal message is still due its time; the timeout then restores the
  // idle text.
  if (!m_pTimer->isActive()) SetStatus(IDS_IDLE);
}

// Stores the open edit, if there is one. An empty text changes nothing, neither a name nor a
// value.
void CDlgValueTable::OnOK() {
  QLineEdit* edit = EditBox();
  const int row = m_nEditRow;
  if (!edit || !edit->isVisible() || row < 0) return;
  const std::string text = edit->text().toStdString();
  if (m_nEditColumn == kNameColumn) {
    if (!text.empty() && m_pTable->Rename(row, text)) FillList();
  } else if (text.empty()) {
    // An empty value is a cancelled edit.
  } else if (m_pTable->SetValue(row, text)) {
    FillValues();
  } else {
    SetStatus(IDS_NOT_A_NUMBER);
    // Started before EndEdit, which would otherwise replace the message at once.
    m_pTimer->start(kNotNumberMs);
  }
  EndEdit();
  if (List()) List()->setFocus();
}

void CDlgValueTable::OnCancel() {
  EndEdit();
  if (List()) List()->setFocus();
}

void CDlgValueTable::OnHide() {
  if (Dialog()) Dialog()->hide();
}

void CDlgValueTable::OnAddDescriptor() {
  // A new descriptor starts with the text of the name column heading, and its name is opened for
  // editing right away. Add returns the new count, so with 4 names the new one is row 3.
  const int count = m_pTable->Add(LoadString(IDS_NAME_COLUMN));
  FillList();
  EditName(count - 1);
}

void CDlgValueTable::OnDeleteDescriptor() {
  QTreeWidget* list = List();
  const int row = list && list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
  if (row < 0) return;
  // A current item implies that names exist, since FillList makes an item only for a name. The
  // name is copied for the question before Remove changes the list.
  const std::string name = (*m_pTable->Names())[static_cast<std::size_t>(row)];
  if (platform::MessageBoxId(IDS_DELETE_NAME, FormatString(IDS_DELETE_NAME, name.c_str()),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  m_pTable->Remove(row);
  FillList();
}

void CDlgValueTable::OnResetToClasses() {
  if (platform::MessageBoxId(IDS_RESET_TO_CLASSES, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  m_pTable->ResetToClasses();
  FillList();
}

bool CDlgValueTable::eventFilter(QObject* watched, QEvent* event) {
  QDialog* dlg = Dialog();
  if (dlg) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Both keys are consumed even when no edit is open, so Enter and Escape do not close the
      // window.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        OnOK();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        OnCancel();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && watched == EditBox()) {
      // Leaving the box drops what was typed; only Enter stores it.
      EndEdit();
    } else if (watched == dlg && event->type() == QEvent::Close) {
      dlg->hide();  // the close command only hides the window
      event->ignore();
      return true;
    } else if (watched == dlg && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
      g_bValueTableShown = event->type() == QEvent::Show;
      // Values may have changed while the window was hidden, so they are read again on show.
      if (g_bValueTableShown) FillValues();
      g_ValueTableRect = dlg->geometry();
    }
  }
  return CTemplateDialog::eventFilter(watched, event);
}

}  // namespace velmora::recui
