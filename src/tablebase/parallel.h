#pragma once

// Work shared out over threads: each worker takes the next chunk number
// until none are left.

#include <atomic>
#include <cstdint>
#include <functional>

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

// Progress of a job for the user: each time another twentieth of its
// chunks is done, report(from + width * share) from the calling thread
// (worker 0, so that a job never waits for the report).
struct ChunkProgress {
  std::function<void(double)> report;
  double from = 0, width = 1;
  std::uint64_t total = 1;  // chunks
  std::atomic<std::uint64_t> done{0};
  int reported = 0;  // twentieths, worker 0's own

  void chunk_done(int worker) {
    const std::uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (worker != 0 || !report || total == 0) return;
    const int twentieths = static_cast<int>(20 * now / total);
    if (twentieths <= reported) return;
    reported = twentieths;
    report(from + width * twentieths / 20.0);
  }
  // After the job: the end, if worker 0 ran out of chunks before it.
  void finish() {
    if (report && reported < 20) report(from + width);
    reported = 20;
  }
};
