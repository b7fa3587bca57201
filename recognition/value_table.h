#pragma once
// The rules of the name/value table without its window: descriptor names
// with a matrix of one column per name and one row per pattern, the
// selected rows whose common value each name shows, and the edits, each
// told to the owner as a notice (code, row or index) in the order the
// owner must apply them.
#include <newmat/newmat.h>

#include <functional>
#include <string>
#include <vector>

#include "data/containers.h"

class CValueTable {
 public:
  // Notice codes (the wParam of the window's message to its owner).
  enum Notice { kReset = 0, kRenamed = 1, kAdded = 2, kRemoved = 3, kValueSet = 4 };
  using Notify = std::function<void(int code, int row)>;

  CValueTable(NEWMAT::Matrix* values, CStringArray* names) : m_pValues(values), m_pNames(names) {}

  Notify notify;  // the owner; nothing is told while it is empty

  // A sorted copy without duplicates of the rows inside 1..rows of the matrix.
  void SetRows(const std::vector<unsigned>& rows);
  const std::vector<unsigned>& Rows() const { return m_Rows; }
  // "1-5 , 7": the selection as ranges.
  std::string RowsText() const;
  // Column 0 of each name: the value the selected rows share ("%-5.4f", or
  // "%-5.4e" when that is longer than 11 characters); empty when none is
  // selected or two differ.
  std::vector<std::string> Values() const;

  // A typed value for row ROW (0-based name); false (nothing changes) for a
  // text that is not one whole number, or while no rows are selected.
  bool SetValue(int row, const std::string& text);
  bool Rename(int row, const std::string& name);
  // Appends NAME with a column of zeros; the new count.
  int Add(const std::string& name);
  void Remove(int row);
  // The names become the substance classes 1..g_nSubstances, the matrix
  // their zeroed columns.
  void ResetToClasses();

  NEWMAT::Matrix* Matrix() const { return m_pValues; }
  CStringArray* Names() const { return m_pNames; }

 private:
  void Tell(int code, int row) {
    if (notify) notify(code, row);
  }
  NEWMAT::Matrix* m_pValues;
  CStringArray* m_pNames;
  std::vector<unsigned> m_Rows;
};

// Removes column COL (1-based) of M, joining the columns around it.
void RemoveMatrixColumn(NEWMAT::Matrix& m, int col);
// Appends a column of zeros to M.
void AppendZeroColumn(NEWMAT::Matrix& m);
