#pragma once
// CMeasureClock: the measurement clock. Its thread runs a 100 ms periodic
// timer on an absolute schedule; on every tick it reads the inputs, steps the
// dilution regulator and, once per sampling interval, stores a sample (or,
// when the phase has its samples, wakes the acquisition thread). It runs only
// between the acquisition thread's Resume and Suspend.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "instruments/worker_thread.h"

class CMessung;

class CMeasureClock : public CWorkerThread {
 public:
  static constexpr DWORD kTickMs = 100;

  CMeasureClock();
  ~CMeasureClock() override;

  void Run() override;
  // Returns once a tick in progress has finished: after it no tick touches
  // the data until Resume. Must not be called with MeasurementLock held.
  void Suspend() override;
  void Resume() override;

  // Ticks counted towards the next sample (kept across suspensions).
  int TickCounter() const { return m_nTicks.load(); }

 private:
  void Tick();
  void TriggerSample(CMessung& m);

  std::uint64_t m_startMs = 0, m_startMs2 = 0;  // when the clock was made
  std::atomic<int> m_nTicks{0};
  // Held by the clock thread while it processes a tick; Suspend (user interface,
  // acquisition thread) takes it to wait for the tick in progress.
  std::mutex m_tickLock;
};

// The application's clock, for the acquisition thread (set by the
// application when it makes the clock; null: none).
void SetMeasureClock(CMeasureClock* clock);
CMeasureClock* GetMeasureClock();
