#pragma once
// The rules of the pattern training dialog and of the automatic training
// without their windows. The dialog edits the pattern set as a pattern table
// with working copies of the PLS reference values and descriptor names;
// nothing reaches the pattern set before OK. The automatic training appends
// rows to that table from measurement files.
#include <newmat/newmat.h>

#include <functional>
#include <string>
#include <vector>

#include "data/containers.h"
#include "platform/win_types.h"
#include "recognition/pattern_table.h"
#include "recognition/value_table.h"

// Texts of the training dialogs.
constexpr UINT IDS_TOO_MANY_PATTERNS = 136;
constexpr UINT IDS_DISCARD_TRAINING = 109;
constexpr UINT IDS_NO_ROWS_SELECTED = 126;
constexpr UINT IDS_FIRST_AFTER_LAST = 238;
constexpr UINT IDS_NO_TEMPORARY_FILE = 133;
constexpr UINT IDS_FILE_NOT_READ = 134;
constexpr UINT IDS_NO_PATTERN_IN_FILE = 135;
constexpr UINT IDS_TRAINING_SUMMARY = 312;

class CTrainingEdit {
 public:
  // The caller's reference matrix and descriptor names (either may be null).
  CTrainingEdit(NEWMAT::Matrix* reference, CStringArray* names);

  // The table filled from the pattern set with the kept widths (16).
  void Fill();
  bool HasReference() const { return m_pReference && m_pNames; }
  // A notice of the value table (or 0 after the automatic training added rows).
  void OnValueTableChanged(int code);
  // The selected table rows (1-based) for the value table.
  std::vector<unsigned> SelectedRows() const;

  // The OK step: 0 when everything was stored (the dialog closes), or
  // IDS_TOO_MANY_PATTERNS when the kept rows do not fit the pattern set
  // (nothing is stored, the dialog stays open).
  UINT OnOK();
  // Whether Cancel must ask before it discards the edits.
  bool CancelAsks() const { return table.Modified() || m_bAnyChange; }
  // The widths kept for the next opening in the program run.
  static int* KeptWidths();
  static constexpr int kKeptWidths = 16;

  CPatternTable table;
  NEWMAT::Matrix R;
  CStringArray names;
  CValueTable valueTable;
  bool m_bReferenceChanged = false, m_bNamesChanged = false, m_bAnyChange = false;
  // Set by OnOK: the names given back changed (the caller refreshes its lists).
  bool NamesChanged() const { return m_bNamesChanged; }

 private:
  NEWMAT::Matrix* m_pReference;
  CStringArray* m_pNames;
};

// The automatic training from measurement files.
class CAutomaticTraining {
 public:
  std::vector<std::string> files;  // full paths
  std::string className;
  int procedure = 0;
  unsigned first = 1, last = 1, range = 1;
  int offset = 0;
  float threshold = 0;

  // The fields from g_Method.
  void LoadFromMethod();
  // The time-range procedure derives Range and Offset from First and Last.
  void UpdateTimeRange();
  // Adds the paths not yet listed.
  void AddFiles(const std::vector<std::string>& paths);

  // Message boxes of the run: (string id, text, style) -> answer.
  using Box = std::function<int(UINT id, const std::string& text, UINT style)>;
  // Refreshes the main title after the measurement was restored.
  std::function<void()> retitle;
  struct Result {
    bool ran = false;  // false: a check stopped it before any file
    UINT stop = 0;     // the message that stopped it
    int patterns = 0, files = 0;
  };
  // The training step: each listed file from the last to the first is read,
  // its pattern located and its samples appended to TABLE as added rows.
  // The current measurement is put aside and restored afterwards.
  Result Train(CPatternTable& table, const Box& box);
};
