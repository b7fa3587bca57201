/*
 * Shows a CPatternTable in a Qt table view and turns clicks, selection, column drags and in-place
 * class edits into calls on it. Cells are read from the table at paint time, so a change made
 * there shows up after the view is told: Reset when rows or columns may differ, RowChanged for one
 * row, a viewport update for several. In return the view writes selection, focus row and column
 * widths back into the table. A class edit runs from EditClass through PlaceCombo to EndClassEdit,
 * and m_nEditRow is -1 while none is open.
 */
#include "recognition/ui/pattern_list_ctrl.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "platform/language.h"

namespace velmora::recui {
namespace {

constexpr UINT IDS_CLASS_COLUMN = 4007;
constexpr UINT IDS_FILE_COLUMN = 4015;
constexpr int IDC_CLASS_COMBO = 1124;

// The three row images: from data (empty), added or edited (a green bar),
// marked for deletion (a red cross).
QPixmap RowImage(int image) {
  QPixmap pm(16, 16);
  // A new pixmap has undefined content. An image without a branch below stays fully transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (image == CPatternTable::kEdited) {
    // The two strokes cross at (8, 8), so this image is a plus sign.
    p.setPen(QPen(QColor(0, 140, 0), 3));
    p.drawLine(4, 8, 12, 8);
    p.drawLine(8, 4, 8, 12);
  } else if (image == CPatternTable::kMarked) {
    p.setPen(QPen(QColor(200, 0, 0), 2.5));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
  }
  return pm;
}

}  // namespace

// The table model over the rules: cells come from CPatternTable on demand.
class PatternTableModel : public QAbstractTableModel {
 public:
  // The table is held by reference and must outlive the model. The images are drawn once, with the
  // image value 0 to 2 as their index.
  explicit PatternTableModel(CPatternTable& table, QObject* parent) : QAbstractTableModel(parent), m_table(table) {
    for (int i = 0; i < 3; ++i) m_images[i] = RowImage(i);
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_table.Rows().size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_table.Columns().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const auto& column = m_table.Columns()[static_cast<std::size_t>(index.column())];
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(m_table.CellText(index.row(), index.column()));
      case Qt::DecorationRole:
        if (index.column() == 0) {
          const int image = m_table.Rows()[static_cast<std::size_t>(index.row())].image;
          if (image >= 0 && image < 3) return m_images[image];
        }
        return {};
      case Qt::TextAlignmentRole:
        return column.kind == CPatternTable::ColumnKind::Channel ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(m_table.Columns().size())) return {};
    const auto& column = m_table.Columns()[static_cast<std::size_t>(section)];
    switch (column.kind) {
      case CPatternTable::ColumnKind::Number: return QString();
      case CPatternTable::ColumnKind::Class: return QString::fromStdString(LoadString(IDS_CLASS_COLUMN));
      case CPatternTable::ColumnKind::File: return QString::fromStdString(LoadString(IDS_FILE_COLUMN));
      case CPatternTable::ColumnKind::Channel: return QString::number(column.channel);
    }
    return {};
  }
  // The span covers the whole row, because a mark shows in column 0 and a class edit in the class
  // column.
  void RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount({}) - 1));
  }

 private:
  CPatternTable& m_table;
  QPixmap m_images[3];
};

// m_own is declared before m_table, so it is filled by the time the reference is bound to it. A
// table passed in must live as long as the view.
CPatternListCtrl::CPatternListCtrl(QWidget* parent, CPatternTable* table)
    : QTableView(parent),
      m_own(table ? nullptr : std::make_unique<CPatternTable>()),
      m_table(table ? *table : *m_own),
      m_model(new PatternTableModel(m_table, this)) {
  setModel(m_model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { OnDoubleClick(i.row(), i.column()); });
  // setModel has created the selection model by now; connections made before it, or kept across
  // another setModel, would miss the signals.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncSelection(); });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { m_table.focusRow = current.isValid() ? current.row() : -1; });
  // This also fires for widths set by code, so Reset passes through here as well.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) { m_table.SetColumnWidth(column, FromPixels(width)); });
}

CPatternListCtrl::~CPatternListCtrl() = default;

void CPatternListCtrl::Reset() {
  // Kept aside, because the current-row handler may write focusRow while the view is rebuilt.
  const int focus = m_table.focusRow;
  m_model->Reset();
  const auto& columns = m_table.Columns();
  // setColumnWidth fires sectionResized, whose handler writes to these same columns, so the loop
  // runs over a copy of the widths.
  std::vector<int> widths;
  for (const auto& column : columns) widths.push_back(column.width);
  for (std::size_t c = 0; c < widths.size(); ++c) setColumnWidth(static_cast<int>(c), ToPixels(widths[c]));
  m_table.focusRow = focus;
  if (focus >= 0) setCurrentIndex(m_model->index(focus, 0));
}

void CPatternListCtrl::SyncSelection() {
  auto& rows = m_table.Rows();
  for (auto& r : rows) r.selected = false;
  for (const QModelIndex& i : selectionModel()->selectedRows()) {
    if (i.row() < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(i.row())].selected = true;
  }
}

void CPatternListCtrl::FillPatterns(const int* count, const CFloatMatrix* values, const CNameArray* names,
                                    const CIntVector* classes, const CCharMatrix* files, const int* widths,
                                    int nWidths) {
  if (m_pClassCombo) m_pClassCombo->hide();
  // The row number belongs to the old contents and would name another pattern after the refill.
  m_nEditRow = -1;
  m_table.FillPatterns(count, values, names, classes, files, widths, nWidths);
  Reset();
}

