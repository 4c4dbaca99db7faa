#include "search/quiescence.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "board/victim.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "search/depth_rules.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/timeman.h"

int search_quiescence(Board& board, int alpha, int beta, int qdepth, int height, Move* pv,
                      int thread, int check_limit, bool not_in_check) {
  search_count_node(thread, height);
  // For the stand-pat evaluation below.
  eval_prefetch(board, thread);
  pv[0] = NO_MOVE;

  if (board_draw_by_rule(board)) return 0;
  if (board.total_count <= 4 && endgame_draw_test(board, thread)) return 0;

  // Collected before the mate-distance test, which may need them too.
  CheckerSet checkers;
  if (not_in_check)
    checker_set_clear(checkers);
  else
    board_collect_checkers(checkers, board);
  int bound;
  if (mate_distance_cut(height, alpha, beta, bound, [&] { return board_side_mated(board, checkers); }))
    return bound;
  const bool in_check = checkers.count > 0;
  const int effective = in_check ? qdepth + 1 : qdepth;

  if (height >= MAX_HEIGHT) return eval_position(board, alpha, beta, thread);

  const SearchParams& params = search_params[thread];
  const int start_alpha = alpha;
  int best;
  int delta_base = VALUE_MATE;
  if (!in_check) {
    const int me = board.side_to_move;
    if (board.piece_count[me] == 1 && king_cornered(board, me)) return 0;
    const int stand_pat = eval_position(board, alpha, beta, thread);
    best = stand_pat;
    if (stand_pat > alpha) {
      alpha = stand_pat;
      if (stand_pat >= beta) return stand_pat;
    }
    if (params.delta) delta_base = stand_pat + params.delta_margin;
  } else {
    best = VALUE_NONE;
  }

  const bool delta_pruning = params.delta && !in_check && beta == start_alpha + 1;

  MovePicker picker;
  picker_init_quiescence(picker, board, checkers, effective >= check_limit);
  // A capture that delta pruning would drop without raising best needs no
  // exchange or pin test: the picker passes it over (picker.h).
  if (delta_pruning) picker.delta_room = std::min(best, alpha) - delta_base;
  Move child_pv[PV_CAPACITY];
  bool searched = false;
  UndoRecord undo;
  for (Move move = picker_next(picker, thread); move != NO_MOVE; move = picker_next(picker, thread)) {
    if (delta_pruning) {
      // The margin first: the exemptions (a check test among them) matter
      // only for a move the margin would prune. The picker has the gain, and
      // may already know the exemptions hold.
      const int gain = delta_base + picker.delta_gain;
      if (gain <= alpha && !picker.delta_kept && !delta_keeps(board, move)) {
        if (gain > best) {
          best = gain;
          picker.delta_room = std::min(best, alpha) - delta_base;
          pv[0] = NO_MOVE;
        }
        continue;
      }
    }
    board_make_move(board, move, undo);
    const int value =
        -search_quiescence(board, -beta, -alpha, effective - 1, height + 1, child_pv, thread,
                           check_limit);
    board_unmake_move(board, move, undo);
    searched = true;
    if (value > best) {
      best = value;
      if (delta_pruning) picker.delta_room = std::min(best, alpha) - delta_base;
      pv_join(pv, move, child_pv);
      if (value > alpha) {
        alpha = value;
        if (value >= beta) return value;
      }
    }
  }
  if (in_check && !searched) return height - VALUE_MATE;
  return best;
}
