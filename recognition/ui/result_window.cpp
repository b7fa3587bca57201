/*
 * Collects analysis results in a CResultSet and presents them as a list, a result file and a
 * printed report. ResultWindow makes one window on first use and hands out the same one while it
 * lives. New results or an opened file change m_set first, and UpdateList then rebuilds the rows
 * from it. A row carries the index of its file as item data, through which status, path texts and
 * deletion find their way back to m_set. Printing goes from Print or ReportPage to DrawReport,
 * which takes its blocks from m_set and not from the rows.
 */
#include "recognition/ui/result_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>

#include "recognition/ui/preview_print_dialog.h"
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>

#include "data/datei.h"
#include "data/globals.h"
#include "data/ui/method_report.h"
#include "instruments/byte_utils.h"
#include "platform/c_locale.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"

using platform::CFormat;

namespace {

// The printout's date in the user's form.
std::string PrintedNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return localtime_r(&now, &local) ? platform::FormatLocaleTime(local) : std::string();
}

// Control ids.
constexpr int kListId = 1336, kShowAllId = 1203, kCloseId = 2, kDeleteId = 1050, kPrintId = 1265, kOpenId = 1220,
              kSaveId = 1340, kMethodId = 1412, kAnalyseId = 1404, kResultFieldId = 1377, kPatternFieldId = 1376,
              kMethodFieldId = 1373;
constexpr UINT kRunZiradeziCommand = 32812;
constexpr UINT kResultLabel = 1178, kCloseCaption = 1176;

// Strings.
constexpr UINT IDS_COL_FILE = 1417, IDS_COL_RANGE = 1426, IDS_OPEN_TITLE = 246, IDS_SAVE_FAILED = 458,
               IDS_NO_METHOD = 4186, IDS_NOTHING_TO_PRINT = 289, IDS_REPORT_TITLE = 1423, IDS_DATE = 1422,
               IDS_SIGNATURE = 1424, IDS_PATTERN_FILE = 4052, IDS_METHOD_FILE = 1425, IDS_CHANNELS = 1427,
               IDS_BLOCK_FILE = 4053;
// Both arrays are indexed by the method number of CResultSet: the first gives the headings of the
// printout, the second those of the list.
constexpr UINT kMethodLabels[CResultSet::kMethods] = {439, 444, 441, 443, 446};
constexpr const char* kMethodColumns[CResultSet::kMethods] = {"Euklid", "Korrelation", "Mahalanobis", "Neuronal",
                                                              "DFA"};
// Status texts 1..4 and the row images they set (-2: unchanged).
constexpr UINT kStatusText[4] = {1419, 1414, 1418, 188};
// Status 1 sets image 0 and status 3 sets -1, which clears the icon; 2 and 4 change the text
// alone.
constexpr int kStatusImage[4] = {0, -2, -1, -2};

// Item data of a row.
constexpr int kFileRole = Qt::UserRole;
// Stays as AddRow set it when SetRowStatus swaps the icon, so it still tells head rows from
// others.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSampleRole = Qt::UserRole + 2;  // a row of one sample
constexpr int kHeadImage = 3;

QString Text(UINT id) { return QString::fromStdString(LoadString(id)); }

QIcon RowIcon(QWidget* w, int image) {
  switch (image) {
    case 0: return w->style()->standardIcon(QStyle::SP_MediaPlay);
    case 1: return w->style()->standardIcon(QStyle::SP_MediaPause);
    case 2: return w->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case 3: return w->style()->standardIcon(QStyle::SP_FileIcon);
    default: return QIcon();
  }
}

// A QPointer turns null when the window is destroyed, for instance with its parent, and
// ResultWindow then makes a new one.
QPointer<CDlgResult> g_window;

}  // namespace

CDlgResult* ResultWindow(QWidget* parent) {
  if (!g_window) g_window = new CDlgResult(parent);
  return g_window;
}

CDlgResult* ExistingResultWindow() { return g_window; }

