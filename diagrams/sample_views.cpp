/*
 * Passes the requests of the per-sample processing on to the open views: queries look at the
 * global frame handles and view pointers, and drawing goes through a temporary CDiagramm.
 */
#include "diagrams/sample_views.h"

#include "diagrams/analysis_drawing.h"
#include "diagrams/diagramm.h"
#include "diagrams/display_globals.h"

void CDiagramSampleViews::InvalidateMainWindow() {
  if (m_mainWindow != platform::kNoWindow) platform::InvalidateFrame(m_mainWindow);
}

bool CDiagramSampleViews::HasMessView() {
  return g_hMessFrame.load() != platform::kNoWindow && g_pMessViewWnd.get() != nullptr;
}

void CDiagramSampleViews::InvalidateMessFrame() { InvalidateMessFrameWindow(); }

void CDiagramSampleViews::DrawMessdatenLive() {
  // The pointer is fetched once and held for the call, so the view that was tested is the one
  // drawn, even if the global changes meanwhile.
  if (CWndPtr view = g_pMessViewWnd.get()) CDiagramm().DrawMessdatenLive(view);
}

bool CDiagramSampleViews::HasTextFrame() { return g_hTextFrame.load() != platform::kNoWindow; }

void CDiagramSampleViews::InvalidateTextFrame() { InvalidateTextFrameWindow(); }

bool CDiagramSampleViews::HasBalkenFrame() {
  return g_hBalkenFrame.load() != platform::kNoWindow && g_pBalkenViewWnd.get() != nullptr;
}

void CDiagramSampleViews::DrawKreis() {
  if (CWndPtr view = g_pBalkenViewWnd.get()) CDiagramm().DrawKreis(view);
}

void CDiagramSampleViews::DrawBars(int sample) {
  if (CWndPtr view = g_pBalkenViewWnd.get()) CDiagramm().DrawBars(view, sample);
}
