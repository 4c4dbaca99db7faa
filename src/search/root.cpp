/*
 * Runs each thread's iterative deepening at the root and turns the lines it finds into "info"
 * output. search_driver copies the shared root list and board, prepares the thread's tables and
 * order, then calls search_root once for each depth, and on thread 0 once for each multi-PV line.
 * search_root records a line in the thread's own pv_lines row and calls search_report_pv, which
 * merges it into pv_display, shared by all threads under display_lock. Printing also notes the
 * first line's opening moves in pv_display.played, which the final report reads back.
 */
#include "search/root.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <mutex>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move.h"
#include "platform/thread.h"
#include "search/depth_rules.h"
#include "search/limits.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/table_root.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "base/io.h"

RootState game_root;
RootState root_states[MAX_THREADS];
PvLine pv_lines[MAX_THREADS][MULTIPV_LINES];
PvDisplay pv_display;

namespace {

// Held by the callers of print_display, display_gate and display_place, which take no lock
// themselves.
DisplayMutex display_lock;

constexpr int ROOT_INFINITY = 30000;
constexpr int MATE_BAND = 29744;

// Stable sort of the root list by value, highest first.
void root_sort(RootState& root) {
  // The strict comparison keeps equal values in their old order. That matters because search_root
  // gives every move that failed to beat alpha the same -ROOT_INFINITY, so those moves keep the
  // order of earlier iterations.
  for (int i = 1; i < root.count; ++i) {
    std::uint16_t move = root.moves[i];
    std::int16_t value = root.values[i];
    int j = i;
    for (; j > 0 && root.values[j - 1] < value; --j) {
      root.moves[j] = root.moves[j - 1];
      root.values[j] = root.values[j - 1];
    }
    root.moves[j] = move;
    root.values[j] = value;
  }
}

bool is_first_move_of_earlier_line(int thread, int line, std::uint16_t move) {
  for (int j = 0; j < line; ++j)
    if (pv_lines[thread][j].move == move) return true;
  return false;
}

void record_line(PvLine& line, std::uint16_t move, int value, int alpha, int depth,
                 const std::uint16_t* child_pv) {
  line.move = move;
  line.value = value;
  // alpha must be the bound the move was searched against, before the move itself raises it;
  // otherwise an exact value would be marked as an upper bound.
  line.bound = value <= alpha ? PV_BOUND_UPPER : value >= ROOT_INFINITY ? PV_BOUND_LOWER : PV_BOUND_EXACT;
  line.depth = depth;
  line.moves[0] = move;
  int n = 0;
  // Takes at most 254 moves from the child, so that with the first move and the closing 0 the line
  // just fills its 256 entries.
  while (n < MAX_PV_MOVES - 2 && child_pv[n] != 0) {
    line.moves[n + 1] = child_pv[n];
    ++n;
  }
  line.moves[n + 1] = 0;
}

// A root move found to be better than expected: the line may change, so no
// early end of the search is taken on trust.
void note_research(RootState& root, int thread) {
  root.pv_changed = true;
  root.easy_move = false;
  root.stop_soon = false;
  search_report_currmove(thread);
}

int mate_distance(int value) {
  // Turns a score counted in plies into full moves: 29997 is mate in (30001 - 29997) / 2 = 2, and
  // -29998 is being mated in 1, given as -1.
  if (value > MATE_BAND) return (30001 - value) / 2;
  if (value < -MATE_BAND) return -((30000 + value) / 2);
  return 0;
}

// Under the display lock.
void print_display(int shown_lines, int bound) {
  const char* bound_word = bound == PV_BOUND_EXACT   ? ""
                           : bound == PV_BOUND_LOWER ? " lowerbound"
                           : bound == PV_BOUND_UPPER ? " upperbound"
                                                     : nullptr;
  // A default line has bound 0, which matches none of the three kinds, so nothing is printed for
  // it and played stays as it was.
  if (bound_word == nullptr) return;
  for (int i = 0; i < shown_lines; ++i) {
    const PvDisplayLine& line = pv_display.lines[i];
    // A slot no thread has filled yet has nothing to show.
    if (line.pv[0] == '\0') continue;
    // Where the tables know the root's result, the score shows it.
    const int value = table_root_shown_value(line.value);
    // The stored distance belongs to the searched value; once the tables replace that value it has
    // to be worked out again.
    const int mate = value == line.value ? line.mate : mate_distance(value);
    if (mate == 0) {
      uci_send("info multipv %d depth %d seldepth %d score cp %d%s time %.0f nodes %" PRId64 " pv %s",
               i + 1, line.depth, line.seldepth, value, bound_word, line.time, line.nodes,
               line.pv);
    } else {
      uci_send("info multipv %d depth %d seldepth %d score mate %d%s time %.0f nodes %" PRId64
               " pv %s",
               i + 1, line.depth, line.seldepth, mate, bound_word, line.time, line.nodes,
               line.pv);
    }
    if (i == 0) pv_display.played = PlayedLine{line.move, line.reply};
  }
}

// Whether the thread's line may replace what the display shows: line 0 must
// be deeper, or as deep and better; a later line of a multi-PV iteration
// passes when the thread is not behind the displayed depth.
bool display_gate(int thread, int line_index) {
  const PvLine& first = pv_lines[thread][0];
  const PvDisplayLine& shown = pv_display.lines[0];
  // A cleared display has depth 0, so the first line of depth 1 passes. Against a shown depth 12
  // with value 30, a thread at depth 12 needs at least 31, while depth 13 passes with any value.
  if (line_index == 0) return first.depth > shown.depth || (first.depth == shown.depth && first.value > shown.value);
  return first.depth >= shown.depth;
}

void display_place(const PvDisplayLine& entry, int line_index) {
  if (line_index == 0) {
    pv_display.lines[0] = entry;
    return;
  }
  // An earlier report of the same line at the same depth gives way first,
  // so a line that improves is not shown twice while another is lost.
  for (int s = 0; s < line_index; ++s) {
    const PvDisplayLine& shown = pv_display.lines[s];
    if (shown.line_index == line_index && shown.depth == entry.depth) {
      // Closes the gap by moving the later slots up one. An old report in slot line_index itself
      // needs no such step, since the insertion below overwrites that slot.
      for (int j = s; j < line_index; ++j) pv_display.lines[j] = pv_display.lines[j + 1];
      break;
    }
  }
  // Then the line takes its place among lines 0 .. k by value.
  int place = line_index;
  for (int j = 0; j < line_index; ++j) {
    if (pv_display.lines[j].value < entry.value) {
      place = j;
      break;
    }
  }
  for (int j = line_index; j > place; --j) pv_display.lines[j] = pv_display.lines[j - 1];
  pv_display.lines[place] = entry;
}

// The display line of the thread's line, with the thread's figures now.
PvDisplayLine display_entry(int thread, int line_index) {
  const SearchThread& figures = search_threads[thread];
  const PvLine& line = pv_lines[thread][line_index];
  PvDisplayLine entry;
  entry.mate = mate_distance(line.value);
  entry.depth = line.depth;
  entry.seldepth = figures.seldepth;
  entry.value = line.value;
  entry.time = figures.elapsed * 1000.0;
  entry.nodes = figures.nodes.load(std::memory_order_relaxed);
  entry.line_index = line_index;
  entry.bound = line.bound;
  entry.move = line.moves[0];
  // Entries after the closing 0 are not part of the line, so the reply is read only when there is
  // a first move.
  entry.reply = line.moves[0] != 0 ? line.moves[1] : 0;
  pv_to_text(line.moves, entry.pv, PV_TEXT_BYTES);
  return entry;
}

void main_iterations(RootState& root, SearchThread& figures) {
  for (int depth = 1; depth < 64; ++depth) {
    figures.multipv_index = 0;
    uci_send("info depth %d", depth);
    // multipv_max counts from 0: a value of 2 means three lines. Each pass relies on
    // multipv_index, which tells search_root which PvLine to fill and which first moves to leave
    // out.
    for (int line = 0; line <= search_limits.multipv_max; ++line) {
      figures.depth = depth;
      root.bad_iteration = false;
      root.pv_changed = false;
      figures.board = game_board;
      search_root(root, figures.board, depth, depth <= 1, 0);
      search_refresh_figures(0);
      if (search_iteration_end(depth, line)) return;
      figures.multipv_index = line + 1;
    }
  }
}

void worker_iterations(RootState& root, SearchThread& figures, int thread) {
  // Workers never ask search_iteration_end: they go on to depth 63 unless SearchAborted carries
  // them out to search_driver.
  for (int depth = 1; depth < 64; ++depth) {
    figures.depth = depth;
    thread_controls[thread].abort_allowed = true;
    figures.board = game_board;
    search_root(root, figures.board, depth, depth <= 1, thread);
    search_refresh_figures(thread);
  }
}

}  // namespace

