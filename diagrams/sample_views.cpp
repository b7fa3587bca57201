#include "diagrams/sample_views.h"

#include "diagrams/diagramm.h"
#include "diagrams/display_globals.h"

void CDiagramSampleViews::InvalidateMainWindow() {
  if (m_mainWindow != platform::kNoWindow) platform::InvalidateFrame(m_mainWindow);
}

bool CDiagramSampleViews::HasMessView() {
  return g_hMessFrame.load() != platform::kNoWindow && g_pMessViewWnd.get() != nullptr;
}

void CDiagramSampleViews::InvalidateMessFrame() {
  const platform::WindowId frame = g_hMessFrame.load();
  if (frame != platform::kNoWindow) platform::InvalidateFrame(frame);
}

void CDiagramSampleViews::DrawMessdatenLive() {
  if (CWndPtr view = g_pMessViewWnd.get()) CDiagramm().DrawMessdatenLive(view);
}

bool CDiagramSampleViews::HasTextFrame() { return g_hTextFrame.load() != platform::kNoWindow; }

void CDiagramSampleViews::InvalidateTextFrame() {
  const platform::WindowId frame = g_hTextFrame.load();
  if (frame != platform::kNoWindow) platform::InvalidateFrame(frame);
}

bool CDiagramSampleViews::HasBalkenFrame() {
  return g_hBalkenFrame.load() != platform::kNoWindow && g_pBalkenViewWnd.get() != nullptr;
}

void CDiagramSampleViews::DrawKreis() {
  if (CWndPtr view = g_pBalkenViewWnd.get()) CDiagramm().DrawKreis(view);
}

void CDiagramSampleViews::DrawBars(int sample) {
  if (CWndPtr view = g_pBalkenViewWnd.get()) CDiagramm().DrawBars(view, sample);
}
