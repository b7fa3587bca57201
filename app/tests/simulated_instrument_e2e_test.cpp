// The simulated instrument as scripts/run --simulate starts it: the
// instrument-sim program registers its pseudo-terminal as the instrument port
// of the profile, Velmora starts on that profile, and runs are started with
// the start command as a person starts them. A run shows the sensors'
// response; a simulator that ends during a run ends the run with a message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/tests/operator_fixture.h"
#include "app/tests/shell_state.h"
#include "app/velmora_app.h"
#include "data/datei.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "instruments/acquisition.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

using namespace velmora::app;
using operatortest::PumpUntil;
using operatortest::PutText;

namespace {

constexpr UINT kStartCommand = 32791;
constexpr UINT kStopCommand = 32797;
// The simulator gets this count as --samples and, times 200, as parameter 1: 25 * 200 = 5000.
// SetUp checks that the program took over the same count, so change the run's length here and not
// in the arguments.
constexpr int kRunSamples = 25;  // 25 samples of 200 ms

// The simulator program, started as scripts/run starts it.
class SimulatorProgram {
 public:
  // Forks, runs instrument-sim with its standard output on a pipe and takes the first line printed
  // there as the device path. Returns false when the pipe or the fork fails or no complete line
  // arrives within 10 seconds; *path is written on success alone. The child goes on running after
  // the return, until End() stops and reaps it.
  bool Start(const std::vector<std::string>& args, std::string* path) {
    int out[2];
    if (::pipe(out) != 0) return false;
    m_pid = ::fork();
    if (m_pid < 0) return false;
    // The child must not come back into the test program. execv returns on failure only, and _exit
    // then leaves at once, without running the exit handlers and destructors that the child
    // inherited from the test.
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const std::string program = velmora::testing::BinDir() + "/instrument-sim";
      // The array holds bare pointers into program and args, which both live until execv has
      // replaced the process. execv finds the end of the list by the null pointer pushed last.
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The path may arrive in pieces, so reading goes on until a newline is there. poll waits 100
    // ms at most, which lets the loop look at the deadline even when the child prints nothing. A
    // read of 0 bytes means that the child has closed its output, and waiting longer would be
    // useless.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // Text without a newline is an unfinished path, cut off by the deadline or by the child's end,
    // and counts as a failure.
    if (line.find('\n') == std::string::npos) return false;
    *path = line.substr(0, line.find('\n'));
    return true;
  }
  // Ends it as a person does (Ctrl+C or closing its terminal).
  void End() {
    // The check makes a second End() harmless: a test, TearDown and the destructor may each call
    // it. It also keeps -1 away from kill, which would take it as a signal to all processes the
    // user may reach.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs, so this gives it 100 * 50 ms = 5
    // seconds to leave. If the loop has reaped the child, the next waitpid returns -1 instead of 0
    // and SIGKILL is not sent.
    for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) ::usleep(50000);
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  ~SimulatorProgram() { End(); }

 private:
  pid_t m_pid = -1;
};

// Records the boxes; a question whether to save first is answered No.
class Boxes : public operatortest::RecordedBoxes {
 public:
  // The base class records the box first, so a question answered No still appears in boxes(). The
  // low four bits of the style hold the button set; a box with other buttons keeps the base
  // class's answer.
  int MessageBox(const platform::MessageBoxRequest& r) override {
    const int answer = RecordedBoxes::MessageBox(r);
    return (r.style & 0x0F) == MB_YESNOCANCEL ? IDNO : answer;
  }
};

class SimulatedInstrument : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    velmora::testing::ResetShellState();
    InstallHooks(nullptr, nullptr, nullptr);  // the real layers
    // scripts/run's line, with the short run that its README offers.
    std::string path;
    // The simulator has to run before InitInstance, because its process writes the port and the
    // device data that the program reads at start-up. Parameter 7 becomes 200 and parameter 1
    // becomes 5000.
    ASSERT_TRUE(sim.Start(
        {"--register", "--instrument-port", "--com=9", "--serial=31017", "--samples=" + std::to_string(kRunSamples),
         "--parameter=7=200", "--parameter=1=" + std::to_string(kRunSamples * 200)},
        &path));
    platform::ResetRegistryStore();  // the simulator wrote the profile
    // The test's own folder for the run's file, and no unit port of the machine.
    measDir = velmora::testing::TestDir() + "/Messung";
    std::filesystem::create_directories(measDir);
    PutText(kDefaultSettingsKey, "LastMeasPath", measDir + "/");
    PutText(kDefaultKdxSettingsKey, "ComPort", "0");

