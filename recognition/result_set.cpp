/*
 * Collects classification and PLS results sample by sample in parallel arrays that share one
 * index, and exchanges them with a sectioned text file. New results are appended from the globals
 * of the current measurement; replacing them first removes the entries of that measurement file.
 * For writing, neighbouring entries of one file form a block, and each block is summarised by a
 * majority vote per method and by PLS means. Reading rebuilds the arrays from the single-sample
 * rows and passes over the summaries. Whatever adds, moves or removes an entry must do so in all
 * arrays alike.
 */
#include "recognition/result_set.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "data/file_text.h"
#include "data/globals.h"
#include "data/muster.h"
#include "data/result_file.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

using platform::CFormat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The order fixes the method columns of m_Results and of the file; index 4, the DFA, is the one
// that carries a value beside its class.
constexpr DWORD kMethodBits[CResultSet::kMethods] = {ALGO_EUKLID, ALGO_KORRELATION, ALGO_MAHALANOBIS, ALGO_NEURONAL,
                                                     ALGO_DFA};
constexpr std::size_t kPathChars = 259;

// A PLS value of the data part: "%-5.4f" for 0.01 <= v < 100000, else "%-5.4e".
std::string PlsValue(double v) { return CFormat(v >= 0.01 && v < 100000 ? "\t%-5.4f" : "\t%-5.4e", v); }

// A number of a field as the runtime library's atof reads it: leading blanks,
// the longest number prefix, 0 when there is none (the C locale's form).
double Number(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
  // std::from_chars accepts a minus sign but no plus sign.
  if (i < f.size() && f[i] == '+') ++i;
  double v = 0;
  const auto r = std::from_chars(f.data() + i, f.data() + f.size(), v);
  // A number too large for a double is reported as an error as well and also yields 0.
  return r.ec == std::errc() ? v : 0.0;
}
int Integer(std::string_view f) { return filetext::TruncateToInt(Number(f)); }
// A class field: a number within an int's range, else missing (-1).
double ClassField(std::string_view f) {
  const double v = Number(f);
  // NaN fails both comparisons and becomes -1 too, so the later casts to int get a value that
  // fits.
  return v >= -2147483648.0 && v <= 2147483647.0 ? v : -1.0;
}

// Splits at tabs into fields (runs of tabs count once), reusing out.
void SplitTabs(std::string_view line, std::vector<std::string_view>& out) {
  // The fields are views into line and hold only as long as its text does.
  out.clear();
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == '\t') ++pos;
    if (pos >= line.size()) break;
    std::size_t end = line.find('\t', pos);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(pos, end - pos));
    pos = end;
  }
}

// A block mean of the summary: "%-5.4f" while that takes at most 11
// characters, else "%-5.4e" (no tab counted, unlike the appending writer's cells).
std::string MeanText(double v) {
  // A missing mean leaves its cell empty.
  if (std::isnan(v)) return {};
  std::string s = CFormat("%-5.4f", v);
  // 123456.7891 has 11 characters and stays; 1234567.8912 has 12 and becomes 1.2346e+06.
  return s.size() <= 11 ? s : CFormat("%-5.4e", v);
}

}  // namespace

void CResultSet::Clear() {
  m_szPatternFile.clear();
  m_szResultFile.clear();
  m_szMethodFile.clear();
  m_Results.clear();
  m_DfaValues.clear();
  m_Pls.clear();
  m_FileIndex.clear();
  m_FileNames.clear();
  m_SampleNumbers.clear();
  m_ClassNames.clear();
  m_Descriptors.clear();
}

// Blocks are half-open ranges of neighbouring entries of the same file. File indices 0, 0, 1, 0
// give three blocks, 0 to 2, 2 to 3 and 3 to 4, so a file whose entries are interrupted has more
// than one.
std::vector<CResultSet::Block> CResultSet::Blocks() const {
  std::vector<Block> blocks;
  for (std::size_t k = 0; k < Entries(); ++k) {
    if (blocks.empty() || blocks.back().file != m_FileIndex[k]) blocks.push_back(Block{k, k, m_FileIndex[k]});
    blocks.back().end = k + 1;
  }
  return blocks;
}

