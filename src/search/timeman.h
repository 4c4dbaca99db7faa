#pragma once

// Time management and progress reports. Nothing runs on a timer: every node
// of every search (main, verification, quiescence) calls search_count_node,
// and every POLL_PERIOD nodes the thread polls. Thread 0 prints the
// once-a-second lines, carries out waiting commands and applies the depth
// and time rules; it also polls by the clock, every POLL_INTERVAL and on
// the hard limit, counting the nodes it searches in that time at its speed
// so far. A worker only looks at its stop flag, at its polls and at every
// node of its main search, so that a finished search does not wait for a
// worker's next poll.
//
// A decision to stop is carried out by throwing SearchAborted from the poll.
// It leaves every frame of the thread's search at once, without unmaking
// moves, and is caught by search_driver: the board is the thread's private
// copy, rebuilt before its next search, so nothing needs restoring. Search
// code must therefore not hold anything across a child search that needs
// releasing (it allocates nothing anyway).

#include <cstdint>

#include "search/threads.h"

// Thrown by the poll of an aborted thread, caught only by search_driver.
struct SearchAborted {};

// The command thread's way back into the command loop while it searches.
using CommandStep = void (*)();
void search_set_command_step(CommandStep step);

void timer_reset(SearchTimer& timer);
void timer_start(SearchTimer& timer);
double timer_elapsed(const SearchTimer& timer);   // seconds
double timer_cpu_load(const SearchTimer& timer);  // 0 to 1

// Thread 0 polls at least this often (seconds), so that "stop" and a
// deadline of a few milliseconds are met at once.
inline constexpr double POLL_INTERVAL = 0.0005;

// elapsed and cpu_load of the thread brought up to date.
void search_refresh_figures(int thread);

// The periodic poll; throws SearchAborted when the thread must stop.
[[gnu::cold, gnu::noinline]] void search_poll(int thread);

// A stop seen between polls: throws SearchAborted once the thread may be
// cut off (a worker always; thread 0 after its first iteration).
[[gnu::cold, gnu::noinline]] void search_stop_seen(int thread);

// Under a node limit, every thread's first poll is set to fall on its share
// of the limit (call after the per-search reset).
void search_arm_node_limit();

// "info currmove ..." for thread 0 once its search has run a second.
void search_report_currmove(int thread);

// Thread 0's once-a-second "info time ..." and "info hashfull ..." lines.
void search_progress_report();

// The decisions after thread 0's root search of depth d and line k; true
// when the iteration loop must end.
bool search_iteration_end(int depth, int line);

// At the entry of every node searched: count it, track the selective depth,
// and poll when the countdown runs out. May throw SearchAborted.
inline void search_count_node(int thread, int height) {
  SearchThread& figures = search_threads[thread];
  figures.nodes.store(figures.nodes.load(std::memory_order_relaxed) + 1,
                      std::memory_order_relaxed);
  if (height > figures.seldepth) figures.seldepth = height;
  ThreadControl& control = thread_controls[thread];
  if (--control.poll_countdown <= 0) {
    control.poll_countdown += control.poll_period;
    search_poll(thread);
  }
}

// An answer of the endgame tables, for the "tbhits" figure.
inline void search_count_table_hit(int thread) {
  std::atomic<std::int64_t>& hits = search_threads[thread].table_hits;
  hits.store(hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The same for a node of the main or verification search, which also leaves
// at once on a stop request. The quiescence searches below such a node are
// short runs of captures and checks and need not look.
inline void search_count_main_node(int thread, int height) {
  search_count_node(thread, height);
  if (thread_controls[thread].stop_requested.load(std::memory_order_relaxed))
    search_stop_seen(thread);
}