int CPatternListCtrl::InsertRow(const std::vector<float>* values, const std::string& classText,
                                const std::string& fileText) {
  const int row = m_table.InsertRow(values, classText, fileText);
  Reset();
  return row;
}

void CPatternListCtrl::SetRowImage(int image, int row) {
  m_table.SetRowImage(image, row);
  m_model->RowChanged(row);
}
void CPatternListCtrl::MarkRow(int row) { SetRowImage(CPatternTable::kMarked, row); }
void CPatternListCtrl::UnmarkRow(int row) {
  m_table.UnmarkRow(row);
  m_model->RowChanged(row);
}
// Works on the selected flags that SyncSelection keeps up to date. Which rows changed is not
// reported, so the visible area is repainted.
void CPatternListCtrl::MarkSelectedRows() {
  m_table.MarkSelectedRows();
  viewport()->update();
}
void CPatternListCtrl::UnmarkSelectedRows() {
  m_table.UnmarkSelectedRows();
  viewport()->update();
}

void CPatternListCtrl::OnDoubleClick(int row, int column) {
  if (!m_table.editable || row < 0) return;
  if (column == 0) {
    m_table.ToggleMark(row);
    m_model->RowChanged(row);
  } else if (column == m_table.ClassColumn()) {
    EditClass(row);
  }
}

bool CPatternListCtrl::EditClass(int row) {
  // A negative class column means the table has none. The editable flag is tested in OnDoubleClick
  // and not here, so a direct call opens the edit regardless.
  if (row < 0 || row >= static_cast<int>(m_table.Rows().size()) || m_table.ClassColumn() < 0) return false;
  scrollTo(m_model->index(row, m_table.ClassColumn()));
  if (!m_pClassCombo) {
    // Made on first use and kept. As a child of the viewport it shares the coordinates that
    // visualRect returns.
    m_pClassCombo = new QComboBox(viewport());
    m_pClassCombo->setObjectName(QStringLiteral("id_%1").arg(IDC_CLASS_COMBO));
    m_pClassCombo->setEditable(true);
    m_pClassCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pClassCombo->installEventFilter(this);
    // The loss of focus may be reported to the combo or to its line edit, so both are watched.
    if (m_pClassCombo->lineEdit()) m_pClassCombo->lineEdit()->installEventFilter(this);
  }
  m_nEditRow = row;
  m_pClassCombo->clear();
  for (const std::string& text : m_table.ClassChoices()) m_pClassCombo->addItem(QString::fromStdString(text));
  // Comes after the items, because the first item added to an empty combo becomes current and
  // replaces the text.
  m_pClassCombo->setEditText(QString::fromStdString(m_table.GetClassText(row)));
  PlaceCombo();
  m_pClassCombo->show();
  m_pClassCombo->setFocus();
  return true;
}

void CPatternListCtrl::PlaceCombo() {
  if (!m_pClassCombo || m_nEditRow < 0) return;
  const QRect cell = visualRect(m_model->index(m_nEditRow, m_table.ClassColumn()));
  // Raised to the combo's own height where the row is lower: a 20 pixel row and a 26 pixel combo
  // give 26, covering part of the next row.
  m_pClassCombo->setGeometry(cell.x(), cell.y(), cell.width(), std::max(cell.height(), m_pClassCombo->sizeHint().height()));
}

void CPatternListCtrl::EndClassEdit() {
  if (!m_pClassCombo || m_nEditRow < 0) return;
  const int row = m_nEditRow;
  // Reset before hide(), which takes the focus away and can lead back here through eventFilter;
  // the second call then returns at once.
  m_nEditRow = -1;
  if (m_table.EndClassEdit(row, m_pClassCombo->currentText().toStdString())) m_model->RowChanged(row);
  m_pClassCombo->hide();
}

bool CPatternListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && m_pClassCombo &&
      (watched == m_pClassCombo || watched == m_pClassCombo->lineEdit())) {
    // The drop-down list of the combo takes the focus without ending the edit.
    if (!m_pClassCombo->view()->isVisible()) EndClassEdit();
  }
  return QTableView::eventFilter(watched, event);
}

void CPatternListCtrl::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  PlaceCombo();
}

bool CPatternListCtrl::GetColumnWidths(int* widths, int n) { return m_table.GetColumnWidths(widths, n); }

double CPatternListCtrl::Scale() const { return std::max(1.0, fontMetrics().horizontalAdvance(QLatin1Char('0')) / 5.0); }
int CPatternListCtrl::ToPixels(int width) const { return static_cast<int>(width * Scale() + 0.5); }
int CPatternListCtrl::FromPixels(int pixels) const { return static_cast<int>(pixels / Scale() + 0.5); }

bool CPatternListCtrl::IsEditing() const { return m_pClassCombo && m_pClassCombo->isVisible(); }
bool CPatternListCtrl::IsChanged() { return m_table.IsChanged(); }
int CPatternListCtrl::GetClassNames(CNameArray& names, bool selectedOnly) {
  SyncSelection();
  return m_table.GetClassNames(names, selectedOnly);
}

bool CPatternListCtrl::SetClassText(int row, const std::string& text) {
  const bool ok = m_table.SetClassText(row, text);
  if (ok) m_model->RowChanged(row);
  return ok;
}

int CPatternListCtrl::ReplaceClassText(const char* pattern, const char* replacement, std::vector<int>* changedRows) {
  SyncSelection();
  const int n = m_table.ReplaceClassText(pattern, replacement, changedRows);
  viewport()->update();
  return n;
}

}  // namespace velmora::recui
