#include "instruments/instrument_events.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "data/datei.h"
#include "instruments/acquisition_ports.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/byte_utils.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "platform/c_locale.h"

BYTE g_bRunFilePending = 0;

namespace {

// A series has written the last file of its list and no next file has
// started.
BYTE g_bBetweenRunFiles = 0;

// The run's file index has passed the last name of a measurement list.
bool ListDone() {
  return !g_MeasListNames.empty() && static_cast<std::size_t>(g_nRunFileIndex) >= g_MeasListNames.size();
}

using Lock = std::lock_guard<platform::CriticalSection>;

void RepaintWindows() {
  if (CSampleViews* views = GetSampleViews()) {
    views->InvalidateMainWindow();
    views->InvalidateMessFrame();
    views->InvalidateTextFrame();
  }
}

// The folder of a path (without its file name), or the path itself.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string TimeName(const char* format, std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  return std::strftime(text, sizeof text, format, &tm) ? std::string(text) : std::string();
}

unsigned YearOfCentury(WORD year) { return static_cast<unsigned>(year >= 2000 ? year - 2000 : year) % 100u; }

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The run's measurement as file g_nRunFileIndex of its list, with the log and
// result files of device type 33 after a recognition.
void SaveRunFile() {
  CDatei::WriteBatchMeasurementFile(g_nRunFileIndex);
  g_szLastMeasPath = FolderOf(g_szMessFile);
  if (g_nDeviceType == DEVICE_LMX3_KEG && g_nAnalyseView == 1 && g_bRecognised) {
    const std::time_t now = std::time(nullptr);
    const std::string kept = g_szMessFile;
    CDatei::WriteMeasurementFile(InFolder(g_szLastMeasPath, TimeName("Log_%d%m_%H%M%S.nos", now)).c_str(), false);
    g_szMessFile = kept;
    CDatei::WriteResultFile(InFolder(g_szLastMeasPath, TimeName("Result_%d%m_%H%M%S.vez", now)).c_str(), true);
  }
  ++g_nRunFileIndex;
  // After the last file of its list a series begins no further file: until
  // a next measurement phase no sample is taken, so that the file just
  // written stays the measurement shown.
  if (ListDone()) {
    g_bBetweenRunFiles = 1;
  } else {
    CMessung().MakeFileName(g_nRunFileIndex, 0);
    RepaintWindows();
  }
}

void SetPhaseMark(int row, int mark) {
  if (g_pPhase && row >= 0 && row <= g_nMaxDataVectors) g_pPhase->SetAt(mark, row);
}

// The record just transferred, written whole to its file.
void SaveRecord() {
  CDatei::WriteMeasurementFile(g_szMessFile.c_str(), false);
  g_bMessSaved = 1;
}

}  // namespace

int CInstrumentEventSink::OnParameter(int, CDataBlock&) { return 0; }

int CInstrumentEventSink::OnEvent(int event, CDataBlock& block) {
  CDeferredStatuses statuses;  // delivered once the lock is released
  Lock lock(MeasurementLock());
  switch (event) {
    case INSTRUMENT_EVENT_PHASE: return OnPhase(block);
    case INSTRUMENT_EVENT_RUN: return OnRun(block);
    case INSTRUMENT_EVENT_ZERO: return OnZeroValues(block);
    case INSTRUMENT_EVENT_SAMPLE: return OnSample(block);
    case INSTRUMENT_EVENT_RECORDS: return OnRecords(block);
    case INSTRUMENT_EVENT_RESULTS: return OnResults(block);
    default: return -1;
  }
}

