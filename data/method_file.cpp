// The method file: its writer, and the one reader of method sections, which
// takes the sections asked for from any file that holds them.
#include <strings.h>

#include <cstring>
#include <vector>

#include "data/containers.h"
#include "data/date_text.h"
#include "data/datei_files.h"
#include "data/file_text.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "platform/c_locale.h"

using platform::CAtof;
using platform::CAtoi;

namespace {

// Longest line the reader takes (the rest of a longer line is dropped).
constexpr std::size_t kMethodLineLimit = 256;

enum class Section { None, FileInfo, Comment, Measurement, Pattern, Result, Kdx, Online, Calibration };

using filetext::ToFloat;
using filetext::TruncateToInt;

bool IEquals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

void TrimLineBreaks(std::string& s) { filetext::Trim(s, "\r\n"); }

// The text behind the first "=" of a line (empty when there is none).
const char* AfterEquals(const std::string& line) {
  // The pointer returned goes into line's own buffer, so it holds only while that string lives
  // unchanged.
  size_t eq = line.find('=');
  return eq == std::string::npos ? "" : line.c_str() + eq + 1;
}

// Blanks and tabs separate the numbers, in runs of any length: "1.5  2" gives {1.5, 2}. Each piece
// is copied into its own string so that CAtof sees one number with a terminator behind it.
std::vector<double> SplitNumbers(const char* text) {
  std::vector<double> values;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    values.push_back(CAtof(std::string(start, p).c_str()));
  }
  return values;
}

// Reads a digit string into the first elements of a per-channel array.
template <typename T>
void ReadDigits(const char* value, T (&a)[METHOD_CHANNELS]) {
  // Each character stands for one channel, and any character but '1' counts as 0. "101" sets
  // entries 0 to 2 to 1, 0, 1 and leaves entries 3 to 17 as they were; digits past the eighteenth
  // are ignored.
  size_t n = std::strlen(value);
  for (size_t i = 0; i < n && i < METHOD_CHANNELS; ++i) a[i] = value[i] == '1' ? 1 : 0;
}

enum class Form { F, I, U, B, S };
struct KeyField {
  const char* key;
  Form form;
  // Untyped, so the form beside it must match the field's real type: StoreKey casts by the form
  // alone, and a wrong one would write the wrong number of bytes into the record.
  void* field;
};

// Finds the key in a section's table without regard to case, converts the text by the entry's form
// and writes it straight into the record. False means the key is not in the table, which lets
// Pattern and Result go on to their special keys.
bool StoreKey(const KeyField* keys, size_t count, const std::string& key, const char* value) {
  for (size_t i = 0; i < count; ++i) {
    if (!IEquals(key, keys[i].key)) continue;
    switch (keys[i].form) {
      case Form::F: *static_cast<float*>(keys[i].field) = ToFloat(CAtof(value)); break;
      case Form::I:
      case Form::U: *static_cast<int*>(keys[i].field) = CAtoi(value); break;
      case Form::B: *static_cast<BYTE*>(keys[i].field) = CAtoi(value) != 0 ? 1 : 0; break;
      case Form::S: *static_cast<short*>(keys[i].field) = static_cast<short>(CAtoi(value)); break;
    }
    return true;
  }
  return false;
}

class MethodReader {
 public:
  // Takes the record's mask as the request before anything is read, because ReadMethod later
  // overwrites the same field with the sections found.
  MethodReader(CMethodParams& m, CMethodFileHeader* header) : m_(m), header_(header), asked_(m.m_nSections) {}

  // Returns the mask found, or -1 when the file must be refused.
  int Run(platform::TextLineReader& in) {
    std::string line;
    while (in.ReadLine(line)) {
      // A byte order mark before the first section name would make the comparisons in SectionLine
      // fail.
      if (in.lineNumber() == 1) filetext::StripByteOrderMark(line);
      // SectionLine calls front() and back(), which need at least one character, so empty lines
      // must not reach it. This holds inside a comment section too.
      if (line.empty()) continue;
      // Section names are tested before the body in every state, so a bracketed line ends a
      // comment section as well and is not taken into its text.
      if (SectionLine(line)) continue;
      if (!Body(line)) return -1;
    }
    // Calibration values are handed over when the next section starts. The last section has none
    // behind it, so without this call its vectors would be lost.
    FlushCalibration();
    TrimLineBreaks(m_.m_strComment);
    // The injection phase's flow follows the method's flows, but only when
    // the file held them.
    if (found_ & METHOD_MEASUREMENT)
      g_nPhaseFlow[3] = TruncateToInt(static_cast<double>(m_.m_fChamberFlow) - m_.m_fInjectionFlow);
    return found_;
  }

