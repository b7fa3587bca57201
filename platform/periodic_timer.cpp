#include "platform/periodic_timer.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;
// The run whose thread is the calling one (null on other threads).
thread_local const void* t_timerRun = nullptr;
}

TimerCaps GetTimerCaps() {
  TimerCaps caps;
  const std::int64_t resNs = ClockResolutionNs();
  if (resNs > 1000000) caps.periodMin = static_cast<UINT>((resNs + 999999) / 1000000);
  return caps;
}

std::int64_t ClockResolutionNs() {
  timespec ts{};
  if (clock_getres(CLOCK_MONOTONIC, &ts) != 0) return 1000000;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct PeriodicTimer::Run {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::atomic<std::uint64_t> ticks{0};
  std::thread thread;
};

PeriodicTimer::PeriodicTimer() = default;

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(DWORD periodMs, Event* tickEvent) {
  if (tickEvent == nullptr) return false;
  return StartRun(periodMs, [tickEvent] { tickEvent->Set(); });
}

bool PeriodicTimer::Start(DWORD periodMs, std::function<void()> callback) {
  if (!callback) return false;
  return StartRun(periodMs, std::move(callback));
}

bool PeriodicTimer::StartRun(DWORD periodMs, std::function<void()> tick) {
  const TimerCaps caps = GetTimerCaps();
  if (IsRunning() || periodMs < caps.periodMin || periodMs > caps.periodMax) return false;
  // A run stopped from its own callback ends by itself; collect its thread.
  if (m_run && m_run->thread.joinable()) m_run->thread.join();
  auto run = std::make_shared<Run>();
  const auto period = std::chrono::milliseconds(periodMs);
  const Clock::time_point start = Clock::now();
  // The new thread waits for the run's lock, so that it sees the run stored
  // here complete before its first tick.
  std::lock_guard<std::mutex> starting(run->mutex);
  try {
    run->thread = std::thread([run, period, start, tick = std::move(tick)] {
      t_timerRun = run.get();
      std::uint64_t k = 1;
      std::unique_lock<std::mutex> lock(run->mutex);
      for (;;) {
        const Clock::time_point due = start + period * k;
        if (run->wake.wait_until(lock, due, [&] { return run->stop; })) break;
        lock.unlock();
        tick();
        run->ticks.fetch_add(1);
        // Next tick on the grid that still lies ahead: no drift, no backlog.
        const auto elapsed = Clock::now() - start;
        k = std::max<std::uint64_t>(k + 1, static_cast<std::uint64_t>(elapsed / period) + 1);
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_run = run;
  return true;
}

void PeriodicTimer::Stop() {
  if (!m_run) return;
  {
    std::lock_guard<std::mutex> lock(m_run->mutex);
    m_run->stop = true;
  }
  m_run->wake.notify_all();
  // From the callback only the flag: the thread ends when the callback returns
  // and is collected by the next Start, Stop or the destructor.
  if (t_timerRun == m_run.get()) return;
  if (m_run->thread.joinable()) m_run->thread.join();
}

bool PeriodicTimer::IsRunning() const {
  if (!m_run) return false;
  std::lock_guard<std::mutex> lock(m_run->mutex);
  return !m_run->stop;
}

std::uint64_t PeriodicTimer::TickCount() const { return m_run ? m_run->ticks.load() : 0; }

bool QueryPerformanceCounter(std::int64_t* count) {
  timespec ts{};
  if (count == nullptr) return false;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    *count = 0;
    return false;
  }
  *count = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return true;
}

bool QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency == nullptr) return false;
  *frequency = 1000000000;
  return true;
}

}  // namespace platform
