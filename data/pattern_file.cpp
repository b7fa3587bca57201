// The pattern file (.mus) in its headed form and the older headerless form,
// and the emptying of the pattern set.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/data_ports.h"
#include "data/datei_files.h"
#include "data/file_text.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "data/string_ids.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/number_text.h"
#include "platform/ui_services.h"

using filetext::SplitFields;
using filetext::ToFloat;
using platform::CAtof;
using platform::CAtoi;
using platform::CFormat;

BYTE g_bPlsModelValid = 0;

namespace {

constexpr std::size_t kPatternLineLimit = 256;

void AddRecentPatternFile(const char* path) {
  if (g_pRecentPatternFiles) g_pRecentPatternFiles->Add(path);
}

// The name of a pattern's substance; the name of no class for a class index
// outside the list.
const std::string& SubstanceName(int klasse) {
  if (klasse >= 0 && static_cast<size_t>(klasse) < g_SubstanceNames.size())
    return g_SubstanceNames[static_cast<size_t>(klasse)];
  static const std::string none;
  return g_SubstanceNames.empty() ? none : g_SubstanceNames[0];
}

// The class index of a substance name, adding the name when it is new.
// -1 when a new name would exceed g_nMaxSubstances.
int SubstanceIndex(const std::string& name) {
  int index = g_SubstanceNames.Find(name);
  if (index >= 0) return index;
  if (g_nSubstances >= g_nMaxSubstances) return -1;
  if (g_SubstanceNames.empty()) g_SubstanceNames.push_back(LoadString(IDS_NO_SUBSTANCE));
  g_SubstanceNames.push_back(name);
  g_nSubstances += 1;
  return static_cast<int>(g_SubstanceNames.size()) - 1;
}

// printf's "%.4f" or "%.4e" of v (to_chars formats exactly as printf does in
// the C locale, and much faster). Widths of 4 and 5 never pad these forms.
void AppendFixed4(std::string& out, double v, std::chars_format form = std::chars_format::fixed) {
  if (form == std::chars_format::fixed && std::isfinite(v)) {
    platform::AppendFixed(out, v, 4);
    return;
  }
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, form, 4);
  if (r.ec == std::errc()) out.append(buf, r.ptr);
  else out += CFormat(form == std::chars_format::fixed ? "%.4f" : "%.4e", v);
}

// "%-5.4f", or "%-5.4e" when the fixed form (with its tab) needs more than ten
// characters.
void AppendReference(std::string& out, double v, bool first) {
  const size_t start = out.size();
  if (!first) out += '\t';
  AppendFixed4(out, v);
  if (out.size() - start <= 10) return;
  out.resize(start);
  if (!first) out += '\t';
  AppendFixed4(out, v, std::chars_format::scientific);
}

bool PatternStoreReady() { return g_pMusterDaten && g_pMusterKlasse && g_pMusterDatei; }

// ---- Reader of the headed form ---------------------------------------------