 private:
  // A section line starts its section; the values of a section asked for are
  // prepared only when the file holds it, so a read never clears what the
  // file does not replace.
  void Enter(Section s, int bit) {
    // Must run before the state changes, so that the vectors gathered so far go into the table
    // with the type of their own section.
    FlushCalibration();
    state_ = s;
    // Clearing happens at the first section of a kind only. A second "[Comment]" adds to the text
    // and a second calibration section adds to the table instead of wiping the first.
    if (!(found_ & bit)) {
      if (bit == METHOD_COMMENT) m_.m_strComment.clear();
      if (bit == METHOD_CALIBRATION) m_.m_Correction.Clear();
      if (bit == METHOD_RESULT) m_.NormCode[8] = m_.NormCode[9] = 0x01000000;  // centring only
    }
    found_ |= bit;
  }

  // Returns true when the line was used up as a section line, and false when it belongs to the
  // body of the current section.
  bool SectionLine(const std::string& line) {
    static const struct {
      const char* name;
      Section state;
      int bit;
    } kSections[] = {{"[Comment]", Section::Comment, METHOD_COMMENT},
                     {"[Measurement-Method]", Section::Measurement, METHOD_MEASUREMENT},
                     {"[Pattern-Method]", Section::Pattern, METHOD_PATTERN},
                     {"[Result-Method]", Section::Result, METHOD_RESULT},
                     {"[Kdx-Method]", Section::Kdx, METHOD_KDX},
                     {"[Online-Method]", Section::Online, METHOD_ONLINE}};
    // Has no mask bit, so it does not go through Enter. It is recognised only when the caller
    // passed a header, which is what lets FileInfo() use header_ without a test.
    if (header_ && IEquals(line, "[FileInfo]")) {
      FlushCalibration();
      state_ = Section::FileInfo;
      return true;
    }
    for (const auto& s : kSections) {
      if ((asked_ & s.bit) && IEquals(line, s.name)) {
        Enter(s.state, s.bit);
        return true;
      }
    }
    const bool bracketed = line.front() == '[' && line.back() == ']';
    if ((asked_ & METHOD_CALIBRATION) && bracketed && line.size() >= 12 &&
        strncasecmp(line.c_str(), "[Calibration", 12) == 0) {
      // After the 12 characters of "[Calibration", blanks and then digits may follow before the
      // bracket: "[Calibration]" and "[Calibration 2]" both start a section. The number itself is
      // not kept.
      const char* p = line.c_str() + 12;
      while (*p == ' ') ++p;
      while (*p >= '0' && *p <= '9') ++p;
      if (*p == ']') {
        Enter(Section::Calibration, METHOD_CALIBRATION);
        return true;
      }
      return true;  // "[Calibration" with anything else: ignored, the section goes on
    }
    // Covers unknown sections and known ones that were not asked for. State None makes Body pass
    // over their lines, so their keys cannot land in the section before.
    if (bracketed) {
      FlushCalibration();
      state_ = Section::None;
      return true;
    }
    return false;
  }

  bool Body(const std::string& line) {
    // Comment text has to be taken before the tokenizer, which would split it at blanks and equal
    // signs.
    if (state_ == Section::Comment) {
      // Comment lines keep their line breaks.
      if (!m_.m_strComment.empty()) m_.m_strComment += '\n';
      m_.m_strComment += line;
      return true;
    }
    if (state_ == Section::None) return true;
    // A line without both a key and a value changes nothing. Only the second token becomes the
    // value, so entries whose value may hold blanks, such as dates and calibration vectors, go
    // back to the whole line through AfterEquals.
    if (tok_.Split(line.c_str(), " =") < 2) return true;
    const std::string key = tok_.Token(0);
    const char* value = tok_.Token(1);
    switch (state_) {
      case Section::FileInfo: FileInfo(key, value, line); break;
      case Section::Measurement: Measurement(key, value); break;
      case Section::Kdx: Kdx(key, value); break;
      case Section::Online: Online(key, value); break;
      case Section::Pattern: Pattern(key, value); break;
      case Section::Result: Result(key, value); break;
      case Section::Calibration:
        Calibration(key, line);
        break;
      default: break;
    }
    return true;
  }

