// Reader of the older headerless measurement file (.msg): a comment line with
// the format number, a line of channel count and sample interval, one line
// per channel, then the sample rows as numbers separated by white space.

#include "data/datei_files.h"
#include "data/file_text.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/periphery_files.h"
#include "platform/c_locale.h"
#include "platform/file_read.h"
#include "platform/text_codec.h"

namespace {

// Lines of the header are read with the old reader's 128-byte buffer.
constexpr std::size_t kOldLineChars = 127;
constexpr std::size_t kCommentChars = 30;
constexpr int kDilutionChannel = 11;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A cursor over the file's bytes that reads as the C library's streams do:
// whole lines, or numbers with any white space (line ends too) before them.
class OldFileCursor {
 public:
  explicit OldFileCursor(const std::string& bytes) : p_(bytes.c_str()), end_(bytes.c_str() + bytes.size()) {}

  bool AtEnd() const { return p_ >= end_; }

  // The next line without its line end, cut to kOldLineChars (the rest of a
  // longer line is skipped); false at the end of the file.
  bool ReadLine(std::string& line) {
    if (AtEnd()) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '\n') ++p_;
    const char* stop = p_;
    if (p_ < end_) ++p_;
    if (stop > start && stop[-1] == '\r') --stop;
    line.assign(start, std::min(static_cast<std::size_t>(stop - start), kOldLineChars));
    return true;
  }
  void SkipLine() {
    while (p_ < end_ && *p_ != '\n') ++p_;
    if (p_ < end_) ++p_;
  }
  // Skips white space; true when something other than white space follows.
  bool MoreData() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
    return p_ < end_;
  }
  // A number as "%f" reads it; false (cursor kept) when none follows.
  bool ReadDouble(double& out) {
    if (!MoreData()) return false;
    char* stop = nullptr;
    double v = platform::CStrtod(p_, &stop);
    if (stop == p_ || stop > end_) return false;
    p_ = stop;
    out = v;
    return true;
  }
  // An integer as "%d" reads it (saturated to the int range).
  bool ReadInt(int& out) {
    if (!MoreData()) return false;
    char* stop = nullptr;
    long v = platform::CStrtol(p_, &stop, 10);
    if (stop == p_ || stop > end_) return false;
    p_ = stop;
    out = v > 2147483647L ? 2147483647 : v < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(v);
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

bool HasNumberPrefix(std::string_view field) {
  std::string s(field);
  char* stop = nullptr;
  platform::CStrtod(s.c_str(), &stop);
  return stop != s.c_str();
}

struct OldChannel {
  std::string name, text;
  double zero = 0;
};

// One channel line: name, description and zero value, or name, two
// description words and zero value.
bool ParseChannelLine(const std::string& line, OldChannel& out) {
  std::vector<std::string_view> f = filetext::SplitFields(line, " \t\r\n\v\f");
  if (f.size() >= 3 && HasNumberPrefix(f[2])) {
    out.name = std::string(f[0]);
    out.text = std::string(f[1]);
    out.zero = platform::CAtof(std::string(f[2]).c_str());
    return true;
  }
  if (f.size() >= 4 && HasNumberPrefix(f[3])) {
    out.name = std::string(f[0]);
    out.text = std::string(f[1]) + " " + std::string(f[2]);
    out.zero = platform::CAtof(std::string(f[3]).c_str());
    return true;
  }
  return false;
}

void ResetMeasurement() { ResetCurrentMeasurement(); }

bool ArraysReady() {
  return g_pMessDaten && g_pPhase && g_pSampleTime && g_pKanalFlag && g_pMessSensorName && g_pMessSensorText &&
         g_pDNull && g_pSensorName && g_pSensorText;
}

int ParseOldMeasurement(const char* path, const std::string& bytes) {
  g_szMessFile = path ? path : "";
  OldFileCursor in(bytes);

  // Line 1: the comment, and behind a tab the format number.
  std::string line;
  in.ReadLine(line);
  std::size_t n = 0;
  while (n < line.size() && n < kCommentChars && static_cast<unsigned char>(line[n]) >= 32) ++n;
  const std::string comment = platform::Cp1252ToUtf8(std::string_view(line).substr(0, n));
  int version = 0, start = 0;
  if (n < line.size() && line[n] == '\t') {
    const int format = filetext::TruncateToInt(platform::CAtof(line.c_str() + n));
    version = format % 256;
    start = (format / 256) % 256;
  }

  // Line 2: channel count and sample interval.
  int channels = 0;
  double interval = 0;
  if (!in.ReadInt(channels)) return OLD_MEAS_ERR_UNREADABLE;
  if (channels > g_nChannels) return MEAS_ERR_TOO_MANY_CHANNELS;
  if (channels <= 0) return OLD_MEAS_ERR_UNREADABLE;
  in.ReadDouble(interval);
  in.SkipLine();

  // The channel lines (format version above 0), kept aside until all are read
  // so that a bad line leaves the reset measurement.
  std::vector<OldChannel> table;
  if (version > 0) {
    table.resize(static_cast<std::size_t>(channels));
    for (int k = 1; k <= channels; ++k) {
      OldChannel& ch = table[static_cast<std::size_t>(k) - 1];
      std::string text;
      in.ReadLine(text);
      if (ParseChannelLine(text, ch)) continue;
      if (k != kDilutionChannel) return OLD_MEAS_ERR_UNREADABLE;
      ch.name = "Verduennung";
      ch.text = "(Faktor)";
      ch.zero = 0;
    }
  } else {
    in.SkipLine();
  }

  int result = 0;
  g_Method.m_strComment = comment;
  g_fMessVersion = static_cast<float>(version);
  g_nMessStart = start;
  g_nMeasChannels = channels;
  g_Method.m_fSampleInterval = filetext::ToFloat(interval);
  if (g_nMeasChannels != g_nPatternChannels && g_nPatterns != 0) result = FILE_ERR_CHANNELS_DIFFER;
  for (int c = channels + 1; c <= g_nChannels; ++c) g_pKanalFlag->SetAt(0, c);
  if (version > 0) {
    for (int k = 1; k <= channels; ++k) {
      const OldChannel& ch = table[static_cast<std::size_t>(k) - 1];
      g_pMessSensorName->SetString(filetext::CutUtf8(platform::Cp1252ToUtf8(ch.name), 15).c_str(), k);
      g_pMessSensorText->SetString(filetext::CutUtf8(platform::Cp1252ToUtf8(ch.text), 22).c_str(), k);
      g_pDNull->SetAt(ch.zero, k);
    }
  } else {
    for (int c = 1; c <= g_nSensors && c <= g_nChannels; ++c) {
      g_pMessSensorName->SetString(g_pSensorName->GetString(c).c_str(), c);
      g_pMessSensorText->SetString(g_pSensorText->GetString(c).c_str(), c);
    }
  }

  // The samples. A row counts once its channel values are read; a value that
  // is no number ends the row (the rest of it reads as 0).
  g_nSamples = 0;
  const float step = g_Method.m_fSampleInterval;
  bool cut = false;
  while (!cut && in.MoreData()) {
    if (g_nSamples >= g_nMaxDataVectors) {
      if (result == 0) result = MEAS_ERR_ROW_LIMIT;
      break;
    }
    const int row = g_nSamples + 1;
    bool good = true;
    for (int c = 1; c <= channels && !cut; ++c) {
      double v = 0;
      if (good && !in.ReadDouble(v)) {
        cut = in.AtEnd();  // a row cut off by the end of the file is dropped
        good = false;
      }
      g_pMessDaten->SetAt(good ? filetext::ToFloat(v) : 0.0f, row, c);
    }
    if (cut) break;
    int phase = 0;
    int time = filetext::TruncateToInt(static_cast<double>(static_cast<float>(row) * step));
    if (version > 0 && good) good = in.ReadInt(phase);
    if (version > 1) {
      time = 0;
      if (good) in.ReadInt(time);
    }
    g_pPhase->SetAt(phase, row);
    g_pSampleTime->SetAt(time, row);
    g_nSamples = row;
    in.SkipLine();
  }
  g_bDataChanged = 0;
  return result;
}

}  // namespace