// An index outside the list, -1 included, gets the first name, or an empty text when there are no
// names.
std::string CResultSet::ClassName(int c) const {
  if (c >= 0 && static_cast<std::size_t>(c) < m_ClassNames.size()) return m_ClassNames[static_cast<std::size_t>(c)];
  return m_ClassNames.empty() ? std::string() : m_ClassNames[0];
}

// Votes per method over the samples of a block and averages its PLS columns. Both are measured
// against the span of sample numbers, not the count of entries, so gaps in the numbering weigh
// against a winner and lower the means.
CResultSet::Summary CResultSet::Summarise(const Block& b, Rule rule, NanMeans nan) const {
  Summary s;
  // -1 stands for no winner.
  s.winner.fill(-1);
  if (b.begin >= b.end) return s;
  s.first = static_cast<int>(m_SampleNumbers[b.begin]);
  s.last = static_cast<int>(m_SampleNumbers[b.end - 1]);
  // In 64 bits: the numbers come from the file, and their distance can exceed an int.
  const long long span = static_cast<long long>(s.last) - s.first + 1;
  // Samples 5 to 14 give 10. The lower bound of 1 covers numbers that run backwards and keeps the
  // divisor below positive.
  s.span = static_cast<int>(std::clamp<long long>(span, 1, std::numeric_limits<int>::max()));
  // Counts only for the classes of the list, so their number bounds them.
  const std::size_t classes = m_ClassNames.size();
  for (int m = 0; m < kMethods; ++m) {
    std::vector<int> count(classes, 0);
    for (std::size_t k = b.begin; k < b.end; ++k) {
      const double v = m_Results[k][static_cast<std::size_t>(m)];
      // Skips missing classes (-1) and would skip NaN too.
      if (!(v >= 0)) continue;
      // Set even when the class lies beyond the list, so a method can be present without a winner.
      s.present |= 1u << m;
      const std::size_t c = static_cast<std::size_t>(v);
      if (c < classes) ++count[c];
    }
    // Searched from the highest class down: when two classes hold exactly half each under
    // AtLeastHalf, the higher index wins.
    for (std::size_t c = classes; c-- > 0;) {
      // For a span of 10 the limit is 5: five hits suffice for AtLeastHalf, while the other rule
      // needs six.
      const double need = 0.5 * s.span;
      if (rule == Rule::AtLeastHalf ? count[c] >= need : count[c] > need) {
        s.winner[static_cast<std::size_t>(m)] = static_cast<int>(c);
        break;
      }
    }
    if (m == 4 && s.winner[4] >= 0) {
      // Averages the DFA values of the winning class only. A winner has at least one hit, because
      // the limit is never below 0.5, so the division is defined.
      double sum = 0;
      for (std::size_t k = b.begin; k < b.end; ++k)
        if (static_cast<int>(m_Results[k][4]) == s.winner[4] && m_Results[k][4] >= 0) sum += m_DfaValues[k];
      s.dfa = sum / count[static_cast<std::size_t>(s.winner[4])];
    }
  }
  // Rows can differ in width, since a row read from a file may be empty; the widest one sets the
  // columns.
  std::size_t columns = 0;
  for (std::size_t k = b.begin; k < b.end && k < m_Pls.size(); ++k) columns = std::max(columns, m_Pls[k].size());
  std::vector<double> sum(columns, 0.0);
  std::vector<bool> missing(columns, false);
  for (std::size_t k = b.begin; k < b.end && k < m_Pls.size(); ++k)
    for (std::size_t j = 0; j < columns; ++j) {
      // A row too short for this column counts as missing there.
      const double v = j < m_Pls[k].size() ? m_Pls[k][j] : kNaN;
      if (std::isnan(v)) {
        missing[j] = true;
        continue;
      }
      sum[j] += v;
      s.present |= kPlsBit;
    }
  // With Propagate one missing value makes the whole mean NaN. Otherwise it adds nothing but still
  // counts in the span: 2, 4 and a missing value over 3 samples give 2.
  for (std::size_t j = 0; j < columns; ++j)
    s.plsMeans.push_back(nan == NanMeans::Propagate && missing[j] ? kNaN : sum[j] / s.span);
  return s;
}

// ---- results of the current measurement ----

