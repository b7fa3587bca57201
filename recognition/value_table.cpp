/*
 * Keeps a list of names in step with the columns of a value matrix and lets a set of selected
 * matrix rows be read and written together. Names and the row argument of the methods count from
 * 0, matrix rows and columns from 1, so name i belongs to column i + 1. SetRows decides which rows
 * Values and SetValue work on, and each change is told to the owner after it has been made.
 */
#include "recognition/value_table.h"

#include <algorithm>
#include <cstdio>

#include "data/globals.h"
#include "platform/c_locale.h"

// Copies the other columns into a smaller matrix, closing the gap: without column 2 of 3, column 3
// becomes column 2. A column outside the matrix changes nothing.
void RemoveMatrixColumn(NEWMAT::Matrix& m, int col) {
  const int cols = m.Ncols();
  if (col < 1 || col > cols) return;
  NEWMAT::Matrix out(m.Nrows(), cols - 1);
  for (int r = 1; r <= m.Nrows(); ++r) {
    int k = 1;
    for (int c = 1; c <= cols; ++c)
      if (c != col) out(r, k++) = m(r, c);
  }
  m = out;
}

void AppendZeroColumn(NEWMAT::Matrix& m) {
  NEWMAT::Matrix out(m.Nrows(), m.Ncols() + 1);
  for (int r = 1; r <= m.Nrows(); ++r) {
    for (int c = 1; c <= m.Ncols(); ++c) out(r, c) = m(r, c);
    out(r, m.Ncols() + 1) = 0.0;
  }
  m = out;
}

// Keeps rows from 1 to the matrix height, sorted and without repeats; RowsText relies on that
// order. With 5 matrix rows, 4, 2, 0, 9, 2 becomes 2, 4. Without a matrix the selection is empty.
void CValueTable::SetRows(const std::vector<unsigned>& rows) {
  const unsigned limit = m_pValues ? static_cast<unsigned>(m_pValues->Nrows()) : 0u;
  m_Rows.clear();
  for (unsigned r : rows)
    if (r >= 1 && r <= limit) m_Rows.push_back(r);
  std::sort(m_Rows.begin(), m_Rows.end());
  m_Rows.erase(std::unique(m_Rows.begin(), m_Rows.end()), m_Rows.end());
}

std::string CValueTable::RowsText() const {
  std::string out;
  // Each pass takes one run of consecutive rows from i to j. Rows 1, 2, 3, 7 give "1-3 , 7".
  for (std::size_t i = 0; i < m_Rows.size();) {
    std::size_t j = i;
    while (j + 1 < m_Rows.size() && m_Rows[j + 1] == m_Rows[j] + 1) ++j;
    out += (i == 0 ? "" : " , ") + std::to_string(m_Rows[i]);
    if (j > i) out += "-" + std::to_string(m_Rows[j]);
    i = j + 1;
  }
  return out;
}

std::vector<std::string> CValueTable::Values() const {
  std::vector<std::string> out;
  const int names = m_pNames ? static_cast<int>(m_pNames->size()) : 0;
  for (int j = 1; j <= names; ++j) {
    std::string text;
    if (!m_Rows.empty() && m_pValues && j <= m_pValues->Ncols()) {
      // The comparison is exact, so rows that differ even in unseen decimals give a blank.
      const double first = (*m_pValues)(static_cast<int>(m_Rows[0]), j);
      const bool same = std::all_of(m_Rows.begin(), m_Rows.end(),
                                    [&](unsigned r) { return (*m_pValues)(static_cast<int>(r), j) == first; });
      if (same) {
        text = platform::CFormat("%-5.4f", first);
        // 1234567.5 would need 12 characters in fixed form and is shown as 1.2346e+06.
        if (text.size() > 11) text = platform::CFormat("%-5.4e", first);
      }
    }
    out.push_back(text);
  }
  return out;
}

bool CValueTable::SetValue(int row, const std::string& text) {
  if (m_Rows.empty() || !m_pValues || row < 0 || row >= m_pValues->Ncols()) return false;
  float value = 0;
  int used = 0;
  // The number must use up the whole text: "1.5" passes, "1.5x" and "1.5 " do not. Nothing is
  // written on refusal.
  if (std::sscanf(text.c_str(), "%f%n", &value, &used) != 1 || used != static_cast<int>(text.size())) return false;
  for (unsigned r : m_Rows) (*m_pValues)(static_cast<int>(r), row + 1) = value;
  Tell(kValueSet, row + 1);
  return true;
}

bool CValueTable::Rename(int row, const std::string& name) {
  if (!m_pNames || row < 0 || row >= static_cast<int>(m_pNames->size()) || name.empty()) return false;
  (*m_pNames)[static_cast<std::size_t>(row)] = name;
  Tell(kRenamed, row + 1);
  return true;
}

int CValueTable::Add(const std::string& name) {
  // Name and column are both added before the notice, so the owner finds them matching. Both
  // pointers must be set.
  m_pNames->push_back(name);
  AppendZeroColumn(*m_pValues);
  const int count = static_cast<int>(m_pNames->size());
  Tell(kAdded, count);
  return count;
}

void CValueTable::Remove(int row) {
  if (!m_pNames || row < 0 || row >= static_cast<int>(m_pNames->size())) return;
  RemoveMatrixColumn(*m_pValues, row + 1);
  m_pNames->erase(m_pNames->begin() + row);
  Tell(kRemoved, row + 1);
}

void CValueTable::ResetToClasses() {
  // Names go from the last to the first, so each notice carries the number of the name just
  // removed. The matrix keeps its old columns until ReSize below; only at kReset do names and
  // columns match again.
  for (int i = static_cast<int>(m_pNames->size()); i >= 1; --i) {
    m_pNames->pop_back();
    Tell(kRemoved, i);
  }
  // Entry 0 of the substance names is skipped, and the loop also ends with the array: a count of 3
  // with 3 entries gives names 1 and 2.
  for (int i = 1; i <= g_nSubstances && i < static_cast<int>(g_SubstanceNames.size()); ++i) {
    m_pNames->push_back(g_SubstanceNames[static_cast<std::size_t>(i)]);
    Tell(kAdded, i);
  }
  const int rows = m_pValues->Nrows();
  m_pValues->ReSize(rows, static_cast<int>(m_pNames->size()));
  *m_pValues = 0.0;
  Tell(kReset, 0);
}
