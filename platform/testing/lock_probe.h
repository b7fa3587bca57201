#pragma once
// Probes of a lock that worker threads share with the user interface.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/sync.h"

namespace velmora::testing {

// Whether a thread other than the caller could take LOCK right now.
inline bool LockFreeForOthers(platform::CriticalSection& lock) {
  bool free = false;
  std::thread([&] {
    if (lock.try_lock()) {
      free = true;
      lock.unlock();
    }
  }).join();
  return free;
}

// A worker that holds LOCK while it changes shared data, as the clock does
// with a sample: the constructor returns once the lock is held; the change
// runs after a pause (long enough for the caller to reach the lock) and the
// lock is released right after it. A path that waits for the lock sees the
// changed data; one that reads without it sees the old.
class LockedChange {
 public:
  LockedChange(platform::CriticalSection& lock, std::function<void()> change) {
    std::promise<void> held;
    std::future<void> heldNow = held.get_future();
    m_thread = std::thread([&lock, &held, change = std::move(change)] {
      lock.lock();
      held.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      change();
      lock.unlock();
    });
    heldNow.wait();
  }
  ~LockedChange() { Join(); }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  LockedChange(const LockedChange&) = delete;
  LockedChange& operator=(const LockedChange&) = delete;

 private:
  std::thread m_thread;
};

}  // namespace velmora::testing