    app = std::make_unique<CVelmoraApp>();
    app->SetSplashEnabled(false);
    app->SetLanguageFolder(QString::fromStdString(velmora::testing::BinDir()));
    // A failed assertion leaves SetUp here, but TearDown still runs. It therefore tests frame and
    // app for null before it uses them.
    ASSERT_TRUE(app->InitInstance({"velmora", "-lang:e"}));
    frame = app->Frame();
    ASSERT_TRUE(frame->m_bInstrumentPresent);
    ASSERT_EQ(g_nDeviceType, DEVICE_HVK);
    ASSERT_EQ(g_nMaxDataVectors, kRunSamples);
  }

  // The order matters: the run is stopped and its threads are waited for before the program and
  // its data go away, and the simulator ends last, so that the program still has its instrument
  // while it shuts down.
  void TearDown() override {
    if (frame && g_bMessungRunning) frame->ExecuteCommand(kStopCommand);
    PumpUntil([] { return WaitForAcquisitionThreads(0); }, 60);
    if (app) app->ExitInstance();
    app.reset();
    sim.End();
    // The limit is a global that the simulated device's 25 samples have changed; later tests in
    // the same process expect the default.
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    velmora::testing::ResetShellState();
  }

  static float Stored(int sample, int channel) { return g_pMessDaten->GetAt(sample, channel); }
  QString Pane(int n) const { return frame->StatusBar()->GetPaneText(n); }
  // Both conditions are needed: the running flag can be cleared while an acquisition thread is
  // still finishing.
  bool RunOver() const { return g_bMessungRunning == 0 && WaitForAcquisitionThreads(0); }

  SimulatorProgram sim;
  std::unique_ptr<CVelmoraApp> app;
  CMainFrame* frame = nullptr;
  std::string measDir;
  Boxes ui;
};

}  // namespace

TEST_F(SimulatedInstrument, ARunShowsABaselineAResponseThatDiffersByChannelAndARecovery) {
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  ASSERT_TRUE(PumpUntil([this] { return RunOver(); }, 90)) << "samples stored: " << g_nSamples;
  ASSERT_EQ(g_nSamples, kRunSamples);
  std::vector<float> strongest;
  for (int c = 1; c <= 10; ++c) {
    EXPECT_NEAR(Stored(1, c), 1.0f, 0.01f) << "baseline, channel " << c;
    // Finds the lowest value of the channel and the sample where it first occurs. If that is the
    // last sample, the signal was still falling at the end of the run and the recovery check on at
    // fails.
    float low = 1.0f;
    int at = 1;
    for (int n = 1; n <= g_nSamples; ++n)
      if (Stored(n, c) < low) low = Stored(n, c), at = n;
    strongest.push_back(low);
    EXPECT_LT(low, 0.995f) << "response, channel " << c;
    EXPECT_LT(at, g_nSamples) << "recovery, channel " << c;
    EXPECT_GT(Stored(g_nSamples, c), low) << "recovery, channel " << c;
  }
  // Compares the deepest and the shallowest response. Lows of 0.90 and 0.95 differ by 0.05 and
  // pass; 0.93 and 0.95 differ by 0.02 and fail, as channels that respond nearly alike would.
  EXPECT_GT(
      *std::max_element(strongest.begin(), strongest.end()) - *std::min_element(strongest.begin(), strongest.end()),
      0.03f)
      << "the channels answer differently";
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
}

TEST_F(SimulatedInstrument, ASimulatorEndedDuringARunEndsTheRunWithAMessageAndKeepsItsSamples) {
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 4; })) << "samples stored: " << g_nSamples;
  sim.End();
  // Read after the simulator has gone. Samples already on their way may still be stored, so the
  // later check allows more than this number, but fewer than the 25 of a full run.
  const int atEnd = g_nSamples;
  ASSERT_TRUE(PumpUntil([this] { return RunOver(); }, 30)) << "the run goes on without its instrument";
  EXPECT_EQ(Pane(1), QString::fromStdString(LoadString(IDS_ST_RUN_STOPPED)));
  // The box may come after the run state has changed, so it gets a wait of its own.
  ASSERT_TRUE(PumpUntil([this] { return !ui.boxes().empty(); }, 10));
  EXPECT_EQ(ui.boxes().front(), LoadString(IDS_INSTRUMENT_SILENT));
  EXPECT_GE(g_nSamples, atEnd) << "the samples taken are kept";
  EXPECT_LT(g_nSamples, kRunSamples);

  // A new start without the instrument says so too (the measurement is not saved first).
  ui.clear();
  frame->ExecuteCommand(kStartCommand);
  // Looks at the last box, since the question whether to save can be recorded before it. Either of
  // the two messages is accepted.
  auto saysSo = [this] {
    const std::vector<std::string> b = ui.boxes();
    return !b.empty() && (b.back() == LoadString(IDS_INSTRUMENT_SILENT) || b.back() == LoadString(269));
  };
  EXPECT_TRUE(PumpUntil([&] { return RunOver() && saysSo(); }, 30)) << ui.all();
}

TEST_F(SimulatedInstrument, AStartAfterAStopOpensTheInstrumentsPortAgain) {
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  ASSERT_TRUE(PumpUntil([] { return g_nSamples >= 2; })) << "samples stored: " << g_nSamples;
  ASSERT_TRUE(frame->ExecuteCommand(kStopCommand));
  ASSERT_TRUE(PumpUntil([this] { return RunOver(); }, 30));
  // Without this check the second start could pass on a port that was simply left open.
  ASSERT_FALSE(Instrument().IsOpen()) << "the stop closes the port";
  ui.clear();
  ASSERT_TRUE(frame->ExecuteCommand(kStartCommand));
  EXPECT_TRUE(PumpUntil([] { return g_bMessungRunning == 1 && g_nSamples >= 3; }, 30))
      << "samples stored: " << g_nSamples << "; " << ui.all();
}
