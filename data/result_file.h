#pragma once
// Pieces of the classification result file (.vez) shared by its appending
// writer (CDatei::WriteResultFile) and the result window's writer.
#include <string>
#include <vector>

#include "data/method_params.h"

namespace resultfile {

constexpr const char* kColumnHeader = "Euk\tKor\tMah\tNeu\tDFA\tTime\tDataFiles";
constexpr int kMethods = 5;  // Euklid, Korrelation, Mahalanobis, Neuronal, DFA

// "[FileInfo]" with version and creation time, the pattern file, "[Classes]"
// with one line per class name (numbered from 0), and the result section of a
// copy of method whose mask is 0x04 (the method itself is not changed).
// Returns the mask the section writer reported.
int AppendHeader(std::string& out, const std::string& patternFile, const std::vector<std::string>& classNames,
                 const CMethodParams& method);

// "%i\t%i\t%i\t%i\t%i/%1.2f\t" with the five classes and the DFA value.
std::string ClassCells(const int (&classes)[kMethods], double dfa);

// A PLS value behind a tab: "%-5.4f" when that takes at most 11 characters
// with its tab, else "%-5.4e".
std::string PlsCell(double value);

// The class names the current classification refers to: the net's when the
// net is the only method selected, else the substances 0..g_nSubstances.
std::vector<std::string> CurrentClassNames();

}  // namespace resultfile