int CInstrumentEventSink::OnPhase(const CDataBlock& block) {
  if (block.GetType() != DATA_INT) return -2;
  const int v = block.GetCount() > 0 ? block.Ints()[0] : block.GetInt();
  if (g_bRunFilePending) {
    g_bRunFilePending = 0;
    SaveRunFile();
  }
  const int r = g_nSamples + 1;  // the row of the next sample
  switch (v) {
    case 0:
      g_nPhase = 5;
      SetPhaseMark(r, 6);
      if (g_bRunMode && g_Method.m_bSaveFlushPhase == 1) g_bRunFilePending = 1;
      break;
    case 1:
      if (g_Method.m_bAutosample) {
        g_bBetweenRunFiles = 0;
        CMessung().MakeFileName(g_nRunFileIndex, 0);
        RepaintWindows();
      }
      SetPhaseMark(g_nSamples + 1, 6);
      g_nPhase = 6;
      break;
    case 2:
      g_nPhase = 7;
      if (!g_bRecordTransfer) PostStatus(1, IDS_ST_AUTOSAMPLER_WAIT);
      break;
    case 3:
      g_bBetweenRunFiles = 0;
      CMessung().MakeFileName(g_nRunFileIndex, MESSUNG_PLS_FILE);
      if (g_bRunMode && !g_Method.m_bSaveFlushPhase) g_bRunFilePending = 1;
      RepaintWindows();
      g_nPhase = 0;
      SetPhaseMark(g_nSamples + 1, 1);
      break;
    case 4:
      g_nPhase = 4;
      SetPhaseMark(r, 5);
      break;
    default:
      // A phase state the program does not know: nothing is recorded for it.
      break;
  }
  return 0;
}

int CInstrumentEventSink::OnRun(const CDataBlock& block) {
  if (block.GetType() != DATA_INT) return -1;
  const int v = block.GetCount() > 0 ? block.Ints()[0] : block.GetInt();
  if (v == 1) {
    g_Method.m_messDurchlaeufe = 0x7FFFFFFF;  // open-ended on the program's side
    g_bMessungRunning = 1;
    g_bBetweenRunFiles = 0;
    return 0;
  }
  if (v != 0) return -1;
  // A series writes the file it is measuring, or the file it has begun;
  // once the last file of its list is written nothing further is.
  if (g_bRunMode && (g_bRunFilePending || !ListDone())) {
    g_bRunFilePending = 0;
    CDatei::WriteBatchMeasurementFile(g_nRunFileIndex);
  }
  g_bBetweenRunFiles = 0;
  g_bMessungRunning = 0;
  g_bRunMode = 0;
  if (const auto& clear = GetAcquisitionPorts().clearSeriesFlag) clear();
  if (!g_bRecordTransfer) PostStatus(1, IDS_ST_RUN_ENDED);
  return 0;
}

int CInstrumentEventSink::OnZeroValues(const CDataBlock& block) {
  unsigned n = 0;
  if (block.GetType(&n) != DATA_INT || n < 1) return -2;
  if (!g_bMessungRunning && !g_bRecordTransfer) return 0;
  if (!g_pDNull) return 0;
  const int* words = block.Ints();
  for (unsigned i = 1; i <= n; ++i) {
    if (i <= 10) {
      if (static_cast<int>(i) <= g_nChannels) g_pDNull->SetAt(words[i - 1], static_cast<int>(i));
    } else if (static_cast<int>(i) + 3 <= g_nChannels) {
      float f = 0;
      std::memcpy(&f, &words[i - 1], 4);  // words 11 on carry floats
      g_pDNull->SetAt(f, static_cast<int>(i) + 3);
    }
  }
  return 0;
}

