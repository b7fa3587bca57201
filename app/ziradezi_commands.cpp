// The analysis commands of the frame: the method mask, the analysis run and
// its messages, closing an analysis, the training dialog and training mode.
#include <QToolBar>
#include <algorithm>
#include <cstring>

#include "app/frame_services.h"
#include "app/options/options_sheet.h"
#include "app/view_commands.h"
#include "data/datei_files.h"
#include "data/muster.h"
#include "diagrams/display_globals.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/neuro.h"
#include "recognition/projection_globals.h"

namespace velmora::app {
namespace {

constexpr UINT IDS_NO_PATTERNS = 4167;
constexpr UINT IDS_ZERO_POINT_PHASE = 4168;
constexpr UINT IDS_ANALYSIS_TITLE = 4170;
constexpr UINT IDS_SENSOR_VALUES_TITLE = 4162;
constexpr UINT IDS_NO_SAMPLES = 1415;
constexpr UINT IDS_OTHER_RESULT = 4176;
constexpr int kExplicitAnalysis = 23;
constexpr UINT ID_NEURONAL = 32810;

struct MethodCommand {
  UINT id;
  DWORD bit;
  bool classifier;
};
constexpr MethodCommand kMethodCommands[] = {
    {32777, 0x1, true},    {32808, 0x2, true},    {32809, 0x4, true},    {32810, 0x8, true},
    {32826, 0x10, true},   {32778, 0x100, false}, {32811, 0x200, false}, {32825, 0x400, false},
    {32850, 0x800, false}, {32851, 0x1000, false},
};

struct ResultText {
  int code;
  UINT string;
};
constexpr ResultText kResultTexts[] = {
    {1, 4171},  {2, 4172},  {3, 4173},  {7, 4174},  {8, 4175},  {9, 4201},  {10, 4212}, {11, 4213},
    {12, 4214}, {13, 285},  {14, 285},  {60, 4216}, {61, 4217}, {62, 4218}, {63, 4219}, {64, 4220},
};

}  // namespace

DWORD MethodMaskAfter(DWORD mask, UINT id, bool netLoaded, bool* ends) {
  if (ends) *ends = false;
  const auto it = std::find_if(std::begin(kMethodCommands), std::end(kMethodCommands),
                               [id](const MethodCommand& c) { return c.id == id; });
  if (it == std::end(kMethodCommands)) return mask;
  auto apply = [&](DWORD m) -> DWORD {
    if (!it->classifier) return it->bit;
    if (it->id == ID_NEURONAL && !netLoaded) return m;
    return (m ^ it->bit) & 0xFFu;
  };
  DWORD next = apply(mask) & 0xFFFFu;
  if (next == 0) {
    if (it->id == ID_NEURONAL && !netLoaded) {
      if (ends) *ends = true;
      return 0;
    }
    // The last classifier cannot be switched off.
    next = apply(0) & 0xFFFFu;
  }
  return next;
}

// The method mask, the analysis mode and view flags and the per-sample marks
// are read by the analysis of every sample a run stores: the commands change
// them under MeasurementLock, and the analysis takes the lock itself.
using AnalysisStateLock = std::unique_lock<platform::CriticalSection>;

void OnZiradeziMethod(CMainFrame& frame, UINT id) {
  bool ends = false;
  AnalysisStateLock lock(MeasurementLock());
  g_MethodFlags = MethodMaskAfter(g_MethodFlags, id, CNeuro::IsNetLoaded() != 0, &ends);
  const bool rerun = !ends && g_nAnalyseView == 1;
  lock.unlock();
  if (rerun) RunZiradezi(frame);
}

UINT AnalyseResultString(int code) {
  if (code == 0) return 0;
  for (const ResultText& t : kResultTexts)
    if (t.code == code) return t.string;
  return IDS_OTHER_RESULT;
}

void RunZiradezi(CMainFrame& /*frame*/) {
  AnalysisStateLock lock(MeasurementLock());
  g_bRebuildMahalanobis = 1;
  g_bRebuildClassMeans = 1;
  g_bDiscrPowerDone = 0;
  if (g_nPatterns == 0) {
    lock.unlock();
    platform::MessageBoxId(IDS_NO_PATTERNS);
    return;
  }
  if (g_bRunMode == 0 && g_bZeroPointPhase != 0) {
    lock.unlock();
    platform::MessageBoxId(IDS_ZERO_POINT_PHASE);
    return;
  }
  g_szTextTitle = LoadString(IDS_ANALYSIS_TITLE);
  // Every sample's byte, the last one (g_nMaxDataVectors) included.
  if (g_pMethodDone && g_nMaxDataVectors >= 0) std::memset(g_pMethodDone, 0, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
  const int keptMode = g_nAnalyseMode;
  g_nAnalyseMode = kExplicitAnalysis;
  RepaintFrame(g_hMessFrame);
  int first = 0, last = 0;
  const int sample = CMuster::LocatePattern(&first, &last) && last >= 1 ? last : g_nCurSample;
  const bool shown = g_nAnalyseView == 1;
  // The analysis takes the lock for its run and gives its notices and boxes
  // once it has released it; no box here is shown with the lock held.
  lock.unlock();
  const int rc = CAnalyse::Analyse(sample);
  lock.lock();
  g_nAnalyseView = rc == 0 ? 1 : 0;
  if (rc != 0) g_nAnalyseMode = keptMode;
  const DWORD flags = g_MethodFlags;
  lock.unlock();
  // The analysis's notice that it reached the pattern sample came while no
  // analysis was shown: the result window takes the file's results now.
  if (rc == 0 && !shown && (flags & 0x4101F) != 0) Services().ResultRemoveFileRows();
  if (rc != 0) {
    platform::MessageBoxId(AnalyseResultString(rc));
    RepaintFrame(g_hMessFrame);
  }
  RepaintFrame(g_hBalkenFrame);
  RepaintFrame(g_hTextFrame);
}

void OnRunZiradezi(CMainFrame& frame) {
  {
    AnalysisStateLock lock(MeasurementLock());
    g_nAnalyseMode = kExplicitAnalysis;
  }
  RunZiradezi(frame);
}

void OnOptions(CMainFrame& frame) {
  if (!options::RunOptionsSheet(&frame) || g_nAnalyseView != 1) return;
  g_bPlsModelValid = 0;
  RunZiradezi(frame);
}

void OnCloseZiradezi(CMainFrame& /*frame*/) {
  {
    AnalysisStateLock lock(MeasurementLock());
    CAnalyse::FreeResults();
    g_nAnalyseView = 0;
    g_nPlotState = 0;
  }
  g_szTextTitle = LoadString(IDS_SENSOR_VALUES_TITLE);
  RepaintFrame(g_hMessFrame);
  RepaintFrame(g_hBalkenFrame);
  RepaintFrame(g_hTextFrame);
}

}  // namespace velmora::app
