/*
 * Keeps an editable table of patterns in memory, from filling it out of the pattern matrices to
 * writing the kept rows into the global pattern set. Each row carries an image and a flag that
 * tells an inserted row from a loaded one. Marking changes only the image, so a marked row stays
 * in the table and can be restored; storing skips it. The change checks combine these two values
 * with a flag set by class edits. Row and column indices count from 0 here, while row numbers,
 * channels and stored patterns count from 1.
 */
#include "recognition/pattern_table.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "data/globals.h"
#include "platform/c_locale.h"
#include "platform/language.h"

void CPatternTable::FillPatterns(const int* count, const CFloatMatrix* values, const CNameArray* names,
                                 const CIntVector* classes, const CCharMatrix* files, const int* widths,
                                 int nWidths) {
  m_bChanged = false;
  m_rows.clear();
  m_columns.clear();
  focusRow = -1;
  if (!values) return;
  // A width belongs to a position, not to a kind of column: without names the file column moves up
  // to position 1 and takes widths[1].
  auto width = [&](std::size_t column, int fallback) {
    return widths && static_cast<int>(column) < nWidths ? widths[column] : fallback;
  };
  m_columns.push_back({ColumnKind::Number, 0, width(0, kNarrowWidth)});
  if (names) m_columns.push_back({ColumnKind::Class, 0, width(m_columns.size(), kWideWidth)});
  if (files) m_columns.push_back({ColumnKind::File, 0, width(m_columns.size(), kWideWidth)});
  const int channels = values->GetColHi() - values->GetColLo() + 1;
  for (int c = 1; c <= channels; ++c) m_columns.push_back({ColumnKind::Channel, c, width(m_columns.size(), kNarrowWidth)});

  const int n = std::min(count ? *count : 0, values->GetRowHi());
  m_rows.reserve(static_cast<std::size_t>(std::max(n, 0)));
  std::vector<float> row(static_cast<std::size_t>(channels));
  for (int r = 1; r <= n; ++r) {
    for (int c = 0; c < channels; ++c) row[static_cast<std::size_t>(c)] = values->GetAt(r, values->GetColLo() + c);
    std::string cls;
    if (names && classes) {
      const int k = classes->GetAt(r);
      if (k >= 0 && k < static_cast<int>(names->size())) cls = (*names)[static_cast<std::size_t>(k)];
    }
    const std::string file = files ? std::string(files->GetString(r)) : std::string();
    const int index = InsertRow(&row, cls, file);
    // InsertRow leaves a new row edited and inserted; both are reset here so that loaded rows do
    // not count as a change. With focusRow at -1 each row is appended, which keeps the order of
    // the data.
    m_rows[static_cast<std::size_t>(index)].image = kFromData;
    m_rows[static_cast<std::size_t>(index)].inserted = 0;
  }
}

int CPatternTable::InsertRow(const std::vector<float>* values, const std::string& classText,
                             const std::string& fileText) {
  Row row;
  row.number = static_cast<int>(m_rows.size()) + 1;
  row.classText = classText;
  row.fileText = fileText;
  if (values) row.values = *values;
  // The focus does not move, so two inserts below focused row 2 both land at index 3, the later
  // one above the earlier. The shown number comes from the row count, not from this position.
  const int at = Valid(focusRow) ? focusRow + 1 : static_cast<int>(m_rows.size());
  m_rows.insert(m_rows.begin() + at, std::move(row));
  return at;
}

void CPatternTable::SetRowImage(int image, int row) {
  if (Valid(row)) m_rows[static_cast<std::size_t>(row)].image = image;
}

void CPatternTable::UnmarkRow(int row) {
  // The flag doubles as the image to return to: 0 is kFromData and 1 is kEdited.
  if (Valid(row)) m_rows[static_cast<std::size_t>(row)].image = m_rows[static_cast<std::size_t>(row)].inserted;
}

void CPatternTable::MarkSelectedRows() {
  for (std::size_t r = 0; r < m_rows.size(); ++r)
    if (m_rows[r].selected) MarkRow(static_cast<int>(r));
}

void CPatternTable::UnmarkSelectedRows() {
  for (std::size_t r = 0; r < m_rows.size(); ++r)
    if (m_rows[r].selected) UnmarkRow(static_cast<int>(r));
}

void CPatternTable::ToggleMark(int row) {
  if (!Valid(row)) return;
  if (m_rows[static_cast<std::size_t>(row)].image == kMarked) UnmarkRow(row);
  else MarkRow(row);
}

bool CPatternTable::EndClassEdit(int row, const std::string& text) {
  const std::string cut = text.substr(0, kClassTextChars);
  if (!Valid(row) || cut.empty() || cut == m_rows[static_cast<std::size_t>(row)].classText) return false;
  m_rows[static_cast<std::size_t>(row)].classText = cut;
  m_bChanged = true;
  return true;
}

std::vector<std::string> CPatternTable::ClassChoices() const {
  std::vector<std::string> choices;
  for (const Row& r : m_rows) {
    const std::string text = r.classText.substr(0, kClassTextChars);
    // Case is ignored here, unlike in GetClassNames: "Ethanol" and "ETHANOL" give one choice,
    // spelled as in the first row that has it.
    const bool known = std::any_of(choices.begin(), choices.end(),
                                   [&](const std::string& c) { return strcasecmp(c.c_str(), text.c_str()) == 0; });
    if (!known) choices.push_back(text);
  }
  return choices;
}