CDlgResult::CDlgResult(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_297"));
  setWindowTitle(Text(IDS_REPORT_TITLE));
  setModal(false);

  m_List = new QTreeWidget(this);
  m_List->setObjectName(platform::DialogItemName(kListId));
  m_List->setRootIsDecorated(false);
  m_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_List->setColumnCount(9);
  m_List->setHeaderLabels({Text(IDS_COL_FILE), Text(IDS_COL_RANGE), QStringLiteral("Status"), kMethodColumns[0],
                           kMethodColumns[1], kMethodColumns[2], kMethodColumns[3], kMethodColumns[4],
                           QStringLiteral("PLS")});
  m_List->headerItem()->setTextAlignment(1, Qt::AlignRight);
  // A minimum of 0 lets a column shrink to nothing, which is how columns of methods without values
  // are kept out of sight.
  m_List->header()->setMinimumSectionSize(0);
  const int widths[9] = {165, 70, 50, 0, 0, 0, 0, 0, 0};
  for (int c = 0; c < 9; ++c) m_List->setColumnWidth(c, widths[c]);
  m_List->header()->setStretchLastSection(false);
  connect(m_List->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (column == 0) UpdatePathTexts(width, true);
  });
  connect(m_List, &QTreeWidget::itemSelectionChanged, this, &CDlgResult::UpdateButtons);

  auto button = [this](int id, const QString& text, void (CDlgResult::*slot)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(platform::DialogItemName(id));
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  auto field = [this](int id) {
    auto* f = new QLineEdit(this);
    f->setObjectName(platform::DialogItemName(id));
    f->setReadOnly(true);
    return f;
  };
  m_resultField = field(kResultFieldId);
  m_patternField = field(kPatternFieldId);
  m_methodField = field(kMethodFieldId);
  // Captions are the strings of the controls' ids (the close button's is 1176).
  QPushButton* open = button(kOpenId, Text(kOpenId), &CDlgResult::OnOpenResultFile);
  QPushButton* save = button(kSaveId, Text(kSaveId), &CDlgResult::OnSaveResultFile);
  QPushButton* method = button(kMethodId, Text(kMethodId), &CDlgResult::OnShowMethod);
  m_delete = button(kDeleteId, Text(kDeleteId), &CDlgResult::OnDeleteRows);
  m_print = button(kPrintId, Text(kPrintId), &CDlgResult::Print);
  QPushButton* again = button(kAnalyseId, Text(kAnalyseId), &CDlgResult::OnAnalyseAgain);
  // Closing hides the window, so its results are still there when it is shown again.
  QPushButton* close = button(kCloseId, Text(kCloseCaption), &CDlgResult::hide);
  m_ShowAll = new QCheckBox(Text(kShowAllId), this);
  m_ShowAll->setObjectName(platform::DialogItemName(kShowAllId));
  connect(m_ShowAll, &QCheckBox::toggled, this, &CDlgResult::OnShowAllSamples);

  auto* paths = new QGridLayout;
  paths->addWidget(new QLabel(Text(kResultLabel), this), 0, 0);
  paths->addWidget(m_resultField, 0, 1);
  paths->addWidget(open, 0, 2);
  paths->addWidget(new QLabel(Text(IDS_PATTERN_FILE), this), 1, 0);
  paths->addWidget(m_patternField, 1, 1);
  paths->addWidget(save, 1, 2);
  paths->addWidget(new QLabel(Text(IDS_METHOD_FILE), this), 2, 0);
  paths->addWidget(m_methodField, 2, 1);
  paths->addWidget(method, 2, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(again);
  bottom->addWidget(m_delete);
  bottom->addWidget(m_print);
  bottom->addWidget(m_ShowAll);
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(paths);
  layout->addWidget(m_List, 1);
  layout->addLayout(bottom);
  resize(720, 420);
  setMinimumSize(480, 300);
  // Needs m_delete and m_print, so it comes after both are made; with no rows it disables them.
  UpdateButtons();
}

CDlgResult::~CDlgResult() = default;

int CDlgResult::RowCount() const { return m_List->topLevelItemCount(); }

void CDlgResult::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* close = platform::DialogItem(this, kCloseId)) close->setFocus();
}

