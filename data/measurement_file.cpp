// Reader and writers of the measurement file.
#include "data/measurement_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <clocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "data/block_text.h"
#include "data/containers.h"
#include "data/date_text.h"
#include "data/data_ports.h"
#include "data/datei_files.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "platform/c_locale.h"
#include "platform/file_read.h"
#include "platform/number_text.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

float g_fMessVersion = 0.0f;
int g_nMessStart = 0;

namespace {

// Longest line the reader takes. Wider than the old 255-character buffer: a
// row of 18 channels of large values is longer than that, and the writer
// must be able to read back every row it writes.
constexpr std::size_t kReadLineLimit = 4096;

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atof in the C locale on a field that is not terminated.
double FieldToDouble(std::string_view f) { return platform::ParseDouble(f); }

// atoi in the C locale on a field (values beyond int are clamped).
int FieldToInt(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && IsCSpace(f[i])) ++i;
  if (i < f.size() && f[i] == '+' && !(i + 1 < f.size() && f[i + 1] == '-')) ++i;
  int v = 0;
  auto r = std::from_chars(f.data() + i, f.data() + f.size(), v);
  if (r.ec == std::errc()) return v;
  std::string s(f.substr(i));
  return platform::CAtoi(s.c_str());
}

// Splits at every tab; empty fields are kept, so a missing value never shifts
// the fields after it.
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t b = 0;
  for (;;) {
    std::size_t t = line.find('\t', b);
    if (t == std::string_view::npos) {
      fields.push_back(line.substr(b));
      return;
    }
    fields.push_back(line.substr(b, t - b));
    b = t + 1;
  }
}

