#include "uci/go_command.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "search/limits.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "base/io.h"
#include "uci/loop.h"
#include "base/options.h"

namespace {

constexpr const char* WORD_SEPARATORS = " ";

const char* next_word() { return std::strtok(nullptr, WORD_SEPARATORS); }

const char* value_word() {
  const char* word = next_word();
  if (word == nullptr) fatal_error("parse_go(): missing argument\n");
  return word;
}

double milliseconds_to_seconds(const char* word) { return std::atoi(word) / 1000.0; }

// All legal moves of the game position, in generated order.
void build_root_list() {
  MoveList list;
  CheckerSet checkers;
  board_collect_checkers(checkers, game_board);
  if (checkers.count > 0) {
    gen_out_of_check(list, game_board, checkers, true, false);
  } else {
    gen_pseudo_moves(list, game_board);
    move_list_filter_legal(list, game_board);
  }
  int count = std::min<int>(list.size, MAX_ROOT_MOVES);
  game_root.count = count;
  for (int i = 0; i < count; ++i) {
    game_root.moves[i] = list.moves[i];
    game_root.values[i] = list.values[i];
  }
}

// The book answers without a search: its move becomes line 0 of thread 0.
bool play_book_move() {
  std::uint16_t move = book_pick_move(game_board);
  if (move == NO_MOVE) return false;
  PvLine& line = pv_lines[0][0];
  line.move = move;
  line.value = 1;
  line.bound = PV_BOUND_EXACT;
  line.depth = 1;
  line.moves[0] = move;
  line.moves[1] = NO_MOVE;
  search_report_pv(0);
  return true;
}

// The thread whose line 0 is deepest, then best valued, then lowest.
int best_thread() {
  int best = 0;
  for (int t = 1; t < thread_count; ++t) {
    const PvLine& line = pv_lines[t][0];
    const PvLine& chosen = pv_lines[best][0];
    if (line.depth > chosen.depth || (line.depth == chosen.depth && line.value > chosen.value))
      best = t;
  }
  return best;
}

}  // namespace

GoArguments go_read_arguments(char* line) {
  GoArguments args;
  std::strtok(line, WORD_SEPARATORS);  // "go"
  for (const char* word = next_word(); word != nullptr; word = next_word()) {
    if (std::strcmp(word, "wtime") == 0) {
      args.wtime = milliseconds_to_seconds(value_word());
    } else if (std::strcmp(word, "btime") == 0) {
      args.btime = milliseconds_to_seconds(value_word());
    } else if (std::strcmp(word, "winc") == 0) {
      args.winc = milliseconds_to_seconds(value_word());
    } else if (std::strcmp(word, "binc") == 0) {
      args.binc = milliseconds_to_seconds(value_word());
    } else if (std::strcmp(word, "movestogo") == 0) {
      args.movestogo = std::atoi(value_word());
    } else if (std::strcmp(word, "movetime") == 0) {
      args.movetime = milliseconds_to_seconds(value_word());
    } else if (std::strcmp(word, "depth") == 0) {
      args.depth = std::atoi(value_word());
    } else if (std::strcmp(word, "mate") == 0) {
      args.mate = std::atoi(value_word());
    } else if (std::strcmp(word, "nodes") == 0) {
      // No node limit: the count is read and dropped.
      static_cast<void>(std::strtoll(value_word(), nullptr, 10));
    } else if (std::strcmp(word, "infinite") == 0) {
      args.infinite = true;
    } else if (std::strcmp(word, "ponder") == 0) {
      args.ponder = true;
    }
    // Anything else, "searchmoves" and its moves included, is skipped.
  }
  return args;
}