  void FileInfo(const std::string& key, const char* value, const std::string& line) {
    if (IEquals(key, "Version")) {
      header_->m_strVersion = value;
    } else if (IEquals(key, "Created")) {
      CDateTime date;
      if (ParseDateText(date, AfterEquals(line))) {
        std::tm t = date.GetAsTm();
        std::time_t created = std::mktime(&t);
        // mktime reads the fields as local time and returns -1 when it cannot convert them; the
        // header then keeps the time it had.
        if (created != static_cast<std::time_t>(-1)) header_->m_tCreated = created;
      }
    } else if (IEquals(key, "Device")) {
      header_->m_nDevice = CAtoi(value);
    }
  }

  void Measurement(const std::string& key, const char* value) {
    // The table is built anew on each call because it holds the addresses of this reader's record.
    // The result of StoreKey is dropped, so an unknown key is passed over.
    const KeyField keys[] = {{"SampleInterval", Form::F, &m_.m_fSampleInterval},
                             {"PreSamplingTime", Form::F, &m_.m_fPreSamplingTime},
                             {"LongTimeInterval", Form::F, &m_.m_fLongTimeInterval},
                             {"MeasurementTime", Form::F, &m_.m_fMeasurementTime},
                             {"MeasurementCount", Form::I, &m_.m_messDurchlaeufe},
                             {"FlushTime", Form::F, &m_.m_fFlushTime},
                             {"ZeroPointCount", Form::I, &m_.m_maxDurchlauf},
                             {"ZeroPointCountAuto", Form::I, &m_.m_maxDurchlaufAuto},
                             {"DilutionAuto", Form::B, &m_.m_bDilutionAuto},
                             {"ChamberFlow", Form::F, &m_.m_fChamberFlow},
                             {"InjectionFlow", Form::F, &m_.m_fInjectionFlow},
                             {"Dilution", Form::B, &m_.m_bDilution},
                             {"DilutionChannel", Form::S, &m_.m_nDilutionChannel},
                             {"DilutionMax", Form::F, &m_.m_fDilutionMax},
                             {"FFTAdapt", Form::B, &m_.m_bFftAdapt},
                             {"SaveFlushPhase", Form::B, &m_.m_bSaveFlushPhase},
                             {"Used", Form::B, &m_.m_bMeasurementUsed}};
    StoreKey(keys, std::size(keys), key, value);
  }

  void Kdx(const std::string& key, const char* value) {
    // "Used" also appears in the measurement and pattern tables. The section state decides which
    // of the three flags a line sets.
    const KeyField keys[] = {{"KdxSamplingTime", Form::I, &m_.m_nUnitSamplingTime},
                             {"KdxPostSamplingTime", Form::I, &m_.m_nUnitPostSamplingTime},
                             {"KdxDesorbtionTime", Form::I, &m_.m_nUnitDesorptionTime},
                             {"KdxInjectionTime", Form::I, &m_.m_nUnitInjectionTime},
                             {"KdxCleaningTime", Form::I, &m_.m_nUnitCleaningTime},
                             {"KdxCoolingTime", Form::I, &m_.m_nUnitCoolingTime},
                             {"KdxSamplingTemperature", Form::I, &m_.m_nUnitSamplingTemperature},
                             {"KdxDesorbtionTemperature", Form::I, &m_.m_nUnitDesorptionTemperature},
                             {"KdxInjectionTemperature", Form::I, &m_.m_nUnitInjectionTemperature},
                             {"KdxCleaningTemperature", Form::I, &m_.m_nUnitCleaningTemperature},
                             {"KdxSammelFluss", Form::I, &m_.m_nSammelFluss},
                             {"KdxTransfer1Temperature", Form::I, &m_.m_nUnitTransfer1Temperature},
                             {"KdxTransfer2Temperature", Form::I, &m_.m_nUnitTransfer2Temperature},
                             {"Used", Form::B, &m_.m_bUnitUsed}};
    StoreKey(keys, std::size(keys), key, value);
  }