void CDlgResult::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Resizing changes the width of the path fields but not of column 0, so the rows are left out.
  UpdatePathTexts(0, false);
}

void CDlgResult::UpdateButtons() {
  const bool rows = RowCount() > 0;
  m_delete->setEnabled(rows && !m_List->selectedItems().isEmpty());
  m_print->setEnabled(rows);
}

QTreeWidgetItem* CDlgResult::AddRow(unsigned file, int image) {
  auto* item = new QTreeWidgetItem(m_List);
  item->setData(0, kFileRole, file);
  item->setData(0, kImageRole, image);
  item->setIcon(0, RowIcon(this, image));
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// ---- frame operations ----

int CDlgResult::SetFileStatus(const std::string& file, int status) {
  // Updates the row of a known file, or adds name and row for a new one. Sample rows are passed
  // over, so the status lands on a row that stands for the whole file. A known name without such a
  // row is entered once more under a new index.
  for (unsigned i = 0; i < m_set.m_FileNames.size(); ++i) {
    if (m_set.m_FileNames[i] != file) continue;
    // The row that shows this file, found by its item data (the latest one).
    for (int row = RowCount() - 1; row >= 0; --row)
      if (m_List->topLevelItem(row)->data(0, kFileRole).toUInt() == i &&
          !m_List->topLevelItem(row)->data(0, kSampleRole).toBool()) {
        SetRowStatus(row, status);
        return 1;
      }
  }
  m_set.m_FileNames.push_back(file);
  AddRow(static_cast<unsigned>(m_set.m_FileNames.size() - 1), -1);
  SetRowStatus(RowCount() - 1, status);
  UpdatePathTexts(0, true);
  UpdateButtons();
  return 1;
}

void CDlgResult::SetRowStatus(int row, int status) {
  if (row < 0 || row >= RowCount() || status < 1 || status > 4) return;
  QTreeWidgetItem* item = m_List->topLevelItem(row);
  item->setText(2, Text(kStatusText[status - 1]));
  const int image = kStatusImage[status - 1];
  if (image != -2) item->setIcon(0, RowIcon(this, image));
}

int CDlgResult::AddCurrentResults() {
  const int r = m_set.AddCurrentResults();
  UpdateList();
  return r;
}

int CDlgResult::ReplaceCurrentResults() {
  const int r = m_set.ReplaceCurrentResults();
  UpdateList();
  return r;
}

void CDlgResult::Clear() {
  m_set.Clear();
  m_resultField->clear();
  m_patternField->clear();
  m_methodField->clear();
  m_List->clear();
  UpdateButtons();
}

// Rebuilds the rows from m_set: a head row per block and, if samples are shown, a row per entry
// below it. Selection, status texts and rows added by SetFileStatus do not survive this.
void CDlgResult::UpdateList() {
  m_List->clear();
  unsigned shown = 0;
  const auto& s = m_set;
  for (const CResultSet::Block& b : s.Blocks()) {
    QTreeWidgetItem* head = AddRow(b.file, kHeadImage);
    // Bit m is set once method m has a value in the block, and kPlsBit once PLS has one. The loop
    // over the entries runs even when no sample rows are shown, because these bits decide which
    // columns appear.
    unsigned bits = 0;
    for (std::size_t k = b.begin; k < b.end; ++k) {
      QTreeWidgetItem* row = nullptr;
      if (m_bShowAllSamples) {
        row = AddRow(b.file, -1);
        row->setData(0, kSampleRole, true);
        // DeleteSelectedRows reads the sample number back from this text.
        row->setText(1, QString::fromStdString(CFormat(" %u", s.m_SampleNumbers[k])));
      }
      for (int m = 0; m < CResultSet::kMethods; ++m) {
        const double v = s.m_Results[k][static_cast<std::size_t>(m)];
        // Written this way round so that NaN is skipped along with negative values; a test for v <
        // 0 would let NaN through to the cast.
        if (!(v >= 0)) continue;
        bits |= 1u << m;
        if (!row) continue;
        std::string text = s.ClassName(static_cast<int>(v));
        // Method 4 also shows its value as a percentage: 0.9731 gives ":97.31%".
        if (m == 4) text += CFormat(":%0.2f%%", s.m_DfaValues[k] * 100);
        row->setText(m + 3, QString::fromStdString(text));
      }
      // m_Pls may be shorter than m_Results, so its size is checked for each entry.
      if (k < s.m_Pls.size()) {
        std::string pls;
        for (std::size_t j = 0; j < s.m_Pls[k].size(); ++j) {
          const double v = s.m_Pls[k][j];
          if (std::isnan(v)) continue;
          bits |= CResultSet::kPlsBit;
          const std::string name = j < s.m_Descriptors.size() ? s.m_Descriptors[j] : std::string();
          pls += name + CFormat(":%.4f; ", v);
        }
        if (row) row->setText(8, QString::fromStdString(pls));
      }
    }
    shown |= bits;
    // DrawReport passes MoreThanHalf where this passes AtLeastHalf, so list and printout can name
    // different classes for one block.
    const auto sum = s.Summarise(b, CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
    head->setText(1, QString::fromStdString(CFormat("%i-%i", sum.first, sum.last)));
    for (int m = 0; m < CResultSet::kMethods; ++m) {
      if (!(sum.present & (1u << m))) continue;
      const int w = sum.winner[static_cast<std::size_t>(m)];
      std::string text = s.ClassName(w);
      if (m == 4) text += CFormat(":%0.2f%%", (w >= 0 ? sum.dfa : 0.0) * 100);
      head->setText(m + 3, QString::fromStdString(text));
    }
    if (sum.present & CResultSet::kPlsBit) {
      std::string pls;
      for (std::size_t j = 0; j < sum.plsMeans.size() && j < s.m_Descriptors.size(); ++j)
        pls += s.m_Descriptors[j] + CFormat(":%.4f; ", sum.plsMeans[j]);
      head->setText(8, QString::fromStdString(pls));
    }
  }
  UpdatePathTexts(0, true);
  if (RowCount() == 0) Clear();
  for (int c = 3; c <= 8; ++c) {
    // Column 3 is bit 0 and the PLS column 8 is bit 5, so kPlsBit has to be 1 << 5 for that column
    // to appear.
    const unsigned bit = 1u << (c - 3);
    if (shown & bit) {
      if (m_List->columnWidth(c) == 0) m_List->setColumnWidth(c, c == 8 ? 100 : 50);
      // Wide enough for its caption and texts, so nothing is cut off.
      int fit = m_List->header()->sectionSizeHint(c);
      const QFontMetrics metrics(m_List->font());
      for (int row = 0; row < RowCount(); ++row)
        fit = std::max(fit, metrics.horizontalAdvance(m_List->topLevelItem(row)->text(c)) + 12);
      // The width is raised but not lowered here, so a column dragged wider by the user stays that
      // way.
      if (m_List->columnWidth(c) < fit) m_List->setColumnWidth(c, fit);
    } else {
      m_List->setColumnWidth(c, 0);
    }
  }
  ScrollToLastRow();
  UpdateButtons();
}

void CDlgResult::ScrollToLastRow() {
  if (RowCount() > 0) m_List->scrollToItem(m_List->topLevelItem(RowCount() - 1));
}

// Cuts the paths to fit, starting from the full names in m_set, so a wider column brings back what
// was cut before. WIDTH is the new width of column 0, or 0 to ask the list; without ALLROWS the
// three fields alone are updated.
void CDlgResult::UpdatePathTexts(int width, bool allRows) {
  if (allRows && RowCount() > 0) {
    const int pathWidth = (width > 0 ? width : m_List->columnWidth(0)) - 5 - m_List->iconSize().width() - 8;
    const QFontMetrics metrics(m_List->font());
    const TextWidthFunction measure = [&](std::string_view t) {
      return metrics.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<int>(t.size())));
    };
    for (int row = 0; row < RowCount(); ++row) {
      QTreeWidgetItem* item = m_List->topLevelItem(row);
      const unsigned file = item->data(0, kFileRole).toUInt();
      if (file >= m_set.m_FileNames.size()) continue;
      const std::string& path = m_set.m_FileNames[file];
      item->setText(0, QString::fromStdString(CompactPath(path, measure, std::max(pathWidth, 0))));
      item->setToolTip(0, QString::fromStdString(path));
    }
  }
  const std::pair<QLineEdit*, const std::string*> fields[] = {
      {m_resultField, &m_set.m_szResultFile}, {m_patternField, &m_set.m_szPatternFile},
      {m_methodField, &m_set.m_szMethodFile}};
  for (const auto& [f, text] : fields) {
    const QFontMetrics metrics(f->font());
    const TextWidthFunction measure = [&](std::string_view t) {
      return metrics.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<int>(t.size())));
    };
    f->setText(QString::fromStdString(CompactPath(*text, measure, std::max(f->width() - 10, 0))));
    f->setToolTip(QString::fromStdString(*text));
  }
}