// At most n bytes of a UTF-8 text, never cutting a character in two.
std::string CutUtf8(std::string s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

void Trim(std::string& s, const char* chars) {
  std::size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(b, s.find_last_not_of(chars) - b + 1);
}

bool HasHighBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

SYSTEMTIME ToSystemTime(const std::tm& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  return st;
}

std::string EventDateText(const SYSTEMTIME& st) {
  std::tm t{};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  return FormatDateText(t).substr(0, 49);
}

bool ArraysAllocated() {
  return g_pMessDaten && g_pPhase && g_pSampleTime && g_pResultFlag && g_pResultCode && g_pResultValues &&
         g_pEventList && g_pMessSensorName && g_pMessSensorText && g_pDNull && g_pKanalFlag;
}

// ---- writing ----

// Longest text of an int.
constexpr std::size_t kIntChars = 11;

// "%4.4f" of a float (never padded: its shortest text has six characters).
inline char* WriteValue(char* p, float value) { return platform::WriteFixed4(p, value); }

inline char* WriteInt(char* p, int value) { return std::to_chars(p, p + kIntChars, value).ptr; }

// Most rows in one piece of the text: also about the rows formatted at a time
// by one thread (some 200 KB of a file at the limits).
constexpr int kRowsPerPiece = 1024;

// The text to write as pieces in file order: texts (head, section heads,
// event lines) and runs of sample or result rows, each formatted on its own
// so that pieces can be formatted side by side.
struct TextPiece {
  enum Kind { kText, kSamples, kResults };
  Kind kind;
  int from = 0;  // rows of kSamples and kResults
  int to = 0;
  std::string text;

  std::size_t rows() const { return kind == kText ? 1 : static_cast<std::size_t>(to - from + 1); }
};

class TextPlan {
 public:
  void Text(std::string_view text) {
    if (!pieces_.empty() && pieces_.back().kind == TextPiece::kText)
      pieces_.back().text += text;
    else
      pieces_.push_back(TextPiece{TextPiece::kText, 0, 0, std::string(text)});
  }
  void Rows(TextPiece::Kind kind, int from, int to) {
    for (int n = from; n <= to; ++n) {
      TextPiece* last = pieces_.empty() ? nullptr : &pieces_.back();
      if (last && last->kind == kind && last->to == n - 1 && last->to - last->from + 1 < kRowsPerPiece)
        last->to = n;
      else
        pieces_.push_back(TextPiece{kind, n, n, {}});
    }
  }
  const std::vector<TextPiece>& pieces() const { return pieces_; }

 private:
  std::vector<TextPiece> pieces_;
};

std::size_t SampleRowChars() {
  return static_cast<std::size_t>(std::max(g_nMeasChannels, 0)) * (platform::kFixed4FloatChars + 1) +
         2 * (kIntChars + 1) + 1;
}

std::size_t ResultRowChars() {
  return 3 * (kIntChars + 1) + static_cast<std::size_t>(std::max(g_nMaxResults, 0)) *
                                   (platform::kFixed4FloatChars + 1) + 2;
}

void AppendResultRow(BlockText& out, int n, std::size_t rowChars) {
  char* p = out.Room(rowChars);
  p = WriteInt(p, g_pSampleTime->GetAt(n));
  *p++ = '\t';
  p = WriteInt(p, g_pResultFlag->GetAt(n));
  *p++ = '\t';
  p = WriteInt(p, g_pResultCode->GetAt(n));
  for (int k = 1; k <= g_nMaxResults; ++k) {
    *p++ = '\t';
    p = WriteValue(p, g_pResultValues->GetAt(n, k));
  }
  *p++ = '\r';
  *p++ = '\n';
  out.Advance(p);
}

void AppendSampleRow(BlockText& out, int n, std::size_t rowChars) {
  const bool inRange = g_pMessDaten->Contains(n, 1) && g_pMessDaten->Contains(n, g_nMeasChannels);
  const float* row = inRange ? g_pMessDaten->data[n] : nullptr;
  char* p = out.Room(rowChars);
  for (int c = 1; c <= g_nMeasChannels; ++c) {
    p = WriteValue(p, row ? row[c] : g_pMessDaten->GetAt(n, c));
    *p++ = '\t';
  }
  p = WriteInt(p, g_pPhase->GetAt(n));
  *p++ = '\t';
  p = WriteInt(p, g_pSampleTime->GetAt(n));
  *p++ = '\r';
  *p++ = '\n';
  out.Advance(p);
}

// Formats a piece; only reads the data model, so pieces may be formatted on
// several threads at once.
void AppendPiece(BlockText& out, const TextPiece& piece) {
  switch (piece.kind) {
    case TextPiece::kText:
      out.Append(piece.text);
      break;
    case TextPiece::kSamples: {
      const std::size_t rowChars = SampleRowChars();
      for (int n = piece.from; n <= piece.to; ++n) AppendSampleRow(out, n, rowChars);
      break;
    }
    case TextPiece::kResults: {
      const std::size_t rowChars = ResultRowChars();
      for (int n = piece.from; n <= piece.to; ++n) AppendResultRow(out, n, rowChars);
      break;
    }
  }
}

void PlanEventLine(TextPlan& plan, const CEventRecord& event) {
  plan.Text("; ");
  plan.Text(EventDateText(event.time));
  plan.Text("\r\n");
}

void PlanResultRows(TextPlan& plan, int from, int to) {
  plan.Text("\r\n[Result]\r\n");
  plan.Rows(TextPiece::kResults, from, to);
}

// Steps 10 and 11 of the layout: every sample row and every event mark. Rows
// before the first mark get a block without a date line; several marks at
// one sample share one block; marks behind the last sample get blocks
// without rows, and marks out of order are written at the sample reached.
void PlanBlocks(TextPlan& plan) {
  const CEventList& events = *g_pEventList;
  const bool results = g_pResultFlag->GetAt(0) != -1;
  std::size_t e = 0;
  int lastResult = 1;
  auto openBlock = [&](int n) {
    if (lastResult < n && results) {
      PlanResultRows(plan, lastResult, n - 1);
      lastResult = n;
    }
    plan.Text("\r\n[Data]\r\n");
  };
  for (int n = 1; n <= g_nSamples; ++n) {
    if (e < events.size() && events[e].sample <= n) {
      openBlock(n);
      for (; e < events.size() && events[e].sample <= n; ++e) PlanEventLine(plan, events[e]);
    } else if (n == 1) {
      openBlock(n);
    }
    plan.Rows(TextPiece::kSamples, n, n);
  }
  if (results && lastResult <= g_nSamples) {
    PlanResultRows(plan, lastResult, g_nSamples);
    lastResult = g_nSamples + 1;
  }
  if (e < events.size()) {
    plan.Text("\r\n[Data]\r\n");
    for (; e < events.size(); ++e) PlanEventLine(plan, events[e]);
  }
}

bool FileExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFileBytes(const char* path, std::string& bytes, std::time_t& mtime) {
  return platform::ReadRegularFile(path, bytes, platform::kMaxReadFileBytes, &mtime);
}

}  // namespace

