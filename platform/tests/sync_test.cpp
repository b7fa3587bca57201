/*
 * Tests the events, waits, lock and worker thread, which answer with Win32-style codes. An Event
 * is built from a manual-reset flag and an initial state; a successful wait uses up an auto-reset
 * event, so the order of waits and IsSet checks matters. Worker threads cooperate: a suspend or
 * stop reaches a running body when it calls Gate or asks StopRequested. Short sleeps only make a
 * certain interleaving likely, while joins, atomics and events carry the results back to the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sync.h"

using platform::Event;
using platform::WaitForMultiple;
using platform::WorkerThread;

namespace {
constexpr DWORD kLong = 5000;  // bound for waits that are expected to succeed
}

TEST(Event, AutoResetReleasesOneWaitAndCollapsesSets) {
  // Auto reset and not set at the start.
  Event e(false, false);
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
  e.Set();
  e.Set();
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);  // two Sets gave one release
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, ManualResetStaysSetUntilReset) {
  // Manual reset and already set, so both waits pass without a Set.
  Event e(true, true);
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
  e.Reset();
  EXPECT_EQ(e.Wait(20), WAIT_TIMEOUT);
}

TEST(Event, TimeoutWaitsAtLeastTheTime) {
  Event e;
  // Taken before the wait, so the measured span can't be shorter than the wait itself.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(e.Wait(30), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  Event e;
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
  });
  // If the Set came before this wait, the event would still be set and the wait would return at
  // once; no wake-up can be lost.
  EXPECT_EQ(e.Wait(INFINITE), WAIT_OBJECT_0);
  t.join();
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
  Event e;
  std::atomic<int> woken{0};
  auto waiter = [&] {
    // The waiter that loses runs out after 300 ms and does not count, so both threads end by
    // themselves.
    if (e.Wait(300) == WAIT_OBJECT_0) ++woken;
  };
  std::thread a(waiter), b(waiter);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(WaitForMultiple, AnyGivesLowestSignalledIndexAndConsumesOnlyIt) {
  Event stop(true), comm, write;
  comm.Set();
  write.Set();
  // Index 1 is comm and index 2 is write. Both are set, the lower one wins, and write keeps its
  // signal for a later wait.
  EXPECT_EQ(WaitForMultiple({&stop, &comm, &write}, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(comm.IsSet());
  EXPECT_TRUE(write.IsSet());
  stop.Set();
  // write is still set from before, yet stop wins because it is listed first. A loop that lists
  // its stop event first therefore sees it ahead of pending work.
  EXPECT_EQ(WaitForMultiple({&stop, &comm, &write}, false, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(stop.IsSet());  // manual reset: not consumed
}

TEST(WaitForMultiple, AllWaitsForEveryEventAndConsumesThemTogether) {
  Event a, b;
  a.Set();
  EXPECT_EQ(WaitForMultiple({&a, &b}, true, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(a.IsSet());  // a failed wait-all takes nothing
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.Set();
  });
  // a is still set from the failed wait above, so the late Set of b completes the pair. Success is
  // WAIT_OBJECT_0, as no single index applies.
  EXPECT_EQ(WaitForMultiple({&a, &b}, true, kLong), WAIT_OBJECT_0);
  t.join();
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
}

TEST(WaitForMultiple, EmptyOrNullListFails) {
  Event a;
  EXPECT_EQ(WaitForMultiple({}, false, 0), WAIT_FAILED);
  // One null entry fails the whole call, even beside a valid event, and the answer is an error,
  // not a timeout.
  EXPECT_EQ(WaitForMultiple({&a, nullptr}, false, 0), WAIT_FAILED);
}

namespace {
// The hook takes no arguments, so it counts through a global.
std::atomic<int> g_pumped{0};
void CountingPump() { ++g_pumped; }
}  // namespace

TEST(WaitPumping, RunsTheHookOnlyOnTheInstallingThread) {
  Event e;
  g_pumped = 0;
  EXPECT_EQ(platform::WaitPumping(e, 30), WAIT_TIMEOUT);  // no hook: plain wait
  EXPECT_EQ(g_pumped.load(), 0);

  platform::SetMessagePumpHook(&CountingPump);
  EXPECT_EQ(platform::WaitPumping(e, 60), WAIT_TIMEOUT);
  EXPECT_GT(g_pumped.load(), 0);

  const int before = g_pumped.load();
  // The hook was installed by the main thread, so the same wait here must leave the counter alone.
  std::thread other([&] { EXPECT_EQ(platform::WaitPumping(e, 40), WAIT_TIMEOUT); });
  other.join();
  EXPECT_EQ(g_pumped.load(), before);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.Set();
  });
  EXPECT_EQ(platform::WaitPumping(e, kLong), WAIT_OBJECT_0);
  setter.join();
  // Removes the hook, or later pumping waits on this thread would go on calling it.
  platform::SetMessagePumpHook(nullptr);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  platform::CriticalSection cs;
  platform::ScopedLock outer(cs);
  {
    platform::ScopedLock inner(cs);  // same thread enters again
  }
  bool otherGotIt = true;
  // Has to run on another thread, since the owner would simply enter again. The flag starts as
  // true, so only a refused TryEnter can clear it.
  std::thread t([&] { otherGotIt = cs.TryEnter(); });
  t.join();
  EXPECT_FALSE(otherGotIt);
}

TEST(WorkerThread, CreatedSuspendedRunsNothingBeforeResume) {
  WorkerThread w;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(w.Start([&](WorkerThread::Control&) { ran = true; }, true));
  EXPECT_TRUE(w.IsSuspended());
  EXPECT_FALSE(w.Start([](WorkerThread::Control&) {}));  // second start refused
  EXPECT_EQ(w.Join(30), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // Resume returns the suspend count from before the call: 1 for a thread created suspended.
  EXPECT_EQ(w.Resume(), 1);
  EXPECT_EQ(w.Join(kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(w.IsRunning());
}

TEST(WorkerThread, StopBeforeTheFirstResumeEndsWithoutRunningTheBody) {
  // The clock's thread waits suspended from program start; stopping it at
  // exit must not need a forced end.
  WorkerThread w;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(w.Start([&](WorkerThread::Control&) { ran = true; }, true));
  w.RequestStop();
  EXPECT_EQ(w.Join(kLong), WAIT_OBJECT_0);
  EXPECT_FALSE(ran.load());
}

TEST(WorkerThread, SuspendTakesEffectAtTheGateAndCounts) {
  WorkerThread w;
  std::atomic<int> passes{0};
  ASSERT_TRUE(w.Start([&](WorkerThread::Control& c) {
    while (c.Gate()) {
      ++passes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }));
  // Waits until the counter has passed the given value and tells whether it did before the
  // deadline.
  auto waitForProgress = [&](int from) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
    while (passes.load() <= from && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return passes.load() > from;
  };
  ASSERT_TRUE(waitForProgress(0));
  // Suspend also returns the earlier count, so two calls give 0 and then 1 and leave the thread
  // suspended twice.
  EXPECT_EQ(w.Suspend(), 0);
  EXPECT_EQ(w.Suspend(), 1);
  EXPECT_TRUE(w.IsSuspended());
  // A pass already under way may finish; the next gate holds the thread.
  const int held = passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_LE(passes.load(), held + 1);
  // The count goes from 2 to 1, which still holds the thread; only the next Resume lets it run.
  EXPECT_EQ(w.Resume(), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_LE(passes.load(), held + 1);  // still suspended once
  EXPECT_EQ(w.Resume(), 1);
  // Counts from held + 1, so the pass that was under way at the suspend is not taken for new
  // progress.
  EXPECT_TRUE(waitForProgress(held + 1));
  w.RequestStop();
  EXPECT_EQ(w.Join(kLong), WAIT_OBJECT_0);
}

TEST(WorkerThread, StopReachesASuspendedThread) {
  WorkerThread w;
  std::atomic<bool> ended{false};
  Event started(true);
  ASSERT_TRUE(w.Start([&](WorkerThread::Control& c) {
    started.Set();
    while (c.Gate()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = true;
  }));
  // The body must have started before the stop: a worker stopped before it first runs may skip its
  // body, and ended would stay false.
  ASSERT_EQ(started.Wait(kLong), WAIT_OBJECT_0);
  w.Suspend();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  w.RequestStop();
  EXPECT_EQ(w.Join(kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(ended.load());
}

TEST(WorkerThread, AbandonLeavesAStuckBodyAndFreesTheObject) {
  Event release(true);
  // Shared, and captured by value, so the abandoned thread has its own hold on the event it sets
  // last.
  auto finished = std::make_shared<Event>(true);
  WorkerThread w;
  ASSERT_TRUE(w.Start([&release, finished](WorkerThread::Control& c) {
    release.Wait(kLong);
    EXPECT_TRUE(c.StopRequested());
    finished->Set();
  }));
  EXPECT_EQ(w.Join(20), WAIT_TIMEOUT);
  // Gives the thread up without ending it. The body finds the stop request once it is released,
  // and the object can be started again at once.
  w.Abandon();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.Join(0), WAIT_FAILED);
  std::atomic<bool> second{false};
  ASSERT_TRUE(w.Start([&](WorkerThread::Control&) { second = true; }));
  EXPECT_EQ(w.Join(kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(second.load());
  release.Set();
  // The abandoned body uses release by reference, so the test must not return before that body is
  // done with it.
  EXPECT_EQ(finished->Wait(kLong), WAIT_OBJECT_0);
}
