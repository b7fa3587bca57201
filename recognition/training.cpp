/*
 * Turns the measurement sample at the cursor into a pattern of a named class and keeps the
 * descriptor names and reference matrix in step with the bar's value table. FillClassCombo sets
 * the prompt that AddPattern later refuses as a class name, so it has to run first. The values
 * typed for the next pattern live in a one-row matrix owned by the bar. AddPattern copies them
 * into the new pattern's reference row, while added, renamed or removed descriptors reach the
 * globals through OnValueTableNotify.
 */
#include "recognition/training.h"

#include <algorithm>
#include <mutex>

#include "data/file_layer.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "platform/c_locale.h"
#include "platform/language.h"

BYTE g_bTrainingMode = 0;

namespace {

// Prompt and typed class are cut to the same length, so a prompt longer than 30 characters is
// still recognised when it comes back as typed text.
constexpr std::size_t kPromptChars = 30;
constexpr std::size_t kClassChars = 30;
// One place less is used: g_szTrainingClass takes at most 23 characters, while the class list
// keeps up to 30.
constexpr std::size_t kTrainingClassChars = 24;

}  // namespace

// The values go through a second matrix because ReSize would not keep them. Rows are dropped from
// the end: going from 3 to 2 loses row 3.
void ResizeRowsKeeping(NEWMAT::Matrix& m, int rows) {
  NEWMAT::Matrix out(rows, m.Ncols());
  out = 0.0;
  for (int r = 1; r <= std::min(rows, m.Nrows()); ++r)
    for (int c = 1; c <= m.Ncols(); ++c) out(r, c) = m(r, c);
  m = out;
}

// The table works on the addresses of m_Values and m_Names, and the notice function holds this, so
// the object must stay where it was built while the table is in use.
CTrainingRules::CTrainingRules() : m_Values(1, 0), m_ValueTable(&m_Values, &m_Names) {
  m_ValueTable.SetRows({1});
  m_ValueTable.notify = [this](int code, int row) { OnValueTableNotify(code, row); };
}

CTrainingRules::ClassList CTrainingRules::FillClassCombo() {
  ClassList list;
  list.maxEntries = g_nMaxSubstances;
  if (g_nSubstances == 0) {
    m_szPrompt = LoadString(IDS_TRAINING_NO_CLASSES).substr(0, kPromptChars);
    list.entries.push_back(m_szPrompt);
    list.placeholder = true;
  } else {
    m_szPrompt = FormatString(IDS_TRAINING_CLASSES, g_nSubstances).substr(0, kPromptChars);
    // Entry 0 is no class and is skipped; the second bound keeps the loop inside the list if the
    // count is larger than the names present.
    for (int i = 1; i <= g_nSubstances && i < static_cast<int>(g_SubstanceNames.size()); ++i)
      list.entries.push_back(g_SubstanceNames[static_cast<std::size_t>(i)]);
  }
  list.editText = m_szPrompt;
  return list;
}

// The bar reads the cursor sample and writes the pattern set while a run may
// store samples and analyse them against that set on the clock or the reader
// thread: each step runs under MeasurementLock, between two samples.

std::vector<std::string> CTrainingRules::FillValueCombo() const {
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  std::vector<std::string> lines;
  // Before the arrays exist the time and the values are shown as 0.
  const int time = g_pSampleTime ? g_pSampleTime->GetAt(g_nCurSample) : 0;
  lines.push_back(platform::CFormat(" x: %3d sec", time));
  for (int ch = 1; ch <= g_nChannels; ++ch) {
    const double v = g_pMessDaten ? g_pMessDaten->GetAt(g_nCurSample, ch) : 0.0;
    lines.push_back(FormatString(IDS_TRAINING_VALUE, ch, v));
  }
  return lines;
}

