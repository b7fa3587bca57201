#pragma once
// The open views as the per-sample processing sees them: it draws the newest
// segment into the views that are open and asks for repaints of their frames.
// Any thread may call it; a view that closes meanwhile is simply skipped.
#include "instruments/sample_processing.h"
#include "platform/ui_services.h"

class CDiagramSampleViews : public CSampleViews {
 public:
  explicit CDiagramSampleViews(platform::WindowId mainWindow) : m_mainWindow(mainWindow) {}

  void InvalidateMainWindow() override;
  bool HasMessView() override;
  void InvalidateMessFrame() override;
  void DrawMessdatenLive() override;
  bool HasTextFrame() override;
  void InvalidateTextFrame() override;
  bool HasBalkenFrame() override;
  void DrawKreis() override;
  void DrawBars(int sample) override;

 private:
  platform::WindowId m_mainWindow;
};
