#pragma once
// Serves the simulated instrument on a pseudo-terminal: a thread reads the
// program's bytes from the master side, feeds them to the engine, lets the
// engine's clock follow real time and writes what the engine sends. The
// program opens the slave path like any serial device. When the engine hangs
// up, the master side is closed, so the program sees the line go dead.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pty.h"
#include "tools/instrument-sim/engine.h"

namespace instrument_sim {

class PtyRunner {
 public:
  // Bytes the runner holds for a program that does not read; beyond this the
  // instrument's output is dropped, as a device with a full buffer would.
  static constexpr std::size_t kMaxPendingOutput = 1 << 20;

  explicit PtyRunner(Config config = {});
  ~PtyRunner();
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  // Opens the pair (slave in raw mode) and starts the thread; false with a reason.
  bool Start(std::string* error = nullptr);
  // Stops the thread and closes the pair. Called by the destructor.
  void Stop();

  const std::string& SlavePath() const { return slavePath_; }
  bool HungUp() const { return hungUp_; }
  std::size_t DroppedOutput() const { return dropped_; }

  // Runs fn with the engine under the runner's lock (misbehaviours, state).
  template <class F>
  auto WithEngine(F&& fn) {
    std::lock_guard<std::mutex> lock(mu_);
    return fn(engine_);
  }

 private:
  void Loop();
  void CloseWake();

  std::mutex mu_;
  Engine engine_;
  platform::PseudoTerminal pty_;  // raw slave, held open so that the line stays up
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<std::size_t> dropped_{0};
};

}  // namespace instrument_sim