void CResultSet::AppendPlsRows(std::size_t rows, const std::vector<std::vector<double>>* values) {
  // The earlier entries keep one row each, so the rows stay with their entries.
  const std::size_t before = Entries() - rows;
  // Rows without values take the width of the last row, so they fit the columns already there.
  std::size_t width = m_Pls.empty() ? 0 : m_Pls.back().size();
  if (values && !values->empty() && values->front().size() != width) {
    width = values->front().size();
    for (std::vector<double>& row : m_Pls) row.assign(width, kNaN);  // other descriptors: no values
  }
  // The caller has already added the new entries, so before counts the older ones; missing rows
  // are filled in for them before the new rows follow.
  m_Pls.resize(before, std::vector<double>(width, kNaN));
  for (std::size_t r = 0; r < rows; ++r)
    m_Pls.push_back(values ? (*values)[r] : std::vector<double>(width, kNaN));
}

// Appends one entry for each sample of the located range, with its class per method, DFA value and
// PLS row. When no range is located or the class matrices are absent, no entry is added.
int CResultSet::AddCurrentResults() {
  int first = 0, last = -1;
  if (CMuster::LocatePattern(&first, &last) && g_pClassIndex && g_pClassResult) {
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    // Class numbers mean something only within their pattern set, so results of another pattern
    // file start a new collection.
    if (m_szPatternFile != g_szMusterFile) {
      Clear();
      m_szPatternFile = g_szMusterFile;
    }
    m_ClassNames = resultfile::CurrentClassNames();
    m_Descriptors = g_pDescriptorNames ? *g_pDescriptorNames : std::vector<std::string>();
    for (int i = 0; i < METHOD_CHANNELS; ++i) m_bChannels[i] = g_Method.m_bChannels[i];
    // A file already listed keeps its index; a new one is added at the end.
    unsigned file = 0;
    while (file < m_FileNames.size() && m_FileNames[file] != g_szMessFile) ++file;
    if (file == m_FileNames.size()) m_FileNames.push_back(g_szMessFile);
    for (int s = first; s <= last; ++s) {
      // A method that is not switched on gets -1, which Summarise skips.
      std::array<double, kMethods> row{};
      for (int m = 0; m < kMethods; ++m)
        row[static_cast<std::size_t>(m)] =
            g_MethodFlags & kMethodBits[m] ? static_cast<unsigned char>(g_pClassIndex->GetAt(m + 1, s)) : -1.0;
      m_Results.push_back(row);
      m_DfaValues.push_back(g_pClassResult->GetAt(4, s));
      m_FileIndex.push_back(file);
      m_SampleNumbers.push_back(static_cast<unsigned>(s));
    }
    const NEWMAT::Matrix* pls = g_pPlsPrediction;
    // The prediction must reach the last sample of the range; otherwise the entries get rows of
    // missing values, which keeps the rows aligned with them.
    if ((g_MethodFlags & 0x41000) && pls && pls->Nrows() >= last && !m_Descriptors.empty()) {
      std::vector<std::vector<double>> rows;
      for (int s = first; s <= last; ++s) {
        std::vector<double> row;
        // Matrix rows count from 1, so a sample number below that has no prediction to read.
        for (int j = 1; j <= pls->Ncols(); ++j) row.push_back(s >= 1 ? (*pls)(s, j) : kNaN);
        rows.push_back(std::move(row));
      }
      AppendPlsRows(n, &rows);
    } else {
      AppendPlsRows(n, nullptr);
    }
  }
  // The collection no longer corresponds to a file that was read, so its name is dropped.
  m_szResultFile.clear();
  return 0;
}

// Removes the entries of the current measurement file and appends the new ones, which therefore
// stand at the end whatever their former place.
int CResultSet::ReplaceCurrentResults() {
  unsigned k = 0;
  while (k < m_FileNames.size() && m_FileNames[k] != g_szMessFile) ++k;
  if (k == m_FileNames.size()) return AddCurrentResults();
  std::vector<bool> keep(Entries());
  for (std::size_t e = 0; e < Entries(); ++e) keep[e] = m_FileIndex[e] != k;
  // This also renumbers the files, so k may now denote another one; hence the name is compared
  // again below.
  KeepEntries(keep);
  // The file may still be listed when it had no entries (a status row).
  if (k < m_FileNames.size() && m_FileNames[k] == g_szMessFile) {
    m_FileNames.erase(m_FileNames.begin() + k);
    for (unsigned& f : m_FileIndex)
      if (f > k) --f;
  }
  return AddCurrentResults();
}

