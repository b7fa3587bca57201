/*
 * Lets the operator pick one calibration record out of a calibration file. The model reads the
 * file and keeps the valid records; the dialog mirrors their names in a list and turns the chosen
 * record into a display form that fills a fixed tree. A list row reaches the model through
 * OnSelChange, which also updates the global row number that the next Start selects again. Loading
 * appends, so records already held must be cleared before another file is read. Start has to run
 * after construction, because until then row changes are ignored. The file path goes into the
 * profile on OK and on Cancel.
 */
#include "instruments/ui/calibration_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/app_profile.h"
#include "controls/owner_button.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/ui_services.h"

// A row of the list, not a section number of the file. It becomes -1 when OnSelChange runs with no
// current row, and Clear sets it back to 0.
int g_nLastCalibrationSel = 0;

namespace {
constexpr UINT IDS_NO_CALIBRATION = 354;
constexpr UINT IDS_CALIBRATION_INVALID = 471;
constexpr UINT IDS_NO_DESCRIPTION = 1030;
constexpr UINT IDS_FILE_FILTER = 1421;
constexpr int kListId = 1238;
constexpr int kOpenId = 1510;
constexpr int kTreeId = 904;
constexpr int kDescriptionId = 1512;
const char* const kSection = "Dialogs\\BrowseCalibration";
const char* const kEntry = "LastCalibrationFile";
// Same order as values[] in ViewOf. BuildTree splits it by position: 0 to 4 under the timing node,
// 5 and 6 under the flows, 7 and 8 under the window, so a new value has to be placed in all three.
constexpr UINT kValueLabels[9] = {3020, 3016, 3074, 3018, 3014, 3022, 3024, 3038, 3040};

// The local static is created on the first call, so SetFileChooser does not depend on the order in
// which statics are set up. While the function is empty, OnOpenFile uses the Qt file dialog.
std::function<std::string()>& FileChooser() {
  static std::function<std::string()> chooser;
  return chooser;
}

// Text of nothing but blanks gives an empty string, on which ViewOf relies to put in the
// no-description text.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Numbers with three decimals, whole numbers as integers.
QString Number(double v) {
  // The cast to long long drops the fraction, so equality means a whole number: 2.0 gives "2",
  // while 0.25 differs from 0 and gives "0.250".
  if (v == static_cast<double>(static_cast<long long>(v))) return QString::number(static_cast<long long>(v));
  return QString::fromStdString(platform::CFormat("%.3f", v));
}
}  // namespace

// Sections are tried from 1 upwards until one yields no name, so sections behind an unnamed one
// are not reached. The result counts invalid sections too: with sections 1 to 3 named and 2
// invalid it returns 3, while names, itemData and records grow by two. A missing, unreadable or
// non-regular file gives 0.
int CalibrationBrowserModel::LoadFile(const std::string& path) {
  int count = 0;
  struct stat st {};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0) {
    for (int n = 1;; ++n) {
      CCalibration record;
      const bool valid = record.LoadFile(n, path.c_str());
      if (record.m_strCalibrationName.empty()) break;
      ++count;
      if (!valid) continue;
      names.push_back(record.m_strCalibrationName);
      // Must come before the record is pushed: the size is then the index the record is about to
      // get.
      itemData.push_back(static_cast<int>(records.size()));
      records.push_back(record);
    }
  }
  // Kept even when nothing was loaded, so the file dialog starts from this path and SaveLastFile
  // stores it.
  file = path;
  return count;
}

// The selection goes back to -1 together with the vectors, or GetSelected could return a record of
// the next file that nobody chose. The path stays until LoadFile overwrites it.
void CalibrationBrowserModel::Clear() {
  names.clear();
  itemData.clear();
  records.clear();
  selected = -1;
  g_nLastCalibrationSel = 0;
}