SYSTEMTIME CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return ToSystemTime(t);
}

void ClearMeasurementData() {
  if (g_pPhase)
    for (int n = 0; n <= g_nSamples; ++n) g_pPhase->SetAt(0, n);
  g_nMeasChannels = g_nSensors;
  g_nSamples = 0;
  g_bMessSaved = 1;
  g_bDataChanged = 0;
  g_nMessStart = g_nDeviceType == DEVICE_ZWV ? 1 : 0;
  g_nCurSample = 1;
  g_nViewFirstSample = 0;
  g_nViewLastSample = g_nWerteZahl;
  g_Method.m_strComment.clear();
  g_szMessCreated.clear();
  if (g_pEventList) {
    g_pEventList->clear();
    g_pEventList->push_back(CEventRecord{1, CurrentLocalTime()});
  }
  if (g_pPlsPrediction) g_pPlsPrediction->CleanUp();
  g_MessMethod.m_nSections = 0;
  if (g_pMessSensorName && g_pSensorName && g_pMessSensorText && g_pSensorText)
    for (int c = 1; c <= g_nSensors; ++c) {
      g_pMessSensorName->SetString(g_pSensorName->GetString(c).c_str(), c);
      g_pMessSensorText->SetString(g_pSensorText->GetString(c).c_str(), c);
    }
  for (int n = 0; n <= g_nMaxDataVectors; ++n) {
    if (g_pSampleTime) g_pSampleTime->SetAt(0, n);
    if (g_pResultFlag) g_pResultFlag->SetAt(-1, n);
    if (g_pResultCode) g_pResultCode->SetAt(0, n);
    if (g_pResultValues)
      for (int k = 1; k <= g_nMaxResults; ++k) g_pResultValues->SetAt(0.0f, n, k);
  }
  for (int c = 0; c <= g_nChannels; ++c) {
    if (g_pChannelIndex1) g_pChannelIndex1->SetAt(0, c);
    if (g_pChannelIndex2) g_pChannelIndex2->SetAt(0, c);
  }
  GetDataPorts().measurementCleared.Notify();
}

void ResetCurrentMeasurement() {
  if (const auto& reset = GetDataPorts().resetMeasurement)
    reset();
  else
    ClearMeasurementData();
}

// ---- reading ----

namespace {
int ParseMeasurement(const char* path, std::string bytes, std::time_t fileTime);
}

int CDateiMeasurement::ReadMeasurementFile(const char* path) {
  // The reset comes first, so that a failed open leaves an empty measurement.
  ResetCurrentMeasurement();
  std::string bytes;
  std::time_t mtime = 0;
  if (!path || !ReadFileBytes(path, bytes, mtime)) {
    if (g_pEventList) g_pEventList->clear();
    return MEAS_ERR_NOT_MEAS_FILE;
  }
  return ParseMeasurement(path, std::move(bytes), mtime);
}

int CDateiMeasurement::ReadMeasurementBytes(const char* path, std::string bytes, std::time_t fileTime) {
  ResetCurrentMeasurement();
  return ParseMeasurement(path, std::move(bytes), fileTime);
}

