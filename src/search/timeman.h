#pragma once

// Time management and progress reports. Nothing runs on a timer: every node
// of every search (main, verification, quiescence) calls search_count_node,
// and every POLL_PERIOD nodes the thread polls. Thread 0 prints the
// once-a-second lines, carries out waiting commands and applies the depth
// and time rules; a worker only looks at its stop flag.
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

// elapsed, nps and cpu_load of the thread brought up to date.
void search_refresh_figures(int thread);

// The periodic poll; throws SearchAborted when the thread must stop.
[[gnu::cold, gnu::noinline]] void search_poll(int thread);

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
// and poll every POLL_PERIOD nodes. May throw SearchAborted.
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