void go_set_limits(const GoArguments& args, bool white_to_move) {
  SearchLimits& limits = search_limits;

  int depth = args.depth;
  if (option_int("Search Depth") > 0) depth = option_int("Search Depth");
  if (depth >= 0) {
    limits.has_depth_limit = true;
    limits.max_depth = depth;
  } else if (args.mate >= 0) {
    limits.has_depth_limit = true;
    limits.max_depth = 2 * args.mate - 1;
  }

  double time = white_to_move ? args.wtime : args.btime;
  double inc = white_to_move ? args.winc : args.binc;
  int movestogo = args.movestogo >= 1 && args.movestogo <= 30 ? args.movestogo : 30;
  inc = std::max(inc, 0.0);
  double movetime = args.movetime;
  if (option_int("Search Time") > 0) movetime = option_int("Search Time");

  if (movetime >= 0.0) {
    limits.time_limit_hard = movetime;
    limits.time_limit_soft = 5.0 * movetime;
    limits.has_time_limit = true;
  } else if (time >= 0.0) {
    // A second is held back, but never more than half the clock: a fixed
    // second would leave no budget at all below about a second, and the
    // engine would answer every move of a fast game at depth 1 from then on.
    double reserve = std::min(1.0, 0.5 * time);
    double time_max = std::max(0.0, 0.95 * time - reserve);
    double total = time_max + inc * (movestogo - 1);
    double alloc = total / movestogo;
    if (option_bool("Ponder")) alloc *= 1.25;
    limits.time_limit_soft = std::min(alloc, time_max);
    limits.time_limit_hard = std::min(std::max(limits.time_limit_soft, total * 0.5), time_max);
    limits.has_time_limit = true;
  }
}

void search_start() {
  pv_display_clear();
  // The display and the line records hold ten lines; the option's range is
  // not enforced when it is stored.
  search_limits.multipv_max = std::clamp(option_int("MultiPV") - 1, 0, MULTIPV_LINES - 1);
  for (int t = 0; t < thread_count; ++t) search_threads[t].multipv_index = 0;

  // Books hold standard chess only.
  if (option_bool("OwnBook") && !game_board.chess960 && !search_limits.infinite && play_book_move()) return;

  build_root_list();
  // Checkmate or stalemate: nothing to search; the report sends the null move.
  if (game_root.count == 0) return;
  if (search_limits.multipv_max >= game_root.count) search_limits.multipv_max = game_root.count - 1;
  if (game_root.count < 2) {
    search_limits.has_depth_limit = true;
    search_limits.max_depth = 4;
  }
  tt_new_search(trans_table);
  workers_resume();
  search_driver(0);
  workers_stop_and_wait();
}

void parse_go(char* line) {
  GoArguments args = go_read_arguments(line);
  search_limits_clear();
  for (int t = 0; t < thread_count; ++t) search_thread_reset(t);
  go_set_limits(args, game_board.side_to_move == 0);

  const bool held = args.infinite || args.ponder;
  search_limits.infinite = held;
  search_running = true;
  bestmove_pending = false;
  bestmove_on_hold = held;

  search_start();

  for (int t = 0; t < thread_count; ++t) search_refresh_figures(t);
  const bool still_held = bestmove_on_hold;
  search_running = false;
  bestmove_pending = still_held;
  if (!still_held) search_report_best();
}

void search_report_best() {
  const SearchThread& main = search_threads[0];
  uci_send("info time %.0f nodes %" PRId64 " nps %.0f cpuload %.0f", main.elapsed * 1000.0,
           search_total_nodes(), search_total_nps(), main.cpu_load * 1000.0);
  uci_send("info hashfull %.0f", tt_hashfull(trans_table));

  const PvLine& line = pv_lines[best_thread()][0];
  const Move best = static_cast<Move>(line.move);
  if (best == NO_MOVE) {
    // No legal move at the root: the protocol's null move.
    uci_send("bestmove 0000");
    return;
  }
  char best_text[8];
  move_to_text(game_board, best, best_text, sizeof best_text);
  const Move ponder = line.moves[0] == best ? static_cast<Move>(line.moves[1]) : NO_MOVE;
  if (ponder != NO_MOVE && ponder != PASS_MOVE) {
    char ponder_text[8];
    move_to_text(game_board, ponder, ponder_text, sizeof ponder_text);
    uci_send("bestmove %s ponder %s", best_text, ponder_text);
  } else {
    uci_send("bestmove %s", best_text);
  }
}
