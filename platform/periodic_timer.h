#pragma once
// The periodic timer that drives the measurement clock, and the performance
// counter used for short busy waits. The timer runs on an absolute clock: tick
// k falls due at start + k x period, so late ticks do not shift later ones.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sync.h"
#include "platform/win_types.h"

namespace platform {

// What periods the timer offers, in milliseconds.
struct TimerCaps {
  UINT periodMin = 1;
  UINT periodMax = 1000000;
};
TimerCaps GetTimerCaps();

// Resolution of the monotonic clock the timer runs on, in nanoseconds.
std::int64_t ClockResolutionNs();

class PeriodicTimer {
 public:
  PeriodicTimer();
  // Stops the timer.
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Starts ticking every periodMs; each tick sets the event (which must
  // outlive the timer's run), or calls the callback on the timer's own
  // thread. A tick whose time has passed while the previous callback still
  // ran is not made up: the timer goes on with the next due tick of the grid.
  // False when already running, for a period outside GetTimerCaps() or a
  // missing target.
  bool Start(DWORD periodMs, Event* tickEvent);
  bool Start(DWORD periodMs, std::function<void()> callback);

  // Stops ticking and waits for a running callback to return. From within the
  // callback it only stops further ticks (the timer must not be destroyed there).
  void Stop();
  bool IsRunning() const;

  // Ticks delivered since the last Start.
  std::uint64_t TickCount() const;

 private:
  struct Run;
  bool StartRun(DWORD periodMs, std::function<void()> tick);
  std::shared_ptr<Run> m_run;
};

// Performance counter: monotonic ticks and their frequency (ticks per second).
// Both return false and write 0 when the clock cannot be read.
bool QueryPerformanceCounter(std::int64_t* count);
bool QueryPerformanceFrequency(std::int64_t* frequency);

}  // namespace platform