int CDateiPeriphery::ReadOldMeasurementBytes(const char* path, const std::string& bytes) {
  ResetMeasurement();
  if (!ArraysReady()) return OLD_MEAS_ERR_UNREADABLE;
  const int r = ParseOldMeasurement(path, bytes);
  if (r == MEAS_ERR_TOO_MANY_CHANNELS || r == OLD_MEAS_ERR_UNREADABLE) g_bDataChanged = 0;
  return r;
}

int CDateiPeriphery::ReadOldMeasurementFile(const char* path) {
  if (!path) {
    ResetMeasurement();
    return OLD_MEAS_ERR_UNREADABLE;
  }
  // Only a regular file within the readers' bound: a FIFO, a device or a
  // folder is refused without blocking.
  std::string bytes;
  if (!platform::ReadRegularFile(path, bytes)) {
    ResetMeasurement();
    return OLD_MEAS_ERR_UNREADABLE;
  }
  return ReadOldMeasurementBytes(path, bytes);
}

int CDateiPeriphery::ReadAnyMeasurementFile(const char* path) {
  const int r = CDateiMeasurement::ReadMeasurementFile(path);
  if (r != MEAS_ERR_NOT_MEAS_FILE) return r;
  // A file neither reader takes is never named as the measurement (a save
  // would write the empty measurement over it).
  const std::string left = g_szMessFile;
  const int old = ReadOldMeasurementFile(path);
  if (old != MEAS_ERR_TOO_MANY_CHANNELS && old != OLD_MEAS_ERR_UNREADABLE) return old;
  g_szMessFile = left;
  return MEAS_ERR_NOT_MEAS_FILE;
}
