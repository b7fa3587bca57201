#pragma once
// CWorkerThread: a thread base with start, stop, suspend and resume around
// one operation Run. Suspending is cooperative (platform::WorkerThread's
// pause gate): it takes effect where Run calls Gate(). A stop opens the gate,
// so a suspended thread also ends through its stop event.
#include <atomic>

#include "platform/sync.h"

class CWorkerThread {
 public:
  static constexpr int STATE_NEVER_STARTED = -1;
  static constexpr int STATE_SUSPENDED = 0;
  static constexpr int STATE_RUNNING = 1;
  static constexpr int STATE_DESTROYED = -2;
  static constexpr DWORD CREATE_SUSPENDED = 4;

  CWorkerThread() = default;
  // A derived class must stop the thread in its own destructor: Run is gone
  // by the time this one runs.
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // Does nothing while a thread exists. Otherwise makes the stop and finished
  // events and begins Run on a new thread, suspended when flags is not 0.
  virtual void Start(DWORD flags);
  // Signals the stop event and waits up to 1000 ms for Run to return; a thread
  // that does not end in time is given up. The state stays as it was.
  virtual void Stop();
  virtual void Run() = 0;
  virtual void Suspend();
  virtual void Resume();
  virtual bool IsSuspended() const { return m_nState == STATE_SUSPENDED; }
  virtual bool IsRunning() const { return m_nState == STATE_RUNNING; }
  int GetState() const { return m_nState; }
  bool HasThread() const { return m_bThread; }

 protected:
  // For Run: blocks while the thread is suspended; false once a stop was asked for.
  bool Gate();
  // Whether a suspension is pending or in effect right now.
  bool SuspendRequested() const { return m_thread.IsSuspended(); }
  platform::Event* StopEvent() { return m_pStop; }

 private:
  void RunAndSignal(platform::WorkerThread::Control& control);

  platform::Event* m_pStop = nullptr;
  platform::Event* m_pFinished = nullptr;
  std::atomic<int> m_nState{STATE_NEVER_STARTED};
  bool m_bThread = false;
  platform::WorkerThread m_thread;
  platform::WorkerThread::Control* m_pControl = nullptr;  // the body's, while Run runs
};