// An index outside the list is stored in the global but leaves the selected record as it was, so
// OnSelChange tests the row itself before showing anything.
void CalibrationBrowserModel::Select(int index) {
  g_nLastCalibrationSel = index;
  if (index >= 0 && index < static_cast<int>(itemData.size())) selected = itemData[index];
}

bool CalibrationBrowserModel::GetSelected(CCalibration& out) const {
  if (selected < 0 || selected >= static_cast<int>(records.size())) return false;
  out = records[selected];
  return true;
}

// The copy goes to out only when the result is 0; out may be null, as in accept, which needs just
// the verdict.
UINT CalibrationBrowserModel::Check(CCalibration* out) const {
  CCalibration copy;
  if (!GetSelected(copy)) return IDS_NO_CALIBRATION;
  if (!copy.IsValid()) return IDS_CALIBRATION_INVALID;
  if (out) *out = copy;
  return 0;
}

std::string CalibrationBrowserModel::Caption(const std::string& base) const {
  return names.empty() ? base : base + " [" + file + "]";
}

CalibrationBrowserModel::View CalibrationBrowserModel::ViewOf(const CCalibration& r) {
  View v;
  v.description = Trim(r.m_strDescription);
  if (v.description.empty()) v.description = LoadString(IDS_NO_DESCRIPTION);
  v.name = r.m_strCalibrationName;
  const CMethodParams& m = r.m_CalMethod;
  const bool measured = m.m_fMeasurementTime > 0 && m.m_nFirst > 0 && m.m_nLast > 0;
  const int type = r.GetType();
  // Types 1 and 2 get their own text only with a measurement time and both window ends above 0.
  // Type 2 with time 60, first 10 and last 50 gives 3082; with last 0 it gives 3086. Other types
  // give 3085.
  v.kind = type == 2 && measured ? 3082 : type == 1 && measured ? 3083 : (type == 1 || type == 2) ? 3086 : 3085;
  v.substance = r.m_strSubstanceName;
  v.concentration = r.m_strSubstanceConcentration;
  const double dt = m.m_fSampleInterval;
  // The entries multiplied by dt are held as numbers of sampling intervals: a pre-sampling of 20
  // at an interval of 0.5 shows as 10. The flush time is taken as it is.
  const double values[9] = {m.m_fFlushTime,
                            m.m_maxDurchlaufAuto * dt,
                            m.m_fPreSamplingTime * dt,
                            m.m_fMeasurementTime * dt,
                            dt,
                            m.m_fChamberFlow,
                            m.m_fInjectionFlow,
                            static_cast<double>(m.m_nFirst),
                            static_cast<double>(m.m_nLast)};
  std::copy(std::begin(values), std::end(values), v.values);
  // The cap of ten matches the arrays of View and the tree's rows. NEWMAT counts rows and columns
  // from 1, hence i - 1 for the arrays. A matrix without columns counts as zeros, which are not
  // shown.
  v.references = std::min(10, r.m_Reference.Nrows());
  for (int i = 1; i <= v.references; ++i) {
    const double value = r.m_Reference.Ncols() >= 1 ? r.m_Reference(i, 1) : 0;
    v.reference[i - 1] = value;
    v.shown[i - 1] = value > 0;
  }
  return v;
}

// ---- dialog ----

void CDlgCalibrationBrowser::SetFileChooser(std::function<std::string()> chooser) { FileChooser() = std::move(chooser); }

