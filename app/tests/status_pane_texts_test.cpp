// The texts the frame shows in its status panes during a run fit their
// panes, in both languages: a status that is cut off tells the operator
// nothing.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <memory>
#include <string>

#include "controls/status_bar.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "data/globals.h"
#include "platform/language.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

using velmora::app::CVelmoraApp;

// Runs once for each language switch. The parameter goes to InitInstance as a command-line
// argument and later names the picture file.
class StatusPaneTexts : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetDataModel();
    velmora::testing::ResetShellState();
    velmora::app::InstallHooks(std::make_shared<velmora::app::DataHooks>(), nullptr, nullptr);
    // Taken before InitInstance, which makes the chosen language's strings the active ones.
    // TearDown puts this table back, so the next test does not inherit the language.
    previous = platform::ActiveStringTable();
    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(app->InitInstance({"velmora", GetParam()}));
  }
  void TearDown() override {
    if (app) app->ExitInstance();
    app.reset();
    // Takes back the data hooks of SetUp after the program has ended, since it may still use them
    // while it shuts down.
    velmora::app::InstallHooks(nullptr, nullptr, nullptr);
    platform::SetActiveStringTable(previous);
    velmora::testing::ResetShellState();
  }
  velmora::testing::RecordingUiServices ui;
  std::unique_ptr<CVelmoraApp> app;
  std::shared_ptr<const platform::StringTable> previous;
};

TEST_P(StatusPaneTexts, EveryRunStatusFitsItsPane) {
  velmora::app::CMainFrame* frame = app->Frame();
  auto* bar = frame->StatusBar();
  ASSERT_NE(bar, nullptr);
  frame->resize(800, 600);
  // The panes get their real widths from the layout, so the frame is sized and shown before
  // anything is measured.
  frame->show();
  // The statuses a run shows as they stand, by pane; the sample status of
  // pane 2 with long runs' figures in each phase.
  struct Status {
    int pane;
    LPARAM id;
    WORD phase;
  };
  const Status statuses[] = {
      {1, 4199, 0}, {1, 4149, 0}, {1, 4156, 0}, {1, 4142, 0}, {1, 163, 0}, {1, 4151, 0},
      {1, 4154, 0}, {1, 4157, 0}, {1, 4158, 0}, {2, 4076, 0}, {2, 4076, 5}, {2, 4076, 6},
      {2, 4076, 7}, {2, 4076, 9}, {3, 4177, 0}, {3, 4178, 0},
  };
  // Large figures make long texts: a status that fits with 1999 samples and a flow of 999.9 also
  // has room for shorter numbers.
  g_Method.m_fSampleInterval = 1.0f;
  g_Method.m_fMeasurementTime = 3600;
  g_Method.m_fFlushTime = 600;
  g_Method.m_maxDurchlaufAuto = 600;
  g_Method.m_fPreSamplingTime = 600;
  g_fFlowSetpoint = 999.9f;
  g_nSamples = 1999;
  for (const Status& s : statuses) {
    // Must be set before the call, since the text of status 4076 depends on the phase.
    g_nPhase = s.phase;
    frame->OnMessungStatus(static_cast<WPARAM>(s.pane), s.id);
    QLabel* label = bar->PaneLabel(s.pane);
    ASSERT_NE(label, nullptr);
    // Compares the text's width in pixels with the room inside the label, less the margin on both
    // sides. With a content width of 120 and a margin of 2, a text of 116 pixels still fits.
    const int need = QFontMetrics(label->font()).horizontalAdvance(label->text());
    EXPECT_LE(need, label->contentsRect().width() - 2 * label->margin())
        << GetParam() << " pane " << s.pane << " status " << s.id << " phase " << s.phase << ": \""
        << label->text().toStdString() << "\"";
  }
  g_nPhase = 0;
  frame->OnMessungStatus(1, 4142);
  // Character 6 is the letter after the colon: "-lang:d" gives _de, "-lang:e" gives _en, so the
  // two runs do not overwrite each other's picture.
  velmora::testing::SaveWidgetPng(bar, std::string("status_panes") + (GetParam()[6] == 'd' ? "_de" : "_en"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, StatusPaneTexts, ::testing::Values("-lang:e", "-lang:d"));

}  // namespace
