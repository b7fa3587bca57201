#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/periodic_timer.h"

using platform::Event;
using platform::PeriodicTimer;
using Clock = std::chrono::steady_clock;

TEST(PeriodicTimer, TicksStayOnTheGridWithoutDrift) {
  // Each tick sleeps a little, which a relative timer would add to every
  // period; tick 50 must still land near start + 50 periods.
  PeriodicTimer timer;
  std::vector<Clock::time_point> ticks;
  ticks.reserve(64);
  Event done(true);
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(20, [&] {
    if (ticks.size() < 50) ticks.push_back(Clock::now());
    if (ticks.size() == 50) done.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }));
  ASSERT_EQ(done.Wait(20000), WAIT_OBJECT_0);
  timer.Stop();
  ASSERT_EQ(ticks.size(), 50u);
  // Tick k falls due k + 1 periods after the start. A busy machine may delay
  // single ticks, so the on-time one of the last ten is measured: 45 x 5 ms
  // of callback work would put even that one of a drifting timer 225 ms late.
  Clock::duration late = Clock::duration::max();
  for (int k = 40; k < 50; ++k) late = std::min(late, ticks[k] - (start + std::chrono::milliseconds((k + 1) * 20)));
  EXPECT_GE(late, std::chrono::milliseconds(0));
  EXPECT_LT(late, std::chrono::milliseconds(150));
}

TEST(PeriodicTimer, SetsTheTickEventUntilStopped) {
  PeriodicTimer timer;
  Event tick;
  ASSERT_TRUE(timer.Start(10, &tick));
  EXPECT_FALSE(timer.Start(10, &tick));  // already running
  EXPECT_EQ(tick.Wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(tick.Wait(5000), WAIT_OBJECT_0);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  tick.Reset();
  const auto count = timer.TickCount();
  EXPECT_GE(count, 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(timer.TickCount(), count);
  EXPECT_EQ(tick.Wait(0), WAIT_TIMEOUT);
}

TEST(PeriodicTimer, ALateCallbackIsNotFollowedByABacklog) {
  // The first callback overruns five periods. The ticks after it go on at
  // grid points still ahead, so no more than two can fall within 5 ms of its
  // end; making up the missed ticks would fire five at once.
  PeriodicTimer timer;
  std::vector<Clock::time_point> calls;
  Clock::time_point slowEnd{};
  Event enough(true);
  ASSERT_TRUE(timer.Start(10, [&] {
    calls.push_back(Clock::now());
    if (calls.size() == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(55));
      slowEnd = Clock::now();
    }
    if (calls.size() == 8) enough.Set();
  }));
  ASSERT_EQ(enough.Wait(10000), WAIT_OBJECT_0);
  timer.Stop();
  int burst = 0;
  for (std::size_t i = 1; i < calls.size(); ++i)
    if (calls[i] - slowEnd <= std::chrono::milliseconds(5)) ++burst;
  EXPECT_LE(burst, 2);
}

TEST(PeriodicTimer, RefusesBadStartsAndCanStopFromItsCallback) {
  PeriodicTimer timer;
  EXPECT_FALSE(timer.Start(0, [] {}));
  EXPECT_FALSE(timer.Start(10, static_cast<Event*>(nullptr)));
  Event stopped(true);
  ASSERT_TRUE(timer.Start(10, [&] {
    timer.Stop();
    stopped.Set();
  }));
  ASSERT_EQ(stopped.Wait(5000), WAIT_OBJECT_0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_LE(timer.TickCount(), 1u);
  // A stopped timer starts again.
  Event tick;
  ASSERT_TRUE(timer.Start(10, &tick));
  EXPECT_EQ(tick.Wait(5000), WAIT_OBJECT_0);
}

TEST(PerformanceCounter, IsMonotonicWithAKnownFrequency) {
  std::int64_t f = 0, a = 0, b = 0;
  ASSERT_TRUE(platform::QueryPerformanceFrequency(&f));
  EXPECT_GT(f, 0);
  ASSERT_TRUE(platform::QueryPerformanceCounter(&a));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(platform::QueryPerformanceCounter(&b));
  EXPECT_GE(b - a, f * 5 / 1000);
  const platform::TimerCaps caps = platform::GetTimerCaps();
  EXPECT_GE(caps.periodMin, 1u);
  EXPECT_GE(caps.periodMax, 100u);
  EXPECT_GT(platform::ClockResolutionNs(), 0);
}
