#pragma once
// The calibration browser: the valid calibrations of a calibration file by
// name, the selected one shown in a read-only property tree; OK hands it to
// the calibration command. CalibrationBrowserModel holds the rules without
// widgets.
#include <string>
#include <vector>

#include <QDialog>

#include "instruments/calibration.h"
#include "platform/win_types.h"

class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The list entry selected last; kept while the program runs.
extern int g_nLastCalibrationSel;

class CalibrationBrowserModel {
 public:
  // Lists the valid sections of the file; the count of named sections.
  int LoadFile(const std::string& path);
  void Clear();
  // The list entry INDEX selected (g_nLastCalibrationSel follows it).
  void Select(int index);
  // 0, or the message that keeps the dialog open (354 none, 471 not valid).
  UINT Check(CCalibration* out) const;
  bool GetSelected(CCalibration& out) const;
  std::string Caption(const std::string& base) const;

  struct View {
    std::string description, name, substance, concentration;
    UINT kind = 0;
    double values[9] = {};  // flush, zero-point, pre-sampling, measurement, interval, chamber, injection, first, last
    int references = 0;     // reference values shown (above 0) are marked in shown[]
    double reference[10] = {};
    bool shown[10] = {};
  };
  static View ViewOf(const CCalibration& record);

  std::vector<std::string> names;
  std::vector<int> itemData;  // record index of each entry
  std::vector<CCalibration> records;
  int selected = -1;
  std::string file;
};

class CDlgCalibrationBrowser : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgCalibrationBrowser(QWidget* parent = nullptr);
  ~CDlgCalibrationBrowser() override;
  // The initialisation: the last file loaded, the last entry selected.
  void Start();
  int LoadFile(const std::string& path);
  bool GetSelected(CCalibration& out) const { return m_model.GetSelected(out); }
  void OnSelChange();
  void OnOpenFile();
  CalibrationBrowserModel& Model() { return m_model; }
  QListWidget* List() const { return m_list; }
  QTreeWidget* Tree() const { return m_tree; }
  // The file chooser (a test may answer for it): the chosen path or "".
  static void SetFileChooser(std::function<std::string()> chooser);

 public slots:
  void accept() override;
  void reject() override;

 private:
  void BuildTree();
  void ClearRecords();
  void ShowRecord(const CCalibration& record);
  void SaveLastFile() const;

  CalibrationBrowserModel m_model;
  QString m_caption;
  QListWidget* m_list = nullptr;
  QLabel* m_description = nullptr;
  QTreeWidget* m_tree = nullptr;
  QTreeWidgetItem* m_root = nullptr;
  QTreeWidgetItem* m_kind = nullptr;
  QTreeWidgetItem* m_substance = nullptr;
  QTreeWidgetItem* m_concentration = nullptr;
  QTreeWidgetItem* m_values[9] = {};
  QTreeWidgetItem* m_references[10] = {};
  bool m_initialised = false;
};