void pv_display_clear() {
  std::lock_guard<DisplayMutex> lock(display_lock);
  for (PvDisplayLine& line : pv_display.lines) line = PvDisplayLine{};
  pv_display.played = PlayedLine{};
  pv_display.closed = false;
}

void pv_display_close() {
  std::lock_guard<DisplayMutex> lock(display_lock);
  pv_display.closed = true;
}

PlayedLine pv_display_played_line() {
  std::lock_guard<DisplayMutex> lock(display_lock);
  // Lines of depth 1 are held back until the last multi-PV line is in, so a search stopped early
  // can have a filled display with nothing printed. Printing it here sets played.
  if (pv_display.played.move == 0 && pv_display.lines[0].pv[0] != '\0')
    print_display(search_limits.multipv_max + 1, pv_display.lines[0].bound);
  return pv_display.played;
}

void pv_display_lead_with(int thread, int line_index) {
  const PvLine& line = pv_lines[thread][line_index];
  const int shown = search_limits.multipv_max + 1;
  std::lock_guard<DisplayMutex> lock(display_lock);
  if (pv_display.played.move == line.moves[0]) return;
  PvDisplayLine lead = display_entry(thread, line_index);
  // The line as it was shown, when the display still holds it at its depth.
  for (int i = 0; i < shown; ++i) {
    const PvDisplayLine& entry = pv_display.lines[i];
    // Reusing the entry keeps the time and node figures it already had instead of the thread's
    // present ones.
    if (entry.depth == line.depth && std::strcmp(entry.pv, lead.pv) == 0) {
      lead = entry;
      break;
    }
  }
  // Any other showing of the move gives way, the rest keep their order.
  PvDisplayLine lines[MULTIPV_LINES];
  lines[0] = lead;
  int kept = 1;
  for (int i = 0; i < shown; ++i) {
    const PvDisplayLine& entry = pv_display.lines[i];
    // The new order is built in a local array because the slots being read are the ones to be
    // replaced. Slots left unfilled stay default and so clear the old contents when copied back.
    if (entry.pv[0] != '\0' && entry.move != lead.move && kept < shown) lines[kept++] = entry;
  }
  std::copy_n(lines, shown, pv_display.lines);
  print_display(shown, lead.bound);
}