class PatternReader {
 public:
  int Run(const char* path, platform::TextLineReader& in) {
    const bool hadDescriptors = g_pDescriptorNames && !g_pDescriptorNames->empty();
    Snapshot();
    g_strMusterComment.clear();
    int result = 0;
    int channels = 0;
    bool fileNameColumn = false;
    bool versionRead = false;
    enum class Sec { None, FileInfo, Comment, Data, Pls } sec = Sec::None;
    std::vector<std::vector<double>> refRows;
    int refCols = -1;
    bool plsMismatch = false;

    int stop = 0;  // a refusal that ends the read
    int newerVersions = 0;
    bool measurementFile = false;
    std::string line;
    while (!stop && in.ReadLine(line)) {
      // A byte-order mark in front of the first line, and the CR CR LF of a
      // text written with CR LF through a text stream.
      // (the reader has taken its three bytes for Windows-1252 characters).
      if (in.lineNumber() == 1) filetext::StripByteOrderMark(line);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line == "[FileInfo]") { sec = Sec::FileInfo; continue; }
      if (line == "[Comment]") { sec = Sec::Comment; continue; }
      if (line == "[Data]") { sec = Sec::Data; continue; }
      if (line == "[PLS]") { sec = Sec::Pls; continue; }
      // The section of a measurement file's sensors: no pattern set.
      if (line == "[Channels]" && sec == Sec::FileInfo) {
        measurementFile = true;
        break;
      }
      if (line.front() == '[' && line.back() == ']') { sec = Sec::None; continue; }

      switch (sec) {
        case Sec::FileInfo: {
          std::vector<std::string_view> t = SplitFields(line, "= ");
          if (t.size() < 2) break;
          std::string key(t[0]), value(t[1]);
          if (strcasecmp(key.c_str(), "Version") == 0) {
            double v = CAtof(value.c_str());
            if (v != 0.0) versionRead = true;
            if (v > 2.2) ++newerVersions;  // announced once the file is known to be a pattern set
          } else if (strcasecmp(key.c_str(), "Channels") == 0) {
            int n = CAtoi(value.c_str());
            if (g_nPatterns > 0 && n != g_nPatternChannels) {
              stop = FILE_ERR_PATTERN_CHANNELS;
              break;
            }
            if (n > g_nChannels || n < 0) {
              stop = FILE_ERR_TOO_MANY_CHANNELS;
              break;
            }
            g_nPatternChannels = n;
            channels = n;
          } else if (strcasecmp(key.c_str(), "Measurement") == 0) {
            fileNameColumn = strcasecmp(value.c_str(), "yes") == 0;
          } else if (strcasecmp(key.c_str(), "Created") == 0) {
            g_szMusterCreated = filetext::CutUtf8(line.substr(line.find('=') + 1), kMusterCreatedChars);
          }
          break;
        }
        case Sec::Comment:
          g_strMusterComment += line;
          g_strMusterComment += '\n';
          break;
        case Sec::Data: {
          std::vector<std::string_view> f = SplitFields(line, "\t");
          if (f.size() < static_cast<size_t>(channels) + 1) break;
          if (g_nPatterns >= g_nMaxPatterns || !PatternStoreReady()) {
            result = FILE_ERR_PATTERN_LIMIT;
            break;
          }
          int klasse = SubstanceIndex(std::string(f[0]));
          if (klasse < 0) {
            result = FILE_ERR_SUBSTANCE_LIMIT;
            break;
          }
          int p = ++g_nPatterns;
          g_pMusterKlasse->SetAt(klasse, p);
          for (int c = 1; c <= channels; ++c)
            g_pMusterDaten->SetAt(ToFloat(platform::ParseDouble(f[static_cast<size_t>(c)])), p, c);
          // Rows before any "Channels" line carry no values: the channels of
          // the set in force are 0, not what an earlier pattern left there.
          for (int c = channels + 1; c <= g_nPatternChannels && c <= g_nChannels; ++c) g_pMusterDaten->SetAt(0.0f, p, c);
          const bool hasName = fileNameColumn && f.size() > static_cast<size_t>(channels) + 1;
          g_pMusterDatei->SetString(hasName ? std::string(f[static_cast<size_t>(channels) + 1]).c_str() : "", p);
          break;
        }
        case Sec::Pls: {
          std::vector<std::string_view> t = SplitFields(line, "= ");
          if (!t.empty() && strcasecmp(std::string(t[0]).c_str(), "Descriptor") == 0) {
            if (hadDescriptors || !g_pDescriptorNames) break;
            if (g_pDescriptorNames->size() >= static_cast<size_t>(kMaxDescriptors)) {
              plsMismatch = true;
              break;
            }
            size_t eq = line.find('=');
            std::string name = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            filetext::Trim(name, " \t\r\n\v\f");
            g_pDescriptorNames->push_back(name.empty() ? "Unknown" : name);
            g_bPlsModelValid = 0;
            break;
          }
          if (!g_pPlsReference) break;
          std::vector<std::string_view> values = SplitFields(line, "\t");
          if (refCols < 0)
            refCols = g_pPlsReference->Nrows() > 0 ? g_pPlsReference->Ncols()
                                                   : static_cast<int>(g_pDescriptorNames ? g_pDescriptorNames->size() : 0);
          if (static_cast<int>(values.size()) != refCols) {
            plsMismatch = true;
            break;
          }
          std::vector<double>& row = refRows.emplace_back();
          row.reserve(values.size());
          for (std::string_view v : values) row.push_back(platform::ParseDouble(v));
          g_bPlsModelValid = 0;
          break;
        }
        case Sec::None: break;
      }
    }
    in.Close();
    if (measurementFile) {
      Restore();
      return FILE_ERR_MEASUREMENT_FILE;
    }
    for (int i = 0; i < newerVersions; ++i) platform::MessageBoxId(IDS_FILE_VERSION_NEWER);
    filetext::Trim(g_strMusterComment, "\r\n");
    if (stop) {
      // The patterns read so far stay; their reference rows still fit them.
      if (g_pPlsReference && g_pDescriptorNames) FinishReference(refRows, refCols);
      return stop;
    }

