#pragma once
// Velmora as an operator meets it, offscreen: the program's own start-up on
// the English bundle with the instrument on its simulator, driven only
// through the frame's commands. File dialogs answer from a script, message
// boxes are recorded and take their default answer, the print dialog prints
// to a PDF file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/file_commands.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/shell_state.h"
#include "app/training_commands.h"
#include "app/velmora_app.h"
#include "data/datei.h"
#include "data/globals.h"
#include "instruments/acquisition.h"
#include "instruments/acquisition_state.h"
#include "platform/com_ports.h"
#include "platform/language.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "recognition/ui/training_bar.h"
#include "controls/small_controls.h"
#include "tools/instrument-sim/pty_runner.h"

namespace operatortest {

inline void PutText(const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(CDatei::SetRegValue(key, name, value, 0), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Processes the UI's events until done() holds or the seconds have passed.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QCoreApplication::processEvents();
  return done();
}

inline void PressKey(QWidget* w, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &up);
  QCoreApplication::processEvents();
}

// A substance's profile: channel c of the run's values times this.
// Substance 3 has the profile of substance 1 (the unknown is a "Beta").
inline float Scale(int substance, int c) {
  static const float kProfiles[4][3] = {{1.0f, 3.0f, 6.0f}, {4.0f, 1.5f, 1.0f}, {2.0f, 6.0f, 2.0f}, {4.0f, 1.5f, 1.0f}};
  return kProfiles[substance][(c - 1) % 3] * (1.0f + 0.05f * static_cast<float>(c));
}

// Sample n of a substance on channel c: its profile with a few per cent of
// spread that differs from sample to sample and channel to channel.
inline float Value(int substance, int n, int c) {
  return Scale(substance, c) * (1.0f + 0.03f * std::sin(static_cast<float>(n * c + 7 * substance)));
}

// Qt's services (so that views repaint), with every box recorded by its text
// and answered by its default button.
class RecordedBoxes : public platform::qt::QtUiServices {
 public:
  RecordedBoxes() : previous_(platform::InstallUiServices(this)) {}
  ~RecordedBoxes() override { platform::InstallUiServices(previous_); }
  int MessageBox(const platform::MessageBoxRequest& r) override { return Record(r); }
  int ShowErrorBox(const platform::MessageBoxRequest& r) override { return Record(r); }
  std::vector<std::string> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
  }
  std::string all() const {
    std::string s;
    for (const std::string& b : boxes()) s += "[" + b + "] ";
    return s;
  }

 private:
  int Record(const platform::MessageBoxRequest& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(r.text.empty() ? LoadString(r.stringId) : r.text);
    return platform::DefaultMessageBoxAnswer(r.style);
  }
  platform::UiServices* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> boxes_;
};

// File dialogs that choose the scripted paths in turn (none left: Cancel),
// and record what they were asked.
class ScriptedFiles : public velmora::app::FileUi {
 public:
  std::deque<std::string> paths;
  std::vector<velmora::app::FileDialogRequest> asked;
  bool RunFileDialog(velmora::app::FileDialogRequest& request) override {
    asked.push_back(request);
    if (paths.empty()) return false;
    request.path = paths.front();
    paths.pop_front();
    return true;
  }
  bool EditText(std::string&, const std::string&, bool* changed, bool) override {
    if (changed) *changed = false;
    return false;
  }
  void ShowDataDialog(int) override {}
};

// Runs COMMAND, answering the print dialog it opens with a PDF file at PDF.
// False when no print dialog came.
inline bool PrintCommandToPdf(velmora::app::CMainFrame* frame, UINT command, const std::string& pdf) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    poll.stop();
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
      name->setText(QString::fromStdString(pdf));
    dialog->accept();
  });
  poll.start();
  frame->ExecuteCommand(command);
  poll.stop();
  return seen;
}

class OperatorTest : public ::testing::Test {
 protected:
  // The instrument's simulator on COM 13; a PC-clocked serial or the
  // default (instrument-driven) one. Short runs: 200 ms samples.
  void StartInstrument(int serial, int samples) {
    ResetDataModel();
    velmora::testing::ResetShellState();
    velmora::app::InstallHooks(nullptr, nullptr, nullptr);  // the real layers
    instrument_sim::Config config;
    if (serial) config.serial = serial;
    sim = std::make_unique<instrument_sim::PtyRunner>(config);
    sim->WithEngine([samples](instrument_sim::Engine& e) {
      e.SetParameterValue(7, 200);
      e.SetParameterValue(1, samples * 200);
      e.SetParameterValue(4, 1000);
      e.SetParameterValue(3, 1000);
      e.SetParameterValue(6, 1);
      e.SetParameterValue(8, 1);
      return 0;
    });
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    PutText(platform::kComPortsKey, "COM13", sim->SlavePath());
    PutText(kDefaultSysConfigKey, "ComPort", "13");
    PutText(kDefaultKdxSettingsKey, "ComPort", "0");
    PutText(kDefaultSysConfigKey, "maximale Anzahl der Datenvektoren", std::to_string(samples));
    measDir = velmora::testing::TestDir() + "/Messung";
    std::filesystem::create_directories(measDir);
    PutText(kDefaultSettingsKey, "LastMeasPath", measDir + "/");
    const std::vector<double> zeros = sim->WithEngine([](instrument_sim::Engine& e) { return e.ZeroValues(); });
    for (int c = 1; c <= 10 && c <= static_cast<int>(zeros.size()); ++c)
      PutText(kDefaultSettingsKey, ("dnull" + std::to_string(c)).c_str(), std::to_string(zeros[c - 1]));
  }

