#pragma once

// The search threads: thread 0 is the command thread itself, threads 1 to
// N - 1 are workers created once by engine_init and parked between searches.
// Everything a thread searches with lives in per-thread arrays indexed by the
// thread index; only the transposition table is shared while searching.

#include <atomic>
#include <cstdint>

#include "base/thread_spacing.h"
#include "board/board.h"

inline constexpr int MAX_THREADS = 16;

// A thread's stopwatch (see timeman.h for its functions).
struct SearchTimer {
  double start_real = 0.0;    // wall clock at timer_start, seconds
  double start_cpu = 0.0;     // process processor time at timer_start
  double elapsed_real = 0.0;  // accumulated before the last start
  double elapsed_cpu = 0.0;
  bool running = false;
};

// The figures of one thread. nodes is written only by the owning thread and
// read by thread 0 for the progress sums, hence a relaxed atomic (the owner
// bumps it with a plain load and store, no locked add).
struct alignas(THREAD_RECORD_ALIGN) SearchThread {
  Board board;  // private copy of the game position
  SearchTimer timer;
  std::int32_t seldepth = 0;       // greatest height reached
  std::int32_t depth = 0;          // iteration under way
  std::int32_t multipv_index = 0;  // line under way, 0 to 9
  std::atomic<std::int64_t> nodes{0};
  std::atomic<std::int64_t> table_hits{0};  // answers of the endgame tables, as nodes
  double elapsed = 0.0;   // seconds since its search began (thread 0: since "go")
  double cpu_load = 0.0;  // 0 to 1
};

// The start, stop and poll state of one thread. The aborted search leaves
// through the SearchAborted exception (timeman.h), caught by search_driver.
// stop_requested shares its cache line with the countdown the thread
// updates at every node, so reading it there too costs next to nothing.
struct alignas(THREAD_RECORD_ALIGN) ThreadControl {
  bool abort_allowed = false;  // thread 0: a first iteration is complete
  std::atomic<bool> stop_requested{false};  // seen at the thread's next node
  std::atomic<bool> parked{false};  // the worker finished and is about to sleep
  std::atomic<bool> exited{false};  // the worker left its loop
  std::int32_t poll_countdown = 10000;
  std::int32_t poll_period = 10000;
  double last_report_time = 0.0;
};

inline constexpr std::int32_t POLL_PERIOD = 10000;
// Thread 0's first poll of a search: it cannot know its speed before it has
// searched, and a short clock must not wait a whole period for it.
inline constexpr std::int32_t FIRST_MAIN_POLL = 500;

extern SearchThread search_threads[MAX_THREADS];
extern ThreadControl thread_controls[MAX_THREADS];

// N, the number of threads in use, 1 to MAX_THREADS.
extern int thread_count;

// The one-time engine initialisation: thread count, book, transposition
// table, evaluation tables, workers created parked.
void engine_init();

// Clears the search limits and every thread's per-search state.
void search_reset();

// Resets one thread's per-search figures and flags (part of search_reset,
// and of "go" for every thread).
void search_thread_reset(int thread);

// "stop": sets stop_requested of every search thread.
void search_request_stop();

// "quit": tells the workers to leave their loop and resumes them; does not
// wait for them.
void workers_signal_quit();

// Resumes every worker 1 .. N - 1 for a new search.
void workers_resume();

// Sets stop_requested of every worker; they park at their next node.
void workers_request_stop();

// Spins until every worker is parked. A worker descheduled on a busy machine
// may take a scheduler slice to see its flag, so the command thread waits
// here only before a command that needs the workers idle, never before it
// writes the result of a search.
void workers_wait_parked();

// Ends every worker and waits until each has left its loop.
void workers_shutdown();

// The whole change of "Number of Threads" to n: workers ended, evaluation
// tables rebuilt for the new count (below 1 is 1, above 16 is 16), search
// state cleared, workers created anew. Nothing happens when n is the current
// count, or before engine_init has run.
void threads_change_count(int n);

// Sums over the threads in use, for the progress lines.
std::int64_t search_total_nodes();

// The nodes of every thread now and their speed over thread 0's elapsed
// time (as last refreshed): the figures of one progress line.
struct SearchTotals {
  std::int64_t nodes;
  double nps;
  std::int64_t table_hits;
};
SearchTotals search_totals();
