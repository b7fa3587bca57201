/*
 * Carries the training commands from the frame to one shared training bar, and keeps
 * g_bTrainingMode in step with them. RegisterTrainingCommands has to run first, because until a
 * bar exists the handlers find a null pointer and skip their bar work. Commands call the bar
 * directly, while refills of its lists can also arrive as frame messages.
 */
#include "app/training_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

#include "app/file_commands.h"
#include "app/main_frame.h"
#include "data/globals.h"
#include "platform/frame_messages.h"
#include "platform/ui_services.h"
#include "recognition/training.h"
#include "recognition/ui/training_bar.h"

namespace velmora::app {
namespace {

constexpr UINT IDS_NO_SAMPLES = 1415;
constexpr UINT ID_RUN_ZIRADEZI = 32812;

// Does not own the bar: its parent tool bar does, and QPointer turns null once the bar is
// destroyed.
QPointer<recui::CTrainingBar> g_trainingBar;

}  // namespace

recui::CTrainingBar* TrainingBar() { return g_trainingBar.data(); }

void HandDescriptorsToTrainingBar() {
  if (recui::CTrainingBar* bar = TrainingBar(); bar && g_pDescriptorNames) bar->SetDescriptors(*g_pDescriptorNames);
}

void OnTrainingMode(CMainFrame& frame) {
  recui::CTrainingBar* bar = TrainingBar();
  if (!bar) return;
  // Tested before the sample count, so a second call can leave training mode even when g_nSamples
  // is 0.
  if (g_bTrainingMode) {
    OnTrainingEnd(frame);
    return;
  }
  if (g_nSamples == 0) {
    platform::MessageBoxId(IDS_NO_SAMPLES);
    return;
  }
  if (QToolBar* tools = frame.TrainingBar()) {
    tools->show();
    tools->update();
  }
  bar->FillClassCombo();
  bar->FillValueCombo();
  g_bTrainingMode = 1;
  if (bar->m_bShowTable) bar->ShowValueTable(0);
  HandDescriptorsToTrainingBar();
}

void OnTrainingEnd(CMainFrame& frame) {
  // The callback holds the frame by reference, so it must not be called after the frame is gone.
  if (recui::CTrainingBar* bar = TrainingBar()) bar->EndTraining([&frame] { frame.ExecuteCommand(ID_RUN_ZIRADEZI); });
  // Cleared even without a bar, so the mode cannot stay on after its bar has gone.
  g_bTrainingMode = 0;
  if (QToolBar* tools = frame.TrainingBar()) tools->hide();
  if (QMdiArea* mdi = frame.MdiArea()) {
    for (QMdiSubWindow* w : mdi->subWindowList()) w->update();
  }
  frame.activateWindow();
}

void OnTrainingAddPattern(CMainFrame&) {
  if (recui::CTrainingBar* bar = TrainingBar()) bar->OnAddPattern();
}

void OnTrainingValueTable(CMainFrame&) {
  if (recui::CTrainingBar* bar = TrainingBar()) bar->ShowValueTable(2);
}

void OnMusterLernen(CMainFrame& frame) {
  bool descriptorsChanged = false;
  if (!GetFileUi().RunTrainingDialog(&descriptorsChanged)) return;
  if (descriptorsChanged) HandDescriptorsToTrainingBar();
  if (g_nAnalyseView == 1) frame.ExecuteCommand(ID_RUN_ZIRADEZI);
  platform::PostFrameMessage(platform::WM_FILLCLASSCOMBO, 0, 0);
}

void RegisterTrainingCommands(CMainFrame& frame) {
  // The bar belongs to the frame that registers the commands; one left from
  // an earlier frame not yet deleted is not taken over.
  if (frame.TrainingBar() && (!g_trainingBar || g_trainingBar->parent() != frame.TrainingBar())) {
    auto* bar = new recui::CTrainingBar(frame.TrainingBar());
    if (bar->Create()) {
      // Published only after Create succeeds; a bar that fails is deleted here and never becomes
      // reachable through TrainingBar().
      g_trainingBar = bar;
      g_bTrainingMode = 0;  // a new frame starts with its training bar hidden, out of training mode
    } else {
      delete bar;
    }
  }
  // Looks the bar up on each message instead of capturing it, so a message arriving after the
  // bar's destruction does nothing and returns 0.
  frame.SetMessageHandler(platform::WM_FILLCLASSCOMBO, [](const platform::FrameMessage&) {
    if (recui::CTrainingBar* bar = TrainingBar()) bar->FillClassCombo();
    return LRESULT{0};
  });
  frame.SetMessageHandler(platform::WM_FILLVALUECOMBO, [](const platform::FrameMessage&) {
    if (recui::CTrainingBar* bar = TrainingBar()) bar->FillValueCombo();
    return LRESULT{0};
  });
}

}  // namespace velmora::app