// A failed read empties the window. After a successful one the rows are still the old ones until
// the caller runs UpdateList, as OnOpenResultFile does.
bool CDlgResult::ReadResultFile(const std::string& path) {
  if (path.empty()) return false;
  const bool ok = m_set.ReadResultFile(path);
  if (!ok) Clear();
  return ok;
}

bool CDlgResult::WriteResultFile(const std::string& path) { return m_set.WriteResultFile(path); }

// ---- buttons ----

void CDlgResult::OnOpenResultFile() {
  // The last folder may have been removed since, in which case the dialog starts in the program
  // folder.
  const QString start = QString::fromStdString(
      !m_szLastDir.empty() && QDir(QString::fromStdString(m_szLastDir)).exists() ? m_szLastDir : g_szProgramDir);
  const QString path =
      QFileDialog::getOpenFileName(this, Text(IDS_OPEN_TITLE), start, QStringLiteral("Result (*.vez)"));
  if (path.isEmpty()) return;
  if (ReadResultFile(path.toStdString())) {
    m_set.m_szResultFile = path.toStdString();
    UpdateList();
  }
  m_szLastDir = QFileInfo(path).absolutePath().toStdString();
}

void CDlgResult::OnSaveResultFile() {
  const QString start = QString::fromStdString(
      !m_szLastDir.empty() && QDir(QString::fromStdString(m_szLastDir)).exists() ? m_szLastDir : g_szProgramDir);
  QString path = QFileDialog::getSaveFileName(this, QString(), start, QStringLiteral("Result (*.vez)"));
  if (path.isEmpty()) return;
  // "run" becomes "run.vez", while "run.txt" and "run.1" keep the ending they have.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vez");
  if (WriteResultFile(path.toStdString())) {
    m_set.m_szResultFile = path.toStdString();
    UpdatePathTexts(0, false);
  } else {
    platform::MessageBoxId(IDS_SAVE_FAILED);
  }
  m_szLastDir = QFileInfo(path).absolutePath().toStdString();
}

