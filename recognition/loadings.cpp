// PCA loadings: the eigenvectors of the prepared training set shown as one
// point per used sensor, and the .loa result file.
#include "data/globals.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/live_drawing.h"
#include "recognition/projection_files.h"
#include "recognition/projection_globals.h"
#include "recognition/projection_strings.h"

// Returns 3 when PcaEigen fails and 0 otherwise, including the case of no used sensors, where the
// old loading points are cleared and nothing else happens.
int CAnalyse::PcaLoadings() {
  const int n = g_nUsedSensors;
  ClearLoadingPoints(n);
  if (n <= 0) return 0;
  g_nPlotState = 0;

  CFloatMatrix E(1, n, 1, n);
  CFloatVector lambda(1, n);
  if (PcaEigen(E, lambda) != 0) return 3;

  // The eigenvectors replace the first n rows and columns of the training set, so the prepared
  // pattern values there are gone after this call.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) g_pTrainingData->SetAt(E.data[i][j], i, j);

  const int cx = g_nPlotCompX, cy = g_nPlotCompY;
  // Sensor 1 seeds both ranges, which is why the loop below starts at 2.
  g_fPlotXMin = g_fPlotXMax = E.GetAt(1, cx);
  g_fPlotYMin = g_fPlotYMax = E.GetAt(1, cy);
  for (int i = 2; i <= n; ++i) {
    float x = E.GetAt(i, cx), y = E.GetAt(i, cy);
    if (x < g_fPlotXMin) g_fPlotXMin = x;
    if (x > g_fPlotXMax) g_fPlotXMax = x;
    if (y < g_fPlotYMin) g_fPlotYMin = y;
    if (y > g_fPlotYMax) g_fPlotYMax = y;
  }

  platform::TextFileWriter file;
  bool writing = false;
  if (g_bWriteResultFiles) {
    writing = file.Open(ReplaceExtension(g_szMusterFile, ".loa"));
    if (!writing) platform::MessageBoxId(IDS_LOADINGS_FILE_OPEN_FAILED, MB_OK | MB_ICONEXCLAMATION);
  }

  CLiveDrawing* live = GetLiveDrawing();
  const int capacity = LoadingPointCount();
  int channel = 0;
  for (int i = 1; i <= n; ++i) {
    float x = E.GetAt(i, cx), y = E.GetAt(i, cy);
    if (g_pLoadingPoints) {
      // Points beyond the array's capacity are dropped. The colour class is i - 1, the same as in
      // the live drawing.
      if (i - 1 < capacity) g_pLoadingPoints[i - 1] = PlotPoint{x, y, i - 1, 1};
    } else if (live) {
      live->PlotScorePointsLive(x, y, i - 1);
    }
    // The channel of used sensor i: the next one whose flag is exactly 1.
    do {
      // The channel carries on from the previous sensor and is not reset: with flags 1, 0, 1 the
      // used sensors 1 and 2 get channels 1 and 3.
      ++channel;
    } while (channel <= METHOD_CHANNELS && g_Method.m_bChannels[channel - 1] != 1);
    if (writing && !file.failed()) {
      std::string line = g_pMessSensorName ? g_pMessSensorName->GetString(channel) : std::string();
      for (int k = 1; k <= n; ++k) line += "\t" + ResultNumber(E.data[i][k]);
      file.Write(line + "\n");
    }
  }
  if (writing) file.Commit();

  InvalidateMessFrame();
  InvalidateTextFrame();
  g_bDataChanged = 0;
  return 0;
}
