// The analysis run: every projection and classifier that the method mask
// selects, on the pattern set and the current measurement, in a fixed order.
#include <algorithm>
#include <utility>
#include <vector>

#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "platform/frame_messages.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/analysis_ports.h"
#include "recognition/live_drawing.h"
#include "recognition/neuro.h"
#include "recognition/pls_calibration.h"
#include "recognition/projection_files.h"
#include "recognition/projection_globals.h"
#include "recognition/projection_strings.h"
#include "ziradezi-lib/ziradezi.h"

namespace {

constexpr DWORD kAnyMethod = 0x41FFF;
constexpr DWORD kClassifiers = 0x400FF;
constexpr DWORD kPatternNoticeMethods = 0x4101F;
constexpr LPARAM kPatternNoticeStatus = 187;

void Widen(float x, float y) {
  g_fPlotXMin = std::min(g_fPlotXMin, x);
  g_fPlotXMax = std::max(g_fPlotXMax, x);
  g_fPlotYMin = std::min(g_fPlotYMin, y);
  g_fPlotYMax = std::max(g_fPlotYMax, y);
}

// The view shows g_nWerteZahl samples and moves on by half its width once
// the sample lies beyond it. A width of 0 cannot be divided by: the window
// then stays where it is.
void ScrollView(int nSample) {
  const int width = g_nWerteZahl;
  if (width <= 0 || nSample <= g_nViewFirstSample + width) return;
  g_nViewFirstSample = std::max(0, (2 * nSample) / width - 1) * (width / 2);
  g_nViewLastSample = g_nViewFirstSample + width;
  InvalidateMessFrame();
}

// Rows 1..g_nSamples of the measurement prepared with code, as PLS input.
int PreparedSamples(DWORD code, NEWMAT::Matrix& X) {
  const int U = g_nUsedSensors;
  X.ReSize(g_nSamples, U);
  for (int s = 1; s <= g_nSamples; ++s) {
    if (int r = CAnalyse::PrepareMeasurement(s, code)) return r;
    for (int k = 1; k <= U; ++k) X(s, k) = g_pPreparedSample->GetAt(k);
  }
  return 0;
}

void WriteTrajectory(const NEWMAT::Matrix& T, int cx, int cy) {
  if (!g_pMeasPoints) return;
  const int capacity = MeasPointCount();
  const int valid = g_bPcaDrawMeasurementLine ? 1 : 0;
  for (int k = 1; k < T.Nrows() && k - 1 < capacity; ++k)
    g_pMeasPoints[k - 1] = PlotSegment{static_cast<float>(T(k, cx)), static_cast<float>(T(k, cy)), 0, valid,
                                       static_cast<float>(T(k + 1, cx)), static_cast<float>(T(k + 1, cy))};
}

int PlsScores() {
  const DWORD code = g_Method.NormCode[8];
  if (int r = CAnalyse::PrepareTrainingSet(code)) return r;
  if (!g_bPlsModelValid) {
    int r = CAnalyse::Pls();
    if (r != 0 && r != -101) return r;
    DeletePlsAxisMappings();
  }
  if (g_nSamples > 0) {
    NEWMAT::Matrix X, T, Y;
    if (int r = PreparedSamples(code, X)) return r;
    if (ZIRADEZI::PlsPredict(X, g_PlsModel, T, Y) == 0) {
      const int cx = g_nPlotCompX, cy = g_nPlotCompY;
      if (T.Ncols() < cx || T.Ncols() < cy || cx < 1 || cy < 1) {
        platform::MessageBoxId(IDS_PLS_TOO_FEW_COMPONENTS, MB_OK);
      } else {
        for (int s = 1; s <= T.Nrows(); ++s) Widen(static_cast<float>(T(s, cx)), static_cast<float>(T(s, cy)));
        WriteTrajectory(T, cx, cy);
      }
    }
  }
  g_nPlotState = 1;
  return 0;
}

int LdaStep(int nSample) {
  const DWORD code = g_Method.NormCode[7];
  if (int r = CAnalyse::PrepareTrainingSet(code)) return r;
  const int P = g_nPatterns, U = g_nUsedSensors, samples = g_nSamples > 0 ? g_nSamples : 0;
  const bool explicitRun = g_nAnalyseMode == ANALYSE_MODE_EXPLICIT;

  const int tRowLo = g_pTrainingData->GetRowLo(), tRowHi = g_pTrainingData->GetRowHi();
  const int tColLo = g_pTrainingData->GetColLo(), tColHi = g_pTrainingData->GetColHi();
  const int kLo = g_pMusterKlasse->GetLo(), kHi = g_pMusterKlasse->GetHi();
  g_pTrainingData->Resize(1, P, 1, U);
  g_pMusterKlasse->Resize(1, P);

  int result = 0;
  CFloatMatrix M;
  if (samples > 0) {
    const int first = explicitRun ? 1 : nSample, last = explicitRun ? samples : nSample;
    M.Resize(first, last, 1, U);
    for (int s = first; s <= last && result == 0; ++s) {
      result = CAnalyse::PrepareMeasurement(s, code);
      for (int k = 1; k <= U; ++k) M.SetAt(g_pPreparedSample->GetAt(k), s, k);
    }
  }
  if (result == 0) {
    g_bPlsModelValid = 0;
    result = CAnalyse::Lda(g_pTrainingData, g_pMusterKlasse, samples > 0 ? &M : nullptr, nullptr);
  }
  g_pTrainingData->Resize(tRowLo, tRowHi, tColLo, tColHi);
  g_pMusterKlasse->Resize(kLo, kHi);
  if (result != 0) return result;

  ClearPatternPoints(P + samples);
  ClearMeasPoints(samples);
  const int cx = g_nPlotCompX, cy = g_nPlotCompY;
  g_fPlotXMin = g_fPlotXMax = g_pTrainingData->GetAt(1, cx);
  g_fPlotYMin = g_fPlotYMax = g_pTrainingData->GetAt(1, cy);
  for (int p = 2; p <= P; ++p) Widen(g_pTrainingData->GetAt(p, cx), g_pTrainingData->GetAt(p, cy));
  g_nPlotState = 1;
  if (g_pPatternPoints) {
    const int capacity = PatternPointCount();
    for (int p = 1; p <= P && p - 1 < capacity; ++p)
      g_pPatternPoints[p - 1] = PlotPoint{g_pTrainingData->GetAt(p, cx), g_pTrainingData->GetAt(p, cy), g_pMusterKlasse->GetAt(p), 1};
  }
  if (explicitRun && samples > 0) {
    for (int s = 1; s <= samples; ++s) Widen(M.GetAt(s, cx), M.GetAt(s, cy));
    if (g_pMeasPoints) {
      const int capacity = MeasPointCount();
      const int valid = g_bPcaDrawMeasurementLine ? 1 : 0;
      for (int k = 1; k < samples && k - 1 < capacity; ++k)
        g_pMeasPoints[k - 1] = PlotSegment{M.GetAt(k, cx), M.GetAt(k, cy), 0, valid, M.GetAt(k + 1, cx), M.GetAt(k + 1, cy)};
    }
  }
  InvalidateMessFrame();
  InvalidateTextFrame();
  return 0;
}

// The newest predictions of the visible samples as curves in the measurement
// view, one per reference column, and the phase markers after them.
void DrawPredictions() {
  CPredictionDrawing* view = GetPredictionDrawing();
  if (!view || !g_pPlsPrediction || !g_pPlsReference) return;
  int width = 0, height = 0;
  view->GetClientSize(width, height);
  const int first = g_nViewFirstSample == 0 ? 1 : g_nViewFirstSample;
  const int last = std::min(g_pPlsPrediction->Nrows(), g_nViewLastSample);
  if (last - first + 1 <= 0) return;
  const int refColumns = g_pPlsReference->Ncols();
  PlsAxisMapping xAxis{static_cast<double>(g_nViewFirstSample), static_cast<double>(g_nViewLastSample), 40.0 * refColumns,
                       static_cast<double>(width - 25)};
  // The view may replace the mappings meanwhile: draw from a copy.
  std::vector<PlsAxisMapping> axes;
  {
    std::lock_guard lock(g_AxisMappingsMutex);
    if (!g_pAxisMappings) {
      g_pAxisMappings = new std::vector<PlsAxisMapping>(static_cast<std::size_t>(g_pPlsPrediction->Ncols()));
      for (int j = 1; j <= g_pPlsPrediction->Ncols(); ++j) {
        auto& axis = (*g_pAxisMappings)[static_cast<std::size_t>(j - 1)];
        if (j <= refColumns && g_pPlsReference->Nrows() > 0) {
          axis.valueFrom = g_pPlsReference->Column(j).Minimum();
          axis.valueTo = g_pPlsReference->Column(j).Maximum();
        }
        axis.pixelFrom = 40.0;
        axis.pixelTo = height - 25.0;
      }
    }
    axes = *g_pAxisMappings;
  }
  for (int j = 1; j <= refColumns && j <= g_pPlsPrediction->Ncols() && j <= static_cast<int>(axes.size()); ++j) {
    const auto& yAxis = axes[static_cast<std::size_t>(j - 1)];
    std::vector<std::pair<double, double>> points;
    for (int s = first; s <= last; ++s) points.emplace_back(xAxis.Map(s), yAxis.Map((*g_pPlsPrediction)(s, j)));
    view->DrawScaledPolyline(j, points);
  }
  if (CLiveDrawing* live = GetLiveDrawing(); live && g_pPhase) {
    for (int s = g_nViewFirstSample + 1; s <= g_nSamples; ++s)
      if (int phase = g_pPhase->GetAt(s); phase >= 1) live->DrawMarkers(s, phase, 2);
  }
}

int PlsPrediction() {
  const DWORD code = g_Method.NormCode[8];
  // The samples are prepared with the statistics of this code, so the
  // training set is prepared with it in any case; a failure ends the run and
  // leaves the model as it was.
  if (int r = CAnalyse::PrepareTrainingSet(code)) return r;
  if (!g_bPlsModelValid) {
    if (int r = CAnalyse::Pls()) return r;
    DeletePlsAxisMappings();
    if (!g_bPlsModelValid) return 0;
  }
  if (g_nSamples <= 0 || !g_pPlsPrediction) return 0;
  NEWMAT::Matrix X, T;
  if (int r = PreparedSamples(code, X)) return r;
  if (int r = ZIRADEZI::PlsPredict(X, g_PlsModel, T, *g_pPlsPrediction)) return r;
  PlsBackTransform(*g_pPlsPrediction);
  DrawPredictions();
  return 0;
}

// The notice goes out once the measurement lock is released (the outbox of
// the thread delivers it): the frame's thread gets it sent, as it asked for
// the analysis; a worker thread posts it, so that it never waits for the
// frame, which may itself wait for the lock.
void PatternNotice(int nSample) {
  auto locate = GetAnalysisPorts().locatePatternWindow.load();
  if (!(g_nPhase == 0 || g_bMessungRunning != 1) || !locate) return;
  int first = 0, last = 0;
  if (!locate(first, last) || last != nSample) return;
  if (platform::IsFrameMessageThread())
    SendStatus(1, kPatternNoticeStatus);
  else
    PostStatus(1, kPatternNoticeStatus);
}

int AnalyseUnderLock(int nSample) {
  using A = CAnalyse;
  if (g_nPatterns <= 0) return 16;
  ScrollView(nSample);
  if (!g_pPatternPoints) A::AllocResults();
  if ((g_MethodFlags & kAnyMethod) == 0) return 1;
  if (IsMethodSelected(ALGO_NEURONAL) && !CNeuro::IsNetLoaded()) return 7;

  if (IsMethodSelected(ALGO_PCA)) {
    if (int r = A::PrepareTrainingSet(g_Method.NormCode[5])) return r;
    g_bPlsModelValid = 0;
    if (int r = A::Pca()) return r;
  }
  if (IsMethodSelected(ALGO_PLS_SCORES)) {
    if (int r = PlsScores()) return r;
  }
  if (IsMethodSelected(ALGO_LOADINGS)) {
    if (int r = A::PrepareTrainingSet(g_Method.NormCode[6])) return r;
    g_bPlsModelValid = 0;
    if (int r = A::PcaLoadings()) return r;
  }
  if (IsMethodSelected(ALGO_LDA)) {
    if (int r = LdaStep(nSample)) return r;
  }
  if (IsMethodSelected(ALGO_PLS_PREDICTION)) {
    if (int r = PlsPrediction()) return r;
  }
  if (g_MethodFlags & kClassifiers) {
    if (g_nSamples <= 0) return 1;
    if (A::CheckClassNames() != 1) return 8;
    if (g_nAnalyseMode == ANALYSE_MODE_EXPLICIT) {
      if (int r = A::Classify()) return r;
    }
  }
  if (g_MethodFlags & kPatternNoticeMethods) PatternNotice(nSample);
  return 0;
}

}  // namespace

// Every caller, on any thread, runs the analysis under MeasurementLock: it
// writes the shared results and reads the measurement, and only one analysis
// may run at a time. The clock and the reader thread hold the lock already
// while they process a sample; the lock is recursive.
int CAnalyse::Analyse(int nSample) {
  // Declared before the lock: notices and message boxes of the run are given
  // once it has been released.
  CDeferredStatuses notices;
  platform::DeferredMessageBoxes boxes;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  return AnalyseUnderLock(nSample);
}