CDlgCalibrationBrowser::CDlgCalibrationBrowser(QWidget* parent) : QDialog(parent) {
  devui::SetTemplate(this, 473);
  setSizeGripEnabled(true);
  // Read before a load puts the file name into the title; LoadFile and ClearRecords build on this
  // bare caption.
  m_caption = windowTitle();
  m_list = devui::Named(new QListWidget(this), kListId);
  m_description = devui::Named(new QLabel(this), kDescriptionId);
  m_description->setWordWrap(true);
  m_description->setFrameShape(QFrame::StyledPanel);
  m_description->setMinimumHeight(48);
  m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_tree = devui::Named(new QTreeWidget(this), kTreeId);
  m_tree->setColumnCount(2);
  m_tree->setHeaderHidden(true);
  auto* ok = devui::IconButton(this, IDOK, 496, devui::Str(9001));
  auto* open = devui::IconButton(this, kOpenId, 448, devui::Str(kOpenId));
  auto* cancel = devui::IconButton(this, IDCANCEL, 501, devui::Str(9002));
  connect(ok, &QPushButton::clicked, this, &CDlgCalibrationBrowser::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgCalibrationBrowser::reject);
  connect(open, &QPushButton::clicked, this, &CDlgCalibrationBrowser::OnOpenFile);
  // Start sets a row while m_initialised is still false and then calls OnSelChange itself, so the
  // record is shown once.
  connect(m_list, &QListWidget::currentRowChanged, this, [this] {
    if (m_initialised) OnSelChange();
  });
  auto* left = new QVBoxLayout;
  left->addWidget(m_list, 1);
  left->addWidget(m_description);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 2);
  auto* openColumn = new QVBoxLayout;
  openColumn->addWidget(open);
  openColumn->addStretch();
  columns->addLayout(openColumn);
  columns->addWidget(m_tree, 3);
  auto* row = new QHBoxLayout;
  row->addWidget(ok);
  row->addStretch();
  row->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(row);
  resize(760, 440);
  // Comes after resize, so that a restored placement wins over the fixed size; the destructor
  // saves under the same key.
  devui::RestorePlacement(this, "Dialogs\\CalibrationBrowser");
  BuildTree();
}

CDlgCalibrationBrowser::~CDlgCalibrationBrowser() { devui::SavePlacement(this, "Dialogs\\CalibrationBrowser"); }