void pv_to_text(const std::uint16_t* moves, char* text, int size) {
  int used = 0;
  text[0] = '\0';
  // The room test counts five characters, the closing zero and, after the first move, a blank.
  // With 12 bytes, a first move of five leaves 7, just enough for a blank, five more characters
  // and the zero.
  for (int i = 0; moves[i] != 0 && i < MAX_PV_MOVES; ++i) {
    // A move takes at most five characters and its blank.
    if (size - used < 6 + (used > 0 ? 1 : 0)) break;
    if (used > 0) text[used++] = ' ';
    move_to_text(game_board, static_cast<Move>(moves[i]), text + used, static_cast<std::size_t>(size - used));
    used += static_cast<int>(std::strlen(text + used));
  }
  text[used] = '\0';
}

void search_driver(int thread) {
  SearchThread& figures = search_threads[thread];
  RootState& root = root_states[thread];
  try {
    root.count = game_root.count;
    std::copy_n(game_root.moves, game_root.count, root.moves);
    std::copy_n(game_root.values, game_root.count, root.values);
    figures.board = game_board;
    // Thread 0's clock may already run: "go" starts it as it reads the
    // command, since the client's clock runs from then.
    if (!figures.timer.running) timer_start(figures.timer);
    // The tables must be cleared and the parameters read before root_order, which ranks moves by
    // this thread's killers and history and would otherwise see those of the previous search.
    picker_tables_clear(thread);
    search_params_read(thread);
    root_order(root, figures.board, thread);
    if (thread == 0) {
      main_iterations(root, figures);
    } else {
      worker_iterations(root, figures, thread);
    }
  } catch (const SearchAborted&) {
    // The board is left mid-search; it is copied afresh before the next one.
  }
  search_refresh_figures(thread);
}

