/*
 * Edits the pattern set through a table and working copies, and fills that table from measurement
 * files. Fill loads the table, notices of the value table mark what was changed, and OnOK writes
 * the table, names and reference back in one step under MeasurementLock. Automatic training reads
 * one file after another into the global measurement, locates the pattern and inserts its samples
 * as table rows, so they reach the set only through OnOK. Because each read replaces the current
 * measurement, that is put aside first and brought back at the end.
 */
#include "recognition/training_edit.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/method_codes.h"
#include "instruments/acquisition_state.h"
#include "instruments/messung.h"
#include "platform/language.h"
#include "platform/temp_file.h"
#include "platform/ui_services.h"
#include "recognition/training.h"

// ---- the training dialog ----

CTrainingEdit::CTrainingEdit(NEWMAT::Matrix* reference, CStringArray* callerNames)
    : valueTable(&R, &names), m_pReference(reference), m_pNames(callerNames) {
  // The value table already holds the addresses of R and names, so the caller's data is copied
  // into these two objects and edits stay local until OnOK.
  if (reference) R = *reference;
  if (callerNames) names = *callerNames;
  table.editable = true;
  valueTable.notify = [this](int code, int) { OnValueTableChanged(code); };
}

// One array serves all dialogs of the program run, so widths stored by one are used by the next.
int* CTrainingEdit::KeptWidths() {
  static int widths[kKeptWidths] = {45, 80, 80, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45};
  return widths;
}

// The pattern set is read and stored under MeasurementLock: a run may analyse
// against it (and replace drifted patterns) on the clock or the reader thread.
void CTrainingEdit::Fill() {
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  table.FillPatterns(&g_nPatterns, g_pMusterDaten, &g_SubstanceNames, g_pMusterKlasse, g_pMusterDatei, KeptWidths(),
                     kKeptWidths);
}

// Table rows count from 0, the value table's rows from 1: selected rows 0 and 2 give 1 and 3.
std::vector<unsigned> CTrainingEdit::SelectedRows() const {
  std::vector<unsigned> rows;
  for (std::size_t r = 0; r < table.Rows().size(); ++r)
    if (table.Rows()[r].selected) rows.push_back(static_cast<unsigned>(r) + 1);
  return rows;
}

// A rename touches only the names and a set value only the reference. Added or removed names touch
// both, and they go on to the row check below, as does code 0 after automatic training.
void CTrainingEdit::OnValueTableChanged(int code) {
  m_bAnyChange = true;
  if (code == CValueTable::kRenamed) {
    m_bNamesChanged = true;
    return;
  }
  if (code == CValueTable::kValueSet) {
    m_bReferenceChanged = true;
    return;
  }
  if (code == CValueTable::kAdded || code == CValueTable::kRemoved) m_bNamesChanged = m_bReferenceChanged = true;
  // New table rows get reference rows: 1 where the row's class is the descriptor.
  const int rows = static_cast<int>(table.Rows().size());
  // R can have fewer rows than the table, since rows are inserted there without touching R. It
  // only grows here; rows marked for deletion are taken out in OnOK.
  if (R.Nrows() < rows) {
    const int old = R.Nrows();
    NEWMAT::Matrix grown(rows, static_cast<int>(names.size()));
    grown = 0.0;
    for (int r = 1; r <= old; ++r)
      for (int c = 1; c <= std::min(R.Ncols(), grown.Ncols()); ++c) grown(r, c) = R(r, c);
    // With the names Tea and Milk, a new row of class Tea gets 1 and 0; a class that matches no
    // descriptor gets only zeros.
    for (int r = old + 1; r <= rows; ++r)
      for (int c = 1; c <= grown.Ncols(); ++c)
        grown(r, c) = table.Rows()[static_cast<std::size_t>(r - 1)].classText == names[static_cast<std::size_t>(c - 1)]
                          ? 1.0
                          : 0.0;
    R = grown;
  }
  m_bReferenceChanged = true;
}

