/*
 * Turns timer events into processed ticks on a worker thread. Run waits for the stop event or a
 * tick, passes the gate and calls Tick, which takes MeasurementLock while already holding
 * m_tickLock. Code holding MeasurementLock must therefore not wait for m_tickLock, or the two
 * threads block each other.
 */
#include "instruments/measure_clock.h"

#include <algorithm>
#include <chrono>

#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/messung.h"
#include "instruments/tick_input.h"
#include "platform/periodic_timer.h"

namespace {

std::atomic<CMeasureClock*> g_clock{nullptr};

std::uint64_t MsSinceStart() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

void SetMeasureClock(CMeasureClock* clock) { g_clock.store(clock); }
CMeasureClock* GetMeasureClock() { return g_clock.load(); }

CMeasureClock::CMeasureClock() : m_startMs(MsSinceStart()), m_startMs2(m_startMs) {}

// The thread must end before the members it uses are destroyed. The global pointer is cleared only
// if it still names this clock, so a successor already installed stays.
CMeasureClock::~CMeasureClock() {
  Stop();
  CMeasureClock* self = this;
  g_clock.compare_exchange_strong(self, nullptr);
}

void CMeasureClock::Suspend() {
  CWorkerThread::Suspend();
  std::lock_guard<std::mutex> wait(m_tickLock);
}

void CMeasureClock::Resume() { CWorkerThread::Resume(); }

void CMeasureClock::Run() {
  platform::Event tick(false, false);
  platform::PeriodicTimer timer;
  timer.Start(kTickMs, &tick);  // without a timer no tick comes; the stop still ends the thread

  platform::Event* stop = StopEvent();
  for (;;) {
    platform::Event* events[] = {stop, &tick};
    if (platform::WaitForMultiple(events, false, INFINITE) != WAIT_OBJECT_0 + 1) break;
    if (!Gate()) break;
    std::lock_guard<std::mutex> busy(m_tickLock);
    if (SuspendRequested()) continue;  // suspended between the gate and here
    Tick();
  }
  timer.Stop();
}

void CMeasureClock::Tick() {
  CMessung m;
  m.ReadInputs();
  CDeferredStatuses statuses;  // sent once the lock is released
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  m.RegulateDilution(1);
  // With TicksPerSample() at 10, every tenth tick triggers a sample, one per second. The >= lets a
  // shortened interval take effect on the next tick.
  if (++m_nTicks >= TicksPerSample()) {
    m_nTicks = 0;
    TriggerSample(m);
  }
}

void CMeasureClock::TriggerSample(CMessung& m) {
  if (g_nPhaseSamplesLeft != 0) {
    if (g_bZeroPointPhase == 1)
      m.StoreSampleWithOffset();
    else
      m.StoreSample();
  } else if (g_hAcquisitionEvent) {
    g_hAcquisitionEvent->Set();
  }
}