namespace {

int ParseMeasurement(const char* path, std::string bytes, std::time_t fileTime) {
  if (!ArraysAllocated()) return MEAS_ERR_NOT_MEAS_FILE;
  g_pEventList->clear();
  g_strMusterComment.clear();

  enum { kNone, kFileInfo, kComment, kChannels, kData, kResult, kOther } state = kNone;
  int result = 0;
  double version = 0;
  bool announceNewer = false;
  int channelLines = 0;
  int blockFirstRow = 1;
  int resultRow = 1;
  std::vector<std::string_view> fields;
  CTokenizer tokenizer;
  std::string comment;
  std::string text;  // a line converted to UTF-8 where it carries texts
  // The file without the bodies of its [Data] and [Result] sections, for the
  // method reader: those lines are never method keys.
  std::string methodText;

  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // A byte-order mark that an editor put in front of the first line.
  if (bytes.size() >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  const std::size_t keep = kReadLineLimit - 1;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    const char* next = nl ? nl + 1 : end;
    // CR LF, and the CR CR LF of a text written with CR LF through a text stream.
    while (nl && lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    std::string_view raw(p, static_cast<std::size_t>(lineEnd - p));
    if (raw.size() > keep) raw = raw.substr(0, keep);
    p = next;
    if (raw.empty()) continue;

    if ((raw.front() == '[' && raw.back() == ']') || (state != kData && state != kResult)) {
      methodText.append(raw);
      methodText += '\n';
    }
    if (raw.front() == '[') {
      if (raw == "[FileInfo]") {
        state = kFileInfo;
        continue;
      }
      if (raw == "[Comment]") {
        state = kComment;
        comment.clear();
        continue;
      }
      if (raw == "[Channels]") {
        state = kChannels;
        continue;
      }
      if (raw == "[Data]") {
        state = kData;
        blockFirstRow = g_nSamples + 1;
        continue;
      }
      if (raw == "[Result]") {
        state = kResult;
        resultRow = blockFirstRow;
        continue;
      }
      if (raw.back() == ']') {
        state = kOther;
        continue;
      }
    }

    switch (state) {
      case kFileInfo: {
        text = HasHighBytes(raw) ? platform::Cp1252ToUtf8(raw) : std::string(raw);
        if (tokenizer.Split(text.c_str(), "= ") < 1) break;
        const char* key = tokenizer.Token(0);
        if (strcasecmp(key, "Version") == 0) {
          version = platform::CAtof(tokenizer.Token(1));
          if (version > kMeasurementFileVersion) announceNewer = true;
        } else if (strcasecmp(key, "DeviceInfo") == 0) {
          // From the second character after the first "=", as far as the line goes.
          std::size_t eq = text.find('=');
          std::string info = eq != std::string::npos && eq + 2 <= text.size() ? text.substr(eq + 2) : std::string();
          g_szDeviceInfo = CutUtf8(info, kDeviceInfoChars);
          g_DeviceInfo.ParseLine(g_szDeviceInfo);
        } else if (strcasecmp(key, "Channels") == 0) {
          int n = platform::CAtoi(tokenizer.Token(1));
          if (n > g_nChannels || n < 0) {
            Trim(comment, "\r\n");
            g_Method.m_strComment = comment;
            return MEAS_ERR_TOO_MANY_CHANNELS;
          }
          g_nMeasChannels = n;
          for (int c = n + 1; c <= g_nChannels; ++c) g_pKanalFlag->SetAt(0, c);
        } else if (strcasecmp(key, "Created") == 0) {
          std::string created = text.substr(text.find('=') + 1);
          Trim(created, " \r\n");
          g_szMessCreated = CutUtf8(created, kMessCreatedChars);
        }
        break;
      }
      case kComment:
        comment += HasHighBytes(raw) ? platform::Cp1252ToUtf8(raw) : std::string(raw);
        comment += '\n';
        break;
      case kChannels: {
        SplitTabs(raw, fields);
        if (fields.size() != 3) break;
        ++channelLines;
        auto utf8 = [](std::string_view f) { return HasHighBytes(f) ? platform::Cp1252ToUtf8(f) : std::string(f); };
        g_pMessSensorName->SetString(CutUtf8(utf8(fields[0]), 15).c_str(), channelLines);
        g_pMessSensorText->SetString(CutUtf8(utf8(fields[1]), 22).c_str(), channelLines);
        g_pDNull->SetAt(FieldToDouble(fields[2]), channelLines);
        break;
      }
      case kData: {
        if (g_nSamples >= g_nMaxDataVectors) {
          result = MEAS_ERR_ROW_LIMIT;
          break;
        }
        SplitTabs(raw, fields);
        if (g_nMeasChannels >= 0 && fields.size() == static_cast<std::size_t>(g_nMeasChannels) + 2) {
          int n = ++g_nSamples;
          for (int c = 1; c <= g_nMeasChannels; ++c)
            g_pMessDaten->SetAt(static_cast<float>(FieldToDouble(fields[static_cast<std::size_t>(c) - 1])), n, c);
          g_pPhase->SetAt(FieldToInt(fields[static_cast<std::size_t>(g_nMeasChannels)]), n);
          g_pSampleTime->SetAt(n - 1, n);
        } else if (raw.front() == ';' && raw.size() > 1) {
          std::string date(raw.substr(1));
          CDateTime when;
          if (ParseDateText(when, date.c_str()))
            g_pEventList->push_back(CEventRecord{g_nSamples + 1, when.GetAsSystemTime()});
        }
        break;
      }
      case kResult: {
        SplitTabs(raw, fields);
        if (fields.size() < 3) break;
        if (resultRow <= g_nMaxDataVectors) {
          const int r = resultRow;
          g_pResultFlag->SetAt(0, 0);
          g_pResultFlag->SetAt(FieldToInt(fields[1]), r);
          g_pResultCode->SetAt(FieldToInt(fields[2]), r);
          for (int k = 1; k <= g_nMaxResults && static_cast<std::size_t>(k) + 2 < fields.size(); ++k)
            g_pResultValues->SetAt(static_cast<float>(FieldToDouble(fields[static_cast<std::size_t>(k) + 2])), r, k);
        }
        ++resultRow;
        break;
      }
      default:
        break;
    }
  }

  Trim(comment, "\r\n");
  g_Method.m_strComment = comment;
  if (version == 0 || channelLines == 0) {
    // Not this format: nothing of the read may stay, as after a failed open.
    ResetCurrentMeasurement();
    g_pEventList->clear();
    return MEAS_ERR_NOT_MEAS_FILE;
  }

  if (announceNewer) platform::MessageBoxId(IDS_MEAS_VERSION_NEWER);
  g_fMessVersion = static_cast<float>(version);
  g_nMessStart = 0;
  g_szMessFile = path ? path : "";
  g_bDataChanged = 0;
  if (g_pEventList->empty()) {
    CDateTime created;
    SYSTEMTIME when{};
    if (ParseDateText(created, g_szMessCreated.c_str())) {
      when = created.GetAsSystemTime();
    } else {
      std::tm t{};
      if (localtime_r(&fileTime, &t)) when = ToSystemTime(t);
    }
    g_pEventList->push_back(CEventRecord{1, when});
  }
  g_MessMethod.m_nSections = METHOD_MEASUREMENT | METHOD_KDX | METHOD_COMMENT | METHOD_ONLINE | METHOD_CALIBRATION;
  bytes.clear();
  bytes.shrink_to_fit();
  CDateiFiles::ReadMethodText(&g_MessMethod, std::move(methodText), nullptr);
  return result;
}

}  // namespace

// ---- writing ----

namespace {

// The whole text to write, or with blocksOnly just the sample blocks.
TextPlan PlanMeasurement(const std::string& created, bool blocksOnly) {
  TextPlan plan;
  if (!blocksOnly) {
    std::string head;
    head += "[FileInfo]\n";
    head += "Version = " + platform::CFormat("%g", kMeasurementFileVersion) + "\n";
    head += "Created = " + created + "\n";
    head += "Channels = " + platform::CFormat("%d", g_nMeasChannels) + "\n";
    head += "DeviceInfo = " + g_szDeviceInfo + "\n";
    head += "\n[Channels]\n";
    for (int c = 1; c <= g_nMeasChannels; ++c) {
      head += g_pMessSensorName->GetString(c);
      head += '\t';
      head += g_pMessSensorText->GetString(c);
      head += '\t';
      platform::AppendFixed(head, g_pDNull->GetAt(c), 3);
      head += '\n';
    }
    // The method of the file read, else the current one; the comment is the
    // measurement's, which lives in the current method.
    CMethodParams method;
    method = g_MessMethod.m_nSections != 0 ? g_MessMethod : g_Method;
    method.m_strComment = g_Method.m_strComment;
    CDateiFiles::WriteMethodSections(&method, head, nullptr);
    head += '\n';
    plan.Text(platform::ToFileText(head));
  }
  PlanBlocks(plan);
  return plan;
}

// The plan's pieces grouped into jobs of about kRowsPerPiece rows, as
// [first, end) of the pieces.
std::vector<std::pair<std::size_t, std::size_t>> GroupJobs(const TextPlan& plan) {
  std::vector<std::pair<std::size_t, std::size_t>> jobs;
  const auto& pieces = plan.pieces();
  std::size_t first = 0;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    rows += pieces[i].rows();
    if (rows >= static_cast<std::size_t>(kRowsPerPiece)) {
      jobs.emplace_back(first, i + 1);
      first = i + 1;
      rows = 0;
    }
  }
  if (first < pieces.size()) jobs.emplace_back(first, pieces.size());
  return jobs;
}

// Threads that format while the caller writes: none for a small file, else
// all but one core, at most four (more do not keep up with the disk better).
unsigned FormatWorkers(std::size_t jobs) {
  if (jobs < 2) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
  return static_cast<unsigned>(std::min<std::size_t>(workers, jobs));
}

}  // namespace