  void Online(const std::string& key, const char* value) {
    const KeyField keys[] = {{"Autosample", Form::B, &m_.m_bAutosample},
                             {"Driftcompensation", Form::B, &m_.m_bDriftCompensation}};
    StoreKey(keys, std::size(keys), key, value);
  }

  void Pattern(const std::string& key, const char* value) {
    const KeyField keys[] = {{"First", Form::U, &m_.m_nFirst},
                             {"Last", Form::U, &m_.m_nLast},
                             {"Offset", Form::I, &m_.m_nOffset},
                             {"Range", Form::U, &m_.m_nRange},
                             {"ThresholdValue", Form::F, &m_.m_fThresholdValue},
                             {"Used", Form::B, &m_.m_bPatternUsed}};
    if (StoreKey(keys, std::size(keys), key, value)) {
      // Either key shows that the file stores the window in full, which switches off the
      // conversion below. It has to come before "Procedure" to have that effect.
      if (IEquals(key, "Last") || IEquals(key, "Offset")) formatMark_ = 2.2f;
      return;
    }
    if (!IEquals(key, "Procedure")) return;
    int procedure = ProcedureFromName(value);
    // An unknown name keeps the record's procedure and also skips the conversion.
    if (procedure < 0) return;
    m_.m_nProcedure = procedure;
    // The conversion works on the values read so far, so First and Range must stand before
    // Procedure in the file.
    if (formatMark_ >= 2.2f) return;
    // Files before format 2.2 kept the window in First and Range only.
    if (procedure == PROCEDURE_TIME_RANGE) {
      m_.m_nOffset = 0;
      // Last is inclusive: First 10 and Range 5 give 14. The sum is formed in long long so that
      // large values do not overflow an int on the way.
      m_.m_nLast = static_cast<int>(static_cast<long long>(m_.m_nFirst) + m_.m_nRange - 1);
    } else if (procedure == PROCEDURE_ZERO_GAS || procedure == PROCEDURE_PEAK) {
      // Here First held the offset: First 7 becomes Offset 7 with a window from 1 to the largest
      // int. Offset must be taken before First is overwritten.
      m_.m_nOffset = m_.m_nFirst;
      m_.m_nFirst = 1;
      m_.m_nLast = 2147483647;
    }
  }

  void Result(const std::string& key, const char* value) {
    const KeyField keys[] = {{"DFA-Komponents", Form::I, &m_.m_nDfaComponents},
                             {"DFA-Probability", Form::F, &m_.m_fDfaProbability},
                             {"G_G0", Form::B, &m_.m_bG_G0},
                             {"KNN", Form::I, &m_.m_nKnn},
                             {"MaxEuklidDist", Form::F, &m_.m_fMaxEuklidDist},
                             {"AutoRecSubstance", Form::U, &m_.m_nAutoRecSubstance},
                             {"ZiradeziType", Form::I, &m_.m_nZiradeziType}};
    if (StoreKey(keys, std::size(keys), key, value)) {
      // Anything above 1000000 is replaced by 21474836, the value a new record starts with;
      // exactly 1000000 stays.
      if (IEquals(key, "MaxEuklidDist") && m_.m_fMaxEuklidDist > 1000000.0f) m_.m_fMaxEuklidDist = 21474836.0f;
      return;
    }
    if (IEquals(key, "G_G0-Channels")) {
      ReadDigits(value, m_.m_G_G0Channels);
    } else if (IEquals(key, "Channels")) {
      ReadDigits(value, m_.m_bChannels);
    } else {
      for (const NormKey& k : kNormKeys) {
        if (!IEquals(key, k.key)) continue;
        m_.NormCode[k.entry] = NormCodeFromLetters(value);
        // Entries 8 and 9 have one key in common here, so a value for entry 8 is copied to entry
        // 9.
        if (k.entry == 8) m_.NormCode[9] = m_.NormCode[8];
        break;
      }
    }
  }