UINT CTrainingEdit::OnOK() {
  // Nothing is stored when the kept rows do not fit the pattern set.
  if (table.KeptRows() > g_nMaxPatterns) return IDS_TOO_MANY_PATTERNS;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  // The marks are fetched before the table is stored, because they name the rows as numbered
  // during the edit, which is also how R is numbered.
  const std::vector<int> marked = table.GetMarkedRows();
  const bool modified = table.StorePatterns();
  if (modified && !marked.empty() && R.Nrows() > 0) {
    // Only marks that lie within R are counted: with 3 reference rows and marks 2 and 5, two rows
    // are kept.
    NEWMAT::Matrix kept(std::max(0, R.Nrows() - static_cast<int>(std::count_if(marked.begin(), marked.end(), [&](int m) {
                                                   return m <= R.Nrows();
                                                 }))),
                        R.Ncols());
    int k = 0;
    // Rows not marked move up in order, so with row 2 marked, old row 3 becomes row 2 and still
    // belongs to the same pattern.
    for (int r = 1; r <= R.Nrows(); ++r) {
      if (std::find(marked.begin(), marked.end(), r) != marked.end()) continue;
      ++k;
      for (int c = 1; c <= R.Ncols(); ++c) kept(k, c) = R(r, c);
    }
    R = kept;
    m_bReferenceChanged = true;
  }
  // The set stays saved only if it was so before and the table was not modified; names or
  // reference values given back clear this again below.
  const BYTE saved = g_bMusterSaved && !modified ? 1 : 0;
  g_bMusterSaved = g_bMusterChanged = saved;
  if (m_bNamesChanged && m_pNames) {
    *m_pNames = names;
    g_bMusterSaved = g_bMusterChanged = 0;
  }
  // The reference goes back only if the caller gave both a matrix and names. A model computed from
  // the old values no longer counts as valid.
  if (HasReference() && m_bReferenceChanged) {
    *m_pReference = R;
    g_bMusterSaved = g_bMusterChanged = 0;
    g_bPlsModelValid = 0;
  }
  return 0;
}

// ---- automatic training ----

void CAutomaticTraining::LoadFromMethod() {
  procedure = g_Method.m_nProcedure;
  first = static_cast<unsigned>(g_Method.m_nFirst);
  last = static_cast<unsigned>(g_Method.m_nLast);
  range = static_cast<unsigned>(g_Method.m_nRange);
  offset = g_Method.m_nOffset;
  threshold = g_Method.m_fThresholdValue;
}

// Both ends belong to the range: first 3 and last 7 give 5 samples. Other procedures keep the
// range and offset they have.
void CAutomaticTraining::UpdateTimeRange() {
  if (procedure != PROCEDURE_TIME_RANGE) return;
  range = last - first + 1;
  offset = 0;
}

// The search covers paths added in the same call, so a path given twice is listed once.
void CAutomaticTraining::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (std::find(files.begin(), files.end(), p) == files.end()) files.push_back(p);
}