std::string CDateiMeasurement::FormatMeasurement(const std::string& created, bool blocksOnly) {
  const TextPlan plan = PlanMeasurement(created, blocksOnly);
  BlockText out;
  for (const TextPiece& piece : plan.pieces()) AppendPiece(out, piece);
  return std::string(out.view());
}

int CDateiMeasurement::WriteMeasurementFile(const char* path, bool bAppend) {
  if (!path || !*path || !ArraysAllocated()) return MEAS_ERR_CANNOT_WRITE;
  const bool appending = bAppend && FileExists(path);
  std::string created = g_szMessCreated;
  if (created.empty()) created = platform::FormatCreationTime(std::time(nullptr)).substr(0, 49);

  // Appending, too, replaces the whole file, so that a failed write never
  // leaves a half-appended block behind.
  std::string old;
  std::time_t mtime;
  if (appending && !ReadFileBytes(path, old, mtime)) return MEAS_ERR_CANNOT_WRITE;
  platform::TextFileWriter writer;
  if (!writer.Open(path, platform::TextFileWriter::Mode::Replace)) return MEAS_ERR_CANNOT_WRITE;
  if (appending) {
    writer.WriteBytes(old);
    old.clear();
    old.shrink_to_fit();
  }
  // Pieces are formatted side by side and written in their order as they
  // are done; the first failed write stops the formatting.
  const TextPlan plan = PlanMeasurement(created, appending);
  const auto jobs = GroupJobs(plan);
  const bool formatted = FormatInOrder(
      jobs.size(), FormatWorkers(jobs.size()),
      [&](std::size_t job, BlockText& out) {
        for (std::size_t i = jobs[job].first; i < jobs[job].second; ++i) AppendPiece(out, plan.pieces()[i]);
      },
      [&writer](std::string_view text) { return writer.WriteBytes(text); });
  // A text not formatted whole is never committed: the old file stays.
  if (!formatted || !writer.Commit()) return MEAS_ERR_CANNOT_WRITE;

  g_szMessFile = path;
  if (!appending) g_szMessCreated = created;
  g_bMessSaved = 1;
  return 0;
}

int CDateiMeasurement::WriteBatchMeasurementFile(int n) {
  if (n >= 0 && static_cast<std::size_t>(n) < g_MeasListNames.size()) {
    // The file carries the comment typed for its entry of the list.
    const std::size_t i = static_cast<std::size_t>(n);
    if (i < g_MeasListComments.size()) g_Method.m_strComment = g_MeasListComments[i];
    return WriteMeasurementFile(g_MeasListNames[i].c_str(), false);
  }
  return WriteMeasurementFile(g_szMessFile.c_str(), true);
}
