#include "search/threads.h"

#include <algorithm>
#include <thread>

#include "book/book.h"
#include "eval/evaluate.h"
#include "platform/thread.h"
#include "search/limits.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "base/options.h"

SearchLimits search_limits;
SearchThread search_threads[MAX_THREADS];
ThreadControl thread_controls[MAX_THREADS];
int thread_count = 1;

static_assert(TT_COUNTERS >= MAX_THREADS, "every search thread needs a table use count");
static_assert(PICKER_THREADS >= MAX_THREADS && PARAMS_THREADS >= MAX_THREADS);

namespace {

WorkerThread worker_handles[MAX_THREADS];
WakeSignal worker_wake[MAX_THREADS];
bool engine_started = false;  // workers and tables exist

int clamp_thread_count(int n) { return std::clamp(n, 1, MAX_THREADS); }

// A worker sleeps on its wake signal between searches. A post made while
// it is still on its way to sleep is kept, so no search start is lost.
void worker_thread_main(int thread) {
  ThreadControl& control = thread_controls[thread];
  for (;;) {
    wake_signal_wait(worker_wake[thread]);
    if (search_limits.threads_quit.load()) break;
    search_driver(thread);
    control.parked.store(true, std::memory_order_release);
  }
  control.exited.store(true, std::memory_order_release);
}

void workers_create() {
  for (int t = 1; t < thread_count; ++t) {
    thread_controls[t].exited.store(false);
    thread_controls[t].parked.store(true);
    thread_start(worker_handles[t], worker_thread_main, t);
  }
}

}  // namespace

void search_limits_clear() {
  search_limits.infinite = false;
  search_limits.has_depth_limit = false;
  search_limits.max_depth = 0;
  search_limits.has_time_limit = false;
  search_limits.time_limit_soft = 0.0;
  search_limits.time_limit_hard = 0.0;
  search_limits.has_node_limit = false;
  search_limits.max_nodes = 0;
  search_limits.searchmove_count = 0;
}

void search_thread_reset(int thread) {
  ThreadControl& control = thread_controls[thread];
  control.abort_allowed = false;
  control.stop_requested.store(false);
  control.poll_countdown = thread == 0 ? FIRST_MAIN_POLL : POLL_PERIOD;
  control.poll_period = POLL_PERIOD;
  control.last_report_time = 0.0;

  SearchThread& figures = search_threads[thread];
  timer_reset(figures.timer);
  figures.seldepth = 0;
  figures.nodes.store(0, std::memory_order_relaxed);
  figures.table_hits.store(0, std::memory_order_relaxed);
  figures.elapsed = 0.0;
  figures.cpu_load = 0.0;

  RootState& root = root_states[thread];
  root.search_depth = 0;
  root.current_move = 0;
  root.current_index = 0;
  root.best_previous = 0;
  root.bad_iteration = false;
  root.bad_previous = false;
  root.pv_changed = false;
  root.easy_move = false;
  root.stop_soon = false;

  // Every line, not only the current one: the final report compares line 0
  // of every thread, and a line left from an earlier search must not win.
  for (PvLine& line : pv_lines[thread]) {
    line.move = 0;
    line.value = 0;
    line.bound = 0;
    line.depth = 0;
    line.moves[0] = 0;
  }
}

void search_reset() {
  search_limits_clear();
  for (int t = 0; t < thread_count; ++t) {
    search_thread_reset(t);
    thread_controls[t].exited.store(false);
  }
}

void engine_init() {
  thread_count = clamp_thread_count(option_int("Number of Threads"));
  book_reload();
  tt_allocate(trans_table);
  eval_init(thread_count);
  search_limits.threads_quit.store(false);
  workers_create();
  engine_started = true;
}

void search_request_stop() {
  for (ThreadControl& control : thread_controls) control.stop_requested.store(true);
}

void workers_signal_quit() {
  search_limits.threads_quit.store(true);
  for (int t = 1; t < thread_count; ++t) wake_signal_post(worker_wake[t]);
}

void workers_resume() {
  // A search that never resumes the workers (a book move, a limited
  // strength, no legal move) leaves them parked.
  for (int t = 1; t < thread_count; ++t) {
    thread_controls[t].parked.store(false);
    wake_signal_post(worker_wake[t]);
  }
}

void workers_request_stop() {
  for (int t = 1; t < thread_count; ++t) thread_controls[t].stop_requested.store(true);
}

void workers_wait_parked() {
  // Busy wait: a worker sees its flag at its next node. Yielding keeps a
  // machine with fewer cores than threads from starving the workers.
  for (int t = 1; t < thread_count; ++t) {
    while (!thread_controls[t].parked.load(std::memory_order_acquire)) std::this_thread::yield();
  }
}

void workers_shutdown() {
  search_limits.threads_quit.store(true);
  workers_resume();
  for (int t = 1; t < thread_count; ++t) {
    thread_join(worker_handles[t]);
    // Joined, so the worker has left its loop: exited is set.
  }
  search_limits.threads_quit.store(false);
}

void threads_change_count(int n) {
  // Before the engine is initialised the option alone decides.
  if (!engine_started) return;
  // The requested value is compared before the cap, so asking for 20 twice
  // restarts the 16 threads each time; below 1 is taken as 1.
  n = std::max(n, 1);
  if (n == thread_count) return;
  workers_shutdown();
  eval_tables_free();
  thread_count = clamp_thread_count(n);
  eval_tables_allocate(thread_count);
  search_reset();
  workers_create();
}

std::int64_t search_total_nodes() {
  std::int64_t total = 0;
  for (int t = 0; t < thread_count; ++t)
    total += search_threads[t].nodes.load(std::memory_order_relaxed);
  return total;
}

SearchTotals search_totals() {
  // Every worker starts its search within moments of thread 0's clock, so
  // the node sum over that clock is the sum of the threads' own speeds, and
  // it is true at every line, not only when the workers last refreshed.
  const std::int64_t nodes = search_total_nodes();
  const double elapsed = search_threads[0].elapsed;
  std::int64_t table_hits = 0;
  for (int t = 0; t < thread_count; ++t) table_hits += search_threads[t].table_hits.load(std::memory_order_relaxed);
  return {nodes, elapsed > 0.0 ? static_cast<double>(nodes) / elapsed : 0.0, table_hits};
}
