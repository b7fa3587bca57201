/*
 * Runs a derived class's Run on a thread of its own and ends it with a bounded wait. Start makes
 * both events before the thread begins, because RunAndSignal sets the finished event as its last
 * act. Stop sets the stop event, asks the platform thread to stop and joins it, and then lets go
 * of both events, after which Start can be used again.
 */
#include "instruments/worker_thread.h"

namespace {
constexpr DWORD kStopWaitMs = 1000;
}

CWorkerThread::~CWorkerThread() {
  if (m_bThread && m_thread.IsRunning()) Stop();
  delete m_pStop;
  delete m_pFinished;
  m_nState = STATE_DESTROYED;
}

void CWorkerThread::Start(DWORD flags) {
  // A thread whose Run has returned by itself still counts as present here until Stop has cleared
  // m_bThread.
  if (m_bThread) return;
  delete m_pStop;
  delete m_pFinished;
  m_pStop = new platform::Event(false, false);
  m_pFinished = new platform::Event(false, false);
  const bool suspended = flags != 0;
  if (!m_thread.Start([this](platform::WorkerThread::Control& c) { RunAndSignal(c); }, suspended)) return;
  // Set only after a successful start: when starting fails, the events stay until the next Start,
  // Stop or the destructor deletes them.
  m_bThread = true;
  m_nState = suspended ? STATE_SUSPENDED : STATE_RUNNING;
}

void CWorkerThread::RunAndSignal(platform::WorkerThread::Control& control) {
  m_pControl = &control;
  platform::SetCurrentThreadTimeCritical();
  Run();
  m_pControl = nullptr;
  m_pFinished->Set();
}

bool CWorkerThread::Gate() { return m_pControl ? m_pControl->Gate() : true; }

void CWorkerThread::Stop() {
  if (m_bThread) {
    m_pStop->Set();
    m_thread.RequestStop();
    if (m_thread.Join(kStopWaitMs) != WAIT_OBJECT_0) {
      // Cannot be ended from outside: it goes on alone with the events it
      // holds, which are therefore not closed.
      m_thread.Abandon();
      m_pStop = nullptr;
      m_pFinished = nullptr;
    }
    m_bThread = false;
  }
  delete m_pStop;
  delete m_pFinished;
  m_pStop = nullptr;
  m_pFinished = nullptr;
}

void CWorkerThread::Suspend() {
  if (!m_bThread) return;
  m_thread.Suspend();
  m_nState = STATE_SUSPENDED;
}

void CWorkerThread::Resume() {
  if (!m_bThread) return;
  m_thread.Resume();
  m_nState = STATE_RUNNING;
}
