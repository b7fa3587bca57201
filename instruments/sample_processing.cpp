// The processing of every sample that enters the measurement during a run:
// analysis, recognition with the report to the instrument, drift
// compensation, the PLS result row, live drawing, autosave and statuses.
#include "instruments/sample_processing.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_ports.h"
#include "instruments/acquisition_state.h"
#include "instruments/device_interface.h"
#include "instruments/messung.h"
#include "platform/c_locale.h"

namespace {

// Not owned: SetSampleViews swaps the pointer and deletes nothing, so whoever installs views must
// keep them alive until they are replaced.
std::atomic<CSampleViews*> g_views{nullptr};

constexpr int kExecuteMark = 6;  // "?S": class byte and time stamp, no reply
constexpr BYTE kRecognisedBit = 0x80;

bool ReportsToInstrument(int type) { return type == 32 || type == 33 || type == 34 || type == 45; }

bool IsAbsolute(const std::string& p) {
  // Besides a leading slash, a drive prefix such as "C:" counts as absolute; InFolder leaves such
  // names as they are.
  return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsAbsolute(name)) return name;
  const char last = folder.back();
  return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

int ClassOf(int method, int sample) {
  return g_pClassIndex ? static_cast<BYTE>(g_pClassIndex->GetAt(method, sample)) : 0;
}

// Samples of the window found as class b replace patterns of class b, going
// on cyclically from the pattern replaced last for b.
void CompensateDrift(int method, int first, int last, int b) {
  const int P = g_nPatterns;
  if (P < 1 || !g_pMusterDaten || !g_pMusterKlasse || !g_pMessDaten || !g_pLastReplacedPattern) return;
  if (b < 0 || static_cast<std::size_t>(b) >= g_pLastReplacedPattern->size()) return;
  int& lastReplaced = (*g_pLastReplacedPattern)[static_cast<std::size_t>(b)];
  // Starts behind the pattern replaced last. With P = 5, class b at patterns 2 and 4 and 2
  // replaced last, the search starts at 3 and takes 4; the next sample of class b starts at 5,
  // wraps to 1 and takes 2. A stored number outside 1..P, such as the start value from Init,
  // begins at 1.
  int p = (lastReplaced >= 1 && lastReplaced <= P) ? lastReplaced + 1 : 1;
  const int cols = g_pMusterDaten->GetColHi();
  bool replaced = false;
  for (int i = first; i <= last; ++i) {
    if (ClassOf(method, i) != b) continue;
    int found = 0;
    for (int step = 0; step < P; ++step, ++p) {
      if (p > P) p = 1;
      if (p == lastReplaced) break;  // back at the pattern replaced last
      if (g_pMusterKlasse->GetAt(p) == b) {
        found = p;
        break;
      }
    }
    // No other pattern of this class is left to replace, so the remaining samples of the window
    // cannot find one either.
    if (!found) break;
    for (int c = 1; c <= cols; ++c) g_pMusterDaten->SetAt(g_pMessDaten->GetAt(i, c), found, c);
    // Notes for the replaced pattern which measurement file its data now comes from.
    if (g_pMusterDatei) g_pMusterDatei->SetString(InFolder(g_szLastMeasPath, g_szMessFile).c_str(), found);
    lastReplaced = found;
    replaced = true;
    p = found + 1;
  }
  if (replaced) {
    g_bMusterSaved = 0;
    g_bMusterChanged = 0;
    if (auto replaced = GetAcquisitionPorts().patternsReplaced) replaced();
  }
}

// Steps 2 and 3: recognition over the pattern window of sample s.
void Recognise(int s) {
  const int t = g_Method.m_nZiradeziType;
  // The range check must come first, since shifting a 32-bit value by 32 or more is undefined. The
  // type's own bit in g_MethodFlags must be set too.
  if (t < 0 || t >= 32 || !((g_MethodFlags >> t) & 1u) || g_nPhase != PHASE_MONITORING) return;
  int first = s, last = s;
  // With g_bRunMode 0 the new sample is judged alone. Otherwise LocatePattern supplies the window,
  // and nothing happens until its last sample is s, so that a window is evaluated when it is
  // complete.
  if (!(g_bRunMode == 0 && s > 0)) {
    if (!CMuster::LocatePattern(&first, &last) || last != s) return;
  }
  // The rows of the class index count from 1, the types from 0.
  const int method = t + 1;
  std::vector<int> classes;
  for (int i = first; i <= last; ++i) classes.push_back(ClassOf(method, i));
  const int best = MajorityClass(classes.data(), static_cast<int>(classes.size()), g_nSubstances);

  bool recognisedNow = false;
  // Each bit of m_nAutoRecSubstance enables the class of that number: 0x0A has bits 1 and 3 set
  // and accepts classes 1 and 3. Class 0 means no majority and is not accepted.
  if (best > 0 && best < 32 && ((static_cast<unsigned>(g_Method.m_nAutoRecSubstance) >> best) & 1u)) {
    g_bRecognised = 1;
    recognisedNow = true;
    if (g_nDeviceType == 33) {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      char name[64];
      std::strftime(name, sizeof name, "Pattern_%d%m_%H%M%S.mus", &tm);
      CDatei::WritePatternFile(InFolder(g_szLastMeasPath, name).c_str(), 2.2f);
    }
    SendStatus(1, IDS_ST_RECOGNISED);
  }
  if (ReportsToInstrument(g_nDeviceType)) {
    if (CDeviceInterface* instrument = GetAcquisitionInstrument()) {
      CDataBlock block(DATA_CHAR, 0);
      // The low bits carry the class and the top bit the acceptance: class 3 is sent as 0x83 when
      // accepted and as 0x03 when not. A result without a majority is reported too, as 0.
      block.SetChar(static_cast<char>(static_cast<BYTE>(best) | (recognisedNow ? kRecognisedBit : 0)));
      block.m_time = CurrentLocalTime();
      instrument->Execute(kExecuteMark, block);
    }
  }
  // Needs a majority class but not its bit in m_nAutoRecSubstance, so classes that are not
  // accepted above still update their patterns.
  if (g_Method.m_bDriftCompensation && best > 0) CompensateDrift(method, first, last, best);
}

void WritePlsRow() {
  if (!g_PlsResultFile.IsOpen() || g_bMessungRunning != 1 || g_nPhase != PHASE_MONITORING ||
      g_bRecordTransfer == 1 || (g_MethodFlags & (ALGO_PLS_PREDICTION | ALGO_ALL)) == 0)
    return;
  // The prediction has one row per sample, counted from 1; a matrix with fewer rows holds no
  // values for the newest sample.
  if (!g_pPlsPrediction || g_nSamples < 1 || g_pPlsPrediction->Nrows() < g_nSamples) return;
  if (!g_pDescriptorNames || g_pDescriptorNames->empty()) return;
  std::string line = platform::CFormat("%d", g_nSamples);
  for (int d = 1; d <= g_pPlsPrediction->Ncols(); ++d)
    line += platform::CFormat("\t%.4g", static_cast<double>((*g_pPlsPrediction)(g_nSamples, d)));
  g_PlsResultFile.Write(line + "\n");
  // Flushed after each row, so the rows so far can be read while the run goes on.
  g_PlsResultFile.Flush();
}

void AutoSave(int s) {
  // An interval of 50 saves at samples 50, 100, 150 and so on.
  if (g_nAutoSaveInterval <= 0 || g_szAutoSaveFile.empty() || s <= 0 || s % g_nAutoSaveInterval != 0) return;
  char cwd[4096];
  std::string path = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  const std::string& name = g_szAutoSaveFile;
  // The name is always placed below the working directory, even with a leading slash: in
  // "/home/run" both "auto" and "/auto" give "/home/run/auto.nos".
  if (name.front() != '/' && name.front() != '\\') path += '/';
  path += name;
  const std::size_t sep = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) path += ".nos";
  // The run's file name is put back after the save, so the autosave file cannot take its place.
  const std::string kept = g_szMessFile;
  CDateiMeasurement::WriteMeasurementFile(path.c_str(), false);
  g_szMessFile = kept;
}

}  // namespace

