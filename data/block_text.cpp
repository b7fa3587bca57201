#include "data/block_text.h"

#include <algorithm>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Size of a sink's buffer, and the least a growing buffer takes.
constexpr std::size_t kChunk = 256 * 1024;

// Waits on a counter straight on the kernel's futex: a waiting thread sleeps
// at once and never yields its core to other programs in a spin, which on a
// busy machine costs a time slice at every hand-over.
using Counter = std::atomic<std::uint32_t>;
static_assert(sizeof(Counter) == sizeof(std::uint32_t) && Counter::is_always_lock_free);

// Sleeps while the counter still holds seen (returns at once otherwise).
void WaitWhile(Counter& c, std::uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&c), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void WakeAll(Counter& c) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&c), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
}  // namespace

void BlockText::Append(std::string_view text) {
  char* p = Room(text.size());
  std::memcpy(p, text.data(), text.size());
  Advance(p + text.size());
}

void BlockText::Flush() {
  if (sink_ && size_ > 0) {
    sink_(view());
    size_ = 0;
  }
}

void BlockText::Make(std::size_t n) {
  if (sink_) {
    Flush();
    if (capacity_ >= n) return;
    capacity_ = std::max(kChunk, n);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    return;
  }
  const std::size_t capacity = std::max({kChunk, size_ + n, 2 * capacity_});
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

bool FormatInOrder(std::size_t count, unsigned workers,
                   const std::function<void(std::size_t, BlockText&)>& format,
                   const std::function<bool(std::string_view)>& write) {
  if (workers == 0 || count >= (std::size_t{1} << 30)) {  // job numbers live in 32-bit counters
    BlockText out;
    for (std::size_t job = 0; job < count; ++job) {
      out.Clear();
      try {
        format(job, out);
      } catch (...) {
        return false;
      }
      if (!write(out.view())) return false;
    }
    return true;
  }

  // Job j is formatted into slot j % slots. A worker starts job j only once
  // job j - slots has been written, and the writer takes job j once done says
  // so, so a slot is never filled while it is written out. No lock is held
  // that a preempted thread could keep from the others, and a thread is
  // woken only when it sleeps.
  const std::size_t slots = std::max<std::size_t>(16, 2 * static_cast<std::size_t>(workers));
  std::vector<BlockText> texts(slots);
  std::vector<Counter> done(slots);  // number + 1 of the job formatted in a slot
  std::atomic<std::size_t> next{0};  // next job to take
  Counter written{0};                // jobs written so far
  Counter waiting{0};                // workers waiting for a slot
  Counter writerWaits{0};            // whether the caller sleeps on a slot
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  for (auto& d : done) d.store(0, std::memory_order_relaxed);

  auto work = [&] {
    for (;;) {
      const std::size_t job = next.fetch_add(1, std::memory_order_relaxed);
      if (job >= count) return;
      if (written.load(std::memory_order_acquire) + slots <= job) {
        // Counted as waiting before the last look, so that the writer, which
        // wakes workers only when one waits, never misses this one.
        waiting.fetch_add(1);
        for (std::uint32_t w = written.load(); w + slots <= job; w = written.load()) WaitWhile(written, w);
        waiting.fetch_sub(1);
      }
      if (stop.load(std::memory_order_acquire)) return;
      BlockText& out = texts[job % slots];
      out.Clear();
      try {
        format(job, out);
      } catch (...) {
        failed.store(true, std::memory_order_release);
      }
      done[job % slots].store(static_cast<std::uint32_t>(job + 1));
      if (writerWaits.load() != 0) WakeAll(done[job % slots]);
    }
  };

  std::vector<std::thread> pool;
  // Whatever way the writing ends, the workers stop and are joined: every
  // wait for a slot is let through, and they see stop before formatting.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::atomic<bool>& stop;
    Counter& written;
    std::uint32_t all;
    ~Joiner() {
      stop.store(true, std::memory_order_release);
      written.store(all);
      WakeAll(written);
      for (auto& t : pool) t.join();
    }
  } joiner{pool, stop, written, static_cast<std::uint32_t>(count + slots)};
  pool.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // as many workers as the system gives
    }
  }
  if (pool.empty()) return FormatInOrder(count, 0, format, write);

  // The caller writes the texts in order; while the next is not done it
  // formats a job of its own rather than wait, so that it never waits for a
  // worker the system keeps from running while there is work it can do.
  for (std::size_t job = 0; job < count;) {
    Counter& slotDone = done[job % slots];
    const std::uint32_t d = slotDone.load(std::memory_order_acquire);
    if (d == job + 1) {
      if (failed.load(std::memory_order_acquire)) return false;
      if (!write(texts[job % slots].view())) return false;
      ++job;
      written.store(static_cast<std::uint32_t>(job));
      // Workers waiting for a slot are woken once a quarter of the slots is
      // free, not at every text: each wake costs the writer its core.
      if (job % (slots / 4) == 0 && waiting.load() > 0) WakeAll(written);
      continue;
    }
    std::size_t own = next.load(std::memory_order_relaxed);
    if (own < count && own < job + slots &&
        next.compare_exchange_weak(own, own + 1, std::memory_order_relaxed)) {
      BlockText& out = texts[own % slots];
      out.Clear();
      try {
        format(own, out);
      } catch (...) {
        return false;
      }
      done[own % slots].store(static_cast<std::uint32_t>(own + 1), std::memory_order_release);
      continue;
    }
    if (own < count && own < job + slots) continue;  // lost the job to a worker: look again
    // Counted as waiting before the last look, as the workers are.
    writerWaits.store(1);
    if (slotDone.load() == d) WaitWhile(slotDone, d);
    writerWaits.store(0);
  }
  return true;
}
