#pragma once
// Runs a UnitEngine on a pseudo-terminal in real time: the program opens the
// slave side (SlavePath) as its serial line, the runner's thread serves the
// master side. The engine is reached under the runner's lock (WithEngine),
// so that tests can switch misbehaviour on and off while it runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pty.h"
#include "platform/win_types.h"
#include "tools/kdx-sim/unit_engine.h"

namespace kdxsim {

class UnitRunner {
 public:
  explicit UnitRunner(const UnitConfig& config = {});
  ~UnitRunner();  // stops
  UnitRunner(const UnitRunner&) = delete;
  UnitRunner& operator=(const UnitRunner&) = delete;

  // Opens the pseudo-terminal and starts serving; 0 or a Win32 code.
  LONG Start();
  void Stop();
  const std::string& SlavePath() const { return m_path; }
  // Whether the line was hung up (by the switch, or HangUp).
  bool HungUp() const { return m_hungUp.load(); }
  // Closes the unit's side of the line now.
  void HangUp();

  template <typename F>
  auto WithEngine(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(m_engine);
  }
  // Everything the program has sent so far (for tests).
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  void Serve();
  std::uint64_t NowMs() const;

  std::mutex m_mutex;
  UnitEngine m_engine;
  std::string m_received;
  platform::PseudoTerminal m_pty;
  std::string m_path;
  std::thread m_thread;
  int m_wakeFd = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_hungUp{false};
  std::uint64_t m_startNs = 0;
};

}  // namespace kdxsim