  void StartProgram() {
    files = std::make_shared<ScriptedFiles>();
    app = std::make_unique<velmora::app::CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(app->InitInstance({"velmora", "-lang:e"}));
    frame = app->Frame();
    // The program's file dialogs give way to the script after start-up.
    velmora::app::InstallFileUi(files);
  }

  // Runs a command as a person does: the frame's queued messages are handled
  // before the next action.
  bool Command(UINT id) {
    const bool routed = frame->ExecuteCommand(id);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return routed;
  }

  void TearDown() override {
    if (frame && g_bMessungRunning) frame->ExecuteCommand(32797);
    PumpUntil([] { return WaitForAcquisitionThreads(0); }, 60);
    velmora::app::InstallFileUi(nullptr);
    if (app) app->ExitInstance();
    app.reset();
    sim.reset();
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    velmora::testing::ResetShellState();
  }

  std::vector<std::vector<float>> Rows() const {
    std::vector<std::vector<float>> rows;
    for (int n = 1; n <= g_nSamples; ++n) {
      std::vector<float> row;
      for (int c = 1; c <= 10; ++c) row.push_back(g_pMessDaten->GetAt(n, c));
      rows.push_back(row);
    }
    return rows;
  }

  // One run of SAMPLES samples on the instrument, to its end.
  void MeasureOnce(int samples) {
    ASSERT_TRUE(Command(32791));
    ASSERT_TRUE(PumpUntil([samples] { return g_bMessungRunning == 0 && g_nSamples == samples && WaitForAcquisitionThreads(0); }, 90))
        << g_nSamples << " " << ui.all();
  }

  // The run's values replaced, substance by substance, by their profiles,
  // each saved from the program as NAME.nos; the paths in NAMES' order.
  std::vector<std::string> SaveSubstances(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < names.size(); ++k) {
      for (int n = 1; n <= g_nSamples; ++n)
        for (int c = 1; c <= 10; ++c) g_pMessDaten->SetAt(Value(static_cast<int>(k), n, c), n, c);
      paths.push_back(measDir + "/" + names[k] + ".nos");
      files->paths = {paths.back()};
      EXPECT_TRUE(Command(32782));
      EXPECT_TRUE(std::filesystem::exists(paths.back())) << ui.all();
    }
    return paths;
  }

  // The program started on the simulator, one run of SAMPLES samples made
  // and saved as each of the substances NAMES; empty on a fatal failure.
  std::vector<std::string> MeasureSubstances(int samples, const std::vector<std::string>& names) {
    StartInstrument(31017, samples);
    if (!HasFatalFailure()) StartProgram();
    if (!HasFatalFailure()) MeasureOnce(samples);
    if (HasFatalFailure()) return {};
    return SaveSubstances(names);
  }

  // Training mode on each measurement in turn: PER_CLASS samples from the
  // start added under the class NAMES[k]. BEFORE_ADDING(k) runs once training
  // mode is on, before the first sample of class k is added.
  void TrainClasses(const std::vector<std::string>& paths, const std::vector<std::string>& names, int perClass,
                    const std::function<void(int)>& beforeAdding = {}) {
    velmora::recui::CTrainingBar* bar = velmora::app::TrainingBar();
    ASSERT_NE(bar, nullptr);
    for (std::size_t k = 0; k < names.size(); ++k) {
      files->paths = {paths[k]};
      ASSERT_TRUE(Command(32780));
      ASSERT_EQ(g_szMessFile, paths[k]);
      ASSERT_TRUE(Command(32813));
      ASSERT_EQ(g_bTrainingMode, 1) << ui.all();
      bar->ClassCombo()->setEditText(QString::fromStdString(names[k]));
      if (beforeAdding) beforeAdding(static_cast<int>(k));
      PressKey(frame, Qt::Key_Home);
      for (int s = 0; s < perClass; ++s) {
        PressKey(frame, Qt::Key_Right);
        ASSERT_TRUE(Command(32820));
      }
      if (k + 1 == names.size()) velmora::testing::SaveWidgetPng(frame, "journey_training");
      ASSERT_TRUE(Command(32823));
      EXPECT_EQ(g_bTrainingMode, 0);
    }
  }

  std::unique_ptr<instrument_sim::PtyRunner> sim;
  std::unique_ptr<velmora::app::CVelmoraApp> app;
  velmora::app::CMainFrame* frame = nullptr;
  std::shared_ptr<ScriptedFiles> files;
  std::string measDir;
  RecordedBoxes ui;
};

}  // namespace operatortest
