#pragma once

// Work shared out over threads: each worker takes the next chunk number
// until none are left.

#include <atomic>
#include <cstdint>

struct ParallelJob {
  virtual void run_chunk(std::uint64_t chunk, int worker) = 0;
  std::uint64_t chunk_count = 0;
  std::atomic<std::uint64_t> next{0};

 protected:
  ~ParallelJob() = default;
};

// A lock for the rare moments workers merge their findings (the systems'
// own mutexes are not in every build's standard library).
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_;
};

// Runs every chunk of the job on `threads` threads (the caller's among them)
// and returns when all are done.
void parallel_run(ParallelJob& job, int threads);
