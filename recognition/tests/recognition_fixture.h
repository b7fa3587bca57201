/*
 * Gives each test a fresh set of global arrays and method settings, built by hand, so that the
 * recognition code can run without files or a dialog. SetUp resets the data model, sets the
 * limits, allocates the arrays and then asks CAnalyse for its result storage; TearDown releases
 * all of it. In between, a test chooses channels and classes and appends patterns and samples
 * through the static helpers, which write straight to the globals. Rows, channels and classes
 * count from 1. A recording drawing object can stand in for the live display to show which calls
 * the analysis made.
 */
#pragma once
// A small global data model for the recognition tests: the arrays the
// analysis reads and writes, allocated for small limits, with helpers that put
// patterns and samples straight into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/globals.h"
#include "recognition/analyse.h"
#include "recognition/analysis_ports.h"
#include "recognition/live_drawing.h"
#include "recognition/mahalanobis.h"
#include "recognition/neuro.h"

class RecognitionTest : public ::testing::Test {
 protected:
  static constexpr int kSamples = 40, kPatterns = 60, kChannels = 8;

  void SetUp() override {
    ResetDataModel();
    g_nMaxDataVectors = kSamples;
    g_nMaxPatterns = kPatterns;
    g_nChannels = kChannels;
    // The constructor takes index bounds, not sizes: rows 0 to 40 and columns 1 to 8 here. Row 0
    // exists, but AddSample starts at row 1.
    g_pMessDaten = new CFloatMatrix(0, kSamples, 1, kChannels);
    g_pPhase = new CIntVector(0, kSamples);
    g_pClassResult = new CFloatMatrix(0, 4, 0, kSamples);
    g_pClassIndex = new CCharMatrix(1, 5, 0, kSamples);
    g_pMusterDaten = new CFloatMatrix(1, kPatterns, 1, kChannels);
    g_pTrainingData = new CFloatMatrix(1, kPatterns, 1, kChannels);
    g_pMusterKlasse = new CIntVector(1, kPatterns);
    g_pNormStats = new CFloatMatrix(1, 16, 1, kChannels);
    g_pNetNormStats = new CFloatMatrix(1, 16, 1, kChannels);
    g_pPreparedSample = new CFloatVector(1, kChannels);
    g_pNetSample = new CFloatVector(1, kChannels);
    g_pNetChannel = new CIntVector(1, kChannels);
    g_SubstanceNames = {"none"};
    g_nSubstances = 0;
    g_nPatterns = g_nSamples = 0;
    g_nMeasChannels = g_nPatternChannels = g_nSensors = kChannels;
    g_nViewFirstSample = 0;
    g_nViewLastSample = kSamples;
    g_MethodFlags = 0;
    CMethodParams& m = g_Method;
    std::fill(std::begin(m.m_bChannels), std::end(m.m_bChannels), BYTE{0});
    std::fill(std::begin(m.m_G_G0Channels), std::end(m.m_G_G0Channels), 0);
    std::fill(std::begin(m.NormCode), std::end(m.NormCode), DWORD{0});
    m.m_bG_G0 = 0;
    m.m_nKnn = 1;
    m.m_fMaxEuklidDist = 21474836.0f;
    m.m_fDfaProbability = 0.0f;
    m.m_nProcedure = 0;
    m.m_bDilution = m.m_bDilutionAuto = 0;
    m.m_nDilutionChannel = 0;
    m.m_nDfaComponents = 10;
    g_bRebuildMahalanobis = g_bRebuildClassMeans = 1;
    g_bAutoRecognition = g_bWriteResultFiles = 0;
    CAnalyse::AllocResults();
  }

  void TearDown() override {
    // Detached first, so that the port keeps no pointer to a drawing object that ends with its
    // test.
    GetAnalysisPorts().liveDrawing.store(nullptr);
    CAnalyse::FreeResults();
    CNeuro::FreeNet();
    g_NetClassNames.clear();
    // The loop runs over the addresses of the globals, so the assignment clears the global itself
    // and not a copy.
    for (auto* p : {&g_pMessDaten, &g_pMusterDaten, &g_pTrainingData, &g_pNormStats, &g_pNetNormStats, &g_pClassResult}) {
      delete *p;
      *p = nullptr;
    }
    for (auto* p : {&g_pPhase, &g_pMusterKlasse, &g_pNetChannel}) {
      delete *p;
      *p = nullptr;
    }
    for (auto* p : {&g_pPreparedSample, &g_pNetSample}) {
      delete *p;
      *p = nullptr;
    }
    delete g_pClassIndex;
    g_pClassIndex = nullptr;
    g_nPatterns = g_nSamples = g_nSubstances = 0;
    g_MethodFlags = ALGO_LOADINGS;
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    g_nMaxPatterns = kDefaultMaxPatterns;
    g_nChannels = kDefaultChannels;
  }

  // Channels 1..n used (flag 1).
  static void UseChannels(int n) {
    // The flags count from 0 while channels count from 1: UseChannels(3) sets entries 0 to 2 and
    // clears the rest.
    for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c < n ? 1 : 0;
  }
  static void SetClasses(int n) {
    // The name at index 0 stands for no class, so class i finds its name at index i; g_nSubstances
    // leaves that entry out.
    g_SubstanceNames = {"none"};
    for (int i = 1; i <= n; ++i) g_SubstanceNames.push_back("class" + std::to_string(i));
    g_nSubstances = n;
  }
  static void AddPattern(int cls, std::initializer_list<float> values) {
    // Counting up first puts the first pattern in row 1. The arrays hold 60 patterns of 8
    // channels, which the caller must respect.
    int i = ++g_nPatterns;
    int c = 1;
    for (float v : values) g_pMusterDaten->SetAt(v, i, c++);
    g_pMusterKlasse->SetAt(cls, i);
  }
  static void AddSample(std::initializer_list<float> values, int phase = 0) {
    int s = ++g_nSamples;
    SetSample(s, values);
    g_pPhase->SetAt(phase, s);
  }
  // Overwrites a row without changing g_nSamples; channels beyond the given values keep what they
  // held.
  static void SetSample(int s, std::initializer_list<float> values) {
    int c = 1;
    for (float v : values) g_pMessDaten->SetAt(v, s, c++);
  }
  // Going through BYTE keeps a class above 127 positive where char is signed: 200 would otherwise
  // read as -56.
  static int ClassIndex(int method, int sample) { return static_cast<BYTE>(g_pClassIndex->GetAt(method, sample)); }
};

// Records the live drawing the analysis does.
struct RecordingDrawing : CLiveDrawing {
  struct Step {
    int prevSample, prevClass, sample, nClass, method;
  };
  std::vector<Step> steps;
  std::vector<int> markers;
  void PlotClassifierLive(int a, int b, int c, int d, int m) override { steps.push_back({a, b, c, d, m}); }
  void DrawMarkers(int sample, int, int) override { markers.push_back(sample); }
  // Empty on purpose: score plots leave no trace in steps or markers.
  void PlotScorePointsLive(float, float, int) override {}
  void DrawScoreFrameLive(float, float, float, float, int) override {}
};
