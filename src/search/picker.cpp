/*
 * Hands out a node's moves one at a time in stages, so that later stages are generated only if the
 * search gets that far. An init function chooses a sequence in stage_list; picker_next then walks
 * the current list, lets stage_accepts drop or defer moves, and calls stage_setup when the list
 * runs out. The ordering draws on killers and histories kept per thread, which history_update
 * feeds with a node's best move. The board must stand at the node's position whenever the picker
 * or the histories are used.
 */
#include "search/picker.h"

#include <cstring>

#include "board/board.h"
#include "board/see.h"
#include "board/tables.h"
#include "board/victim.h"
#include "search/depth_rules.h"

OrderTables order_tables[PICKER_THREADS];

namespace {

// Together the values fix the order: table move, winning captures near 4000, killers at 4 and 2,
// quiet moves from -24000 up, losing captures near -28000. A quiet move stays behind both killers
// while its history figure is below 24002, since 24001 - 24000 = 1.
constexpr int VALUE_TT_MOVE = 32766;
constexpr int VALUE_KILLER1 = 4;
constexpr int VALUE_KILLER2 = 2;
constexpr int VALUE_WINNING_CAPTURE = 4000;
constexpr int VALUE_LOSING_CAPTURE = -28000;
constexpr int VALUE_QUIET = -24000;

// The man a move starts from.
inline int mover_of(const Board& board, Move move) { return board.squares[move_from(move)]; }

inline bool is_tactical(const Board& board, Move move) {
  return move_victim(board, move) != SQUARE_EMPTY || move_kind(move) >= MOVE_KIND_PROMOTION;
}

inline bool is_under_promotion(Move move) {
  return move_is_promotion(move) && move_promotion(move) != 3;
}

// A killer may come from another position at the same height: it must be a
// quiet move of a man of the side to move that reaches an empty square.
bool killer_is_playable(Board& board, Move move) {
  // Castling is not of the normal kind, so it has to be handled before the next test rejects it.
  if (move_is_castle(move)) return move_is_playable(move, board);
  if (move_kind(move) != MOVE_KIND_NORMAL) return false;
  if (board.squares[move_to(move)] != SQUARE_EMPTY) return false;
  return move_is_playable(move, board);
}

// One step of the insertion sort: entries 0 .. i - 1 are in order, and the
// move with its value goes in behind every entry of a greater or equal value.
inline void insert_in_order(MoveList& list, int i, Move move, std::int16_t value) {
  int j = i;
  while (j > 0 && list.values[j - 1] < value) {
    list.moves[j] = list.moves[j - 1];
    list.values[j] = list.values[j - 1];
    --j;
  }
  list.moves[j] = move;
  list.values[j] = value;
}

// Values the quiet moves by their history and sorts them, highest first,
// ties in list order (the order of a stable sort). Many moves have no
// history yet: they all come last, in list order, and only the others are
// sorted, each put behind those valued at least as high.
void value_and_sort_quiets(MoveList& list, const Board& board, const std::uint16_t* history) {
  // The list is sorted in place: valued never exceeds i, so insert_in_order writes only to slots
  // already read. Figures 0, 9, 0, 12 for moves A, B, C, D give D, B, A, C, the unvalued moves
  // being set aside and appended afterwards.
  Move unvalued[MOVE_LIST_CAPACITY];
  int valued = 0, rest = 0;
  for (int i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    const int figure = history[history_index(board, move)];
    if (figure == 0)
      unvalued[rest++] = move;
    else
      insert_in_order(list, valued++, move, static_cast<std::int16_t>(figure + VALUE_QUIET));
  }
  for (int i = 0; i < rest; ++i) {
    list.moves[valued + i] = unvalued[i];
    list.values[valued + i] = VALUE_QUIET;
  }
}

// Prepares the list of the stage just entered.
void stage_setup(MovePicker& picker, int thread) {
  MoveList& list = picker.list;
  Board& board = *picker.board;
  picker.position = 0;
  switch (picker.stage) {
    case STAGE_TT_MOVE:
      list.size = 0;
      if (picker.tt_move != NO_MOVE) list.moves[list.size++] = picker.tt_move;
      break;
    case STAGE_GOOD_CAPTURES:
      gen_captures_by_value(list, board);
      picker.deferred_size = 0;
      break;
    case STAGE_KILLERS:
      list.size = 0;
      if (picker.killer1 != NO_MOVE) list.moves[list.size++] = picker.killer1;
      if (picker.killer2 != NO_MOVE) list.moves[list.size++] = picker.killer2;
      break;
    case STAGE_QUIETS:
      list.size = 0;
      gen_non_captures(list, board);
      gen_castling(list, board);
      // Worked out once and used again by STAGE_BAD_CAPTURES, so a sequence has to run this stage
      // before that one.
      picker.pinned = board_pinned_men(board);
      value_and_sort_quiets(list, board, order_tables[thread].history);
      break;
    case STAGE_BAD_CAPTURES:
      std::memcpy(list.moves, picker.deferred, sizeof(Move) * picker.deferred_size);
      list.size = picker.deferred_size;
      break;
    case STAGE_Q_EVASIONS:
      gen_out_of_check(list, board, *picker.checkers, false, false);
      move_list_score_captures(list, board);
      move_list_sort(list);
      break;
    case STAGE_Q_CAPTURES:
      gen_captures_by_value(list, board);
      break;
    case STAGE_Q_CHECKS:
      gen_silent_checks(list, board);
      break;
    default:  // STAGE_END
      list.size = 0;
      break;
  }
}

// Whether the move taken from the current stage's list is handed out.
bool stage_accepts(MovePicker& picker, Move move) {
  Board& board = *picker.board;
  switch (picker.stage) {
    case STAGE_EVASIONS:
      return true;
    case STAGE_TT_MOVE:
      // A move from the table is first shown to fit this board, and only then given the king test.
      return move_is_playable(move, board) && move_keeps_king_safe(move, board);
    case STAGE_GOOD_CAPTURES:
      if (move == picker.tt_move) return false;
      if (is_under_promotion(move) || !capture_is_winning(board, move)) {
        // Set aside without the king test, which STAGE_BAD_CAPTURES makes when the move comes up
        // again.
        picker.deferred[picker.deferred_size++] = move;
        return false;
      }
      return move_keeps_king_safe(move, board);
    case STAGE_KILLERS:
      if (move == picker.tt_move) return false;
      return killer_is_playable(board, move) && move_keeps_king_safe(move, board);
    case STAGE_QUIETS:
      if (move == picker.tt_move || move == picker.killer1 || move == picker.killer2) return false;
      return move_keeps_king_safe(move, board, picker.pinned);
    case STAGE_BAD_CAPTURES:
      return move_keeps_king_safe(move, board, picker.pinned);
    case STAGE_Q_EVASIONS:
      return move_keeps_king_safe(move, board);
    case STAGE_Q_CAPTURES: {
      picker.delta_gain = delta_gain(board, move);
      picker.delta_kept = false;
      // A gain equal to the room is not enough: with delta_room 100, an en passant capture (gain
      // 100) goes on only if delta_keeps holds, and delta_kept then records that exception.
      if (picker.delta_gain <= picker.delta_room) {
        if (!delta_keeps(board, move)) return false;
        picker.delta_kept = true;
      }
      // En passant and promotions are settled before the trade below, because their destination
      // square may be empty and show no victim.
      if (move_is_en_passant(move)) return move_keeps_king_safe(move, board);
      if (move_is_promotion(move)) {
        if (move_promotion(move) != 3) return false;
        if (board.squares[move_to(move)] == SQUARE_EMPTY && !see_at_least(board, move, 0))
          return false;
        return move_keeps_king_safe(move, board);
      }
      const int victim = piece_trade_value[board.squares[move_to(move)]];
      const int attacker = piece_trade_value[mover_of(board, move)];
      // Taking a man worth at least the attacker cannot lose material, so the exchange is worked
      // out only for a dearer attacker.
      if (victim < attacker && !see_at_least(board, move, 0)) return false;
      return move_keeps_king_safe(move, board);
    }
    case STAGE_Q_CHECKS:
      // A quiet check gains nothing, and delta_keeps holds for it.
      picker.delta_gain = 0;
      picker.delta_kept = true;
      // Both must hold; the pin test is the cheaper of the two.
      return move_keeps_king_safe(move, board) && see_at_least(board, move, 0);
    default:
      return false;
  }
}

// Rounds up: 7 becomes 4 and 1 stays 1, so a nonzero counter never drops to zero.
inline void halve(std::uint16_t& value) { value = static_cast<std::uint16_t>((value + 1) / 2); }

}  // namespace

