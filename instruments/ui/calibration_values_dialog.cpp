/*
 * Shows correction factors beside an instrument's own values and lets the operator edit them or
 * take over the instrument's. The dialog works on the caller's matrices through pointers:
 * FillFields turns them into text, the take button copies text between the columns, and ReadBack
 * parses the factor column into the matrix. Until the dialog closes, edits exist only in the
 * fields. Both OK and Cancel read the fields back, and the result of exec tells which was pressed.
 * Rows outside a matrix are disabled and left empty.
 */
#include "instruments/ui/calibration_values_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "instruments/calibration.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"

namespace {

// Control ids per row: label, factor field, instrument value field.
constexpr int kLabelIds[CDlgCalibrationValues::kRows] = {1571, 1574, 1575, 1576, 1577, 1578, 1579, 1580, 1581, 1550};
constexpr int kFactorIds[CDlgCalibrationValues::kRows] = {1591, 1592, 1593, 1594, 1595,
                                                          1596, 1597, 1598, 1599, 1600};
// The first and last ids fall outside the run of the others, so they have to be listed and cannot
// be computed from the row number.
constexpr int kDeviceIds[CDlgCalibrationValues::kRows] = {1572, 1582, 1583, 1584, 1585,
                                                          1586, 1587, 1588, 1589, 1551};
constexpr int kTakeDeviceValuesId = 1590;
constexpr UINT IDB_TAKE_DEVICE_VALUES = 499;
constexpr UINT kRowLabel = 3050;       // "Channel %d"
constexpr UINT kFactorHeading = 3087;  // column of the factors
constexpr UINT kDeviceHeading = 3088;  // column of the instrument's values

// ReadBack parses this text again, so four decimals are what a factor keeps: 1.23456 is shown as
// 1.2346 and comes back as that.
QString ValueText(double v) {
  if (v == 0) return QStringLiteral("0");
  return QString::fromStdString(platform::CFormat("%.4f", v));
}

}  // namespace

CDlgCalibrationValues::CDlgCalibrationValues(NEWMAT::Matrix* factors, const NEWMAT::Matrix* deviceValues,
                                             QWidget* parent)
    : QDialog(parent), m_pFactors(factors), m_pDeviceValues(deviceValues) {
  devui::SetTemplate(this, 474);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(devui::Str(kFactorHeading), this), 0, 1);
  grid->addWidget(new QLabel(devui::Str(kDeviceHeading), this), 0, 3);
  // Grid row 0 holds the headings, so entry i goes to grid row i + 1. Column 2 stays free for the
  // take button, which spans all the rows.
  for (int i = 0; i < kRows; ++i) {
    m_labels[i] = new QLabel(QString::fromStdString(FormatString(kRowLabel, i + 1)), this);
    m_labels[i]->setObjectName(platform::DialogItemName(kLabelIds[i]));
    m_factorFields[i] = new QLineEdit(this);
    m_factorFields[i]->setObjectName(platform::DialogItemName(kFactorIds[i]));
    m_deviceFields[i] = new QLineEdit(this);
    m_deviceFields[i]->setObjectName(platform::DialogItemName(kDeviceIds[i]));
    m_deviceFields[i]->setReadOnly(true);
    grid->addWidget(m_labels[i], i + 1, 0);
    grid->addWidget(m_factorFields[i], i + 1, 1);
    grid->addWidget(m_deviceFields[i], i + 1, 3);
  }
  m_take = devui::IconButton(this, kTakeDeviceValuesId, IDB_TAKE_DEVICE_VALUES, QString());
  grid->addWidget(m_take, 1, 2, kRows, 1);
  connect(m_take, &QPushButton::clicked, this, &CDlgCalibrationValues::OnTakeDeviceValues);

  // The bundle's texts and icons; Qt's own button texts are not translated.
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = devui::IconButton(this, IDOK, 500, devui::Str(9001));
  QPushButton* cancel = devui::IconButton(this, IDCANCEL, 501, devui::Str(9002));
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgCalibrationValues::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgCalibrationValues::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // Has to come last, since it writes to the labels and fields created above.
  FillFields();
}

// Only the upper bound is tested, as the callers count from 1 like NEWMAT. A null matrix or one
// without columns shows no row.
bool CDlgCalibrationValues::FactorShown(int i) const {
  return m_pFactors && i <= m_pFactors->Nrows() && m_pFactors->Ncols() >= 1;
}

// Requires the factor too, so an instrument value without a factor to replace stays hidden.
bool CDlgCalibrationValues::DeviceShown(int i) const {
  return FactorShown(i) && m_pDeviceValues && i <= m_pDeviceValues->Nrows() && m_pDeviceValues->Ncols() >= 1;
}

// Every factor that OK sends is shown, also where the instrument holds no
// value for its channel (an instrument without factors yet).
void CDlgCalibrationValues::FillFields() {
  // With eight factors and four instrument values, rows 1 to 4 show both, rows 5 to 8 the factor
  // alone, and rows 9 and 10 are disabled and empty.
  for (int i = 1; i <= kRows; ++i) {
    const int k = i - 1;
    const bool factor = FactorShown(i), device = DeviceShown(i);
    m_labels[k]->setEnabled(factor);
    m_factorFields[k]->setEnabled(factor);
    m_deviceFields[k]->setEnabled(device);
    m_factorFields[k]->setText(factor ? ValueText((*m_pFactors)(i, 1)) : QString());
    m_deviceFields[k]->setText(device ? ValueText((*m_pDeviceValues)(i, 1)) : QString());
  }
}

// A row without the instrument's value keeps its factor.
void CDlgCalibrationValues::OnTakeDeviceValues() {
  // Copies the text as displayed; the matrix changes later, in ReadBack.
  for (int i = 1; i <= kRows; ++i)
    if (DeviceShown(i)) m_factorFields[i - 1]->setText(m_deviceFields[i - 1]->text());
}

// Only the rows shown are read back: a factor the dialog never showed keeps
// its value instead of becoming 0 from an empty field.
void CDlgCalibrationValues::ReadBack() {
  // The test must be the one FillFields used, so that a row is written exactly when its field was
  // filled; it also keeps the index within the matrix.
  for (int i = 1; i <= kRows; ++i)
    if (FactorShown(i)) (*m_pFactors)(i, 1) = platform::CAtof(m_factorFields[i - 1]->text().toUtf8().constData());
}

void CDlgCalibrationValues::accept() {
  ReadBack();
  QDialog::accept();
}

void CDlgCalibrationValues::reject() {
  ReadBack();
  QDialog::reject();
}

// The dialog keeps the addresses of both matrices, which is sound here because exec returns before
// the references can end.
bool EditCalibrationValuesWithDialog(NEWMAT::Matrix& factors, const NEWMAT::Matrix& deviceValues) {
  CDlgCalibrationValues dlg(&factors, &deviceValues);
  return dlg.exec() == QDialog::Accepted;
}
