/*
 * Shares the chunks of one job between the calling thread and threads - 1 started ones, through
 * one job pointer and the job's atomic counter.
 */
#include "tablebase/parallel.h"

#include <algorithm>
#include <vector>

#include "platform/thread.h"

namespace {

// One job at a time: the generator runs its phases one after the other.
ParallelJob* running_job = nullptr;

void work(int worker) {
  ParallelJob& job = *running_job;
  for (;;) {
    // Being atomic, the increment gives each chunk number to one worker, even in relaxed order.
    const std::uint64_t chunk = job.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= job.chunk_count) return;
    job.run_chunk(chunk, worker);
  }
}

}  // namespace

void parallel_run(ParallelJob& job, int threads) {
  threads = std::max(1, threads);
  job.next.store(0, std::memory_order_relaxed);
  // Set before the threads start, since work reads it at once.
  running_job = &job;
  std::vector<WorkerThread> workers(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) thread_start(workers[static_cast<std::size_t>(i - 1)], work, i);
  work(0);
  for (WorkerThread& worker : workers) thread_join(worker);
  running_job = nullptr;
}
