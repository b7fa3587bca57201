#pragma once
// A small data model for the projection tests: limits, arrays, a pattern set
// of the reference data (or one given row by row), its class names, a
// measurement and the PLS references, all put back afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/muster.h"
#include "data/projections_reference.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "recognition/analyse.h"
#include "recognition/projection_globals.h"

class ProjectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    g_nMaxDataVectors = 400;
    g_nMaxPatterns = 420;
    g_nChannels = 18;
    g_nMaxSubstances = 20;
    CMuster::AllocData();
    g_Method.Reset();
    for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = 0;
    for (auto& code : g_Method.NormCode) code = 0;
    g_MethodFlags = 0;
    g_nKoVar = 0;
    g_bPcaDrawMeasurementLine = true;
    g_nStddevKlasse = 0;
    g_nPlotCompX = 1;
    g_nPlotCompY = 2;
    g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
    g_bWriteResultFiles = 0;
    g_bDiscrPowerDone = 0;
    g_bPlsModelValid = 0;
    g_nViewFirstSample = 0;
    g_nViewLastSample = 100;
    g_nWerteZahl = 100;
    g_nSamples = 0;
    g_szMusterFile = velmora::testing::TestDir() + "/set.mus";
    g_szMessFile = "run1.nos";
  }
  void TearDown() override {
    CAnalyse::FreeResults();
    DeletePlsAxisMappings();
    CMuster::FreeData();
    g_nPatterns = g_nSamples = g_nSubstances = g_nUsedSensors = 0;
    g_SubstanceNames.clear();
  }

  // Patterns row by row, channels 1..width used.
  void SetPatterns(const std::vector<std::vector<float>>& rows, const std::vector<int>& classes) {
    g_nPatterns = static_cast<int>(rows.size());
    const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    g_nPatternChannels = g_nMeasChannels = width;
    for (int c = 0; c < width; ++c) g_Method.m_bChannels[c] = 1;
    for (int p = 1; p <= g_nPatterns; ++p) {
      for (int c = 1; c <= width; ++c) g_pMusterDaten->SetAt(rows[p - 1][c - 1], p, c);
      g_pMusterKlasse->SetAt(classes[p - 1], p);
    }
    int S = 0;
    for (int c : classes) S = std::max(S, c);
    SetClasses(S);
  }
  void SetClasses(int S) {
    g_nSubstances = S;
    g_SubstanceNames = {"none"};
    for (int c = 1; c <= S; ++c) g_SubstanceNames.push_back(std::string(1, static_cast<char>('A' + c - 1)));
  }
  void SetSamples(const std::vector<std::vector<float>>& rows) {
    g_nSamples = static_cast<int>(rows.size());
    for (int s = 1; s <= g_nSamples; ++s)
      for (int c = 1; c <= static_cast<int>(rows[s - 1].size()); ++c) g_pMessDaten->SetAt(rows[s - 1][c - 1], s, c);
  }
  void UseReference(bool withSamples = true) {
    std::vector<std::vector<float>> rows, samples;
    for (int p = 0; p < ref::kPatterns; ++p) {
      rows.emplace_back();
      for (int c = 0; c < ref::kChannels; ++c) rows.back().push_back(static_cast<float>(ref::kX[p * ref::kChannels + c]));
    }
    SetPatterns(rows, std::vector<int>(ref::kClasses, ref::kClasses + ref::kPatterns));
    for (int s = 0; withSamples && s < ref::kSamples; ++s) {
      samples.emplace_back();
      for (int c = 0; c < ref::kChannels; ++c) samples.back().push_back(static_cast<float>(ref::kSampleValues[s * ref::kChannels + c]));
    }
    SetSamples(samples);
    g_pPlsReference->ReSize(ref::kPatterns, 1);
    for (int p = 1; p <= ref::kPatterns; ++p) (*g_pPlsReference)(p, 1) = ref::kY[p - 1];
  }

  velmora::testing::RecordingUiServices ui_;
};

// Row of the largest element of component j of a reference eigenvector
// matrix (n x n, row by row): the element that fixes the component's sign
// when results are compared up to sign.
inline int ComponentLead(const double* vectors, int n, int j) {
  int best = 0;
  for (int k = 0; k < n; ++k)
    if (std::fabs(vectors[k * n + j]) > std::fabs(vectors[best * n + j])) best = k;
  return best;
}