int search_root(RootState& root, Board& board, int depth, bool full_window, int thread) {
  SearchThread& figures = search_threads[thread];
  // A separate load and store can replace an atomic add only while this thread is the sole writer
  // of its counter; other threads may read it.
  figures.nodes.store(figures.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  thread_controls[thread].poll_countdown -= 1;

  const int line_index = figures.multipv_index;
  PvLine& line = pv_lines[thread][line_index];
  // Later multi-PV lines keep the values already there, so the moves of earlier lines, which they
  // skip, still carry their scores into the sort.
  if (line_index == 0) std::fill_n(root.values, root.count, static_cast<std::int16_t>(VALUE_NONE));

  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  const bool single_reply = checkers.count > 0 && root.count == 1;

  int best = VALUE_NONE;
  int alpha = -ROOT_INFINITY;
  bool searched = false;
  bool recorded = false;
  std::uint16_t child_pv[PV_CAPACITY];

  for (int i = 0; i < root.count; ++i) {
    const Move move = root.moves[i];
    if (line_index >= 1 && is_first_move_of_earlier_line(thread, line_index, move)) continue;

    root.search_depth = depth;
    root.current_move = move;
    root.current_index = i;
    search_report_currmove(thread);

    bool child_extended = false;
    const int new_depth = search_child_depth(depth, move, board, single_reply, true, 0, false,
                                             child_extended);
    UndoRecord undo;
    board_make_move(board, move, undo);
    child_pv[0] = 0;

    int value;
    // In this branch alpha is still -ROOT_INFINITY, because no move has been searched yet or
    // because full_window never raises it. The window is therefore the widest one, and at depth 1
    // every move gets a score of its own to order the next iteration.
    if (full_window || !searched) {
      value = -search_node(board, -ROOT_INFINITY, -alpha, new_depth, 1, child_pv, NODE_PV,
                           child_extended, thread);
      if (value <= alpha || value >= ROOT_INFINITY) {
        note_research(root, thread);
        if (value <= alpha) alpha = -ROOT_INFINITY;
        child_pv[0] = 0;
        value = -search_node(board, -ROOT_INFINITY, -alpha, new_depth, 1, child_pv, NODE_PV,
                             child_extended, thread);
      }
    } else {
      // Later moves only have to show whether they beat alpha: with alpha 35 the child gets the
      // window -36 to -35. A move that does is searched again with the upper side open to find its
      // real value.
      value = -search_node(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT,
                           child_extended, thread);
      if (value > alpha) {
        note_research(root, thread);
        child_pv[0] = 0;
        value = -search_node(board, -ROOT_INFINITY, -alpha, new_depth, 1, child_pv, NODE_PV,
                             child_extended, thread);
      }
    }
    searched = true;
    board_unmake_move(board, move, undo);

    // Must come before alpha is raised below, or a new best move would no longer exceed alpha and
    // would lose its value. If three moves give 20, 12 and 35, the list holds 20, -30000 and 35,
    // and the sort puts the third first, then the first, then the second.
    root.values[i] = static_cast<std::int16_t>(value > alpha ? std::min(value, ROOT_INFINITY) : -ROOT_INFINITY);

    // The first result is recorded even when it fails low, so that the iteration has a line; after
    // that a move must also beat alpha.
    if (value > best && (!recorded || value > alpha)) {
      record_line(line, move, value, alpha, depth, child_pv);
      recorded = true;
      search_report_pv(thread);
    }
    if (value > best) {
      best = value;
      if (value > alpha && !full_window) alpha = value;
      if (value >= ROOT_INFINITY) break;
    }
  }

  root_sort(root);
  // Every move has been taken back, so the board is the root position the line starts from. A
  // result at either end of the range is a bound rather than a score and is not stored.
  if (best > -ROOT_INFINITY && best < ROOT_INFINITY) tt_store_line(trans_table, board, line.moves, thread);
  return best;
}

void search_report_pv(int thread) {
  // Refreshed first, because display_entry copies the thread's time, depth and node figures into
  // the display.
  search_refresh_figures(thread);
  SearchThread& figures = search_threads[thread];
  RootState& root = root_states[thread];
  const int line_index = figures.multipv_index;
  const PvLine& line = pv_lines[thread][line_index];

  std::lock_guard<DisplayMutex> lock(display_lock);
  if (!pv_display.closed && display_gate(thread, line_index)) {
    display_place(display_entry(thread, line_index), line_index);
    if (line.depth > 1 || (line.depth == 1 && line_index == search_limits.multipv_max))
      print_display(search_limits.multipv_max + 1, line.bound);
  }
  // Runs whether or not the display took the line, and only thread 0 sets these flags. With a
  // previous value of 40, a score of -9 still passes, while -10, a drop of the full 50, marks the
  // iteration as bad and withdraws both early-stop flags.
  if (thread == 0 && line.depth > 1) {
    if (line.value > root.best_previous - 50) {
      root.bad_iteration = false;
    } else {
      root.bad_iteration = true;
      root.easy_move = false;
      root.stop_soon = false;
    }
  }
}
