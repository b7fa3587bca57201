/*
 * Implements waits on events and pausable worker threads on top of standard mutexes and condition
 * variables. Every event wait ends up in the span form of WaitForMultiple, which tests and
 * consumes the states under one common lock and sleeps on one common condition until Set wakes it
 * or the deadline passes. WaitPumping cuts such a wait into short slices and runs the hook between
 * them. A worker and its WorkerThread object communicate through a shared State, whose count and
 * flags change under its mutex; a notify follows wherever a waiter could be released.
 */
#include "platform/sync.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// All events share one lock and one condition: a wait on several events then
// sees their states together, and waiting for all of them consumes them at
// one moment. The program has a handful of events and waiters, so waking every
// waiter on a Set costs nothing that matters.
// Both live until the process is gone: a thread that was abandoned while stuck
// may still set an event while the program's statics are destroyed at exit.
std::mutex& EventLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& EventChanged() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

// A fixed point in time, so that waking early and waiting again does not lengthen the wait; an
// empty result means no limit.
std::optional<Clock::time_point> DeadlineAfter(DWORD timeoutMs) {
  if (timeoutMs == INFINITE) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Checks the events under the event lock; consumes what a satisfied wait takes.
bool TrySatisfy(std::span<Event* const> events, bool waitAll, DWORD* result,
                bool (*isSet)(const Event*), void (*consume)(Event*)) {
  // All are tested before the first is consumed, so a failed check leaves every event as it was.
  // An event listed twice passes as well, since both tests come before its reset.
  if (waitAll) {
    for (Event* e : events)
      if (!isSet(e)) return false;
    for (Event* e : events) consume(e);
    *result = WAIT_OBJECT_0;
    return true;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (isSet(events[i])) {
      consume(events[i]);
      *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
      return true;
    }
  }
  return false;
}

// Waits on the common condition; false when the deadline had already passed.
bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::optional<Clock::time_point>& deadline) {
  if (!deadline) {
    EventChanged().wait(lock);
    return true;
  }
  if (Clock::now() >= *deadline) return false;
  // True even if the time ran out here: the caller then tests the events once more before it gives
  // up.
  EventChanged().wait_until(lock, *deadline);
  return true;
}

struct PumpState {
  std::atomic<MessagePumpHook> hook{nullptr};
  std::atomic<std::thread::id> thread{};
};
PumpState& Pump() {
  static PumpState s;
  return s;
}

}  // namespace

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

Event::~Event() = default;

// Wakes all waiters, because the common condition does not tell which event each waits for. The
// first wait that an auto-reset event satisfies clears it, and the others find it clear.
void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(EventLock());
    m_set = true;
  }
  EventChanged().notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(EventLock());
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(EventLock());
  return m_set;
}

DWORD Event::Wait(DWORD timeoutMs) {
  Event* self = this;
  return WaitForMultiple(std::span<Event* const>(&self, 1), false, timeoutMs);
}

DWORD WaitForMultiple(std::span<Event* const> events, bool waitAll, DWORD timeoutMs) {
  // An empty list must be refused here: with waitAll it would count as satisfied at once, and
  // without it nothing could ever end an unlimited wait.
  if (events.empty() || std::find(events.begin(), events.end(), nullptr) != events.end())
    return WAIT_FAILED;
  auto isSet = [](const Event* e) { return e->m_set; };
  auto consume = [](Event* e) {
    if (!e->m_manual) e->m_set = false;
  };
  const auto deadline = DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(EventLock());
  DWORD result = WAIT_TIMEOUT;
  // The states are tested before the time, so a time-out of 0 is a plain poll that still consumes
  // a signalled event.
  while (!TrySatisfy(events, waitAll, &result, isSet, consume)) {
    if (!WaitUntil(lock, deadline)) return WAIT_TIMEOUT;
  }
  return result;
}

DWORD WaitForMultiple(std::initializer_list<Event*> events, bool waitAll, DWORD timeoutMs) {
  return WaitForMultiple(std::span<Event* const>(events.begin(), events.size()), waitAll, timeoutMs);
}

void SetMessagePumpHook(MessagePumpHook hook) {
  // The thread goes in first, so that whoever sees the new hook also sees whose it is.
  Pump().thread.store(std::this_thread::get_id());
  Pump().hook.store(hook);
}

bool MessagePumpHookInstalled() { return Pump().hook.load() != nullptr; }