// One slot for each pair of moving man and destination: piece index 2 to square 10 gives 2 * 64 +
// 10 = 138. The man is read from the from-square, so the move must not have been made yet.
int history_index(const Board& board, Move move) {
  return piece_index12[mover_of(board, move)] * 64 + move_to_index(move);
}

void move_list_sort(MoveList& list) {
  // Insertion sort: stable, and quick on the short, often nearly sorted lists of a node.
  for (int i = 1; i < list.size; ++i) insert_in_order(list, i, list.moves[i], list.values[i]);
}

// Ranks by victim first and attacker second, as the factor 6 outweighs the attacker's kind. Pawn
// takes queen gives 6 * 4 - 0 + 5 = 29, queen takes pawn 0 - 4 + 5 = 1.
int capture_value(const Board& board, Move move) {
  if (move_is_en_passant(move)) return 5;
  const int victim = board.squares[move_to(move)];
  if (victim != SQUARE_EMPTY)
    return 6 * piece_kind6[victim] - piece_kind6[mover_of(board, move)] + 5;
  // A promotion without capture: the new piece's kind (knight 1 .. queen 4) - 5.
  return move_promotion(move) + 1 - 5;
}

bool capture_is_winning(const Board& board, Move move) {
  if (move_is_en_passant(move)) return true;
  if (move_is_promotion(move)) {
    if (move_promotion(move) != 3) return false;
    // A queen promotion without capture must hold its own in the exchange on that square; one that
    // also captures passes untested.
    if (board.squares[move_to(move)] == SQUARE_EMPTY) return see_at_least(board, move, 0);
    return true;
  }
  const int victim = piece_trade_value[board.squares[move_to(move)]];
  const int attacker = piece_trade_value[mover_of(board, move)];
  return victim >= attacker || see_at_least(board, move, 0);
}

