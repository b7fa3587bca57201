#pragma once
// User interface services for the fuzz targets: every message box is answered
// with OK at once and nothing is drawn.
#include "platform/ui_services.h"

namespace fuzzing {

class SilentUi : public platform::UiServices {
 public:
  int MessageBox(const platform::MessageBoxRequest&) override { return IDOK; }
  int ShowErrorBox(const platform::MessageBoxRequest&) override { return IDOK; }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void InvalidateView(platform::WindowId) override {}
  void InvalidateFrame(platform::WindowId) override {}
};

// Installs them once, on the first call.
inline void InstallSilentUi() {
  static SilentUi ui;
  static const bool installed = (platform::InstallUiServices(&ui), true);
  (void)installed;
}

}  // namespace fuzzing
