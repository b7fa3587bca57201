// The appending writer of the classification result file: the results of the
// current measurement's pattern window, straight from the global data model.
#include <sys/stat.h>

#include <cmath>

#include "data/datei.h"
#include "data/datei_files.h"
#include "data/globals.h"
#include "data/result_file.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

using platform::CFormat;

namespace resultfile {

int AppendHeader(std::string& out, const std::string& patternFile, const std::vector<std::string>& classNames,
                 const CMethodParams& method) {
  out += "[FileInfo]\nVersion = 1.0\nCreated = " + platform::FormatCreationTime(std::time(nullptr)) + "\n";
  out += "Patternfile = " + patternFile + "\n\n[Classes]\n";
  for (std::size_t i = 0; i < classNames.size(); ++i) out += CFormat("%zu = ", i) + classNames[i] + "\n";
  CMethodParams copy;
  copy.m_nSections = METHOD_RESULT;
  copy = method;
  // Set again after the copy, so that the mask is METHOD_RESULT whatever the assignment did to it.
  copy.m_nSections = METHOD_RESULT;
  return CDateiFiles::WriteMethodSections(&copy, out, nullptr);
}

std::string ClassCells(const int (&c)[kMethods], double dfa) {
  return CFormat("%i\t%i\t%i\t%i\t%i/%1.2f\t", c[0], c[1], c[2], c[3], c[4], dfa);
}

// 12345.6789 takes 11 characters with its tab and stays as it is; 123456.789 would take 12 and
// becomes 1.2346e+05.
std::string PlsCell(double value) {
  std::string s = CFormat("\t%-5.4f", value);
  return s.size() <= 11 ? s : CFormat("\t%-5.4e", value);
}

namespace {
// The order is shared: it gives the cells in ClassCells, the row m + 1 in g_pClassIndex, and the
// fixed indexes 3 (net) and 4 (DFA) used below.
constexpr DWORD kMethodBits[resultfile::kMethods] = {ALGO_EUKLID, ALGO_KORRELATION, ALGO_MAHALANOBIS, ALGO_NEURONAL,
                                                     ALGO_DFA};
}  // namespace

std::vector<std::string> CurrentClassNames() {
  // Starts as true when the net is selected; another selected method then clears it.
  bool netOnly = IsMethodSelected(ALGO_NEURONAL);
  for (int m = 0; m < kMethods; ++m)
    if (m != 3 && IsMethodSelected(kMethodBits[m])) netOnly = false;
  if (netOnly) {
    // One more than the class count because entry 0 is included: 3 classes give the names 0 to 3.
    // The list's real length caps this, and a negative count is taken as 0.
    const std::size_t n = std::min(g_NetClassNames.size(), static_cast<std::size_t>(std::max(g_nNetClasses, 0)) + 1);
    return {g_NetClassNames.begin(), g_NetClassNames.begin() + static_cast<std::ptrdiff_t>(n)};
  }
  const std::size_t n = std::min(g_SubstanceNames.size(), static_cast<std::size_t>(std::max(g_nSubstances, 0)) + 1);
  return {g_SubstanceNames.begin(), g_SubstanceNames.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace resultfile

namespace {

bool Exists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

// The "[Data]" block (and the PLS part) of the current measurement.
void AppendResults(std::string& out) {
  out += "\n[Data]\n";
  out += resultfile::kColumnHeader;
  out += '\n';
  int first = 0, last = -1;
  // Without a located pattern or results the block ends after its column header.
  if (!CMuster::LocatePattern(&first, &last) || !g_pClassIndex || !g_pClassResult) return;
  last = std::min(last, g_nSamples);

  // Counts per class, bounded by the class limit: classes beyond it are shown
  // but not counted.
  const int classes = std::max(g_nMaxSubstances, 0) + 1;
  std::vector<std::vector<int>> count(resultfile::kMethods, std::vector<int>(static_cast<std::size_t>(classes), 0));
  std::vector<double> dfaSum(static_cast<std::size_t>(classes), 0.0);
  int winner[resultfile::kMethods] = {-1, -1, -1, -1, -1};
  int winnerCount[resultfile::kMethods] = {};
  for (int i = first; i <= last; ++i) {
    int c[resultfile::kMethods];
    // Row 4 holds the DFA value of sample i; it is printed and summed only where the DFA method
    // gave a class.
    const double dfa = g_pClassResult->GetAt(4, i);
    for (int m = 0; m < resultfile::kMethods; ++m) {
      // Stays -1 in the output for a method that is not selected.
      c[m] = -1;
      if (!IsMethodSelected(resultfile::kMethodBits[m])) continue;
      // The cast gives 0 to 255, so a class read here cannot be mistaken for the -1 mark.
      c[m] = static_cast<unsigned char>(g_pClassIndex->GetAt(m + 1, i));
      if (c[m] >= classes) continue;
      const int n = ++count[static_cast<std::size_t>(m)][static_cast<std::size_t>(c[m])];
      // The class that first reaches the highest count wins a tie: the sequence 2, 1, 1, 2 gives
      // 1, as the second 2 only draws level.
      if (n > winnerCount[m]) {
        winnerCount[m] = n;
        winner[m] = c[m];
      }
      if (m == 4) dfaSum[static_cast<std::size_t>(c[m])] += dfa;
    }
    out += resultfile::ClassCells(c, c[4] != -1 ? dfa : 0.0) + CFormat("%i\t", i) + g_szMessFile + "\t\n";
  }
  // Mean over the samples DFA put into the winning class, not over the whole window: 0.9 and 0.7
  // there give 0.80. A winner has been counted at least once, so the divisor is not 0.
  const double dfa = winner[4] >= 0 ? dfaSum[static_cast<std::size_t>(winner[4])] / winnerCount[4] : 0.0;
  out += resultfile::ClassCells(winner, dfa) + CFormat("%i-%i\t", first, last) + g_szMessFile + "\t\n";

  const NEWMAT::Matrix* pls = g_pPlsPrediction;
  // The PLS part needs one row per sample and one descriptor name per column, with the window
  // inside the rows, which count from 1. If the sizes disagree it is left out and the class
  // results stand alone.
  if (first < 1 || !pls || pls->Nrows() != g_nSamples || !g_pDescriptorNames ||
      static_cast<int>(g_pDescriptorNames->size()) != pls->Ncols() || last > pls->Nrows())
    return;
  out += "\n[PLS]\n";
  for (const std::string& name : *g_pDescriptorNames) out += "Descriptor = " + name + "\n";
  std::vector<double> sum(static_cast<std::size_t>(pls->Ncols()), 0.0);
  for (int r = first; r <= last; ++r) {
    out += CFormat("%i\t", r);
    for (int j = 1; j <= pls->Ncols(); ++j) {
      out += resultfile::PlsCell((*pls)(r, j));
      // Matrix columns count from 1, the sums from 0.
      sum[static_cast<std::size_t>(j) - 1] += (*pls)(r, j);
    }
    out += '\n';
  }
  out += CFormat("%i-%i\t", first, last);
  // The closing line gives the mean of each column: samples 5 to 8 are divided by 4.
  for (double s : sum) out += resultfile::PlsCell(s / (last - first + 1));
}

}  // namespace

// Appends the current results, or starts the file with a header when it is new or overwrite is
// set. One flag decides both the header and the open mode, so an appended block never repeats the
// header. A null or empty path gives false.
bool CDateiPeriphery::WriteResultFile(const char* path, bool overwrite) {
  if (!path || !*path) return false;
  std::string text;
  const bool head = overwrite || !Exists(path);
  if (head) resultfile::AppendHeader(text, g_szMusterFile, resultfile::CurrentClassNames(), g_Method);
  AppendResults(text);
  platform::TextFileWriter out;
  if (!out.Open(path, head ? platform::TextFileWriter::Mode::Replace : platform::TextFileWriter::Mode::Append))
    return false;
  out.Write(text);
  return out.Commit();
}
