#pragma once
// The classification result window: a modeless window of the main frame that
// collects the results of the classified measurement files (one block per
// classification of a file), lists a head row per block with the winning
// class per method and the PLS means, on request a row per sample, opens,
// saves and prints its blocks, and marks the progress of a measurement list
// run per file.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <functional>
#include <string>

#include "recognition/result_set.h"

class QCheckBox;
class QLineEdit;
class QPagedPaintDevice;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgResult : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgResult(QWidget* parent = nullptr);
  ~CDlgResult() override;

  // ---- for the frame ----
  // Marks the row of the file with a status 1..4; a file not yet listed gets
  // a status row. Returns non-zero.
  int SetFileStatus(const std::string& file, int status);
  void SetRowStatus(int row, int status);
  int ReplaceCurrentResults();
  int AddCurrentResults();
  void UpdateList();
  void Clear();
  bool ReadResultFile(const std::string& path);
  bool WriteResultFile(const std::string& path);
  // The print dialog, then the report on the printer chosen.
  void Print();
  // Draws the report on a paged device (a printer or a PDF file); false when
  // the list is empty.
  bool PrintTo(QPagedPaintDevice& device);
  // The report's first page, drawn on an A4 image of dpi dots per inch.
  QImage ReportPage(int dpi);
  void ScrollToLastRow();

  // ---- buttons ----
  void OnOpenResultFile();
  void OnSaveResultFile();
  void OnShowMethod();
  void OnAnalyseAgain();
  void OnShowAllSamples();
  void OnDeleteRows();

  CResultSet& Set() { return m_set; }
  QTreeWidget* List() const { return m_List; }
  int RowCount() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* AddRow(unsigned file, int image);
  void DeleteSelectedRows();
  void UpdatePathTexts(int width, bool allRows);
  void UpdateButtons();
  // The report; newPage starts the next page (false: no more pages).
  bool DrawReport(QPaintDevice& device, const std::function<bool()>& newPage);

  QTreeWidget* m_List = nullptr;
  QCheckBox* m_ShowAll = nullptr;
  bool m_bShowAllSamples = false;
  std::string m_szLastDir;
  QLineEdit* m_resultField = nullptr;
  QLineEdit* m_patternField = nullptr;
  QLineEdit* m_methodField = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_print = nullptr;
  CResultSet m_set;
};

// The frame's result window: made on first use as a child of parent (the
// main frame) and gone with it.
CDlgResult* ResultWindow(QWidget* parent);
// The window if it exists (null otherwise).
CDlgResult* ExistingResultWindow();