bool CPatternTable::Modified() const {
  return m_bChanged || std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) {
           // Marking a loaded row is a change because storing would drop it. An inserted row that
           // is then marked cancels out, since it did not come from the data.
           return r.image == kEdited || (r.image == kMarked && r.inserted == 0);
         });
}

std::vector<int> CPatternTable::GetMarkedRows() const {
  std::vector<int> marked;
  for (std::size_t r = 0; r < m_rows.size(); ++r)
    if (m_rows[r].image == kMarked) marked.push_back(static_cast<int>(r) + 1);
  return marked;
}

int CPatternTable::KeptRows() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.image != kMarked; }));
}

bool CPatternTable::StorePatterns() {
  const bool modified = Modified();
  constexpr UINT IDS_NO_SUBSTANCE_ENTRY = 4008;
  g_nPatterns = 0;
  // Index 0 is taken by this entry, so classes start at 1 and a search result below 1 means the
  // text is new.
  g_SubstanceNames.assign(1, LoadString(IDS_NO_SUBSTANCE_ENTRY));
  int added = 0;
  for (const Row& r : m_rows) {
    if (r.image == kMarked || g_nPatterns >= g_nMaxPatterns) continue;
    // Only kept rows get a number, so marked rows leave no gap: with the second of three rows
    // marked, the third is stored as pattern 2.
    const int n = ++g_nPatterns;
    int klasse = g_SubstanceNames.Find(r.classText, 1);
    if (klasse < 1) {
      g_SubstanceNames.push_back(r.classText);
      klasse = static_cast<int>(g_SubstanceNames.size()) - 1;
      ++added;
    }
    if (g_pMusterKlasse) g_pMusterKlasse->SetAt(klasse, n);
    if (g_pMusterDatei) g_pMusterDatei->SetString(r.fileText.c_str(), n);
    for (std::size_t c = 0; c < r.values.size(); ++c)
      if (g_pMusterDaten) g_pMusterDaten->SetAt(r.values[c], n, static_cast<int>(c) + 1);
  }
  g_nSubstances = added;
  return modified;
}

// A true result sticks: once a marked or edited row has been seen here, unmarking it does not
// bring back false before the next FillPatterns. Modified looks at the rows afresh each time and
// stores nothing.
bool CPatternTable::IsChanged() {
  if (!m_bChanged) {
    m_bChanged = std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) {
      return r.image == kEdited || (r.image == kMarked && r.inserted == 0);
    });
  }
  return m_bChanged;
}

int CPatternTable::GetClassNames(CNameArray& names, bool selectedOnly) const {
  names.clear();
  for (const Row& r : m_rows) {
    if (selectedOnly && !r.selected) continue;
    if (std::find(names.begin(), names.end(), r.classText) == names.end()) names.push_back(r.classText);
  }
  return static_cast<int>(names.size());
}

std::string CPatternTable::GetClassText(int row) const {
  return Valid(row) && ClassColumn() >= 0 ? m_rows[static_cast<std::size_t>(row)].classText : std::string();
}

bool CPatternTable::SetClassText(int row, const std::string& text) {
  if (!Valid(row) || ClassColumn() < 0) return false;
  m_rows[static_cast<std::size_t>(row)].classText = text;
  return true;
}

int CPatternTable::ReplaceClassText(const char* pattern, const char* replacement, std::vector<int>* changedRows) {
  int changed = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    if (!m_rows[r].selected) continue;
    CWildcardString text(m_rows[r].classText);
    // A replacement that yields the same text is no change: the row is neither counted nor
    // reported, and the table stays unmodified.
    if (!text.Replace(pattern, replacement) || text.text == m_rows[r].classText) continue;
    m_rows[r].classText = text.text;
    m_bChanged = true;
    ++changed;
    if (changedRows) changedRows->push_back(static_cast<int>(r));
  }
  return changed;
}

bool CPatternTable::GetColumnWidths(int* widths, int n) const {
  const int columns = static_cast<int>(m_columns.size());
  // The widths that fit are copied even when the array is too short: with n = 3 and 5 columns,
  // three are written and the result is false.
  for (int i = 0; i < n && i < columns; ++i) widths[i] = m_columns[static_cast<std::size_t>(i)].width;
  return n >= columns;
}

void CPatternTable::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < static_cast<int>(m_columns.size())) m_columns[static_cast<std::size_t>(column)].width = width;
}

int CPatternTable::ClassColumn() const {
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (m_columns[i].kind == ColumnKind::Class) return static_cast<int>(i);
  return -1;
}

int CPatternTable::FileColumn() const {
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (m_columns[i].kind == ColumnKind::File) return static_cast<int>(i);
  return -1;
}

std::string CPatternTable::CellText(int row, int column) const {
  if (!Valid(row) || column < 0 || column >= static_cast<int>(m_columns.size())) return {};
  const Row& r = m_rows[static_cast<std::size_t>(row)];
  const Column& c = m_columns[static_cast<std::size_t>(column)];
  switch (c.kind) {
    case ColumnKind::Number: return std::to_string(r.number);
    case ColumnKind::Class: return r.classText;
    case ColumnKind::File: return r.fileText;
    case ColumnKind::Channel:
      // Channels count from 1 and the values from 0. A row with fewer values than there are
      // channels, such as one inserted without values, shows empty cells for the rest.
      if (c.channel - 1 < static_cast<int>(r.values.size()))
        return platform::CFormat("%2.4f", static_cast<double>(r.values[static_cast<std::size_t>(c.channel - 1)]));
      return {};
  }
  return {};
}