void CDlgResult::OnShowMethod() {
  if (m_set.m_szMethodFile.empty()) return;
  CMethodParams method;
  method.m_nSections = 0x5F;
  if (CDatei::ReadMethodFile(&method, m_set.m_szMethodFile.c_str(), nullptr) <= 0) {
    platform::MessageBoxId(IDS_NO_METHOD);
    return;
  }
  velmora::dataui::ShowMethodReport(method, QString::fromStdString(m_set.m_szMethodFile), this);
}

void CDlgResult::OnAnalyseAgain() { platform::PostFrameMessage(WM_COMMAND, kRunZiradeziCommand, 0); }

void CDlgResult::OnShowAllSamples() {
  m_bShowAllSamples = m_ShowAll->isChecked();
  UpdateList();
}

void CDlgResult::OnDeleteRows() {
  const int selected = static_cast<int>(m_List->selectedItems().size());
  // With all rows selected there is nothing to keep, so Clear empties the set and the path fields
  // as well.
  if (selected < RowCount()) {
    DeleteSelectedRows();
    UpdateList();
  } else {
    Clear();
  }
  UpdateButtons();
}

// Collects what to keep from the rows that are not selected; an entry no such row claims is
// dropped. Rows stand in the order of the entries, and the search relies on that.
void CDlgResult::DeleteSelectedRows() {
  const std::size_t n = m_set.Entries();
  std::vector<bool> keep(n, false);
  std::size_t w = 0;
  for (int row = 0; row < RowCount(); ++row) {
    QTreeWidgetItem* item = m_List->topLevelItem(row);
    if (item->isSelected()) continue;
    const bool head = item->data(0, kImageRole).toInt() == kHeadImage;
    // With samples shown, the sample rows decide entry by entry. A head row selected alone thus
    // deletes nothing.
    if (m_bShowAllSamples && head) continue;
    const unsigned file = item->data(0, kFileRole).toUInt();
    // A sample row holds " 7" and gives 7; a head row holds a range such as "12-20" and gives 12,
    // its first number.
    const unsigned sample = static_cast<unsigned>(platform::CAtoi(item->text(1).toStdString().c_str()));
    // The search goes on behind the last match, so a file and sample that occur twice are matched
    // one after the other. With w = 3, sample 1 of file 0 is looked for from entry 3 on, even if
    // entry 0 has the same pair.
    std::size_t e = w;
    while (e < n && !(m_set.m_FileIndex[e] == file && m_set.m_SampleNumbers[e] == sample)) ++e;
    // A row without an entry, such as one added by SetFileStatus, has nothing to keep.
    if (e == n) continue;
    keep[e] = true;
    w = e + 1;
    if (!m_bShowAllSamples)
      while (w < n && m_set.m_FileIndex[w] == file) keep[w++] = true;  // a head row keeps its block
  }
  m_set.KeepEntries(keep);
  m_resultField->clear();
}

