#include "search/timeman.h"

#include <algorithm>
#include <cinttypes>

#include "board/move.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/limits.h"
#include "search/root.h"
#include "search/tt.h"
#include "base/io.h"

namespace {

CommandStep command_step = nullptr;

// Fewer nodes than this between two polls of thread 0 would cost more in
// clock and input reads than they save in promptness.
constexpr std::int32_t MIN_MAIN_POLL = 100;

bool node_limit_reached() {
  return search_limits.has_node_limit && search_total_nodes() >= search_limits.max_nodes;
}

// The countdown to a thread's next poll under a node limit: the nodes still
// allowed, shared out over the threads, so that a single thread polls on the
// limit itself. Once the limit is reached the normal period serves: thread 0
// may then only be finishing its first iteration.
std::int32_t node_limit_countdown() {
  const std::int64_t left = search_limits.max_nodes - search_total_nodes();
  if (left <= 0) return POLL_PERIOD;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(left / thread_count, 1, POLL_PERIOD));
}

// Thread 0's nodes until its next poll: those it searches in POLL_INTERVAL,
// or until the hard limit when that comes sooner, at its speed so far, and
// never more than a period.
std::int32_t main_poll_countdown() {
  const SearchThread& main = search_threads[0];
  double wait = POLL_INTERVAL;
  if (search_limits.has_time_limit && !search_limits.infinite)
    wait = std::min(wait, search_limits.time_limit_hard - main.elapsed);
  if (main.elapsed <= 0.0) return FIRST_MAIN_POLL;
  const double speed = static_cast<double>(main.nodes.load(std::memory_order_relaxed)) / main.elapsed;
  const double nodes = std::clamp(speed * wait, static_cast<double>(MIN_MAIN_POLL),
                                  static_cast<double>(POLL_PERIOD));
  return static_cast<std::int32_t>(nodes);
}

}  // namespace

void search_set_command_step(CommandStep step) { command_step = step; }

void timer_reset(SearchTimer& timer) { timer = SearchTimer{}; }

void timer_start(SearchTimer& timer) {
  timer.running = true;
  timer.start_real = clock_wall_seconds();
  timer.start_cpu = clock_cpu_seconds();
}

double timer_elapsed(const SearchTimer& timer) {
  double elapsed = timer.elapsed_real;
  if (timer.running) elapsed += clock_wall_seconds() - timer.start_real;
  return elapsed;
}

double timer_cpu_load(const SearchTimer& timer) {
  double real = std::max(timer_elapsed(timer), 0.0);
  double cpu = timer.elapsed_cpu;
  if (timer.running) cpu += clock_cpu_seconds() - timer.start_cpu;
  cpu = std::max(cpu, 0.0);
  if (real <= 0.0 || cpu <= 0.0) return 0.0;
  return std::min(cpu / real, 1.0);
}

void search_refresh_figures(int thread) {
  SearchThread& figures = search_threads[thread];
  figures.elapsed = std::max(timer_elapsed(figures.timer), 0.0);
  figures.cpu_load = timer_cpu_load(figures.timer);
}

void search_progress_report() {
  // The processor time is a system call: it is read only for a line.
  SearchThread& main = search_threads[0];
  main.elapsed = std::max(timer_elapsed(main.timer), 0.0);
  ThreadControl& control = thread_controls[0];
  if (main.elapsed < control.last_report_time + 1.0) return;
  search_refresh_figures(0);
  control.last_report_time = main.elapsed;
  const SearchTotals totals = search_totals();
  uci_send("info time %.0f nodes %" PRId64 " nps %.0f tbhits %" PRId64 " cpuload %.0f", main.elapsed * 1000.0,
           totals.nodes, totals.nps, totals.table_hits, main.cpu_load * 1000.0);
  uci_send("info hashfull %.0f", tt_hashfull(trans_table));
}

