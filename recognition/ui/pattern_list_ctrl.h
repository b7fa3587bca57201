#pragma once
// The pattern table: rows of channel values with their class (and file),
// numbered, with a row image for rows from data, added or edited rows and
// rows marked for deletion. Editable tables mark rows by a double-click on
// the number and edit a class in an in-place combo box. The rules live in
// CPatternTable; this is its view.
#include <QTableView>
#include <memory>

#include "recognition/pattern_table.h"

class QComboBox;

namespace velmora::recui {

class PatternTableModel;

class CPatternListCtrl : public QTableView {
  Q_OBJECT

 public:
  // TABLE: the rules the view shows (its own when null; not owned).
  explicit CPatternListCtrl(QWidget* parent = nullptr, CPatternTable* table = nullptr);
  ~CPatternListCtrl() override;

  void FillPatterns(const int* count, const CFloatMatrix* values, const CNameArray* names, const CIntVector* classes,
                    const CCharMatrix* files, const int* widths, int nWidths);
  int InsertRow(const std::vector<float>* values, const std::string& classText, const std::string& fileText);
  void SetRowImage(int image, int row);
  void MarkRow(int row);
  void UnmarkRow(int row);
  void MarkSelectedRows();
  void UnmarkSelectedRows();
  bool EditClass(int row);
  // Ends an open class edit (as the combo losing the focus does).
  void EndClassEdit();
  bool GetColumnWidths(int* widths, int n);
  bool IsEditing() const;
  bool IsChanged();
  int GetClassNames(CNameArray& names, bool selectedOnly);
  std::string GetClassText(int row) const { return m_table.GetClassText(row); }
  bool SetClassText(int row, const std::string& text);
  int ReplaceClassText(const char* pattern, const char* replacement, std::vector<int>* changedRows);

  void SetEditable(bool editable) { m_table.editable = editable; }
  // Shows the table again after its rules changed it.
  void Refresh() { Reset(); }
  // The double-click on a cell (editable tables only).
  void OnDoubleClick(int row, int column);
  CPatternTable& Table() { return m_table; }
  QComboBox* ClassCombo() const { return m_pClassCombo; }

 protected:
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncSelection();
  void Reset();
  // Widths in the tables are in the units of the program's dialog font
  // (5 pixels a digit); the view scales them to its own font.
  double Scale() const;
  int ToPixels(int width) const;
  int FromPixels(int pixels) const;
  void PlaceCombo();

  std::unique_ptr<CPatternTable> m_own;
  CPatternTable& m_table;
  PatternTableModel* m_model;
  QComboBox* m_pClassCombo = nullptr;
  int m_nEditRow = -1;
};

}  // namespace velmora::recui
