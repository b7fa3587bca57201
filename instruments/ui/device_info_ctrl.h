#pragma once
// The device configuration report: a method record listed as styled text,
// one bold red heading per section of the record's mask and one line per
// setting. BuildConfigurationReport makes the runs without widgets;
// CDeviceInfoCtrl writes them into a read-only rich text view.
#include <string>
#include <vector>

#include <QDialog>
#include <QTextEdit>

#include "platform/win_types.h"

class CMethodParams;

struct ReportRun {
  std::string text;  // with its CR LF line ends
  bool heading = false;
  int indentTwips = 0;
};

// The listing of RECORD (null: nothing); KEG (null: none) holds the keg words
// of the keg instrument: words 3, 4 and 5 floats, word 7 an int flag.
std::vector<ReportRun> BuildConfigurationReport(const CMethodParams* record, const DWORD* keg);

class CDeviceInfoCtrl : public QTextEdit {
  Q_OBJECT

 public:
  explicit CDeviceInfoCtrl(QWidget* parent = nullptr);
  // Appends the listing of RECORD.
  void ShowConfiguration(const CMethodParams* record, const DWORD* keg = nullptr);
  const CMethodParams* Record() const { return m_record; }

 private:
  const CMethodParams* m_record = nullptr;
};

// The report dialog: the control on a method record, run modally.
class CReportDlg : public QDialog {
  Q_OBJECT

 public:
  CReportDlg(const CMethodParams* record, QWidget* parent = nullptr);
  CDeviceInfoCtrl* Control() const { return m_ctrl; }

 private:
  CDeviceInfoCtrl* m_ctrl;
};