// The refusals come before the first write, so a refused call leaves classes, patterns and
// reference unchanged.
UINT CTrainingRules::AddPattern(const std::string& typed, bool valid) {
  const std::string text = typed.substr(0, kClassChars);
  if (!valid || text.empty() || text == m_szPrompt) return IDS_TRAINING_NO_CLASS;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  // The arrays hold g_nMaxPatterns patterns: a full set takes no more.
  if (g_nPatterns >= g_nMaxPatterns || !g_pMusterDaten || !g_pMusterKlasse) return IDS_TRAINING_SET_FULL;
  int klasse = g_SubstanceNames.Find(text, 1);
  // Entry 0 does not count as a hit, so such a result leads to a new class.
  if (klasse < 1) {
    if (g_nSubstances >= g_nMaxSubstances) return IDS_TRAINING_TOO_MANY_CLASSES;
    g_SubstanceNames.push_back(text);
    // The names include entry 0, so the last index is the class number: one class plus the new one
    // gives size 3 and class 2.
    klasse = static_cast<int>(g_SubstanceNames.size()) - 1;
    ++g_nSubstances;
  }
  g_szTrainingClass = text.substr(0, kTrainingClassChars - 1);
  // The count is raised first and then serves as the 1-based row of the new pattern in each array
  // below.
  ++g_nPatterns;
  g_pMusterKlasse->SetAt(klasse, g_nPatterns);
  for (int ch = 1; ch <= g_nChannels; ++ch)
    g_pMusterDaten->SetAt(g_pMessDaten ? g_pMessDaten->GetAt(g_nCurSample, ch) : 0.0f, g_nPatterns, ch);
  if (g_pMusterDatei) g_pMusterDatei->SetString(g_szMessFile.c_str(), g_nPatterns);
  g_bMusterSaved = 0;
  g_bMusterChanged = 0;
  g_bDataChanged = 0;
  if (g_pDescriptorNames && !g_pDescriptorNames->empty() && g_pPlsReference) {
    // The reference rows follow the patterns; a matrix of other columns is
    // brought to the descriptors' count first.
    const int columns = static_cast<int>(g_pDescriptorNames->size());
    if (g_pPlsReference->Ncols() != columns) {
      NEWMAT::Matrix fitted(g_pPlsReference->Nrows(), columns);
      fitted = 0.0;
      for (int r = 1; r <= fitted.Nrows(); ++r)
        for (int c = 1; c <= std::min(columns, g_pPlsReference->Ncols()); ++c) fitted(r, c) = (*g_pPlsReference)(r, c);
      *g_pPlsReference = fitted;
    }
    // Brings the reference to one row per pattern even if it lagged behind: with 4 patterns and 2
    // rows, row 3 becomes zeros and row 4 takes the typed values.
    ResizeRowsKeeping(*g_pPlsReference, g_nPatterns);
    // Descriptors without a column in the bar's values keep the 0 of the new row.
    for (int c = 1; c <= columns && c <= m_Values.Ncols(); ++c) (*g_pPlsReference)(g_nPatterns, c) = m_Values(1, c);
  }
  return 0;
}

// Only the bar's own copies change here, and values typed before are reset to 0. The single row is
// selected again so that typing has a target.
void CTrainingRules::SetDescriptors(const CStringArray& names) {
  m_Names = names;
  m_Values.ReSize(1, static_cast<int>(names.size()));
  m_Values = 0.0;
  m_ValueTable.SetRows({1});
}

// The table has already changed m_Names when the notice arrives: an added or renamed entry is read
// from there, a removed one is known only by its position. Row 0, as in a closing notice, is
// ignored.
void CTrainingRules::OnValueTableNotify(int code, int row) {
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  if (!g_pDescriptorNames || row < 1) return;
  const std::size_t i = static_cast<std::size_t>(row - 1);
  switch (code) {
    case CValueTable::kRenamed:
      if (i < g_pDescriptorNames->size() && i < m_Names.size()) (*g_pDescriptorNames)[i] = m_Names[i];
      break;
    case CValueTable::kAdded:
      if (i >= m_Names.size()) return;
      g_pDescriptorNames->push_back(m_Names[i]);
      if (g_pPlsReference) {
        // The rows are fitted to the patterns before the column is added, so the new column has
        // one zero per pattern.
        if (g_pPlsReference->Nrows() != g_nPatterns) ResizeRowsKeeping(*g_pPlsReference, g_nPatterns);
        AppendZeroColumn(*g_pPlsReference);
      }
      break;
    case CValueTable::kRemoved:
      if (i < g_pDescriptorNames->size()) g_pDescriptorNames->erase(g_pDescriptorNames->begin() + static_cast<long>(i));
      if (g_pPlsReference) RemoveMatrixColumn(*g_pPlsReference, row);
      break;
    // A value set in the table belongs to the next pattern and not to the stored set, so it
    // returns before the flags below are cleared.
    default: return;
  }
  g_bMusterSaved = 0;
  g_bMusterChanged = 0;
}