CSampleViews* SetSampleViews(CSampleViews* views) { return g_views.exchange(views); }
CSampleViews* GetSampleViews() { return g_views.load(); }


int MajorityClass(const int* classes, int count, int substances) {
  if (count < 1 || substances < 0) return 0;
  std::vector<int> counts(static_cast<std::size_t>(substances) + 1, 0);
  int max = 0, best = 0;
  for (int i = 0; i < count; ++i) {
    const int k = classes[i];
    // A skipped index still counts in count, so it makes a majority harder to reach.
    if (k < 0 || k > substances) continue;
    // A count grows by one at a time, so it can exceed max by one at most and ++max is enough. On
    // a tie the class that got there first stays.
    if (++counts[static_cast<std::size_t>(k)] > max) {
      ++max;
      best = k;
    }
  }
  // For {2, 2, 3, 2} max is 3, above 4 / 2 = 2, and the result is 2; for {2, 2, 3, 3} max is only
  // 2 and the result is 0.
  return max > count / 2 ? best : 0;
}

void CMessung::SaveRun(int s) {
  // Declared before the lock and so destroyed after it: the statuses posted below go out when
  // MeasurementLock has been released here.
  CDeferredStatuses statuses;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  CSampleViews* views = GetSampleViews();
  if (g_nAnalyseView == 1) {
    // The analysis runs first because Recognise and WritePlsRow read the class indexes and
    // predictions for this sample.
    if (auto analyse = GetAcquisitionPorts().analyse) analyse(s);
    Recognise(s);
    WritePlsRow();
  } else if (views) {
    if (views->HasMessView()) {
      // A full redraw each time half the shown width has passed; a width
      // below 1 counts as 1 (every sample redraws).
      const int width = std::max(g_nWerteZahl, 1);
      // A width of 100 gives a full redraw at samples 50, 100, 150; the samples between add only
      // their newest segment.
      if ((2 * g_nSamples) % width == 0)
        views->InvalidateMessFrame();
      else
        views->DrawMessdatenLive();
    }
    if (views->HasTextFrame()) views->InvalidateTextFrame();
  }

  AutoSave(s);
  if (views && views->HasBalkenFrame()) {
    if (g_nKreis)
      views->DrawKreis();
    else
      views->DrawBars(s);
  }
  PostStatus(2, IDS_ST_SAMPLE_STORED);
  PostStatus(3, g_Method.m_bDilution == 1 ? IDS_ST_DILUTION_ON : IDS_ST_DILUTION_OFF);
  // With a measurement time of 100 and a pre-sampling time of 10, sample 89 gives 0 and sample 90
  // gives -1, so the status is posted from sample 90 on.
  if (g_nPhase == PHASE_MONITORING && g_bRecordTransfer != 1 &&
      g_Method.m_fMeasurementTime - static_cast<float>(g_nSamples) - g_Method.m_fPreSamplingTime - 1.0f < 0.0f)
    PostStatus(1, IDS_ST_TIME_UP);
}