// Creates the nodes once. ShowRecord and ClearRecords go through the pointers stored here, so this
// must run before either. ItemIsEnabled alone keeps the nodes from being selected or edited.
void CDlgCalibrationBrowser::BuildTree() {
  auto item = [](QTreeWidgetItem* parent, const QString& label) {
    auto* it = new QTreeWidgetItem(parent, QStringList{label, QString()});
    it->setFlags(Qt::ItemIsEnabled);
    return it;
  };
  m_root = new QTreeWidgetItem(m_tree, QStringList{QStringLiteral("Calibration Method Name"), QString()});
  m_root->setFlags(Qt::ItemIsEnabled);
  m_kind = item(m_root, devui::Str(3084));
  m_substance = item(m_root, devui::Str(3080));
  m_concentration = item(m_root, devui::Str(3081));
  QTreeWidgetItem* timing = item(m_root, devui::Str(3012));
  for (int i = 0; i < 5; ++i) m_values[i] = item(timing, devui::Str(kValueLabels[i]));
  QTreeWidgetItem* flows = item(m_root, devui::Str(3032));
  for (int i = 5; i < 7; ++i) m_values[i] = item(flows, devui::Str(kValueLabels[i]));
  QTreeWidgetItem* window = item(m_root, devui::Str(3036));
  for (int i = 7; i < 9; ++i) m_values[i] = item(window, devui::Str(kValueLabels[i]));
  QTreeWidgetItem* references = item(m_root, devui::Str(3061));
  for (int i = 0; i < 10; ++i) {
    QString label = devui::Str(3050);
    // A text with a placeholder is formatted with the number; one without gets it appended, so a
    // plain "Ref" would become "Ref 3" in the third row.
    label = label.contains('%') ? QString::fromStdString(FormatString(3050, i + 1))
                                : label + QStringLiteral(" %1").arg(i + 1);
    m_references[i] = item(references, label);
  }
  m_tree->expandAll();
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

// The remembered row may lie beyond the end of a shorter list; then no row is selected and the
// dialog opens without a record.
void CDlgCalibrationBrowser::Start() {
  LoadFile(velmora::controls::GetProfileString(kSection, kEntry, ""));
  if (g_nLastCalibrationSel < m_list->count()) m_list->setCurrentRow(g_nLastCalibrationSel);
  OnSelChange();
  m_initialised = true;
}

// Rows and model entries stay in step only if ClearRecords runs before a second load. Signals are
// blocked so that OnSelChange cannot run on a half-filled list.
int CDlgCalibrationBrowser::LoadFile(const std::string& path) {
  const int count = m_model.LoadFile(path);
  const QSignalBlocker block(m_list);
  for (const std::string& name : m_model.names) m_list->addItem(QString::fromStdString(name));
  setWindowTitle(QString::fromStdString(m_model.Caption(m_caption.toStdString())));
  return count;
}

// The signals are blocked first: clearing the list changes its current row, and OnSelChange would
// then run while the model still holds the old records.
void CDlgCalibrationBrowser::ClearRecords() {
  const QSignalBlocker block(m_list);
  m_list->clear();
  m_description->clear();
  setWindowTitle(m_caption);
  m_model.Clear();
  m_root->setText(1, QString());
  for (QTreeWidgetItem* it : {m_kind, m_substance, m_concentration}) it->setText(1, QString());
  for (QTreeWidgetItem* it : m_values) it->setText(1, QString());
  for (QTreeWidgetItem* it : m_references) {
    it->setText(1, QString());
    it->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
  }
}

void CDlgCalibrationBrowser::OnSelChange() {
  const int index = m_list->currentRow();
  m_model.Select(index);
  if (index >= 0 && m_model.selected >= 0) ShowRecord(CCalibration(m_model.records[m_model.selected]));
}

void CDlgCalibrationBrowser::ShowRecord(const CCalibration& record) {
  const CalibrationBrowserModel::View v = CalibrationBrowserModel::ViewOf(record);
  m_description->setText(QString::fromStdString(v.description));
  m_root->setText(1, QString::fromStdString(v.name));
  m_kind->setText(1, devui::Str(v.kind));
  m_substance->setText(1, QString::fromStdString(v.substance));
  m_concentration->setText(1, QString::fromStdString(v.concentration));
  for (int i = 0; i < 9; ++i) m_values[i]->setText(1, Number(v.values[i]));
  const QColor normal = palette().color(QPalette::Active, QPalette::Text);
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  // All ten rows are rewritten, also those beyond the record's references, so nothing of the
  // record shown before remains.
  for (int i = 0; i < 10; ++i) {
    const bool shown = i < v.references && v.shown[i];
    m_references[i]->setText(1, shown ? Number(v.reference[i]) : QString());
    m_references[i]->setForeground(0, shown ? normal : grey);
    m_references[i]->setForeground(1, shown ? normal : grey);
  }
}

void CDlgCalibrationBrowser::OnOpenFile() {
  std::string path;
  if (FileChooser()) {
    path = FileChooser()();
  } else {
    path = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(m_model.file),
                                        devui::Str(IDS_FILE_FILTER))
               .toStdString();
  }
  // A cancelled choice leaves the present list and selection untouched.
  if (path.empty()) return;
  ClearRecords();
  LoadFile(path);
  // The row is set silently because OnSelChange is called below in either case; with an empty list
  // it finds row -1 and shows no record.
  if (m_list->count() > 0) {
    const QSignalBlocker block(m_list);
    m_list->setCurrentRow(0);
  }
  OnSelChange();
}

void CDlgCalibrationBrowser::SaveLastFile() const { velmora::controls::WriteProfileString(kSection, kEntry, m_model.file); }

// A message leaves the dialog open and the profile unwritten, so after OK the selected record
// exists and has passed IsValid.
void CDlgCalibrationBrowser::accept() {
  const UINT message = m_model.Check(nullptr);
  if (message) {
    platform::MessageBoxId(message, MB_ICONEXCLAMATION);
    return;
  }
  SaveLastFile();
  QDialog::accept();
}

void CDlgCalibrationBrowser::reject() {
  SaveLastFile();
  QDialog::reject();
}
