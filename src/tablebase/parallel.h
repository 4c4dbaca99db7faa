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

// Runs every chunk of the job on `threads` threads (the caller's among them)
// and returns when all are done.
void parallel_run(ParallelJob& job, int threads);
