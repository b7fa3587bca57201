#include "data/block_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Size of a sink's buffer, and the least a growing buffer takes.
constexpr std::size_t kChunk = 256 * 1024;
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
  if (workers == 0) {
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
  // so, so a slot is never filled while it is written out. Waits are on
  // atomics alone: no lock is held that a preempted thread could keep from
  // the others.
  const std::size_t slots = 2 * static_cast<std::size_t>(workers);
  std::vector<BlockText> texts(slots);
  std::vector<std::atomic<std::size_t>> done(slots);  // number + 1 of the job formatted in a slot
  std::atomic<std::size_t> next{0};                   // next job to take
  std::atomic<std::size_t> written{0};                // jobs written so far
  std::atomic<unsigned> waiting{0};                   // workers waiting for a slot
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
        for (std::size_t w = written.load(); w + slots <= job; w = written.load()) written.wait(w);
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
      done[job % slots].store(job + 1, std::memory_order_release);
      done[job % slots].notify_one();
    }
  };

  std::vector<std::thread> pool;
  // Whatever way the writing ends, the workers stop and are joined: every
  // wait for a slot is let through, and they see stop before formatting.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::atomic<bool>& stop;
    std::atomic<std::size_t>& written;
    std::size_t all;
    ~Joiner() {
      stop.store(true, std::memory_order_release);
      written.store(all, std::memory_order_release);
      written.notify_all();
      for (auto& t : pool) t.join();
    }
  } joiner{pool, stop, written, count + slots};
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
    std::atomic<std::size_t>& slotDone = done[job % slots];
    const std::size_t d = slotDone.load(std::memory_order_acquire);
    if (d == job + 1) {
      if (failed.load(std::memory_order_acquire)) return false;
      if (!write(texts[job % slots].view())) return false;
      ++job;
      written.store(job);
      if (waiting.load() > 0) written.notify_all();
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
      done[own % slots].store(own + 1, std::memory_order_release);
      continue;
    }
    if (own < count && own < job + slots) continue;  // lost the job to a worker: look again
    slotDone.wait(d, std::memory_order_acquire);
  }
  return true;
}
