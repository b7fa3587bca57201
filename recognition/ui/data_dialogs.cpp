/*
 * Shows the current measurement and the pattern set in two dialogs built on one base. The base
 * places the table in the template, connects the report button and handles closing, while the
 * derived classes supply the texts, the table data and the method to report. Column widths live in
 * static arrays, one per dialog kind: Fill passes them to the table, and both ways of closing read
 * them back, so the next dialog opens with them.
 */
#include "recognition/ui/data_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/ui/method_report.h"
#include "platform/c_locale.h"
#include "recognition/ui/pattern_list_ctrl.h"

namespace velmora::recui {
namespace {

constexpr UINT IDD_MEASUREMENT_DATA = 299;
constexpr UINT IDD_PATTERN_DATA = 301;
constexpr int IDC_REPORT = 1039;
// Must match the number of start widths listed in Widths(); a larger count without more values
// would leave the last widths at 0.
constexpr int kMeasurementWidths = 14;
// One less than the 16 of the training dialog, whose table is also given the file names.
constexpr int kPatternWidths = 15;
constexpr BYTE kPatternSection = 0x02;

// The format has to expect a floating point value, such as %5.3f; whole numbers take the overload
// below.
QString Num(const char* format, double v) { return QString::fromStdString(platform::CFormat(format, v)); }
QString Num(int v) { return QString::number(v); }

}  // namespace

// Only the pointer to the widths is kept, so the array must outlive the dialog; the static arrays
// of the derived classes do.
CDataDialogBase::CDataDialogBase(UINT templateId, int tableId, int* widths, int nWidths, QWidget* parent)
    : CTemplateDialog(templateId, parent), m_pWidths(widths), m_nWidths(nWidths), m_nTableId(tableId) {}

// The table is created before Fill because the derived Fill passes data to it. If the template
// lacks the table's place, the texts are filled all the same.
bool CDataDialogBase::OnInitDialog() {
  if (QWidget* place = Item(m_nTableId)) {
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created with the place as parent, so Qt deletes the table together with it.
    m_pTable = new CPatternListCtrl(place);
    layout->addWidget(m_pTable);
  }
  if (auto* report = ItemAs<QAbstractButton>(IDC_REPORT)) {
    // The method can be shown only when the data has a file name; which name counts is decided by
    // the derived class.
    report->setEnabled(HasFile());
    connect(report, &QAbstractButton::clicked, this, [this] { ShowMethod(); });
  }
  Fill();
  return true;
}

void CDataDialogBase::StoreWidths() {
  if (m_pTable) m_pTable->GetColumnWidths(m_pWidths, m_nWidths);
}

// The widths are read before the dialog ends, and Cancel does the same, since they are no edit
// that could be discarded.
void CDataDialogBase::OnOK() {
  StoreWidths();
  EndDialog(IDOK);
}

void CDataDialogBase::OnCancel() {
  StoreWidths();
  EndDialog(IDCANCEL);
}

void CDataDialogBase::SetText(int id, const QString& text) {
  if (auto* label = ItemAs<QLabel>(id)) label->setText(text);
}

void CDataDialogBase::SetPath(int id, const std::string& path) {
  if (auto* label = ItemAs<QLabel>(id)) {
    // The space is the label's width less 20, but at least 200 pixels: a width of 300 gives 280,
    // one of 150 gives 200. The middle is cut, so the start and the file name stay readable, and
    // the tooltip has the whole path.
    const int width = std::max(label->width(), label->minimumWidth()) - 20;
    label->setText(QFontMetrics(label->font()).elidedText(QString::fromStdString(path), Qt::ElideMiddle,
                                                          std::max(width, 200)));
    label->setToolTip(QString::fromStdString(path));
  }
}

// ---- measurement ----

int* CDlgMeasurementData::Widths() {
  static int widths[kMeasurementWidths] = {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45};
  return widths;
}

CDlgMeasurementData::CDlgMeasurementData(QWidget* parent)
    : CDataDialogBase(IDD_MEASUREMENT_DATA, 1187, Widths(), kMeasurementWidths, parent) {}

bool CDlgMeasurementData::HasFile() const { return !g_szMessFile.empty(); }

void CDlgMeasurementData::Fill() {
  SetPath(1193, g_szMessFile);
  SetText(1194, QString::fromStdString(g_szMessCreated));
  SetText(1199, Num("%2.1f", g_fMessVersion));
  SetText(1188, Num(g_nMessStart));
  SetText(1183, Num(g_nMeasChannels));
  SetText(1190, Num(g_nChannels));
  SetText(1197, Num("%5.3f", g_Method.m_fSampleInterval));
  SetText(1182, Num(g_nSamples));
  SetText(1189, Num(g_nMaxDataVectors));
  // Samples have no class and no file of their own, so the three arguments for these are null.
  if (Table()) Table()->FillPatterns(&g_nSamples, g_pMessDaten, nullptr, nullptr, nullptr, m_pWidths, m_nWidths);
}

// Reports the method kept with the measurement, g_MessMethod, while the pattern dialog reports
// g_Method.
void CDlgMeasurementData::ShowMethod() { dataui::ShowMethodReport(g_MessMethod, Dialog()->windowTitle(), Dialog()); }

// ---- pattern set ----

int* CDlgPatternData::Widths() {
  static int widths[kPatternWidths] = {45, 80, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45};
  return widths;
}

CDlgPatternData::CDlgPatternData(QWidget* parent)
    : CDataDialogBase(IDD_PATTERN_DATA, 1196, Widths(), kPatternWidths, parent) {}

bool CDlgPatternData::HasFile() const { return !g_szMusterFile.empty(); }

void CDlgPatternData::Fill() {
  SetPath(1195, g_szMusterFile);
  SetText(1184, Num(g_nPatternChannels));
  SetText(1190, Num(g_nChannels));
  SetText(1185, Num(g_nPatterns));
  SetText(1191, Num(g_nMaxPatterns));
  SetText(1186, Num(g_nSubstances));
  SetText(1192, Num(g_nMaxSubstances));
  SetText(1247, QString::fromStdString(g_szMusterCreated));
  // The classes are given here, but null takes the place of the file names.
  if (Table())
    Table()->FillPatterns(&g_nPatterns, g_pMusterDaten, &g_SubstanceNames, g_pMusterKlasse, nullptr, m_pWidths,
                          m_nWidths);
}

void CDlgPatternData::ShowMethod() {
  // The report takes its sections from the method itself, and g_Method is shared by the program.
  // The selection is therefore set only for this call and put back after the report returns.
  const BYTE sections = g_Method.m_nSections;
  g_Method.m_nSections = kPatternSection;
  dataui::ShowMethodReport(g_Method, Dialog()->windowTitle(), Dialog());
  g_Method.m_nSections = sections;
}

}  // namespace velmora::recui