// Moves the kept entries forward in place and in order. The write position w never passes e, so no
// entry is overwritten before it is read. Entries beyond the end of keep are dropped.
void CResultSet::KeepEntries(const std::vector<bool>& keep) {
  std::size_t w = 0;
  std::vector<bool> fileKept(m_FileNames.size(), false);
  for (std::size_t e = 0; e < Entries(); ++e) {
    if (e >= keep.size() || !keep[e]) continue;
    if (m_FileIndex[e] < fileKept.size()) fileKept[m_FileIndex[e]] = true;
    // An entry already in its place is skipped, as moving a PLS row onto itself could empty it.
    if (e != w) {
      m_FileIndex[w] = m_FileIndex[e];
      m_SampleNumbers[w] = m_SampleNumbers[e];
      m_Results[w] = m_Results[e];
      m_DfaValues[w] = m_DfaValues[e];
      if (e < m_Pls.size()) m_Pls[w] = std::move(m_Pls[e]);
    }
    ++w;
  }
  m_FileIndex.resize(w);
  m_SampleNumbers.resize(w);
  m_Results.resize(w);
  m_DfaValues.resize(w);
  // There may be fewer PLS rows than entries; such a list is not lengthened here.
  if (m_Pls.size() > w) m_Pls.resize(w);
  // Files without entries go; the others are renumbered in order.
  std::vector<unsigned> number(m_FileNames.size(), 0);
  std::vector<std::string> names;
  for (std::size_t f = 0; f < m_FileNames.size(); ++f) {
    if (!fileKept[f]) continue;
    // With files A, B, C and no entry left for B, C changes from index 2 to 1.
    number[f] = static_cast<unsigned>(names.size());
    names.push_back(m_FileNames[f]);
  }
  m_FileNames = std::move(names);
  for (unsigned& f : m_FileIndex) f = f < number.size() ? number[f] : 0;
  m_szResultFile.clear();
}

// ---- result file ----

bool CResultSet::WriteResultFile(const std::string& path) const {
  // An empty set is refused before the file is touched, so an old file stays.
  if (Entries() == 0 || path.empty()) return false;
  CMethodParams method;
  method.m_nSections = 0x7F;
  method = g_Method;
  // The header gets the channels recorded with the results, not those set in the method now.
  for (int i = 0; i < METHOD_CHANNELS; ++i) method.m_bChannels[i] = m_bChannels[i];
  std::string out;
  if (resultfile::AppendHeader(out, m_szPatternFile, m_ClassNames, method) != METHOD_RESULT) return false;

  // summaries[i] belongs to blocks[i]; the same summary goes into the overview tables and the
  // closing row of its data section.
  const std::vector<Block> blocks = Blocks();
  std::vector<Summary> summaries;
  for (const Block& b : blocks) summaries.push_back(Summarise(b, Rule::AtLeastHalf, NanMeans::Propagate));
  auto path_of = [&](const Block& b) { return b.file < m_FileNames.size() ? m_FileNames[b.file] : std::string(); };
  auto winners = [](const Summary& s) {
    int w[kMethods];
    for (int m = 0; m < kMethods; ++m) w[m] = s.winner[static_cast<std::size_t>(m)];
    return resultfile::ClassCells(w, s.dfa);
  };

  // The reader knows no section of this name and passes over its rows, so the summaries are not
  // read back as samples.
  out += "\n[Summary]\n; qualify (euclid, correlation, mahalanobis, ANN, DFA)\n";
  out += resultfile::kColumnHeader;
  out += '\n';
  for (std::size_t i = 0; i < blocks.size(); ++i)
    out += winners(summaries[i]) + CFormat("%i-%i\t", summaries[i].first, summaries[i].last) + path_of(blocks[i]) +
           "\n";
  out += "\n; quantify (PLS)\n";
  for (const std::string& d : m_Descriptors) out += d + "\t";
  out += "time\n";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Summary& s = summaries[i];
    // Limited by the descriptors as well, so no cell stands without a heading.
    for (std::size_t j = 0; j < s.plsMeans.size() && j < m_Descriptors.size(); ++j) out += MeanText(s.plsMeans[j]) + "\t";
    out += CFormat("%i-%i\t", s.first, s.last) + path_of(blocks[i]) + "\n";
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    out += "\n[Data]\n";
    out += resultfile::kColumnHeader;
    out += '\n';
    for (std::size_t k = b.begin; k < b.end; ++k) {
      int c[kMethods];
      for (int m = 0; m < kMethods; ++m) c[m] = static_cast<int>(m_Results[k][static_cast<std::size_t>(m)]);
      out += resultfile::ClassCells(c, c[4] != -1 ? m_DfaValues[k] : 0.0) + CFormat("%u\t", m_SampleNumbers[k]) +
             path_of(b) + "\t\n";
    }
    // The block closes with its summary. The hyphen in the sample cell, as in 5-14, is what lets
    // the reader tell this row from a sample.
    out += winners(summaries[i]) + CFormat("%i-%i\t", summaries[i].first, summaries[i].last) + path_of(b) + "\t\n";
  }
  for (const Block& b : blocks) {
    out += "\n[PLS]\n; " + path_of(b) + "\n";
    for (const std::string& d : m_Descriptors) out += "Descriptor = " + d + "\n";
    for (std::size_t k = b.begin; k < b.end; ++k) {
      // A row with missing values comes out shorter, and the reader takes a row whose field count
      // does not fit as holding no values.
      out += CFormat("%u", m_SampleNumbers[k]);
      if (k < m_Pls.size())
        for (double v : m_Pls[k])
          if (!std::isnan(v)) out += PlsValue(v);
      out += '\n';
    }
  }
  // The whole text is ready before the file is opened, so a refused header never touches the
  // target.
  platform::TextFileWriter file;
  if (!file.Open(path)) return false;
  file.Write(out);
  return file.Commit();
}