    if (!versionRead) {
      // Not a headed pattern file: the caller reads it again as a headerless
      // one, so nothing of this read may stay.
      Restore();
      return FILE_ERR_NOT_PATTERN_FILE;
    }
    // Reference data count only with descriptor names; without them the
    // matrix is emptied and its rows do not matter.
    if (g_pPlsReference && g_pDescriptorNames) {
      bool fits = FinishReference(refRows, refCols);
      if (!g_pDescriptorNames->empty() && (plsMismatch || !fits)) result = FILE_ERR_PLS_MISMATCH;
    }
    g_bDataChanged = 0;
    if (result == 0) AddRecentPatternFile(path);
    return result;
  }

 private:
  // Puts the reference rows of this file at the rows of this file's patterns,
  // then fits the matrix to the pattern set when the set has descriptors.
  // False when the rows did not fit the patterns.
  bool FinishReference(const std::vector<std::vector<double>>& rows, int cols) {
    NEWMAT::Matrix& ref = *g_pPlsReference;
    const int names = static_cast<int>(g_pDescriptorNames->size());
    if (names == 0) {
      ref.CleanUp();
      return true;
    }
    bool fits = true;
    if (!rows.empty()) {
      const int oldRows = ref.Nrows() > 0 ? ref.Nrows() : 0;
      const int top = std::max(oldRows, patternsBefore_);
      if (top > oldRows) fits = false;  // patterns before this file have no reference rows
      NEWMAT::Matrix grown(top + static_cast<int>(rows.size()), cols);
      grown = 0.0;
      for (int r = 1; r <= oldRows && ref.Ncols() == cols; ++r)
        for (int c = 1; c <= cols; ++c) grown(r, c) = ref(r, c);
      for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 1; c <= cols; ++c) grown(top + static_cast<int>(i) + 1, c) = rows[i][static_cast<size_t>(c - 1)];
      ref = grown;
    }
    if (ref.Nrows() == g_nPatterns && ref.Ncols() == names) return fits;
    const bool rowsDiffer = ref.Nrows() != g_nPatterns;
    NEWMAT::Matrix fitted(g_nPatterns, names);
    fitted = 0.0;
    for (int r = 1; r <= std::min(ref.Nrows(), g_nPatterns); ++r)
      for (int c = 1; c <= std::min(ref.Ncols(), names); ++c) fitted(r, c) = ref(r, c);
    ref = fitted;
    return fits && !rowsDiffer;
  }

  void Snapshot() {
    patternsBefore_ = g_nPatterns;
    substanceNames_ = g_SubstanceNames.size();
    substances_ = g_nSubstances;
    patternChannels_ = g_nPatternChannels;
    comment_ = g_strMusterComment;
    created_ = g_szMusterCreated;
    descriptors_ = g_pDescriptorNames ? g_pDescriptorNames->size() : 0;
    plsValid_ = g_bPlsModelValid;
  }

  void Restore() {
    g_nPatterns = patternsBefore_;
    if (g_SubstanceNames.size() > substanceNames_) g_SubstanceNames.resize(substanceNames_);
    g_nSubstances = substances_;
    g_nPatternChannels = patternChannels_;
    g_strMusterComment = comment_;
    g_szMusterCreated = created_;
    if (g_pDescriptorNames && g_pDescriptorNames->size() > descriptors_) g_pDescriptorNames->resize(descriptors_);
    g_bPlsModelValid = plsValid_;
  }

  int patternsBefore_ = 0;
  size_t substanceNames_ = 0;
  int substances_ = 0;
  int patternChannels_ = 0;
  std::string comment_;
  std::string created_;
  size_t descriptors_ = 0;
  BYTE plsValid_ = 0;
};