int CInstrumentEventSink::OnSample(const CDataBlock& block) {
  unsigned m = 0;
  if (block.GetType(&m) != DATA_FLOAT || m < 1) return -2;
  if (!g_bMessungRunning && !g_bRecordTransfer) return 0;
  if (g_bBetweenRunFiles && g_bRunMode && !g_bRecordTransfer) return 0;
  if (!g_pMessDaten || !g_pSampleTime) return 0;
  if (g_nSamples >= g_nMaxDataVectors) return -3;
  if (m < 3) return -2;
  const float* v = block.Floats();  // v[k - 1] is value k
  const int s = g_nSamples + 1;
  g_nSamples = s;
  g_nCurSample = s;
  g_nSampleStamp = s - 1;
  g_pSampleTime->SetAt(s - 1, s);
  g_bMessSaved = 0;
  const int count = static_cast<int>(m);
  if (g_nChannels >= 13) {
    const float c12 = AdcToValue(0, v[count - 2]) * 0.01f;
    const float c13 = g_nDeviceType == DEVICE_LMX3_KEG ? 0.005833673f * v[count - 1] : AdcToValue(0, v[count - 1]) * 0.01f;
    g_pMessDaten->SetAt(c12, s, 12);
    g_pMessDaten->SetAt(c13, s, 13);
    g_pMessDaten->SetAt(c12 - c13 != 0 ? c12 / (c12 - c13) : 0.0f, s, 11);
  }
  for (int c = 1; c <= std::min(10, count - 3) && c <= g_nChannels; ++c) g_pMessDaten->SetAt(v[c - 1], s, c);
  if (count >= 14)
    for (int i = 11; i <= count - 3 && i <= g_nChannels - 3; ++i) g_pMessDaten->SetAt(v[i - 1], s, i + 3);
  CMessung().SaveRun(g_nCurSample);
  return 0;
}

int CInstrumentEventSink::OnRecords(const CDataBlock& block) {
  const int type = block.GetType();
  if (type != DATA_INT && type != DATA_CHAR) return -2;
  const std::uint32_t word = block.GetCount() > 0 ? (type == DATA_INT ? static_cast<std::uint32_t>(block.Ints()[0])
                                                                      : static_cast<unsigned char>(block.Chars()[0]))
                                                  : block.GetValue();
  const signed char sub = static_cast<signed char>(word & 0xFF);
  switch (sub) {
    case 'd':
      return 0;
    case 'e':
      if (!g_bRecordTransfer) return 0;
      if (g_nSamples >= 1) SaveRecord();
      g_bRecordTransfer = 0;
      return 0;
    case 's': {
      if (g_bRecordTransfer && g_nSamples >= 1) SaveRecord();
      const SYSTEMTIME& t = block.m_time;
      const std::string name = platform::CFormat("Log_%02u%02u%02u_%02u%02u%02u.nos", YearOfCentury(t.wYear),
                                                 t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
      const std::string& folder =
          !g_szMeasDir.empty() && access(g_szMeasDir.c_str(), W_OK) == 0 ? g_szMeasDir : g_szLastMeasPath;
      g_bRecordTransfer = 1;  // before the header, so that no PLS result file is opened
      CMessung().WriteFileHeader(InFolder(folder, name).c_str(), 0);
      if (CSampleViews* views = GetSampleViews()) views->InvalidateMessFrame();
      if (g_pEventList) {
        g_pEventList->clear();
        g_pEventList->push_back(CEventRecord{1, t});
      }
      return 0;
    }
    default:
      return -1;
  }
}

int CInstrumentEventSink::OnResults(const CDataBlock& block) {
  unsigned size = 0;
  if (block.GetType(&size) != DATA_RAW || size < 2) return -2;
  const unsigned char* b = block.Bytes();
  const unsigned k = b[1];
  if (size < 5 * k + 2) return -2;
  const int s = g_nSamples;
  if (!g_pResultFlag || !g_pResultValues || !g_pResultCode || s < 0 || s > g_nMaxDataVectors) return 0;
  g_pResultFlag->SetAt(1, 0);
  g_pResultFlag->SetAt(static_cast<signed char>(b[0]), s);
  int mask = 0;
  for (unsigned r = 0; r < k; ++r) {
    const unsigned char* rec = b + 2 + 5 * r;
    const int c = rec[0] & 15;
    if (c < 1 || c > g_nMaxResults) continue;
    float value = 0;
    std::memcpy(&value, rec + 1, 4);
    g_pResultValues->SetAt(value, s, c);
    mask |= 1 << (c - 1);
  }
  g_pResultCode->SetAt(mask, s);
  return 0;
}