void search_poll(int thread) {
  ThreadControl& control = thread_controls[thread];
  if (thread != 0) {
    if (control.stop_requested.load(std::memory_order_relaxed)) throw SearchAborted{};
    if (search_limits.has_node_limit) {
      // A worker's nodes past the limit would be wasted: it parks at once.
      if (node_limit_reached()) throw SearchAborted{};
      control.poll_countdown = node_limit_countdown();
    }
    return;
  }

  search_progress_report();

  // Commands that arrived meanwhile: "stop", "ponderhit", "isready" and
  // "uci" act at once; the rest is dropped by the command loop's guards.
  if (command_step != nullptr) {
    while (!control.stop_requested.load(std::memory_order_relaxed) && stdin_has_input())
      command_step();
  }

  RootState& root = root_states[0];
  if (search_limits.has_depth_limit && root.search_depth > search_limits.max_depth)
    root.stop_soon = true;
  if (search_limits.has_time_limit) {
    double elapsed = search_threads[0].elapsed;
    if (elapsed >= search_limits.time_limit_hard) {
      root.stop_soon = true;
    } else if (elapsed >= search_limits.time_limit_soft && !root.bad_iteration &&
               !root.bad_previous && root.current_index == 0) {
      root.stop_soon = true;
    }
  }

  // The node limit ends even an infinite or ponder search (its report is
  // then held as usual): the client asked for that many nodes and no more.
  const bool nodes_spent = node_limit_reached();
  control.poll_countdown = main_poll_countdown();
  if (search_limits.has_node_limit)
    control.poll_countdown = std::min(control.poll_countdown, node_limit_countdown());

  if (control.abort_allowed &&
      (control.stop_requested.load(std::memory_order_relaxed) || nodes_spent ||
       (root.stop_soon && !search_limits.infinite)))
    throw SearchAborted{};
}

void search_stop_seen(int thread) {
  if (thread_controls[thread].abort_allowed) throw SearchAborted{};
}

void search_arm_node_limit() {
  if (!search_limits.has_node_limit) return;
  for (int t = 0; t < thread_count; ++t) {
    std::int32_t& countdown = thread_controls[t].poll_countdown;
    countdown = std::min(countdown, node_limit_countdown());
  }
}

void search_report_currmove(int thread) {
  if (thread != 0) return;
  search_refresh_figures(0);
  if (search_threads[0].elapsed < 1.0) return;
  const RootState& root = root_states[0];
  char text[8];
  move_to_text(game_board, static_cast<Move>(root.current_move), text, sizeof text);
  uci_send("info currmove %s currmovenumber %d", text, root.current_index + 1);
}

bool search_iteration_end(int depth, int line) {
  SearchThread& main = search_threads[0];
  ThreadControl& control = thread_controls[0];
  RootState& root = root_states[0];

  if (line == search_limits.multipv_max) {
    const SearchTotals totals = search_totals();
    uci_send("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f tbhits %" PRId64, depth,
             main.seldepth, main.elapsed * 1000.0, totals.nodes, totals.nps, totals.table_hits);
  }

  control.abort_allowed = true;

  if (depth == 1) {
    if (root.count >= 2 && root.values[0] >= root.values[1] + 150) root.easy_move = true;
  } else {
    root.bad_previous = root.bad_iteration;
    root.bad_iteration = false;
  }

  root.best_previous = pv_lines[0][0].value;

  if (search_limits.has_depth_limit && line >= search_limits.multipv_max &&
      depth >= search_limits.max_depth)
    root.stop_soon = true;

  if (search_limits.has_time_limit) {
    double elapsed = main.elapsed;
    double soft = search_limits.time_limit_soft;
    if (elapsed >= soft && !root.bad_previous) root.stop_soon = true;
    if (elapsed >= 0.2 * soft && root.easy_move) root.stop_soon = true;
    if (elapsed >= 0.6 * soft && !root.bad_previous && !root.pv_changed) root.stop_soon = true;
  }

  return control.abort_allowed && (control.stop_requested.load(std::memory_order_relaxed) ||
                                   node_limit_reached() ||
                                   (root.stop_soon && !search_limits.infinite));
}
