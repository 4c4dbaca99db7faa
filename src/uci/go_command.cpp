#include "uci/go_command.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/attacks.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "platform/input.h"
#include "search/limits.h"
#include "search/root.h"
#include "search/strength.h"
#include "search/table_root.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "base/io.h"
#include "uci/clock_overhead.h"
#include "uci/loop.h"
#include "base/options.h"
#include "base/random.h"

namespace {

// The strength the search under way plays at, read from the options by
// each "go" (so a change between games takes effect at the next one).
struct PlayingStrength {
  bool limited = false;
  StrengthLevel level;
};

PlayingStrength playing_strength;

// Below full strength a move often costs a small part of the clock; it is
// still not played at once but after this share of the time the clock
// would give it, as a player of that strength takes a moment over a move.
constexpr double STRENGTH_PAUSE_SHARE = 0.5;

constexpr const char* WORD_SEPARATORS = " ";

const char* next_word() { return std::strtok(nullptr, WORD_SEPARATORS); }

const char* value_word() {
  const char* word = next_word();
  if (word == nullptr) fatal_error("parse_go(): missing argument\n");
  return word;
}

double milliseconds_to_seconds(const char* word) { return std::atoi(word) / 1000.0; }

constexpr const char* GO_KEYWORDS[] = {"wtime", "btime",    "winc",     "binc",
                                       "movestogo", "movetime", "depth", "mate",
                                       "nodes", "infinite", "ponder", "searchmoves"};

bool is_go_keyword(const char* word) {
  for (const char* keyword : GO_KEYWORDS)
    if (std::strcmp(word, keyword) == 0) return true;
  return false;
}

bool is_listed(Move move) {
  for (int i = 0; i < search_limits.searchmove_count; ++i)
    if (search_limits.searchmoves[i] == move) return true;
  return false;
}

// All legal moves of the position, in generated order.
void collect_legal(MoveList& list, Board& board) {
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  if (checkers.count > 0) {
    gen_out_of_check(list, board, checkers, true, false);
  } else {
    gen_pseudo_moves(list, board);
    move_list_filter_legal(list, board);
  }
}

// "searchmoves" restricts the root only when one of its moves is legal;
// otherwise every move is searched, as if it had not been given.
bool root_restricted(const MoveList& legal) {
  if (search_limits.searchmove_count == 0) return false;
  for (int i = 0; i < legal.size; ++i)
    if (is_listed(legal.moves[i])) return true;
  return false;
}

// The legal moves of the game position in generated order, only those of
// "searchmoves" when it names any.
void build_root_list() {
  MoveList list;
  collect_legal(list, game_board);
  const bool restricted = root_restricted(list);
  int count = 0;
  for (int i = 0; i < list.size && count < MAX_ROOT_MOVES; ++i) {
    if (restricted && !is_listed(list.moves[i])) continue;
    game_root.moves[count] = list.moves[i];
    game_root.values[count] = list.values[i];
    ++count;
  }
  game_root.count = count;
  table_root_keep_best(game_board, game_root);
}

// A book move outside the moves the client allowed is not played.
bool book_move_allowed(Move move) {
  if (search_limits.searchmove_count == 0) return true;
  MoveList legal;
  collect_legal(legal, game_board);
  return !root_restricted(legal) || is_listed(move);
}

// The book answers without a search: its move becomes line 0 of thread 0.
bool play_book_move() {
  std::uint16_t move = book_pick_move(game_board);
  if (move == NO_MOVE || !book_move_allowed(move)) return false;
  PvLine& line = pv_lines[0][0];
  line.move = move;
  line.value = 1;
  line.bound = PV_BOUND_EXACT;
  line.depth = 1;
  line.moves[0] = move;
  line.moves[1] = NO_MOVE;
  // The book gives one line, shown whatever "MultiPV" asks for.
  search_limits.multipv_max = 0;
  search_report_pv(0);
  return true;
}

// The limited search's node budget joins the client's: the lower one holds.
void apply_strength_limits() {
  playing_strength.limited = strength_limited();
  if (!playing_strength.limited) return;
  playing_strength.level = strength_level_from_options();
  const std::int64_t budget = playing_strength.level.nodes;
  search_limits.max_nodes =
      search_limits.has_node_limit ? std::min(search_limits.max_nodes, budget) : budget;
  search_limits.has_node_limit = true;
}

// The move the limited search plays, drawn among the level's few best root
// lines with the engine's random generator (a larger "MultiPV" shows more
// lines but widens no choice). A line other than the best is named in an
// "info string" and then shown first, so that the GUI's best line is the
// move played.
void choose_played_line() {
  const PvLine* lines = pv_lines[0];
  int order[MULTIPV_LINES];
  int searched = 0;
  for (int k = 0; k <= search_limits.multipv_max; ++k)
    if (lines[k].move != NO_MOVE) order[searched++] = k;
  std::stable_sort(order, order + searched,
                   [lines](int a, int b) { return lines[a].value > lines[b].value; });
  const int count = std::min(searched, playing_strength.level.lines);
  StrengthCandidate candidates[MULTIPV_LINES];
  for (int i = 0; i < count; ++i)
    candidates[i] = {static_cast<std::uint16_t>(lines[order[i]].move), lines[order[i]].value};

  const int pick = strength_pick(candidates, count, playing_strength.level.margin, random_next());
  if (pick < 0) return;
  if (candidates[pick].move != candidates[0].move) {
    char played[8];
    char rival[8];
    move_to_text(game_board, static_cast<Move>(candidates[pick].move), played, sizeof played);
    move_to_text(game_board, static_cast<Move>(candidates[0].move), rival, sizeof rival);
    uci_send("info string UCI_Elo %d plays %s (cp %d) over %s (cp %d)", playing_strength.level.elo,
             played, candidates[pick].value, rival, candidates[0].value);
  }
  pv_display_lead_with(0, order[pick]);
}

// The limited search waits out its pause on the clock, carrying out the
// commands that arrive meanwhile as its polls do: "stop" ends the wait;
// "ponderhit", "isready" and "uci" are answered; the rest is dropped.
void take_time_over_move() {
  if (!search_limits.has_time_limit || search_limits.infinite || game_root.count < 2) return;
  const double pause =
      STRENGTH_PAUSE_SHARE * std::min(search_limits.time_limit_soft, search_limits.time_limit_hard);
  const ThreadControl& control = thread_controls[0];
  while (!control.stop_requested.load() && timer_elapsed(search_threads[0].timer) < pause) {
    if (stdin_has_input())
      uci_loop_step();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

GoArguments go_read_arguments(char* line) {
  GoArguments args;
  std::strtok(line, WORD_SEPARATORS);  // "go"
  bool in_searchmoves = false;
  for (const char* word = next_word(); word != nullptr; word = next_word()) {
    if (in_searchmoves && !is_go_keyword(word)) {
      const std::size_t length = std::strlen(word);
      if ((length == 4 || length == 5) && args.searchmove_count < MAX_SEARCHMOVES)
        std::memcpy(args.searchmoves[args.searchmove_count++], word, length + 1);
      continue;
    }
    in_searchmoves = false;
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
      args.nodes = std::max<std::int64_t>(std::strtoll(value_word(), nullptr, 10), 0);
    } else if (std::strcmp(word, "infinite") == 0) {
      args.infinite = true;
    } else if (std::strcmp(word, "ponder") == 0) {
      args.ponder = true;
    } else if (std::strcmp(word, "searchmoves") == 0) {
      in_searchmoves = true;
    }
    // Anything else is skipped.
  }
  return args;
}

void go_set_node_and_move_limits(const GoArguments& args, const Board& board) {
  search_limits.has_node_limit = args.nodes > 0;
  search_limits.max_nodes = args.nodes;
  int count = 0;
  for (int i = 0; i < args.searchmove_count; ++i) {
    const Move move = move_from_text(board, args.searchmoves[i]);
    if (move != NO_MOVE) search_limits.searchmoves[count++] = move;
  }
  search_limits.searchmove_count = count;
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

  // Only a plain search on the clock tells what the client's clock loses.
  const bool clocked = movetime < 0.0 && time >= 0.0 && !args.ponder && !args.infinite;
  clock_overhead_note_go(clock_overhead, white_to_move, clocked ? time : -1.0, inc);

  if (movetime >= 0.0) {
    limits.time_limit_hard = movetime;
    limits.time_limit_soft = 5.0 * movetime;
    limits.has_time_limit = true;
  } else if (time >= 0.0) {
    // A second is held back, but never more than half the clock: a fixed
    // second would leave no budget at all below about a second, and the
    // engine would answer every move of a fast game at depth 1 from then on.
    // And the search never runs closer to the end of the clock than the
    // margin, which pays for the pipe, the client and a busy machine.
    double reserve = std::min(1.0, 0.5 * time);
    const double margin = clock_overhead_margin(clock_overhead);
    double time_max = std::max(0.0, std::min(0.95 * time - reserve, time - margin));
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
  if (playing_strength.limited)
    search_limits.multipv_max = std::max(search_limits.multipv_max, playing_strength.level.lines - 1);
  for (int t = 0; t < thread_count; ++t) search_threads[t].multipv_index = 0;

  // Books hold standard chess only.
  if (option_bool("OwnBook") && !game_board.chess960 && !search_limits.infinite && play_book_move()) return;

  build_root_list();
  // Checkmate or stalemate: nothing to search, and the report sends the null
  // move. The score line before it lets the GUI show the end and tell which.
  if (game_root.count == 0) {
    uci_send(board_side_mated(game_board) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    return;
  }
  if (search_limits.multipv_max >= game_root.count) search_limits.multipv_max = game_root.count - 1;
  if (game_root.count < 2) {
    search_limits.has_depth_limit = true;
    search_limits.max_depth = 4;
  }
  tt_new_search(trans_table);
  // A level is the same whatever the thread count: it searches alone.
  if (playing_strength.limited) {
    search_driver(0);
    choose_played_line();
    take_time_over_move();
    return;
  }
  workers_resume();
  search_driver(0);
  // The result is thread 0's display as it stands; the workers park while
  // it is written, and the command loop waits for them before the next
  // command that needs them idle.
  pv_display_close();
  workers_request_stop();
}

void parse_go(char* line) {
  // The time limits count from here, where the client's clock already runs.
  search_thread_reset(0);
  timer_start(search_threads[0].timer);
  GoArguments args = go_read_arguments(line);
  search_limits_clear();
  for (int t = 1; t < thread_count; ++t) search_thread_reset(t);
  go_set_limits(args, game_board.side_to_move == 0);
  go_set_node_and_move_limits(args, game_board);
  apply_strength_limits();
  search_arm_node_limit();

  const bool held = args.infinite || args.ponder;
  search_limits.infinite = held;
  search_running = true;
  bestmove_pending = false;
  bestmove_on_hold = held;

  search_start();

  // A worker's figures are its own until it parks: it brings them up to
  // date itself as its search ends.
  search_refresh_figures(0);
  const bool still_held = bestmove_on_hold;
  search_running = false;
  bestmove_pending = still_held;
  if (!still_held) search_report_best();
}

void search_report_best() {
  // The move played is the first move of the best line the GUI was shown.
  // The line the thread searched first is not that line when MultiPV is
  // above 1: a later line may end its iteration with the higher value, and
  // the display ranks the lines by value. When no line was published (no
  // legal move) thread 0's first line stands: no thread recorded one.
  PlayedLine played = pv_display_played_line();
  if (played.move == NO_MOVE) {
    const PvLine& line = pv_lines[0][0];
    played.move = static_cast<std::uint16_t>(line.move);
    played.reply = line.moves[0] == line.move ? line.moves[1] : NO_MOVE;
  }

  const SearchThread& main = search_threads[0];
  const SearchTotals totals = search_totals();
  uci_send("info time %.0f nodes %" PRId64 " nps %.0f tbhits %" PRId64 " cpuload %.0f", main.elapsed * 1000.0,
           totals.nodes, totals.nps, totals.table_hits, main.cpu_load * 1000.0);
  uci_send("info hashfull %.0f", tt_hashfull(trans_table));

  clock_overhead_note_reply(clock_overhead, timer_elapsed(main.timer));
  const Move best = played.move;
  if (best == NO_MOVE) {
    // No legal move at the root: the protocol's null move.
    uci_send("bestmove 0000");
    return;
  }
  char best_text[8];
  move_to_text(game_board, best, best_text, sizeof best_text);
  const Move ponder = played.reply;
  if (ponder != NO_MOVE && ponder != PASS_MOVE) {
    char ponder_text[8];
    move_to_text(game_board, ponder, ponder_text, sizeof ponder_text);
    uci_send("bestmove %s ponder %s", best_text, ponder_text);
  } else {
    uci_send("bestmove %s", best_text);
  }
}