// ---- printing ----

namespace {

// The report's page in tenths of a millimetre, y growing downwards from the
// top of the printable area.
class ReportPainter {
 public:
  // One unit is 1/254 inch, so at 600 dpi the scale is about 2.362 and a page of 4960 by 7015
  // pixels gives a height of 2969. The width loses 200 for a margin of 100 on both sides: 2099 -
  // 200 = 1899.
  ReportPainter(QPainter& p, const QPaintDevice& device) : p_(p) {
    const double scale = device.logicalDpiX() / 254.0;
    p_.scale(scale, device.logicalDpiY() / 254.0);
    width_ = static_cast<int>(device.width() / scale) - 200;
    height_ = static_cast<int>(device.height() / (device.logicalDpiY() / 254.0));
  }
  int W() const { return width_; }
  int H() const { return height_; }

  static QFont Font(int height, bool bold, bool underline = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    // A size in pixels is scaled with the painter, so 35 means 3.5 mm on paper whatever the
    // device; a size in points would follow the resolution twice.
    f.setPixelSize(height);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
  }
  int TextWidth(const QFont& font, const QString& text) const { return QFontMetrics(font, p_.device()).horizontalAdvance(text); }
  // Text with its top at y, its left edge (Left), centre (Center) or right
  // edge (Right) at x.
  void Text(const QFont& font, int x, int y, const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    p_.setFont(font);
    const QFontMetrics m = p_.fontMetrics();
    const int w = m.horizontalAdvance(text);
    const int left = align == Qt::AlignRight ? x - w : align == Qt::AlignHCenter ? x - w / 2 : x;
    // drawText takes the baseline, so the ascent is added to make y the top.
    p_.drawText(QPoint(left, y + m.ascent()), text);
    lastHeight_ = m.height();
  }
  // A path wrapped after a folder separator where it is wider than the page;
  // returns the y of its last line.
  int Path(const QFont& font, int x, int y, const std::string& path) {
    // Looks from the end for the last separator at which the first part still fits, draws that
    // part and calls itself for the rest, 40 units lower. The rest is shorter, so this ends. If no
    // separator helps, the text is drawn in one piece past the edge.
    const QString text = QString::fromStdString(path);
    const int room = width_ - x;
    if (TextWidth(font, text) > room) {
      for (int cut = static_cast<int>(text.size()) - 1; cut > 0; --cut) {
        if (text[cut] != '\\' && text[cut] != '/') continue;
        const QString first = text.left(cut + 1);
        if (TextWidth(font, first) > room) continue;
        Text(font, x, y, first);
        return Path(font, x, y + 40, text.mid(cut + 1).toStdString());
      }
    }
    Text(font, x, y, text);
    return y;
  }
  void Line(int x0, int y0, int x1, int y1) { p_.drawLine(x0, y0, x1, y1); }
  int LastHeight() const { return lastHeight_; }