DWORD WaitPumping(std::span<Event* const> events, bool waitAll, DWORD timeoutMs) {
  MessagePumpHook hook = Pump().hook.load();
  if (hook == nullptr || Pump().thread.load() != std::this_thread::get_id())
    return WaitForMultiple(events, waitAll, timeoutMs);
  constexpr DWORD kSliceMs = 10;
  const auto deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    DWORD slice = kSliceMs;
    if (deadline) {
      // With 25 ms the slices are about 10, 10 and 5; a deadline already past gives a negative
      // rest, which is clamped to 0.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      slice = static_cast<DWORD>(std::clamp<long long>(left, 0, kSliceMs));
    }
    const DWORD r = WaitForMultiple(events, waitAll, slice);
    if (r != WAIT_TIMEOUT) return r;
    if (deadline && Clock::now() >= *deadline) return WAIT_TIMEOUT;
    // The hook may have been removed by the events it processed.
    if (MessagePumpHook h = Pump().hook.load()) h();
  }
}

DWORD WaitPumping(Event& event, DWORD timeoutMs) {
  Event* e = &event;
  return WaitPumping(std::span<Event* const>(&e, 1), false, timeoutMs);
}

// ---------------------------------------------------------------- WorkerThread

struct WorkerThread::State {
  std::mutex mutex;
  std::condition_variable changed;
  int suspendCount = 0;
  bool stop = false;
  bool running = false;
};

WorkerThread::WorkerThread() : m_state(std::make_shared<State>()) {}

// Destroying a std::thread that is still joinable would terminate the process, so this blocks
// until the body heeds the stop.
WorkerThread::~WorkerThread() {
  if (m_thread.joinable()) {
    RequestStop();
    m_thread.join();
  }
}

bool WorkerThread::Start(Body body, bool suspended) {
  if (m_thread.joinable() || !body) return false;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->suspendCount = suspended ? 1 : 0;
    m_state->stop = false;
    // Set before the thread exists, so that a Join right after Start does not take it for ended.
    m_state->running = true;
  }
  // The thread holds its own share of the state, so it can go on using it after Abandon has given
  // the object a new one.
  std::shared_ptr<State> state = m_state;
  try {
    m_thread = std::thread([state, body = std::move(body)]() {
      // A thread created suspended does not run its body before Resume; a stop
      // requested meanwhile ends it without running the body at all.
      bool go;
      {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->suspendCount == 0 || state->stop; });
        go = !state->stop;
      }
      if (go) {
        Control control(state);
        body(control);
      }
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
      }
      state->changed.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->running = false;
    return false;
  }
  return true;
}

// After a suspended start the count is 1: Suspend returns 1 and makes it 2, then two Resume calls
// return 2 and 1, and only the second opens the gate.
int WorkerThread::Suspend() {
  if (!m_thread.joinable()) return -1;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->suspendCount++;
}

int WorkerThread::Resume() {
  if (!m_thread.joinable()) return -1;
  int before;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    before = m_state->suspendCount;
    if (m_state->suspendCount > 0) --m_state->suspendCount;
  }
  m_state->changed.notify_all();
  return before;
}

bool WorkerThread::IsSuspended() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->suspendCount > 0;
}

bool WorkerThread::Control::Gate() {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [&] { return m_state->suspendCount == 0 || m_state->stop; });
  return !m_state->stop;
}

bool WorkerThread::Control::StopRequested() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->stop;
}

void WorkerThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stop = true;
  }
  m_state->changed.notify_all();
}

bool WorkerThread::StopRequested() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->stop;
}

bool WorkerThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_thread.joinable() && m_state->running;
}

// std::thread has no timed join, so the timed part waits for the running flag to clear. A time-out
// leaves the thread joinable, for another Join or for Abandon.
DWORD WorkerThread::Join(DWORD timeoutMs) {
  if (!m_thread.joinable()) return WAIT_FAILED;
  {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    auto ended = [&] { return !m_state->running; };
    if (timeoutMs == INFINITE) {
      m_state->changed.wait(lock, ended);
    } else if (!m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended)) {
      return WAIT_TIMEOUT;
    }
  }
  m_thread.join();
  return WAIT_OBJECT_0;
}

void WorkerThread::Abandon() {
  if (!m_thread.joinable()) return;
  // Must come before the state is replaced, or the stop would reach the new state instead of the
  // running thread.
  RequestStop();
  m_thread.detach();
  // The detached thread keeps the old state; this object starts afresh.
  m_state = std::make_shared<State>();
}

bool SetCurrentThreadTimeCritical() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace platform