  // A line that names a channel beyond what the method can hold is passed over.
  void Calibration(const std::string& key, const std::string& line) {
    if (IEquals(key, "CalibrationType")) {
      // Only noted here and used by FlushCalibration, so the type may stand before or after the
      // value lines of its section.
      pendingType_ = CAtoi(tok_.Token(1));
      return;
    }
    // "CalibrationValue" is 16 characters long and the channel number follows directly:
    // "CalibrationValue3" is channel 3.
    if (key.size() < 16 || strncasecmp(key.c_str(), "CalibrationValue", 16) != 0) return;
    int n = CAtoi(key.c_str() + 16);
    if (n <= 0 || n > METHOD_CHANNELS) return;
    std::vector<double> values = SplitNumbers(AfterEquals(line));
    if (values.empty()) return;
    // Grows the list up to the channel named. CleanUp makes the new vectors zero by zero, which is
    // how SetChannel recognises channels without a line and leaves them alone. With channel 3
    // first, channels 1 and 2 stay empty until their own lines come.
    if (pending_.size() < static_cast<size_t>(n)) {
      size_t old = pending_.size();
      pending_.resize(static_cast<size_t>(n));
      for (size_t i = old; i < pending_.size(); ++i) pending_[i].CleanUp();
    }
    NEWMAT::RowVector& v = pending_[static_cast<size_t>(n - 1)];
    v.ReSize(static_cast<int>(values.size()));
    // NEWMAT counts elements from 1, the std::vector from 0. A second line for the same channel
    // replaces the first.
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int>(i) + 1) = values[i];
  }

  void FlushCalibration() {
    // Safe to call at every section change, since nothing is added when no values are pending. The
    // type goes back to 0 in any case, so it never carries over into the next section.
    if (!pending_.empty()) m_.m_Correction.AddVectors(static_cast<unsigned>(pendingType_), pending_);
    pending_.clear();
    pendingType_ = 0;
  }

  CMethodParams& m_;
  CMethodFileHeader* header_;
  const int asked_;
  int found_ = 0;
  Section state_ = Section::None;
  std::vector<NEWMAT::RowVector> pending_;
  int pendingType_ = 0;
  // Stays 0 until a pattern line shows the newer format, and is compared with 2.2 when the
  // procedure is read.
  float formatMark_ = 0.0f;
  CTokenizer tok_;
};

// m_nSections goes in as the sections wanted and comes out as the sections found. A caller that
// reads twice into one record must set it again, or the second read asks only for what the first
// one found.
int ReadMethod(CMethodParams* method, platform::TextLineReader& in, CMethodFileHeader* header) {
  MethodReader reader(*method, header);
  int found = reader.Run(in);
  if (found < 0) {
    method->m_nSections = 0;
    return 0;
  }
  method->m_nSections = found;
  return found;
}

}  // namespace

int CDateiFiles::ReadMethodFile(CMethodParams* method, const char* path, CMethodFileHeader* header) {
  // A null argument or a file that does not open returns 0 and leaves the record untouched, its
  // mask included. 0 also results when the file holds none of the sections asked for.
  if (!method || !path) return 0;
  platform::TextLineReader in(kMethodLineLimit);
  if (!in.Open(path)) return 0;
  return ReadMethod(method, in, header);
}

int CDateiFiles::ReadMethodText(CMethodParams* method, std::string bytes, CMethodFileHeader* header) {
  if (!method) return 0;
  platform::TextLineReader in(kMethodLineLimit);
  // The text is moved into the line reader, and from there on takes the same path as a file.
  in.OpenBytes(std::move(bytes));
  return ReadMethod(method, in, header);
}

int CDateiFiles::WriteMethodFile(CMethodParams* method, const char* path, CMethodFileHeader* header) {
  if (!method || !path) return 0;
  platform::TextFileWriter out;
  // With a header the file is replaced; without one the sections are appended to what it holds.
  if (!out.Open(path, header ? platform::TextFileWriter::Mode::Replace : platform::TextFileWriter::Mode::Append))
    return 0;
  int written = WriteMethodSections(method, out, header ? &header->m_tCreated : nullptr);
  // The mask of written sections is reported only after the commit succeeded; until then the
  // result counts as nothing written.
  if (!out.Commit()) return 0;
  return written;
}
