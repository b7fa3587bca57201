#pragma once
// Events, critical sections, worker threads and message-pumping waits: the
// thread primitives the program's classes are written against, with the wait
// results of the Windows platform (WAIT_OBJECT_0 + i, WAIT_TIMEOUT,
// WAIT_FAILED) and time-outs in milliseconds (INFINITE waits for ever).
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/win_types.h"

namespace platform {

// A waitable flag. A manual-reset event stays signalled until Reset; an
// auto-reset event releases exactly one wait and is then clear again, so that
// several Sets before a wait collapse into one. An event must outlive every
// wait on it.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Whether the event is signalled, without consuming it.
  bool IsSet() const;
  bool IsManualReset() const { return m_manual; }

  // WAIT_OBJECT_0 when signalled (an auto-reset event is consumed), else WAIT_TIMEOUT.
  DWORD Wait(DWORD timeoutMs = INFINITE);

 private:
  friend DWORD WaitForMultiple(std::span<Event* const>, bool, DWORD);
  const bool m_manual;
  bool m_set;  // guarded by the common event lock
};

// Waits for any (waitAll false) or all of the events. Any: WAIT_OBJECT_0 + i of
// the lowest signalled index, which alone is consumed. All: WAIT_OBJECT_0 once
// every event is signalled at the same moment; then all are consumed together.
// WAIT_TIMEOUT when the time runs out; WAIT_FAILED for an empty list or a null entry.
DWORD WaitForMultiple(std::span<Event* const> events, bool waitAll, DWORD timeoutMs);
DWORD WaitForMultiple(std::initializer_list<Event*> events, bool waitAll, DWORD timeoutMs);

// Hook that processes the user interface's pending events; installed by the
// UI thread (the Qt side) and called only on that thread.
using MessagePumpHook = void (*)();

// Installs the hook for the calling thread (null removes it).
void SetMessagePumpHook(MessagePumpHook hook);
bool MessagePumpHookInstalled();

// Waits like WaitForMultiple; on the thread that installed the pump hook, the
// hook runs about every 10 ms while waiting, so that the user interface stays
// alive. Elsewhere, or with no hook, it is a plain wait.
DWORD WaitPumping(std::span<Event* const> events, bool waitAll, DWORD timeoutMs);
DWORD WaitPumping(Event& event, DWORD timeoutMs);

// A recursive lock: the owning thread may enter again and must leave as often.
// Usable with std::lock_guard / std::unique_lock as well.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }
  bool TryEnter() { return m_mutex.try_lock(); }

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Holds a critical section for its scope.
class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~ScopedLock() { m_cs.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& m_cs;
};

// A thread over std::thread with a pause gate in place of suspending a thread
// from outside. Suspend raises a suspension count and Resume lowers it (two
// suspensions need two resumptions). A suspension takes effect only when the
// thread's body next calls Gate(): there it blocks until the count is back to
// 0 or a stop is requested. A thread created suspended waits at such a gate
// before its body runs. Since a thread cannot be ended from outside, the body
// must end when a stop is requested (Control::Gate returns false then, and
// Control::StopRequested is true).
class WorkerThread {
  struct State;

 public:
  // What the body sees of its thread; stays valid for the body's whole run,
  // also after the WorkerThread has abandoned it.
  class Control {
   public:
    // Called by the body at points where it may pause: blocks while suspended.
    // Returns false when a stop has been requested (the body should then end).
    bool Gate();
    bool StopRequested() const;

   private:
    friend class WorkerThread;
    explicit Control(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
  };

  using Body = std::function<void(Control&)>;

  WorkerThread();
  // Requests a stop, opens the gate and waits for the body to end.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the body on a new thread; false when a thread was already started
  // (and not joined) or could not be created.
  bool Start(Body body, bool suspended = false);

  // Return the suspension count before the call (as the platform's calls do);
  // -1 when no thread is started.
  int Suspend();
  int Resume();
  bool IsSuspended() const;

  // Asks the body to end and opens the gate; does not wait.
  void RequestStop();
  bool StopRequested() const;

  // Whether the body is still running (started and not yet returned).
  bool IsRunning() const;

  // Waits up to timeoutMs for the body to end. WAIT_OBJECT_0 when it has
  // ended (the thread is joined and may be started again), WAIT_TIMEOUT when
  // it still runs, WAIT_FAILED when no thread was started.
  DWORD Join(DWORD timeoutMs);

  // Gives up a thread that did not end in time: it goes on alone with the
  // state it shares with this object, which is free for a new Start. The
  // stand-in for ending a thread forcibly; the body must not touch objects
  // that die meanwhile.
  void Abandon();

 private:
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// Raises the calling thread to the highest scheduling priority the process is
// allowed (real-time FIFO when permitted); false when it stays as it was.
bool SetCurrentThreadTimeCritical();

}  // namespace platform