void picker_score_all(MoveList& list, const Board& board, int height, Move tt_move, int thread) {
  if (list.size < 2) return;
  const OrderTables& tables = order_tables[thread];
  const Move killer1 = tables.killers[height][0];
  const Move killer2 = tables.killers[height][1];
  for (int i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    int value;
    if (move == tt_move) {
      value = VALUE_TT_MOVE;
    } else if (is_tactical(board, move)) {
      value = capture_value(board, move) +
              (capture_is_winning(board, move) ? VALUE_WINNING_CAPTURE : VALUE_LOSING_CAPTURE);
    } else if (move == killer1) {
      value = VALUE_KILLER1;
    } else if (move == killer2) {
      value = VALUE_KILLER2;
    } else {
      value = static_cast<std::int16_t>(tables.history[history_index(board, move)] + VALUE_QUIET);
    }
    list.values[i] = static_cast<std::int16_t>(value);
  }
}

void picker_init(MovePicker& picker, Board& board, const CheckerSet& checkers, int depth,
                 int height, Move tt_move, int thread) {
  // Board and checkers are kept by pointer, so both must outlive the picker.
  picker.board = &board;
  picker.checkers = &checkers;
  picker.depth = depth;
  picker.height = height;
  picker.tt_move = tt_move;
  // Copies, since the tables may change while the node is searched: STAGE_QUIETS must skip the
  // very killers that STAGE_KILLERS offered.
  picker.killer1 = order_tables[thread].killers[height][0];
  picker.killer2 = order_tables[thread].killers[height][1];
  picker.position = 0;
  picker.last_quiet = NO_MOVE;
  picker.delta_room = PICKER_NO_DELTA;
  picker.deferred_size = 0;
  if (checkers.count > 0) {
    gen_out_of_check(picker.list, board, checkers, true, false);
    picker_score_all(picker.list, board, height, tt_move, thread);
    move_list_sort(picker.list);
    picker.stage = STAGE_EVASIONS;
    // The evasions are already in the list, so the sequence goes on after its first entry.
    picker.next_entry = SEQUENCE_IN_CHECK + 1;
  } else {
    picker.list.size = 0;
    picker.stage = 0;
    picker.next_entry = SEQUENCE_MAIN;
  }
}

