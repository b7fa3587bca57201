// Export of method files as one table for a spreadsheet: one row of 56 cells
// per method, in fixed columns, comma- or tab-separated.
#include <climits>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "data/periphery_files.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

using platform::CFormat;

namespace {

// The order here must match the order in which Row adds its cells: 4 header cells, 16 measurement,
// 13 thermal unit, 6 pattern, 15 result and 2 online make 56. A column added here needs its value
// at the same place in Row.
constexpr const char* kColumns[] = {
    "Version", "Created", "Device", "Comment",
    // measurement
    "SampleInterval", "PreSamplingTime", "LongTimeInterval", "MeasurementTime", "MeasurementCount", "FlushTime",
    "ZeroPointCount", "ZeroPointCountAuto", "DilutionAuto", "ChamberFlow", "InjectionFlow", "Dilution",
    "DilutionChannel", "DilutionMax", "FFTAdapt", "SaveFlushPhase",
    // thermal unit
    "KdxSamplingTime", "KdxPostSamplingTime", "KdxDesorbtionTime", "KdxInjectionTime", "KdxCleaningTime",
    "KdxCoolingTime", "KdxSamplingTemperature", "KdxDesorbtionTemperature", "KdxInjectionTemperature",
    "KdxCleaningTemperature", "KdxSammelFluss", "KdxTransfer1Temperature", "KdxTransfer2Temperature",
    // pattern
    "First", "Last", "Offset", "Range", "Procedure", "ThresholdValue",
    // result
    "DFA-Komponents", "DFA-Probability", "G_G0", "G_G0-Channels", "Norm-Euklid", "Norm-Korrelation",
    "Norm-Mahalanobis", "Norm-Neuronal", "Norm-DFA", "Norm-PLS", "Channels", "KNN", "MaxEuklidDist",
    "AutoRecSubstance", "ZiradeziType",
    // online
    "Autosample", "Driftcompensation"};
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);
// Guards the number of names only; the number of cells Row produces is not compared with it.
static_assert(kColumnCount == 56);

// Marks of header fields the reader did not set.
constexpr std::time_t kNoTime = static_cast<std::time_t>(-1);
// Being neither 0 nor -1, it lets a device number of 0 still appear as "0" in the table.
constexpr int kNoDevice = INT_MIN;

// Six significant digits: 0.5 stays "0.5", while 1234567 becomes "1.23457e+06".
std::string F(float v) { return CFormat("%g", static_cast<double>(v)); }
std::string I(int v) { return CFormat("%d", v); }
std::string U(int v) { return CFormat("%u", static_cast<unsigned>(v)); }
std::string B(BYTE v) { return CFormat("%u", static_cast<unsigned>(v)); }

template <typename T>
std::string Digits18(const T (&a)[METHOD_CHANNELS]) {
  std::string s(METHOD_CHANNELS, '0');
  for (int i = 0; i < METHOD_CHANNELS; ++i)
    if (a[i]) s[static_cast<std::size_t>(i)] = '1';
  return s;
}

// The comment on one line, quoted, with its own quotes doubled so that a
// spreadsheet reads it back as one cell.
std::string CommentCell(const std::string& comment) {
  std::string s;
  for (std::size_t i = 0; i < comment.size(); ++i) {
    const char c = comment[i];
    // A CR LF pair counts as one line end: the extra step over the LF turns it into one space, not
    // two. The bound on i + 1 covers a CR as the last character, which falls to the next branch.
    if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
      s += ' ';
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      s += ' ';
    } else if (c == '"') {
      s += "\"\"";
    } else {
      s += c;
    }
  }
  // An empty comment gives a cell of two quotes, which differs from the bare empty cell of a
  // method without a comment section.
  return "\"" + s + "\"";
}

