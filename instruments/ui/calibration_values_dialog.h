#pragma once
// The calibration values dialog: the factors about to be sent next to the
// values the instrument holds, for ten sensor rows; the factors may be
// edited, or replaced by the instrument's values.
#include <newmat/newmat.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class CDlgCalibrationValues : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRows = 10;
  // Both matrices belong to the caller; factors is edited in place.
  CDlgCalibrationValues(NEWMAT::Matrix* factors, const NEWMAT::Matrix* deviceValues, QWidget* parent = nullptr);

  void FillFields();
  void ReadBack();

 public slots:
  void OnTakeDeviceValues();
  void accept() override;  // OK
  void reject() override;  // Cancel

 private:
  // Whether row i (1-based) shows a factor (within the factors) and the
  // instrument's value (within both matrices).
  bool FactorShown(int i) const;
  bool DeviceShown(int i) const;

  NEWMAT::Matrix* m_pFactors;
  const NEWMAT::Matrix* m_pDeviceValues;
  QLabel* m_labels[kRows] = {};
  QLineEdit* m_factorFields[kRows] = {};
  QLineEdit* m_deviceFields[kRows] = {};
  QPushButton* m_take = nullptr;
};

// The calibration's values editor (AcquisitionPorts::editCalibrationValues):
// the dialog, modal; true on OK.
bool EditCalibrationValuesWithDialog(NEWMAT::Matrix& factors, const NEWMAT::Matrix& deviceValues);