 private:
  QPainter& p_;
  int width_ = 0, height_ = 0, lastHeight_ = 40;
};

}  // namespace

void CDlgResult::Print() {
  if (RowCount() == 0) {
    platform::MessageBoxId(IDS_NOTHING_TO_PRINT);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Text(57344));
  CPreviewPrintDlg print(&printer, this);
  // Both OK and the preview button accept the dialog; m_nPreview tells them apart.
  if (print.exec() != QDialog::Accepted) return;
  if (!print.m_nPreview) {
    PrintTo(printer);
    return;
  }
  QPrintPreviewDialog dialog(&printer, this);
  // The preview asks for the pages again when its settings change, so the whole report is drawn
  // anew for the printer it passes.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
  dialog.exec();
}

bool CDlgResult::PrintTo(QPagedPaintDevice& device) {
  return DrawReport(device, [&device] { return device.newPage(); });
}

QImage CDlgResult::ReportPage(int dpi) {
  QImage page(static_cast<int>(210 / 25.4 * dpi), static_cast<int>(297 / 25.4 * dpi), QImage::Format_RGB32);
  // ReportPainter derives its scale from the image's resolution, so this must be set before
  // drawing.
  page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
  page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
  page.fill(Qt::white);
  DrawReport(page, [] { return false; });
  return page;
}