// Collects the cells of one method in column order, then joins them. Whatever is absent still
// takes its place as an empty cell, so later values stay under their headings.
void Row(std::string& out, const CMethodParams& m, const CMethodFileHeader& h, char sep) {
  std::vector<std::string> cells;
  cells.reserve(kColumnCount);
  const int found = m.m_nSections;
  cells.push_back(h.m_strVersion);
  cells.push_back(h.m_tCreated != kNoTime ? platform::FormatCreationTime(h.m_tCreated) : std::string());
  cells.push_back(h.m_nDevice != kNoDevice ? I(h.m_nDevice) : std::string());
  cells.push_back(found & METHOD_COMMENT ? CommentCell(m.m_strComment) : std::string());
  // Adds one cell per value whether or not the section's bit is set: a method without METHOD_KDX
  // gets 13 empty cells. The values are formatted before the bit is tested, so the bit alone keeps
  // the fields of an absent section out of the table.
  auto section = [&](int bit, std::initializer_list<std::string> values) {
    for (const std::string& v : values) cells.push_back(found & bit ? v : std::string());
  };
  section(METHOD_MEASUREMENT,
          {F(m.m_fSampleInterval), F(m.m_fPreSamplingTime), F(m.m_fLongTimeInterval), F(m.m_fMeasurementTime),
           I(m.m_messDurchlaeufe), F(m.m_fFlushTime), I(m.m_maxDurchlauf), I(m.m_maxDurchlaufAuto),
           B(m.m_bDilutionAuto), F(m.m_fChamberFlow), F(m.m_fInjectionFlow), B(m.m_bDilution),
           I(m.m_nDilutionChannel), F(m.m_fDilutionMax), B(m.m_bFftAdapt), B(m.m_bSaveFlushPhase)});
  section(METHOD_KDX,
          {I(m.m_nUnitSamplingTime), I(m.m_nUnitPostSamplingTime), I(m.m_nUnitDesorptionTime),
           I(m.m_nUnitInjectionTime), I(m.m_nUnitCleaningTime), I(m.m_nUnitCoolingTime),
           I(m.m_nUnitSamplingTemperature), I(m.m_nUnitDesorptionTemperature), I(m.m_nUnitInjectionTemperature),
           I(m.m_nUnitCleaningTemperature), I(m.m_nSammelFluss), I(m.m_nUnitTransfer1Temperature),
           I(m.m_nUnitTransfer2Temperature)});
  // The name can be null, and a std::string must not be built from a null pointer, hence the empty
  // string in its place.
  const char* procedure = ProcedureName(m.m_nProcedure);
  section(METHOD_PATTERN, {U(m.m_nFirst), U(m.m_nLast), I(m.m_nOffset), U(m.m_nRange),
                           procedure ? procedure : "", F(m.m_fThresholdValue)});
  // The fixed indexes 0 to 5 below need at least six entries in kNormKeys, in the order of the
  // Norm- columns of kColumns.
  std::vector<std::string> norms;
  for (const NormKey& k : kNormKeys) norms.push_back(NormCodeLetters(m.NormCode[k.entry]));
  section(METHOD_RESULT, {I(m.m_nDfaComponents), F(m.m_fDfaProbability), B(m.m_bG_G0), Digits18(m.m_G_G0Channels),
                          norms[0], norms[1], norms[2], norms[3], norms[4], norms[5], Digits18(m.m_bChannels),
                          I(m.m_nKnn), F(m.m_fMaxEuklidDist), U(m.m_nAutoRecSubstance), I(m.m_nZiradeziType)});
  section(METHOD_ONLINE, {B(m.m_bAutosample), B(m.m_bDriftCompensation)});

  // The line end comes before the row because the heading line is left open; the finished table
  // therefore has none after its last row.
  out += '\n';
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += cells[i];
    if (i + 1 < cells.size()) out += sep;
  }
}

}  // namespace

// Returns the heading line and one row per file the reader accepts. Files it refuses are skipped
// silently, so *rows can be less than the number of paths; rows itself may be null.
std::string CDateiPeriphery::FormatMethodTable(const std::vector<std::string>& files, char sep, int* rows) {
  std::string out;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    out += kColumns[i];
    if (i + 1 < kColumnCount) out += sep;
  }
  // The method reader sets the injection phase's flow from every file it
  // reads; an export must not change the configuration in use.
  const int injectionFlow = g_nPhaseFlow[3];
  int count = 0;
  for (const std::string& path : files) {
    CMethodParams method;
    // The mask goes in with its low seven bits set; Row later takes what the mask holds after
    // reading as the sections present.
    method.m_nSections = 127;
    CMethodFileHeader header;
    // Set before the read, so that a field the reader leaves alone is recognised by Row and shown
    // as an empty cell.
    header.m_tCreated = kNoTime;
    header.m_nDevice = kNoDevice;
    if (CDateiFiles::ReadMethodFile(&method, path.c_str(), &header) <= 0) continue;
    Row(out, method, header, sep);
    ++count;
  }
  // Must be reached on every way out of the loop: a return added above it would leave the flow of
  // the last file read in force.
  g_nPhaseFlow[3] = injectionFlow;
  if (rows) *rows = count;
  return out;
}

// Returns the number of rows or a negative code. Choice 0 separates by comma, 1 by tab; any other
// is refused before the file is opened and comes back negative, 2 as -2 and -3 as -3.
int CDateiPeriphery::ExportMethodTable(const std::vector<std::string>& files, const char* outPath, int choice) {
  if (choice != 0 && choice != 1) return choice > 0 ? -choice : choice;  // never a row count
  platform::TextFileWriter out;
  if (!outPath || !out.Open(outPath)) return EXPORT_ERR_CANNOT_WRITE;
  int rows = 0;
  out.Write(FormatMethodTable(files, choice == 0 ? ',' : '\t', &rows));
  // A result of 0 means that the table was committed with its heading line only.
  return out.Commit() ? rows : EXPORT_ERR_CANNOT_WRITE;
}
