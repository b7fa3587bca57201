#pragma once
// The two small codes of the method sections: the names of the pattern
// procedures and the letters of the preprocessing codes.
#include <string>
#include <vector>

#include "data/method_params.h"

constexpr int PROCEDURE_TIME_RANGE = 0;
constexpr int PROCEDURE_ZERO_GAS = 1;
constexpr int PROCEDURE_PEAK = 2;
constexpr int PROCEDURE_SENSOR_PEAK = 3;
constexpr int PROCEDURE_THRESHOLD = 4;

// "TimeRange", "ZeroGas", "Peak", "SensorPeak", "Threshold"; null for other codes.
const char* ProcedureName(int procedure);
// The code of a procedure name (letter case aside), or -1.
int ProcedureFromName(const char* name);

// Four letters, one per byte from the most significant: 1 "T", 2 "N", 4 "S",
// 8 "A", 16 "L", any other byte "0".
std::string NormCodeLetters(DWORD code);
// The code of up to four letters (the last gives the least significant
// byte); letters other than the five capitals give 0 bytes.
DWORD NormCodeFromLetters(const char* letters);

// Keys of the preprocessing codes in the result section, with their entries.
struct NormKey {
  const char* key;
  int entry;
};
inline constexpr NormKey kNormKeys[] = {{"Norm-Euklid", 0},     {"Norm-Korrelation", 1}, {"Norm-Mahalanobis", 2},
                                        {"Norm-Neuronal", 3},   {"Norm-DFA", 4},         {"Norm-PLS", 8}};

// The correction types present in the table (none = 0 left out), ascending.
std::vector<unsigned> CorrectionTypes(const CCorrectionTable& table);
