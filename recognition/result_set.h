#pragma once
// The result set of the classification result window: for each classified
// measurement file one block of entries (sample number, class per method,
// DFA value, PLS predictions), the class and descriptor names, the result
// channels; its block summary; and its result file (.vez) reader and writer.
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "data/method_params.h"

class CResultSet {
 public:
  static constexpr int kMethods = 5;  // Euklid, Korrelation, Mahalanobis, Neuronal, DFA
  static constexpr unsigned kPlsBit = 0x20;

  // A maximal run of consecutive entries of one file: entries [begin, end).
  struct Block {
    std::size_t begin = 0, end = 0;
    unsigned file = 0;
  };
  // Which winning rule: at least half of the sample span (list and file), or
  // more than half (printout).
  enum class Rule { AtLeastHalf, MoreThanHalf };
  // How the PLS means treat missing values: the file's mean is missing as soon
  // as one value is; the list and printout skip them.
  enum class NanMeans { Propagate, Skip };
  struct Summary {
    int first = 0, last = 0, span = 1;   // sample numbers f and l, span n = l - f + 1
    std::array<int, kMethods> winner{};  // -1: no class reaches the rule
    unsigned present = 0;                // bits 0x1..0x10 per method, kPlsBit for PLS values
    double dfa = 0;                      // DFA value of the DFA winner
    std::vector<double> plsMeans;        // per PLS column; NaN when missing
  };

  // The result set (entry k: m_FileIndex[k], m_SampleNumbers[k], m_Results[k],
  // m_DfaValues[k], and m_Pls[k] while the set has that row; a row read from
  // a file may be shorter than the descriptors: its missing values are NaN).
  std::vector<std::string> m_FileNames;
  std::vector<unsigned> m_FileIndex;
  std::vector<unsigned> m_SampleNumbers;
  std::vector<std::array<double, kMethods>> m_Results;
  std::vector<double> m_DfaValues;
  std::vector<std::vector<double>> m_Pls;
  std::vector<std::string> m_ClassNames;
  std::vector<std::string> m_Descriptors;
  BYTE m_bChannels[METHOD_CHANNELS] = {};
  std::string m_szPatternFile;
  std::string m_szResultFile;
  std::string m_szMethodFile;

  std::size_t Entries() const { return m_FileIndex.size(); }
  // PLS value of an entry's column; NaN when the entry's row does not hold it.
  double PlsAt(std::size_t entry, std::size_t column) const {
    return entry < m_Pls.size() && column < m_Pls[entry].size() ? m_Pls[entry][column]
                                                                : std::numeric_limits<double>::quiet_NaN();
  }
  // Empties the set, its paths and names (the channel flags stay).
  void Clear();
  std::vector<Block> Blocks() const;
  Summary Summarise(const Block& block, Rule rule, NanMeans nan) const;
  // The class name of number c, or that of class 0 outside the list.
  std::string ClassName(int c) const;

  // Appends the current measurement's pattern window from the global model
  // (a set found with another pattern file is emptied first): 0.
  int AddCurrentResults();
  // Drops the entries of the current measurement file, then adds them anew.
  int ReplaceCurrentResults();
  // Keeps the entries whose flag is set (keep has one flag per entry), in
  // order; files left without entries are removed and the rest renumbered.
  void KeepEntries(const std::vector<bool>& keep);

  // Writes the whole set: header, summary, PLS means, and per block its data
  // and PLS parts. False when the set has no entries (nothing is written then)
  // or the file cannot be written (an old file then stays as it was).
  bool WriteResultFile(const std::string& path) const;
  // Replaces the set by the file's content; false for an empty path (the set
  // is untouched) or a file that cannot be opened (the set is then empty).
  bool ReadResultFile(const std::string& path);
  bool ReadResultText(const std::string& path, const std::string& utf8);

 private:
  void AppendPlsRows(std::size_t rows, const std::vector<std::vector<double>>* values);
};