void picker_init_quiescence(MovePicker& picker, Board& board, const CheckerSet& checkers,
                            bool with_checks) {
  picker.board = &board;
  picker.checkers = &checkers;
  picker.depth = 0;
  picker.height = 0;
  picker.tt_move = NO_MOVE;
  picker.killer1 = NO_MOVE;
  picker.killer2 = NO_MOVE;
  picker.position = 0;
  picker.last_quiet = NO_MOVE;
  picker.delta_room = PICKER_NO_DELTA;
  picker.deferred_size = 0;
  picker.list.size = 0;
  picker.stage = 0;
  // With the side to move in check, with_checks has no effect.
  picker.next_entry = checkers.count > 0 ? SEQUENCE_Q_IN_CHECK
                      : with_checks      ? SEQUENCE_Q_WITH_CHECKS
                                         : SEQUENCE_Q_CAPTURES;
}

Move picker_next(MovePicker& picker, int thread) {
  for (;;) {
    while (picker.position < picker.list.size) {
      const Move move = picker.list.moves[picker.position++];
      if (!stage_accepts(picker, move)) continue;
      // Only moves of STAGE_QUIETS are remembered; after any other, evasions included,
      // picker_history_figure returns HISTORY_FIGURE_FULL.
      picker.last_quiet = picker.stage == STAGE_QUIETS ? move : NO_MOVE;
      return move;
    }
    // Tested before next_entry moves on, so further calls keep returning NO_MOVE and do not run
    // past the sequence.
    if (picker.stage == STAGE_END) return NO_MOVE;
    picker.stage = stage_list[picker.next_entry++];
    stage_setup(picker, thread);
  }
}

int picker_history_figure(const MovePicker& picker, int thread) {
  // Worked out on demand, on the board the move was picked on: most moves
  // are never asked for it.
  if (picker.last_quiet == NO_MOVE) return HISTORY_FIGURE_FULL;
  const int i = history_index(*picker.board, picker.last_quiet);
  const OrderTables& tables = order_tables[thread];
  // The share of tries that succeeded, scaled to HISTORY_LIMIT: 1 hit in 4 tries gives a quarter
  // of it. The divisor is at least 1, since the counters start at 1 and halve rounds up.
  return tables.history_hit[i] * HISTORY_LIMIT / tables.history_tried[i];
}

void picker_tables_clear(int thread) {
  OrderTables& tables = order_tables[thread];
  std::memset(tables.killers, 0, sizeof tables.killers);
  std::memset(tables.history, 0, sizeof tables.history);
  // One hit in one try gives an unproven move the full figure, which falls only as tries fail.
  for (int i = 0; i < HISTORY_SIZE; ++i) {
    tables.history_hit[i] = 1;
    tables.history_tried[i] = 1;
  }
}

void history_credit(int thread, int index, int depth) {
  OrderTables& tables = order_tables[thread];
  const int value = tables.history[index] + depth * depth;
  if (value >= HISTORY_LIMIT) {
    tables.history[index] = static_cast<std::uint16_t>(value < 65535 ? value : 65535);
    // The whole table is halved, not just this entry, so that the figures stay comparable with
    // each other.
    for (std::uint16_t& entry : tables.history) halve(entry);
  } else {
    tables.history[index] = static_cast<std::uint16_t>(value);
  }
}

void history_debit(int thread, int index) {
  OrderTables& tables = order_tables[thread];
  // Halving both counters together roughly keeps their ratio.
  if (++tables.history_tried[index] >= HISTORY_LIMIT) {
    halve(tables.history_hit[index]);
    halve(tables.history_tried[index]);
  }
}

void history_success(int thread, int index) {
  OrderTables& tables = order_tables[thread];
  ++tables.history_hit[index];
  if (++tables.history_tried[index] >= HISTORY_LIMIT) {
    halve(tables.history_hit[index]);
    halve(tables.history_tried[index]);
  }
}

void history_update(const Board& board, int thread, int height, int depth, Move best,
                    const Move* tried, int count, bool failed_high) {
  if (is_tactical(board, best)) return;
  Move* killers = order_tables[thread].killers[height];
  // Without this test a repeated killer would fill both slots and push the other out.
  if (best != killers[0]) {
    killers[1] = killers[0];
    killers[0] = best;
  }
  history_credit(thread, history_index(board, best), depth);
  // Killers and history are fed either way; the hit and try counters change only after a fail
  // high.
  if (!failed_high) return;
  // With A, B and C tried and C best, A and B each gain a try without a hit, and C gains both
  // below.
  for (int i = 0; i < count && tried[i] != best; ++i)
    if (!is_tactical(board, tried[i])) history_debit(thread, history_index(board, tried[i]));
  history_success(thread, history_index(board, best));
}
