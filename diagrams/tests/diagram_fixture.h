/*
 * Puts the shared measurement globals into a known state around each test, so that painters which
 * read them can be tested one at a time. SetUp allocates the data buffers, sets the display
 * settings and publishes a window through g_pMessViewWnd. Fill then writes samples into the shared
 * arrays, a test paints with a recorder attached, and CurvePoints and HasText search what was
 * recorded. A derived fixture runs this SetUp before its own and this TearDown after its own,
 * because TearDown frees the buffers.
 */
#pragma once
// A small measurement in the global data model and a diagram surface of
// 600 x 400 pixels, with every display global the painters read put back to
// its start value.
#include <gtest/gtest.h>

#include <memory>

#include "data/device_identity.h"
#include "data/globals.h"
#include "data/muster.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagram_hooks.h"
#include "diagrams/diagramm.h"
#include "platform/language.h"
#include "platform/testing/test_support.h"

class DiagramFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 600, kHeight = 400;

  void SetUp() override {
    ResetDataModel();
    g_nMaxDataVectors = 2000;
    g_nChannels = 18;
    CMuster::AllocData();
    CDiagramm::AllocDisplayBuffers();
    g_nSamples = 0;
    g_nMeasChannels = 3;
    // Channels count from 1. Flags 1 to 3 are set and 4 to 18 cleared, in step with
    // g_nMeasChannels = 3.
    for (int ch = 1; ch <= g_nChannels; ++ch) g_pKanalFlag->SetAt(ch <= 3 ? 1 : 0, ch);
    g_fYMin = 0;
    g_fYMax = 10;
    g_nXPoints = g_nYPoints = 10;
    g_nWerteZahl = 100;
    g_nCurSample = 1;
    g_nViewFirstSample = 0;
    g_nViewLastSample = 100;
    g_nLinLog = 2;
    g_nGridX = g_nGridY = 0;
    g_nPenWidth = 1;
    g_nFontGroesse = 14;
    g_nMessStart = 0;
    g_nAnalyseView = 0;
    g_MethodFlags = 0;
    g_bMessungRunning = 0;
    g_bZeroPointPhase = 0;
    g_DiagramStyle = 0x031B;
    g_nCursorSample = 0;
    g_nPlotLeft = g_nPlotWidth = 0;
    g_bCurveFrameInit = false;
    g_CurveFrame = ChartFrame();
    g_Method.Reset();
    g_MessMethod.Reset();
    g_DeviceInfo = CDeviceIdentity(14, 40, 62);
    // The table that was active comes back from this call and is put in place again by TearDown.
    savedStrings_ = platform::SetActiveStringTable(
        platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", "en"));
    wnd = std::make_shared<CWnd>();
    wnd->SetClientSize(kWidth, kHeight);
    g_pMessViewWnd = wnd;
    g_hMessFrame = 1;
  }

  void TearDown() override {
    g_pMessViewWnd = nullptr;
    g_pBalkenViewWnd = nullptr;
    g_hMessFrame = g_hBalkenFrame = g_hTextFrame = 0;
    GetDiagramHooks() = DiagramHooks();
    CDiagramm::FreeDisplayBuffers();
    CMuster::FreeData();
    platform::SetActiveStringTable(savedStrings_);
  }

  // Samples 1..n of channels 1..3 with the values fn(sample, channel).
  template <typename Fn>
  void Fill(int n, Fn fn) {
    g_nSamples = n;
    for (int s = 1; s <= n; ++s) {
      for (int ch = 1; ch <= 3; ++ch) g_pMessDaten->SetAt(static_cast<float>(fn(s, ch)), s, ch);
      // Sample 1 lies at time 0, so sample s has time s - 1.
      g_pSampleTime->SetAt(s - 1, s);
    }
  }

  // Device points of the polylines drawn in a colour, in order.
  static std::vector<QPoint> CurvePoints(const DrawRecord& rec, COLORREF colour) {
    std::vector<QPoint> pts;
    for (const auto& l : rec.lines) {
      if (l.colour != colour || l.style != PS_SOLID || l.xorMode) continue;
      // Joined segments share a point, which is stored once: A-B, B-C gives A, B, C. After a gap
      // both ends are added, so separate curves follow one another in the same list.
      if (pts.empty() || pts.back() != l.from) pts.push_back(l.from);
      pts.push_back(l.to);
    }
    return pts;
  }

  static bool HasText(const DrawRecord& rec, const std::string& text) {
    for (const auto& t : rec.texts)
      if (t.text == text) return true;
    return false;
  }

  std::shared_ptr<CWnd> wnd;

 private:
  std::shared_ptr<const platform::StringTable> savedStrings_;
};