// ---- Reader of the headerless form -----------------------------------------

int ReadOldPatterns(const char* path, platform::TextLineReader& in) {
  // Line by line: the first line gives the channel count and is the first
  // pattern, so nothing but the current line is held.
  std::string line;
  if (!in.ReadLine(line)) return FILE_ERR_NOT_PATTERN_FILE;

  const int n = static_cast<int>(SplitFields(line, " \t").size()) - 1;
  if (n < 0) return FILE_ERR_NOT_PATTERN_FILE;
  if (g_nPatterns > 0 && n != g_nPatternChannels) return FILE_ERR_PATTERN_CHANNELS;
  if (n > g_nChannels) return FILE_ERR_TOO_MANY_CHANNELS;
  int result = 0;
  if (n != g_nMeasChannels && g_nSamples != 0) result = FILE_ERR_CHANNELS_DIFFER;

  if (g_pKanalFlag)
    for (int c = std::max(g_nPatternChannels, 0) + 1; c <= g_nChannels; ++c) g_pKanalFlag->SetAt(0, c);
  g_nPatternChannels = n;

  do {
    std::vector<std::string_view> f = SplitFields(line, " \t\r\v\f");
    if (f.empty()) continue;
    if (g_nPatterns >= g_nMaxPatterns || !PatternStoreReady()) {
      result = FILE_ERR_PATTERN_LIMIT;
      break;
    }
    int klasse = SubstanceIndex(std::string(f[0]));
    if (klasse < 0) {
      result = FILE_ERR_SUBSTANCE_LIMIT;
      continue;
    }
    int p = ++g_nPatterns;
    g_pMusterDatei->SetString("", p);
    g_pMusterKlasse->SetAt(klasse, p);
    for (int c = 1; c <= n; ++c) {
      float v = static_cast<size_t>(c) < f.size() ? ToFloat(platform::ParseDouble(f[static_cast<size_t>(c)])) : 0.0f;
      g_pMusterDaten->SetAt(v, p, c);
    }
  } while (in.ReadLine(line));
  in.Close();
  g_szMusterFile = path;
  g_strMusterComment.clear();
  g_bDataChanged = 0;
  return result;
}

}  // namespace

// ---- Writer ------------------------------------------------------------------