CAutomaticTraining::Result CAutomaticTraining::Train(CPatternTable& table, const Box& box) {
  Result result;
  UpdateTimeRange();
  if (first > last) {
    result.stop = IDS_FIRST_AFTER_LAST;
    box(result.stop, LoadString(result.stop), MB_OK | MB_ICONEXCLAMATION);
    return result;
  }
  // The method is written only when a setting differs. A stored last sample of 0x7FFFFFFF does not
  // count as a difference by itself.
  if (procedure != g_Method.m_nProcedure || static_cast<int>(first) != g_Method.m_nFirst ||
      static_cast<int>(range) != g_Method.m_nRange || offset != g_Method.m_nOffset ||
      (static_cast<int>(last) != g_Method.m_nLast && g_Method.m_nLast != 0x7FFFFFFF)) {
    g_Method.m_nProcedure = procedure;
    g_Method.m_nFirst = static_cast<int>(first);
    g_Method.m_nRange = static_cast<int>(range);
    g_Method.m_nLast = static_cast<int>(last);
    g_Method.m_nOffset = offset;
    g_Method.m_fThresholdValue = threshold;
  }
  const std::string cls = className.substr(0, 23);
  // Without a class or files the result has neither ran nor a stop message, and no box is shown.
  if (cls.empty() || files.empty()) return result;

  // The current measurement is put aside; an unsaved one goes to a private
  // temporary file first, and the run stops when that cannot be written.
  const std::string file = g_szMessFile;
  // Name, saved flag and cursor are noted before the first read, as reading the training files
  // replaces the measurement they belong to.
  const BYTE saved = g_bMessSaved;
  const int cursor = g_nCurSample;
  // Declared outside the block below so that the temporary file is still there when the
  // measurement is read back at the end.
  platform::TempFile temp;
  if (!saved) {
    temp = platform::TempFile("velmor", ".tmp");
    if (!temp.ok() || CDatei::WriteMeasurementFile(temp.path().c_str(), false) != 0) {
      result.stop = IDS_NO_TEMPORARY_FILE;
      box(result.stop, LoadString(result.stop), MB_OK | MB_ICONSTOP);
      return result;
    }
    // Name and flag are set again so that writing to the temporary path does not count as saving
    // the measurement.
    g_szMessFile = file;
    g_bMessSaved = saved;
  }
  result.ran = true;

  // Going backwards lets a finished file be erased without moving those still to come.
  for (int i = static_cast<int>(files.size()) - 1; i >= 0; --i) {
    // A copy, because the list entry may be erased while the path is still needed for the row's
    // file name.
    const std::string path = files[static_cast<std::size_t>(i)];
    int rc = CDatei::ReadMeasurementFile(path.c_str());
    // A file that is not in the current format gets a second chance with the older reader, if one
    // is installed.
    if (rc == MEAS_ERR_NOT_MEAS_FILE) {
      const auto& old = OldMeasurementFileReader();
      rc = old && old(path.c_str()) == 0 ? 0 : MEAS_ERR_NOT_MEAS_FILE;
    }
    if (rc < 0) {
      // Nothing is located in what a failed read left.
      box(IDS_FILE_NOT_READ, FormatString(IDS_FILE_NOT_READ, path.c_str()), MB_OK | MB_ICONEXCLAMATION);
      // The file stays listed, so it can be tried again.
      continue;
    }
    int firstSample = 0, lastSample = 0;
    if (!CMuster::LocatePattern(&firstSample, &lastSample)) {
      const int answer =
          box(IDS_NO_PATTERN_IN_FILE, FormatString(IDS_NO_PATTERN_IN_FILE, path.c_str()), MB_OKCANCEL | MB_ICONQUESTION);
      // Cancel ends the loop and leaves this file and the ones before it listed; OK drops this
      // file and goes on.
      if (answer != IDOK) break;
      files.erase(files.begin() + i);
      continue;
    }
    files.erase(files.begin() + i);
    ++result.files;
    const std::string name = CDatei::FileNamePart(path);
    // The located range is cut at the number of samples actually read.
    for (int s = firstSample; s <= lastSample && s <= g_nSamples; ++s) {
      ++result.patterns;
      // The row has a place for each channel, but only measured ones are copied: with 4 channels
      // and 3 measured, the fourth stays 0.
      std::vector<float> row(static_cast<std::size_t>(std::max(g_nChannels, 0)), 0.0f);
      for (int c = 1; c <= g_nMeasChannels && c <= g_nChannels; ++c)
        row[static_cast<std::size_t>(c - 1)] = g_pMessDaten ? g_pMessDaten->GetAt(s, c) : 0.0f;
      const int at = table.InsertRow(&row, cls, name);
      table.SetRowImage(CPatternTable::kEdited, at);
    }
  }
  // An empty summary text suppresses the closing box.
  const std::string summary = LoadString(IDS_TRAINING_SUMMARY);
  if (!summary.empty())
    box(IDS_TRAINING_SUMMARY, FormatString(IDS_TRAINING_SUMMARY, result.patterns, result.files), MB_OK);

  // The measurement comes back.
  if (!saved) {
    CDatei::ReadMeasurementFile(temp.path().c_str());
    g_szMessCreated.clear();
  } else if (!file.empty() && CDatei::FileExists(file.c_str())) {
    CDatei::ReadMeasurementFile(file.c_str());
    g_nCurSample = cursor;
  } else {
    CMessung().WriteFileHeader(nullptr, 0);
  }
  // Set after the reads above, so that neither the temporary path nor the last training file
  // remains as the current name.
  g_szMessFile = file;
  g_bMessSaved = saved;
  if (retitle) retitle();
  return result;
}