// A file that cannot be read leaves an empty collection, while an empty path leaves the present
// one unchanged.
bool CResultSet::ReadResultFile(const std::string& path) {
  if (path.empty()) return false;
  std::string text;
  if (!platform::ReadTextFile(path, text)) {
    Clear();
    return false;
  }
  return ReadResultText(path, text);
}

// Goes through the text line by line; a line in square brackets selects the section, and the lines
// after it are read by that section's rules. Lines that do not fit are passed over, so the result
// is true for any text with a non-empty path.
bool CResultSet::ReadResultText(const std::string& path, const std::string& utf8) {
  if (path.empty()) return false;
  Clear();
  m_szResultFile = path;
  enum class Section { None, FileInfo, Data, Classes, Method, Pls } section = Section::None;
  bool valuesRead = false;
  std::vector<std::string_view> fields;
  std::size_t lastFile = 0;
  std::unordered_map<std::string, std::size_t> fileIndex;  // file name -> its index in m_FileNames
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t nl = utf8.find('\n', pos);
    if (nl == std::string::npos) nl = utf8.size();
    // Only the first 255 bytes of a line are used; the rest is skipped, because pos moves on
    // behind the line break.
    std::string_view line(utf8.data() + pos, std::min<std::size_t>(nl - pos, 255));
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Copied because strcasecmp needs a terminated string, which a view into the text is not.
      const std::string section_name(line);
      const char* name = section_name.c_str();
      section = strcasecmp(name, "[FileInfo]") == 0        ? Section::FileInfo
                : strcasecmp(name, "[Data]") == 0          ? Section::Data
                : strcasecmp(name, "[Classes]") == 0       ? Section::Classes
                : strcasecmp(name, "[Result-Method]") == 0 ? Section::Method
                : strcasecmp(name, "[PLS]") == 0           ? Section::Pls
                                                           : Section::None;
      continue;
    }
    switch (section) {
      case Section::FileInfo: {
        // The value runs from the start of the second field to the end of the line, so a path with
        // blanks or equals signs stays whole.
        const auto t = filetext::SplitFields(line, " =");
        if (t.size() >= 2 && strncasecmp(t[0].data(), "Patternfile", t[0].size()) == 0 && t[0].size() == 11)
          m_szPatternFile = filetext::CutUtf8(
              std::string(line.substr(static_cast<std::size_t>(t[1].data() - line.data()))), kPathChars);
        break;
      }
      case Section::Data: {
        SplitTabs(line, fields);
        const auto& f = fields;
        // A sample row has seven fields: four classes, the DFA class with its value, the sample
        // number and the file. The column heading is recognised by its first field, a block's
        // closing row by the hyphen in its number.
        if (f.size() != 7 || (f[0].size() == 3 && strncasecmp(f[0].data(), "euk", 3) == 0) ||
            f[5].find('-') != std::string_view::npos)
          break;
        // Neighbouring rows of the same file need no lookup. For a new name try_emplace stores the
        // current list size as its index, and an index equal to that size shows that the name must
        // still be appended.
        if (lastFile >= m_FileNames.size() || m_FileNames[lastFile] != f[6]) {
          const auto known = fileIndex.try_emplace(std::string(f[6]), m_FileNames.size()).first;
          lastFile = known->second;
          if (lastFile == m_FileNames.size()) m_FileNames.emplace_back(f[6]);
        }
        std::array<double, kMethods> row{};
        for (int m = 0; m < 4; ++m) row[static_cast<std::size_t>(m)] = ClassField(f[static_cast<std::size_t>(m)]);
        // "%i/%f": the class, and behind the slash the DFA value.
        const std::size_t slash = f[4].find('/');
        // "3/1.25" gives class 3 and value 1.25; without a slash the whole field is the class and
        // the value is 0.
        row[4] = Integer(f[4].substr(0, slash));
        const float dfa = slash == std::string_view::npos ? 0.0f : static_cast<float>(Number(f[4].substr(slash + 1)));
        m_Results.push_back(row);
        m_DfaValues.push_back(dfa);
        m_FileIndex.push_back(static_cast<unsigned>(lastFile));
        m_SampleNumbers.push_back(static_cast<unsigned>(Integer(f[5])));
        break;
      }
      case Section::Classes: {
        if (filetext::SplitFields(line, " =").size() < 2) break;
        // Trimmed, so that a save and a reload keep the name as it was.
        std::string name(line.substr(line.find('=') + 1));
        filetext::Trim(name, " \t");
        m_ClassNames.push_back(name);
        break;
      }
      case Section::Method: {
        const auto t = filetext::SplitFields(line, " =");
        if (t.size() < 2 || t[0].size() != 8 || strncasecmp(t[0].data(), "Channels", 8) != 0) break;
        const std::size_t L = std::min<std::size_t>(t[1].size(), METHOD_CHANNELS - 1);
        // L is at most METHOD_CHANNELS - 1, so the inclusive loop stays inside the table. Any
        // character other than 1 switches its channel off.
        for (std::size_t k = 0; k <= L; ++k) m_bChannels[k] = k < t[1].size() && t[1][k] == '1' ? 1 : 0;
        break;
      }
      case Section::Pls: {
        const auto t = filetext::SplitFields(line, "= ");
        if (!t.empty() && t[0].size() == 10 && strncasecmp(t[0].data(), "Descriptor", 10) == 0) {
          // The writer repeats the descriptors for every block. Once a value row has been read
          // they are passed over, else the list would grow with each block.
          if (valuesRead) break;
          std::string name = t.size() < 2 ? std::string("Unknown") : std::string(line.substr(line.find('=') + 1));
          filetext::Trim(name, " \t");
          m_Descriptors.push_back(name.empty() ? std::string("Unknown") : name);
          break;
        }
        SplitTabs(line, fields);
        // A row holds the values read; one of another field count holds none
        // (all of its values are missing), so no line costs more than its text.
        std::vector<double> row;
        // The first field is the sample number, so a full row has one field more than there are
        // descriptors.
        if (fields.size() == m_Descriptors.size() + 1) {
          row.reserve(m_Descriptors.size());
          for (std::size_t j = 0; j < m_Descriptors.size(); ++j) row.push_back(Number(fields[j + 1]));
        }
        // Added even when empty, since a PLS row belongs to its entry only by its position.
        m_Pls.push_back(std::move(row));
        valuesRead = true;
        break;
      }
      case Section::None:
        break;
    }
  }
  return true;
}
