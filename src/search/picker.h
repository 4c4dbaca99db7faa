#pragma once

#include <cstdint>

#include "base/thread_spacing.h"
#include "board/attacks.h"
#include "board/movegen.h"

struct Board;

// Stage codes of the staged move picker.
enum PickerStage : std::int32_t {
  STAGE_EVASIONS = 1,     // list made in advance (main search in check)
  STAGE_TT_MOVE = 2,
  STAGE_GOOD_CAPTURES = 3,
  STAGE_BAD_CAPTURES = 4, // deferred captures and under-promotions
  STAGE_KILLERS = 5,
  STAGE_QUIETS = 6,
  STAGE_Q_EVASIONS = 7,
  STAGE_Q_CAPTURES = 8,
  STAGE_Q_CHECKS = 9,
  STAGE_END = 10,
};

// The stage sequences (each ends with STAGE_END). They are constant tables,
// so there is nothing to set up per search.
enum PickerSequence : std::int32_t {
  SEQUENCE_IN_CHECK = 0,
  SEQUENCE_MAIN = 2,
  SEQUENCE_Q_IN_CHECK = 8,
  SEQUENCE_Q_WITH_CHECKS = 10,
  SEQUENCE_Q_CAPTURES = 13,
};
inline constexpr std::int32_t stage_list[] = {
    STAGE_EVASIONS, STAGE_END,                                                        // 0
    STAGE_TT_MOVE, STAGE_GOOD_CAPTURES, STAGE_KILLERS, STAGE_QUIETS, STAGE_BAD_CAPTURES,
    STAGE_END,                                                                        // 2
    STAGE_Q_EVASIONS, STAGE_END,                                                      // 8
    STAGE_Q_CAPTURES, STAGE_Q_CHECKS, STAGE_END,                                      // 10
    STAGE_Q_CAPTURES, STAGE_END,                                                      // 13
};

// delta_room that passes over nothing.
inline constexpr std::int32_t PICKER_NO_DELTA = -(1 << 30);

// History figure of every move outside the quiet stage.
inline constexpr int HISTORY_FIGURE_FULL = 16384;

// A node's move source, on the node's stack.
struct MovePicker {
  Board* board;
  const CheckerSet* checkers;
  std::int32_t depth;
  std::int32_t height;
  Move tt_move;
  Move killer1;
  Move killer2;
  std::int32_t next_entry;  // index of the next stage in stage_list
  std::int32_t stage;
  std::int32_t position;    // next entry of list
  Move last_quiet;          // the last move returned if the quiet stage gave it, else 0
  // Quiescence captures: one whose delta_gain is at most this and that
  // delta_keeps would not keep is passed over before its exchange and pin
  // tests, as delta pruning would drop it without raising the node's best.
  // The search keeps it at min(best, alpha) - the delta base; PICKER_NO_DELTA
  // without delta pruning.
  std::int32_t delta_room;
  // The quiescence search's delta test of the move last handed out, worked
  // out here once: its delta_gain, and whether delta_keeps is known to hold
  // (it was asked, or the move is a quiet check). Quiescence stages only.
  std::int32_t delta_gain;
  bool delta_kept;
  MoveList list;
  // From the quiet stage on, the men of board_pinned_men: the quiet and the
  // deferred moves are many, and their legality tests share the walks.
  std::uint64_t pinned;
  std::int32_t deferred_size;
  Move deferred[MOVE_LIST_CAPACITY];
};

// Main and verification search. In check the legal evasions are generated and
// valued at once and the picker starts on them; otherwise it starts the main
// sequence with an empty list.
void picker_init(MovePicker& picker, Board& board, const CheckerSet& checkers, int depth,
                 int height, Move tt_move, int thread);
// Quiescence search: evasions in check, else captures, followed by quiet
// checks when with_checks is set.
void picker_init_quiescence(MovePicker& picker, Board& board, const CheckerSet& checkers,
                            bool with_checks);
// The next move, or 0 at the end.
Move picker_next(MovePicker& picker, int thread);
// The move picker_next will look at next, where the stage's list holds
// generated moves of the position (not the table move or killers), else 0.
// It may yet be passed over. For prefetching only.
inline Move picker_peek(const MovePicker& picker) {
  if (picker.position >= picker.list.size) return NO_MOVE;
  switch (picker.stage) {
    case STAGE_EVASIONS:
    case STAGE_GOOD_CAPTURES:
    case STAGE_QUIETS:
    case STAGE_BAD_CAPTURES:
      return picker.list.moves[picker.position];
    default:
      return NO_MOVE;
  }
}
// History figure of the move picker_next returned last: its share of
// cut-offs (hits * HISTORY_LIMIT / tries) in the quiet stage, else
// HISTORY_FIGURE_FULL. Read it before the history tables change again.
int picker_history_figure(const MovePicker& picker, int thread);
// Ordering values for a whole list (in-check list, root list): the table move
// first, winning captures, killers, quiet moves by history, losing captures.
void picker_score_all(MoveList& list, const Board& board, int height, Move tt_move,
                      int thread);
// En passant, winning or even captures, promotions that capture, queen
// promotions that survive the exchange. For tactical moves only (castling
// is quiet, whatever stands on the king's destination).
bool capture_is_winning(const Board& board, Move move);
// Most valuable victim, least valuable attacker. For tactical moves only.
int capture_value(const Board& board, Move move);

// Stable insertion sort of a list by value, highest first.
void move_list_sort(MoveList& list);

// Per-thread ordering tables, indexed by piece_index12(mover) * 64 + destination index.
inline constexpr int PICKER_THREADS = 16;
inline constexpr int HISTORY_SIZE = 768;
inline constexpr int HISTORY_LIMIT = 16384;
// Written at every node: each thread's tables start a line pair of their own.
struct alignas(THREAD_RECORD_ALIGN) OrderTables {
  Move killers[256][2];
  std::uint16_t history[HISTORY_SIZE];
  std::uint16_t history_hit[HISTORY_SIZE];
  std::uint16_t history_tried[HISTORY_SIZE];
};
extern OrderTables order_tables[PICKER_THREADS];

// Start of every search: killers 0, history 0, hit and try counts 1.
void picker_tables_clear(int thread);

// Index of a move into the history tables (mover read from the board).
int history_index(const Board& board, Move move);
// Credit of a quiet best move: depth squared, halving all when it reaches the limit.
void history_credit(int thread, int index, int depth);
// A quiet move tried before the best move at a cut-off node.
void history_debit(int thread, int index);
// The quiet best move at a cut-off node: one more hit and one more try.
void history_success(int thread, int index);
// End of a node with a quiet best move: killers and credit always, the hit and
// try counts only when the node failed high. tried holds the quiet and
// tactical moves searched before best in order (count entries); the board is
// the node's position.
void history_update(const Board& board, int thread, int height, int depth, Move best,
                    const Move* tried, int count, bool failed_high);