int CDateiFiles::WritePatternFile(const char* path, float version) {
  if (!path) return FILE_ERR_CANNOT_WRITE;
  const std::string created = platform::FormatCreationTime(std::time(nullptr)) + "\n";
  std::string out;
  out.reserve(static_cast<size_t>(std::max(g_nPatterns, 0)) * (static_cast<size_t>(std::max(g_nPatternChannels, 0)) * 10 + 64) + 1024);
  out += "[FileInfo]\n";
  out += CFormat("Version = %g\n", static_cast<double>(version));
  out += "Created = " + created;
  out += CFormat("Channels = %d\n", g_nPatternChannels);
  out += "Measurement = Yes\n";
  out += "\n[Comment]\n" + filetext::CommentForFile(g_strMusterComment) + "\n";
  out += "\n[Data]\n";

  const std::string noName = LoadString(IDS_NO_SUBSTANCE);
  const bool store = PatternStoreReady();
  for (int p = 1; store && p <= g_nPatterns; ++p) {
    out += SubstanceName(g_pMusterKlasse->GetAt(p));
    for (int c = 1; c <= g_nPatternChannels; ++c) {
      out += '\t';
      AppendFixed4(out, static_cast<double>(g_pMusterDaten->GetAt(p, c)));
    }
    std::string file = g_pMusterDatei->GetString(p);
    out += '\t';
    out += file.empty() ? noName : file;
    out += '\n';
  }

  const int names = g_pDescriptorNames ? static_cast<int>(g_pDescriptorNames->size()) : 0;
  if (version > 2.1f && g_pPlsReference && names > 0 && g_pPlsReference->Nrows() == g_nPatterns &&
      g_pPlsReference->Ncols() == names) {
    out += "[PLS]\n";
    for (const std::string& name : *g_pDescriptorNames) out += "Descriptor = " + name + "\n";
    for (int r = 1; r <= g_nPatterns; ++r) {
      for (int c = 1; c <= names; ++c) AppendReference(out, (*g_pPlsReference)(r, c), c == 1);
      out += '\n';
    }
  }

  // The pattern method, written with the mask of its section only; the
  // method's own mask is put back afterwards.
  const int mask = g_Method.m_nSections;
  g_Method.m_nSections = METHOD_PATTERN;
  WriteMethodSections(&g_Method, out, nullptr);
  g_Method.m_nSections = mask;

  platform::TextFileWriter writer;
  if (!writer.Open(path) || !writer.Write(out) || !writer.Commit()) return FILE_ERR_CANNOT_WRITE;
  g_szMusterCreated = filetext::CutUtf8(created, kMusterCreatedChars);
  g_szMusterFile = path;
  AddRecentPatternFile(path);
  return 0;
}

// ---- Readers -----------------------------------------------------------------

int CDateiFiles::ReadPatternFile(const char* path) {
  if (!path) return FILE_ERR_NOT_PATTERN_FILE;
  platform::TextLineReader in(kPatternLineLimit);
  if (!in.Open(path)) return FILE_ERR_NOT_PATTERN_FILE;
  return PatternReader().Run(path, in);
}

int CDateiFiles::ReadPatternText(const char* path, std::string bytes) {
  platform::TextLineReader in(kPatternLineLimit);
  in.OpenBytes(std::move(bytes));
  return PatternReader().Run(path ? path : "", in);
}

int CDateiFiles::ReadOldPatternFile(const char* path) {
  if (!path) return FILE_ERR_NOT_PATTERN_FILE;
  platform::TextLineReader in(kPatternLineLimit);
  if (!in.Open(path)) return FILE_ERR_NOT_PATTERN_FILE;
  return ReadOldPatterns(path, in);
}

int CDateiFiles::ReadOldPatternText(const char* path, std::string bytes) {
  platform::TextLineReader in(kPatternLineLimit);
  in.OpenBytes(std::move(bytes));
  return ReadOldPatterns(path ? path : "", in);
}

int CDateiFiles::ClearPatterns() {
  GetDataPorts().patternSetCleared.Notify();
  g_szMusterFile.clear();
  g_szMusterCreated.clear();
  g_nPatterns = 0;
  g_nSubstances = 0;
  g_SubstanceNames.assign(1, LoadString(IDS_NO_SUBSTANCE));
  g_NetClassNames.clear();
  g_bMusterSaved = 1;
  g_nPatternChannels = g_nSensors;
  g_bMusterChanged = 0;
  g_bDataChanged = 0;
  if (g_pDescriptorNames) g_pDescriptorNames->clear();
  if (g_pPlsReference) g_pPlsReference->CleanUp();
  if (g_pPlsPrediction) g_pPlsPrediction->CleanUp();
  g_bPlsModelValid = 0;
  return 0;
}
