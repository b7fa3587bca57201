#pragma once
// The rules of the pattern table (rows of channel values with a class and a
// file per row) without its widget: columns and widths, row images and
// marks, the class texts and their replacement, and what counts as a change.
// The table never owns the data it was filled from.
#include <string>
#include <vector>

#include "data/arrays.h"
#include "data/containers.h"

class CPatternTable {
 public:
  // Row images.
  enum Image { kFromData = 0, kEdited = 1, kMarked = 2 };
  enum class ColumnKind { Number, Class, File, Channel };
  struct Column {
    ColumnKind kind;
    int channel;  // Channel columns: 1..n
    int width;
  };
  struct Row {
    std::vector<float> values;
    std::string classText, fileText;
    int number = 0;    // shown in column 0
    int image = kEdited;
    int inserted = 1;  // item data: 1 inserted, 0 filled from data
    bool selected = false;
  };

  static constexpr int kNarrowWidth = 45;
  static constexpr int kWideWidth = 80;
  static constexpr std::size_t kClassTextChars = 29;

  // Rebuilds columns and rows: COUNT rows (at most the matrix's rows), the
  // class text from names[classes[r]] when both are given, the file text
  // from files when given; WIDTHS in column order (45 / 80 beyond them).
  void FillPatterns(const int* count, const CFloatMatrix* values, const CNameArray* names, const CIntVector* classes,
                    const CCharMatrix* files, const int* widths, int nWidths);
  // Inserts below the focused row (at the end without one); returns its index.
  int InsertRow(const std::vector<float>* values, const std::string& classText, const std::string& fileText);

  void SetRowImage(int image, int row);
  void MarkRow(int row) { SetRowImage(kMarked, row); }
  void UnmarkRow(int row);
  void MarkSelectedRows();
  void UnmarkSelectedRows();
  // Column 0 double-clicked: marks a row, or unmarks a marked one.
  void ToggleMark(int row);

  // The end of a class edit with TEXT (cut to 29 characters): a non-empty
  // text that differs from the row's becomes its class text.
  bool EndClassEdit(int row, const std::string& text);
  // The distinct class texts (ignoring case) a class edit offers.
  std::vector<std::string> ClassChoices() const;

  bool IsChanged();
  int GetClassNames(CNameArray& names, bool selectedOnly) const;
  std::string GetClassText(int row) const;
  bool SetClassText(int row, const std::string& text);
  int ReplaceClassText(const char* pattern, const char* replacement, std::vector<int>* changedRows);
  // The widths of the first N columns into the table; true when it held all.
  bool GetColumnWidths(int* widths, int n) const;
  void SetColumnWidth(int column, int width);

  // The rows marked for deletion, 1-based, in table order.
  std::vector<int> GetMarkedRows() const;
  // The rows kept (not marked for deletion).
  int KeptRows() const;
  // Writes the kept rows into the pattern set (classes in the order they
  // first appear, g_nSubstances their count); returns whether the table was
  // modified. The caller checks KeptRows against g_nMaxPatterns first.
  bool StorePatterns();
  // Modified: a class edit, an added row, or a marked row from the set.
  bool Modified() const;

  int ClassColumn() const;  // -1 without class column
  int FileColumn() const;
  const std::vector<Column>& Columns() const { return m_columns; }
  std::vector<Row>& Rows() { return m_rows; }
  const std::vector<Row>& Rows() const { return m_rows; }
  // The text of a cell: the row number, class, file or "%2.4f" value.
  std::string CellText(int row, int column) const;

  int focusRow = -1;
  bool editable = false;

 private:
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  bool m_bChanged = false;
};
