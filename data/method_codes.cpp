/*
 * Converts method section codes to and from their text by fixed lookups, and gathers the distinct
 * correction types of a table.
 */
#include "data/method_codes.h"

#include <strings.h>

#include <algorithm>

namespace {
// Indexed by the PROCEDURE_ constants, so the order here must follow their values 0 to 4.
const char* const kProcedures[] = {"TimeRange", "ZeroGas", "Peak", "SensorPeak", "Threshold"};
}

const char* ProcedureName(int procedure) {
  return procedure >= 0 && procedure <= PROCEDURE_THRESHOLD ? kProcedures[procedure] : nullptr;
}

int ProcedureFromName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i <= PROCEDURE_THRESHOLD; ++i)
    if (strcasecmp(name, kProcedures[i]) == 0) return i;
  return -1;
}

std::string NormCodeLetters(DWORD code) {
  std::string s(4, '0');
  for (int i = 0; i < 4; ++i) {
    // Whole bytes are compared, not single bits: 0x01020003 gives "TN00", since 3 matches no case.
    switch ((code >> (24 - 8 * i)) & 0xFF) {
      case 1: s[i] = 'T'; break;
      case 2: s[i] = 'N'; break;
      case 4: s[i] = 'S'; break;
      case 8: s[i] = 'A'; break;
      case 16: s[i] = 'L'; break;
      default: break;
    }
  }
  return s;
}

DWORD NormCodeFromLetters(const char* letters) {
  DWORD code = 0;
  // A null pointer gives 0; a short text fills only the low bytes, so "TN" becomes 0x0102 and
  // formats back as "00TN".
  for (int i = 0; letters && i < 4 && letters[i]; ++i) {
    DWORD b = 0;
    switch (letters[i]) {
      case 'T': b = 1; break;
      case 'N': b = 2; break;
      case 'S': b = 4; break;
      case 'A': b = 8; break;
      case 'L': b = 16; break;
      default: break;
    }
    code = (code << 8) | b;
  }
  return code;
}

std::vector<unsigned> CorrectionTypes(const CCorrectionTable& table) {
  std::vector<unsigned> types;
  // Table entries count from 1, so the last index is GetCount() itself.
  for (int c = 1; c <= table.GetCount(); ++c) {
    unsigned t = table.GetType(c);
    if (t != 0 && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  std::sort(types.begin(), types.end());
  return types;
}