// Returns false if there are no rows or the device cannot be painted on. A refused new page ends
// the report early and still returns true, which is how ReportPage gets the first page alone.
bool CDlgResult::DrawReport(QPaintDevice& device, const std::function<bool()>& newPage) {
  if (RowCount() == 0) return false;
  QPainter painter(&device);
  if (!painter.isActive()) return false;
  ReportPainter r(painter, device);
  const int W = r.W(), H = r.H();
  const QFont label = ReportPainter::Font(35, true), value = ReportPainter::Font(35, false),
              table = ReportPainter::Font(35, false), title = ReportPainter::Font(70, true, true);

  r.Text(title, W / 2 + 50, 100, Text(IDS_REPORT_TITLE), Qt::AlignHCenter);
  r.Text(label, 100, 220, Text(IDS_DATE));
  r.Text(value, r.TextWidth(label, Text(IDS_DATE)) + 120, 220, QString::fromStdString(PrintedNow()));
  r.Text(label, W / 2, 220, Text(IDS_SIGNATURE));
  r.Text(label, 100, 300, Text(IDS_PATTERN_FILE));
  int y = r.Path(value, r.TextWidth(label, Text(IDS_PATTERN_FILE)) + 120, 300, m_set.m_szPatternFile);
  // Path returned the y of its last line, so a wrapped path moves the rest down: two lines from
  // 300 return 340, and the next label stands at 380.
  y += 40;
  r.Text(label, 100, y, Text(IDS_METHOD_FILE));
  y = r.Path(value, r.TextWidth(label, Text(IDS_METHOD_FILE)) + 120, y, m_set.m_szMethodFile);
  y += 40;
  std::string channels;
  // Channels are stored from 0 and printed from 1: entries 0, 2 and 5 print as "1,3,6".
  for (int k = 0; k < METHOD_CHANNELS; ++k)
    if (m_set.m_bChannels[k]) channels += CFormat(channels.empty() ? "%i" : ",%i", k + 1);
  r.Text(label, 100, y, Text(IDS_CHANNELS));
  r.Text(value, r.TextWidth(label, Text(IDS_CHANNELS)) + 120, y, QString::fromStdString(channels));
  y += 80;

  for (const CResultSet::Block& b : m_set.Blocks()) {
    // A block needs 300 units of room to start. With H = 2969 a block at y = 2680 goes to the next
    // page, as it would reach 2980.
    if (y + 300 > H) {
      if (!newPage()) break;
      y = 100;
    }
    y += 40;
    r.Text(label, 100, y, Text(IDS_BLOCK_FILE));
    const std::string path = b.file < m_set.m_FileNames.size() ? m_set.m_FileNames[b.file] : std::string();
    y = r.Path(value, r.TextWidth(label, Text(IDS_BLOCK_FILE)) + 120, y, path);
    y += 40;
    const int T = y;
    const auto s = m_set.Summarise(b, CResultSet::Rule::MoreThanHalf, CResultSet::NanMeans::Skip);
    const bool pls = (s.present & CResultSet::kPlsBit) != 0;
    int c = 0;
    for (int m = 0; m < CResultSet::kMethods; ++m)
      if (s.present & (1u << m)) ++c;
    if (pls) c += static_cast<int>(s.plsMeans.size());
    // Without columns there is nothing to divide by; the block then consists of its file path.
    if (c == 0) continue;
    // A tenth of the width goes to the sample range. With W = 1899 and c = 3, w is 1710 / 3 = 570;
    // the columns start at 289 and end at 1999, which is W + 100, the right end of the rule below.
    const int w = (W - W / 10) / c;
    r.Text(label, 120, T, Text(IDS_COL_RANGE));
    r.Text(table, 120, pls ? T + 80 : T + 40, QString::fromStdString(CFormat("%i-%i", s.first, s.last)));
    int x = W / 10 + 100;
    for (int m = 0; m < CResultSet::kMethods; ++m) {
      if (!(s.present & (1u << m))) continue;
      r.Line(x, T, x, T + 80);
      r.Text(label, x + w - 20, T, Text(kMethodLabels[m]), Qt::AlignRight);
      const int winner = s.winner[static_cast<std::size_t>(m)];
      // A winner outside the class names is printed as class 0, and method 4 then shows 0.00%.
      const bool known = winner >= 0 && static_cast<std::size_t>(winner) < m_set.m_ClassNames.size();
      std::string text = m_set.ClassName(known ? winner : 0);
      if (m == 4) text += known ? CFormat(": %0.2f%%", s.dfa * 100) : std::string(": 0.00%");
      r.Text(table, x + w - 20, T + 40, QString::fromStdString(text), Qt::AlignRight);
      x += w;
    }
    if (pls) {
      r.Line(x, T, x, T + 120);
      // The heading is centred between the current x and the right end at W + 100.
      r.Text(label, (W - x) / 2 + x + 50, T, QStringLiteral("PLS"), Qt::AlignHCenter);
      for (std::size_t j = 0; j < s.plsMeans.size(); ++j) {
        x += w;
        const std::string name = j < m_set.m_Descriptors.size() ? m_set.m_Descriptors[j] : std::string();
        r.Text(value, x - 20, T + 40, QString::fromStdString(name), Qt::AlignRight);
        r.Text(table, x - 20, T + 80, QString::fromStdString(CFormat("%.4f", s.plsMeans[j])), Qt::AlignRight);
        if (x < W - 10) r.Line(x, T + 40, x, T + 120);
      }
      y = T + 40;
    }
    y += 40;
    // The rule runs under the headings, at T + 40, or at T + 80 when PLS adds a line of names. It
    // sits lower by half of what a text line exceeds 40: a height of 42 gives 1.
    const int line = y + (r.LastHeight() - 40) / 2;
    r.Line(100, line, W + 100, line);
    y += 40;
  }
  return true;
}
