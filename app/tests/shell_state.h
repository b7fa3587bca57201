#pragma once
// The program-wide values the shell reads and writes, put back to a fresh
// program's state between tests (the globals outlive each test).
#include "app/shell_services.h"
#include "data/globals.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "recognition/analyse_results.h"

namespace velmora::testing {

inline void ResetShellState() {
  g_bMessungRunning = 0;
  g_bRunMode = 0;
  g_bZeroPointPhase = 0;
  g_nPhase = 0;
  g_nRunFileIndex = 0;
  g_bRunFilePending = 0;
  g_bMessSaved = 1;
  g_bMusterSaved = 1;
  g_szMessFile.clear();
  g_szMusterFile.clear();
  g_szMainTitle.clear();
  g_nDeviceType = 0;
  g_nInstrumentPort = 0;
  g_nKdxPort = 0;
  g_szKdxBaudrate = "19200";
  g_MethodFlags = 0;
  g_Method.m_bDilution = 0;
  g_Method.m_fLongTimeInterval = 24;
  g_fFlowSetpoint = 0;
  g_nLangZeitAuto = 0;
  g_nSamples = 0;
  g_nCurSample = 1;
  g_nAnalyseView = 0;
  g_nPcaRange = 0;
  g_dPcaRangeWx1 = 0, g_dPcaRangeWx2 = 1, g_dPcaRangeWy1 = 0, g_dPcaRangeWy2 = 1;
  g_nIsMessDispl = 1, g_nIsBalkKreisDispl = 0, g_nIsWiederstandWerteDispl = 0;
  g_wpMainWindow = WindowPlacement();
  g_bRebuildMahalanobis = 0;
}

}  // namespace velmora::testing
