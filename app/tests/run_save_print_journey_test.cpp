// A run as an operator makes it, from the menu to paper: the run is started,
// ends on its own, is saved under a name, a new measurement empties the
// window, the saved file is opened again with the same values, the time
// cursor moves along it, and the curves are printed to a PDF file. Once with
// a PC-clocked instrument and once with one that drives its own cycle.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdio>
#include <set>

#include "controls/status_bar.h"
#include "app/tests/operator_fixture.h"
#include "app/view_commands.h"
#include "data/device_identity.h"
#include "instruments/messung.h"

using namespace operatortest;

namespace {

constexpr UINT kNew = 32779, kOpen = 32780, kSave = 32781, kStart = 32791, kPrint = 57607;

class RunSavePrint : public OperatorTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(RunSavePrint, ARunIsSavedReopenedWalkedWithTheCursorAndPrinted) {
  const int serial = GetParam();
  const std::string tag = serial ? "pc_clocked" : "instrument_driven";
  constexpr int kSamples = 15;
  StartInstrument(serial, kSamples);
  StartProgram();
  ASSERT_TRUE(frame->m_bInstrumentPresent);
  if (serial) EXPECT_EQ(g_nDeviceType, DEVICE_HVK);
  else EXPECT_EQ(g_nDeviceType, 34);
  ASSERT_TRUE(DiagramWindowOpen(velmora::app::DiagramWindow::Mess)) << "the curves view opens at start";

  // The run.
  ASSERT_TRUE(Command(kStart));
  ASSERT_TRUE(PumpUntil([] { return g_bMessungRunning == 1; }, 20)) << ui.all();
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 3; }, 30)) << "samples: " << g_nSamples << " " << ui.all();
  // Pane 2 follows the run; a phase's clock never runs past its total.
  std::set<std::string> phaseClocks;
  ASSERT_TRUE(PumpUntil([&] {
    phaseClocks.insert(frame->StatusBar()->GetPaneText(2).toStdString());
    return g_bMessungRunning == 0 && WaitForAcquisitionThreads(0);
  }, 90));
  for (const std::string& text : phaseClocks) {
    int elapsed = 0, total = 0;
    if (std::sscanf(text.c_str(), "%*[^:]: %d of %d s", &elapsed, &total) == 2) {
      EXPECT_LE(elapsed, total) << text;
    }
  }
  ASSERT_GE(g_nSamples, 3);
  const auto measured = Rows();
  // Both clockings give the sensors' signals, zero value over value: near 1
  // (the curves lie inside the default range 0..10).
  for (std::size_t n = 0; n < measured.size(); ++n) {
    for (std::size_t c = 0; c < 10; ++c) {
      EXPECT_GT(measured[n][c], 0.5f) << n << "/" << c;
      EXPECT_LT(measured[n][c], 2.0f) << n << "/" << c;
    }
  }
  velmora::testing::SaveWidgetPng(frame, "journey_run_" + tag);

  // Saved under a name of the operator's.
  const std::string saved = measDir + "/journey_" + tag + ".nos";
  files->paths = {saved};
  ASSERT_TRUE(Command(kSave));
  ASSERT_TRUE(std::filesystem::exists(saved)) << ui.all();
  EXPECT_EQ(g_szMessFile, saved);
  EXPECT_EQ(g_bMessSaved, 1);
  // The title names the file (a long path shortened in its middle).
  EXPECT_TRUE(frame->windowTitle().endsWith(QString::fromStdString(tag.substr(tag.size() - 6) + ".nos")))
      << frame->windowTitle().toStdString();

  // A new measurement, then the saved one again.
  ASSERT_TRUE(Command(kNew));
  EXPECT_EQ(g_nSamples, 0);
  files->paths = {saved};
  ASSERT_TRUE(Command(kOpen));
  ASSERT_EQ(g_nSamples, static_cast<int>(measured.size())) << ui.all();
  const auto reread = Rows();
  for (std::size_t n = 0; n < measured.size(); ++n)
    for (std::size_t c = 0; c < 10; ++c)
      EXPECT_NEAR(reread[n][c], measured[n][c], std::abs(measured[n][c]) * 1e-4 + 1e-4) << n << "/" << c;

  // The time cursor walks the curves from the keyboard.
  PressKey(frame, Qt::Key_Home);
  EXPECT_EQ(g_nCurSample, 1);
  PressKey(frame, Qt::Key_Right);
  PressKey(frame, Qt::Key_Right);
  EXPECT_EQ(g_nCurSample, 3);
  PressKey(frame, Qt::Key_End);
  EXPECT_EQ(g_nCurSample, g_nSamples);
  PressKey(frame, Qt::Key_Left);
  EXPECT_EQ(g_nCurSample, g_nSamples - 1);
  PumpUntil([] { return false; }, 1);
  velmora::testing::SaveWidgetPng(frame, "journey_reopened_" + tag);

  // Printed to a PDF file through the print dialog.
  auto* sub = static_cast<QMdiSubWindow*>(DiagramWindowFrame(velmora::app::DiagramWindow::Mess));
  ASSERT_NE(sub, nullptr);
  frame->MdiArea()->setActiveSubWindow(sub);
  const std::string pdf = velmora::testing::ArtefactDir() + "/journey_print_" + tag + ".pdf";
  std::filesystem::remove(pdf);
  ASSERT_TRUE(PrintCommandToPdf(frame, kPrint, pdf)) << "the print command opens its dialog " << ui.all();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(5);
  EXPECT_EQ(head, QByteArray("%PDF-"));
  EXPECT_GT(std::filesystem::file_size(pdf), 2000u) << "the page carries the curves";
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
}

INSTANTIATE_TEST_SUITE_P(BothClockings, RunSavePrint, ::testing::Values(31017, 0),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param ? "PcClocked" : "InstrumentDriven");
                         });
