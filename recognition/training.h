#pragma once
// The rules of the training bar without its widgets: the class list it
// offers, the values of the cursor sample, adding the cursor sample as a
// pattern with the descriptor values of the next pattern, and the notices
// of its value table applied to the program's descriptors and reference
// matrix.
#include <newmat/newmat.h>

#include <string>
#include <vector>

#include "data/containers.h"
#include "platform/win_types.h"
#include "recognition/value_table.h"

// Texts of the training bar.
constexpr UINT IDS_TRAINING_NO_CLASSES = 4000;
constexpr UINT IDS_TRAINING_CLASSES = 161;
constexpr UINT IDS_TRAINING_VALUE = 4067;
constexpr UINT IDS_TRAINING_NO_CLASS = 4068;
constexpr UINT IDS_TRAINING_SET_FULL = 136;
constexpr UINT IDS_TRAINING_TOO_MANY_CLASSES = 1416;

// Training mode is on: the training bar collects patterns.
extern BYTE g_bTrainingMode;

class CTrainingRules {
 public:
  CTrainingRules();

  struct ClassList {
    std::vector<std::string> entries;  // the list of the class combo
    std::string editText;              // its edit field
    bool placeholder = false;          // the list holds only the prompt
    int maxEntries = 0;
  };
  // The class combo's contents; the prompt is remembered.
  ClassList FillClassCombo();
  // The value combo's lines: the time, then one line per channel.
  std::vector<std::string> FillValueCombo() const;

  // Adds the cursor sample as a pattern of class TEXT. VALID tells whether
  // the combo holds a class the operator chose or typed. Returns 0, or the
  // message shown: 4068 without a class, 136 when the set is full, 1416
  // when a new class would exceed g_nMaxSubstances.
  UINT AddPattern(const std::string& text, bool valid);
  void SetDescriptors(const CStringArray& names);
  // A notice of the value table (code, 1-based row) applied to the globals.
  void OnValueTableNotify(int code, int row);

  const std::string& Prompt() const { return m_szPrompt; }
  NEWMAT::Matrix m_Values;  // 1 row, one column per descriptor
  CStringArray m_Names;
  CValueTable m_ValueTable;

 private:
  std::string m_szPrompt;
};

// The rows of M become ROWS; the rows both have keep their values, new ones are 0.
void ResizeRowsKeeping(NEWMAT::Matrix& m, int rows);
