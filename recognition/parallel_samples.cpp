/*
 * Spreads calls for a range of samples over a thread pool created on first use, with the calling
 * thread working alongside. Each participating thread installs its own copies of the two scratch
 * vectors, and the accessors return those while installed, else the shared ones. Workers sleep
 * until a new generation number announces a job, then claim chunks from a shared counter until the
 * range runs out. The caller waits for the last worker, so the body need only outlive the call.
 */
#include "recognition/parallel_samples.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/globals.h"

namespace {

thread_local CFloatVector* t_prepared = nullptr;
thread_local CFloatVector* t_net = nullptr;

// One thread's copies of the scratch vectors, installed for a block.
class ScratchScope {
 public:
  ScratchScope() {
    // These live as long as the thread and are refilled from the shared vectors at the start of
    // each block; what a body writes into them does not flow back.
    thread_local CFloatVector prepared, net;
    if (g_pPreparedSample) prepared = *g_pPreparedSample;
    if (g_pNetSample) net = *g_pNetSample;
    t_prepared = g_pPreparedSample ? &prepared : nullptr;
    t_net = g_pNetSample ? &net : nullptr;
  }
  ~ScratchScope() { t_prepared = t_net = nullptr; }
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;
};

// Workers that sleep between jobs; a job hands out samples in small chunks.
class Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Run(int first, int last, const std::function<void(int)>& body) {
    std::unique_lock run(runMutex_);  // one job at a time
    {
      std::lock_guard lock(mutex_);
      body_ = &body;
      next_ = first;
      last_ = last;
      // Every worker reports in for each job, even when no chunk is left for it, so the count
      // starts at the full number of workers.
      busy_ = static_cast<int>(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    Share();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    body_ = nullptr;
  }

  int threads() const { return static_cast<int>(threads_.size()) + 1; }

 private:
  static constexpr int kChunk = 64;

  void Share() {
    ScratchScope scratch;
    for (;;) {
      // Claims a chunk without taking the mutex. For samples 1 to 150 the chunks are 1-64, 65-128
      // and 129-150; the next claim starts at 193 and ends the loop.
      const int begin = next_.fetch_add(kChunk);
      if (begin > last_) return;
      const int end = std::min(last_, begin + kChunk - 1);
      for (int s = begin; s <= end; ++s) (*body_)(s);
    }
  }

  void Work() {
    unsigned long seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Comparing generations lets a worker that was not yet waiting at the notification still
        // find the job, and keeps it from running the same job twice.
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      Share();
      std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex runMutex_;  // one parallel run at a time (the thread that analyses)
  std::mutex mutex_;     // the run's generation, body and busy count: caller and pool threads
  std::condition_variable wake_, done_;
  const std::function<void(int)>* body_ = nullptr;
  std::atomic<int> next_{0};
  int last_ = 0;
  int busy_ = 0;
  unsigned long generation_ = 0;
  bool stop_ = false;
};

Pool& ThePool() {
  // hardware_concurrency may return 0 when the number is unknown; the pool then has no workers and
  // the caller does the whole range. With 8 it starts 7.
  static Pool pool(std::max(1, static_cast<int>(std::thread::hardware_concurrency())) - 1);
  return pool;
}

}  // namespace

CFloatVector* PreparedSample() { return t_prepared ? t_prepared : g_pPreparedSample; }
CFloatVector* NetSample() { return t_net ? t_net : g_pNetSample; }

std::atomic<bool> g_oneThread{false};

void ForEachSampleInParallel(int first, int last, const std::function<void(int)>& body) {
  if (last < first) return;
  if (g_oneThread) {
    ScratchScope scratch;
    for (int s = first; s <= last; ++s) body(s);
    return;
  }
  ThePool().Run(first, last, body);
}

void RunSamplesOnOneThread(bool one) { g_oneThread = one; }

int SamplePoolThreads() { return ThePool().threads(); }
