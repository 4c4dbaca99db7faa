#include "search/search.h"

#include <algorithm>

#include "bitbase/bitbase.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "search/depth_rules.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/quiescence.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "syzygy/syzygy.h"

namespace {

// Razoring: a depth-1 node this far below beta is settled by the quiescence search.
constexpr int RAZOR_MARGIN = 300;

inline int check_limit_for(int node_type, int thread) {
  const int plies = search_params[thread].quiescence_check_plies;
  return node_type != NODE_PV ? 1 - plies : -plies;
}

inline int node_bound(int best, int start_alpha, int beta) {
  return (best > start_alpha ? TT_BOUND_LOWER : 0) | (best < beta ? TT_BOUND_UPPER : 0);
}

// Whether a table hit settles a null-window node; value receives the result.
bool tt_cuts(const TransHit& hit, int depth, int height, int alpha, int beta, int& value) {
  int bound = hit.bound;
  if (hit.depth < depth) {
    // A shallow entry still proves a mate bound.
    if (hit.value < -TT_MATE_BAND && (hit.bound & TT_BOUND_UPPER) != 0)
      bound = TT_BOUND_UPPER;
    else if (hit.value > TT_MATE_BAND && (hit.bound & TT_BOUND_LOWER) != 0)
      bound = TT_BOUND_LOWER;
    else
      return false;
  }
  value = score_from_tt(hit.value, height);
  if (bound == TT_BOUND_EXACT) return true;
  if ((bound & TT_BOUND_LOWER) != 0 && value >= beta) return true;
  if ((bound & TT_BOUND_UPPER) != 0 && value <= alpha) return true;
  return false;
}

// Syzygy's verdict as a search value: a win in the win band (the shorter
// way in preferred, a mate found by the search still above it); under the
// fifty-move rule a cursed win or blessed loss is a draw, shown a centipawn
// off 0 towards the side that would win without the rule.
int syzygy_value(SyzygyVerdict verdict, bool fifty_move_rule, int height) {
  switch (verdict) {
    case SyzygyVerdict::WIN: return bitbase_score_to_search(VALUE_TABLE_WIN, height);
    case SyzygyVerdict::LOSS: return bitbase_score_to_search(-VALUE_TABLE_WIN, height);
    case SyzygyVerdict::CURSED_WIN: return fifty_move_rule ? 1 : bitbase_score_to_search(VALUE_TABLE_WIN, height);
    case SyzygyVerdict::BLESSED_LOSS: return fifty_move_rule ? -1 : bitbase_score_to_search(-VALUE_TABLE_WIN, height);
    case SyzygyVerdict::DRAW: break;
  }
  return 0;
}

// Endgame knowledge: the tables and the known draws of tiny endings. The
// engine's own tables keep their distances to mate (up to four men); Syzygy
// answers the rest where it is asked, right after a capture or pawn move,
// under the fifty-move rule.
bool endgame_knowledge(Board& board, int depth, int height, int thread, int& value) {
  const SearchParams& params = search_params[thread];
  const bool library = bitbase_loaded.load(std::memory_order_relaxed);
  if (board.total_count <= params.syzygy_men && depth >= params.syzygy_probe_depth &&
      board.halfmove_clock == 0 && board.castle_rights == 0 && !(library && board.total_count <= 4)) {
    SyzygyVerdict verdict;
    if (syzygy_probe_verdict(board, verdict)) {
      search_count_table_hit(thread);
      value = syzygy_value(verdict, params.syzygy_fifty_move_rule, height);
      return true;
    }
  }
  if (library && board.total_count <= 5) {
    const int limit = 2 * search_threads[thread].depth / 3;
    const bool skip = board.total_count == 5 && height > limit;
    if (!skip) {
      const bool zeroing = board.last_capture_to != 0 || (board.last_mover & FLAG_PAWN) != 0;
      // A five-men set with pawns holds wins and losses without a distance:
      // asked only where a capture or pawn move has just been made, it
      // leaves the search to find the way to the next one, which the tables
      // then judge, instead of giving every position on the way one value.
      const bool quiet_asked = board.total_count < 5 || board.pawn_count[WHITE] + board.pawn_count[BLACK] == 0;
      if ((quiet_asked && height >= limit) || zeroing) {
        std::int32_t answer;
        if (bitbase_probe(board, answer)) {
          search_count_table_hit(thread);
          if (answer < 0 && board_side_mated(board))
            value = height - VALUE_MATE;
          else
            value = bitbase_score_to_search(answer, height);
          return true;
        }
      }
    }
  }
  if (board.total_count <= 4 && endgame_draw_test(board, thread)) {
    value = 0;
    return true;
  }
  return false;
}

}  // namespace

int search_node(Board& board, int alpha, int beta, int depth, int height, Move* pv,
                int node_type, bool capture_extended, int thread, bool not_in_check) {
  if (depth <= 0)
    return search_quiescence(board, alpha, beta, 0, height, pv, thread,
                             check_limit_for(node_type, thread), not_in_check);

  search_count_main_node(thread, height);
  // For the evaluations of the null move, razoring and futility tests.
  eval_prefetch(board, thread);
  pv[0] = NO_MOVE;

  if (board_draw_by_rule(board)) return 0;

  int value;
  if (board.total_count <= search_params[thread].table_men &&
      endgame_knowledge(board, depth, height, thread, value))
    return value;

  // The checkers are collected once, by the mate-distance test when it needs
  // them, else below.
  CheckerSet checkers;
  bool checkers_known = not_in_check;
  if (not_in_check) checker_set_clear(checkers);
  if (mate_distance_cut(height, alpha, beta, value, [&] {
        if (!checkers_known) board_collect_checkers(checkers, board);
        checkers_known = true;
        return board_side_mated(board, checkers);
      }))
    return value;

  const std::uint64_t key = board.position_key;
  Move tt_move = NO_MOVE;
  TransHit hit;
  if (tt_probe(trans_table, key, hit)) {
    tt_move = hit.move;
    if (node_type != NODE_PV && tt_cuts(hit, depth, height, alpha, beta, value)) return value;
  }

  if (height >= MAX_HEIGHT) return eval_position(board, alpha, beta, thread);

  const SearchParams& params = search_params[thread];
  const int start_alpha = alpha;
  if (!checkers_known) board_collect_checkers(checkers, board);
  const bool in_check = checkers.count > 0;
  const int me = board.side_to_move;
  Move child_pv[PV_CAPACITY];
  UndoRecord undo;

  // Null move: if passing still holds beta, the node is very likely a cut-off.
  if (params.null_move && depth >= 2 && node_type != NODE_PV && !in_check &&
      beta >= -VALUE_MATE_BAND && beta <= VALUE_MATE_BAND && board.piece_count[me] >= 2) {
    const int reduction = params.null_reduction;
    if (!params.null_fail_high_only || depth <= reduction + 1 ||
        eval_position(board, alpha, beta, thread) >= beta) {
      board_make_null(board, undo);
      if (depth - reduction - 1 > 0) tt_prefetch(trans_table, board.position_key);
      // The side to move now could not have been left in check.
      value = -search_node(board, -beta, -beta + 1, depth - reduction - 1, height + 1, child_pv,
                           -node_type, false, thread, true);
      board_unmake_null(board, undo);
      if (value >= beta) {
        const int verify_reduction = params.verification_reduction;
        if (params.verification && depth > verify_reduction &&
            (!params.verification_endgame_only || board.piece_count[me] <= 3)) {
          Move verified = NO_MOVE;
          value = search_verify(board, alpha, beta, depth - verify_reduction, height, pv, tt_move,
                                verified, thread);
          if (value >= beta) {
            if (verified != NO_MOVE)
              history_update(board, thread, height, depth, verified, nullptr, 0, true);
            tt_store(trans_table, key, verified, depth, node_bound(value, start_alpha, beta),
                     score_to_tt(value, height), thread);
            return value;
          }
        } else {
          // A pass proves no mate.
          value = std::min(value, VALUE_MATE_BAND);
          tt_store(trans_table, key, NO_MOVE, depth, node_bound(value, start_alpha, beta),
                   score_to_tt(value, height), thread);
          return value;
        }
      }
    }
  }

  // Razoring at the frontier.
  if (node_type != NODE_PV && depth == 1 &&
      eval_position(board, beta - RAZOR_MARGIN - 1, beta - RAZOR_MARGIN, thread) <
          beta - RAZOR_MARGIN) {
    value = search_quiescence(board, beta - 1, beta, 0, height, pv, thread,
                              check_limit_for(node_type, thread));
    if (value < beta) return value;
  }

  // Internal iterative deepening finds a first move for a PV node without one.
  if (node_type == NODE_PV && depth >= 3 && tt_move == NO_MOVE) {
    const int iid_depth = std::min(depth / 2, depth - 2);
    value = search_node(board, alpha, beta, iid_depth, height, pv, NODE_PV, false, thread);
    if (value <= alpha)
      value = search_node(board, -VALUE_MATE, beta, iid_depth, height, pv, NODE_PV, false, thread);
    tt_move = pv[0];
  }

  MovePicker picker;
  picker_init(picker, board, checkers, depth, height, tt_move, thread);
  const bool single_reply = in_check && picker.list.size == 1;

  pv[0] = NO_MOVE;
  int best = VALUE_NONE;
  Move best_move = NO_MOVE;
  int played = 0;
  bool any_move = false;
  Move searched[MOVE_LIST_CAPACITY];
  MoveRuleState rules;
  int type = node_type;
  Move prefetched = NO_MOVE;  // the move whose child's cluster was asked for last
  std::uint64_t prefetched_key = 0;

  for (Move move = picker_next(picker, thread); move != NO_MOVE; move = picker_next(picker, thread)) {
    any_move = true;
    // The child's cluster loads while the depth rules, the pruning tests and
    // the move run, unless it was asked for with the move before. Below depth 2
    // only an extended child has a depth to probe with.
    std::uint64_t child_key = 0;
    if (depth >= 2) {
      child_key = move == prefetched ? prefetched_key : board_key_after(board, move);
      if (move != prefetched) tt_prefetch(trans_table, child_key);
    }
    bool child_extended;
    bool may_check;
    int new_depth = search_child_depth(depth, move, board, single_reply, type == NODE_PV, height,
                                       capture_extended, child_extended, may_check);
    const bool child_quiet = !may_check;
    if (depth < 2 && new_depth > 0) {
      child_key = board_key_after(board, move);
      tt_prefetch(trans_table, child_key);
    }
    // A child of at most five men may be answered by the tables at once
    // (its key is known whenever it has a depth).
    if (new_depth > 0 && board.total_count <= 6 && bitbase_loaded.load(std::memory_order_relaxed))
      bitbase_prefetch(child_key);
    bool reduced = false;
    if (!in_check) {
      // Only history pruning reads the figure, and only for late moves of
      // shallow null-window nodes; the others are spared its division.
      const int figure = type != NODE_PV && depth <= 6 && played > depth
                             ? picker_history_figure(picker, thread)
                             : HISTORY_FIGURE_FULL;
      const MoveRuleResult rule = search_move_rules(board, move, depth, type, played, alpha, best,
                                                    new_depth, figure, rules, thread);
      if (rule.skip) {
        if (rule.raise_best) pv[0] = NO_MOVE;
        continue;
      }
      reduced = rule.reduced;
    }

    // The next move's cluster loads too, while this move's subtree is searched.
    if (depth >= 2) {
      prefetched = picker_peek(picker);
      if (prefetched != NO_MOVE) {
        prefetched_key = board_key_after(board, prefetched);
        tt_prefetch(trans_table, prefetched_key);
      }
    }
    board_make_move(board, move, undo);
    if (type == NODE_PV) {
      if (played == 0) {
        value = -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_PV,
                             child_extended, thread, child_quiet);
      } else {
        value = -search_node(board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, NODE_CUT,
                             child_extended, thread, child_quiet);
        if (value > alpha)
          value = -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_PV,
                               child_extended, thread, child_quiet);
      }
    } else {
      value = -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, -type,
                           child_extended, thread, child_quiet);
    }
    if (reduced && value >= beta)
      value = -search_node(board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -type,
                           child_extended, thread, child_quiet);
    // The node's own cluster, for its store, may have left the cache (or been
    // written by another thread) while the child searched. Fetched for reading:
    // taken for writing after every move, its lines would be taken from the
    // other threads that read them, though the store often writes nothing.
    tt_prefetch(trans_table, key);
    board_unmake_move(board, move, undo);
    searched[played++] = move;

    if (value > best) {
      best = value;
      pv_join(pv, move, child_pv);
      if (value > alpha) {
        alpha = value;
        best_move = move;
        if (value >= beta) break;
      }
    }
    if (type == NODE_CUT) type = NODE_ALL;
  }

  if (!any_move) return in_check ? height - VALUE_MATE : 0;

  if (best_move != NO_MOVE)
    history_update(board, thread, height, depth, best_move, searched, played, best >= beta);
  tt_store(trans_table, key, best_move, depth, node_bound(best, start_alpha, beta),
           score_to_tt(best, height), thread);
  return best;
}

int search_verify(Board& board, int alpha, int beta, int depth, int height, Move* pv,
                  Move tt_move, Move& best_move, int thread) {
  search_count_main_node(thread, height);
  pv[0] = NO_MOVE;
  best_move = NO_MOVE;
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  MovePicker picker;
  picker_init(picker, board, checkers, depth, height, tt_move, thread);
  Move child_pv[PV_CAPACITY];
  UndoRecord undo;
  int best = VALUE_NONE;
  bool searched = false;
  for (Move move = picker_next(picker, thread); move != NO_MOVE; move = picker_next(picker, thread)) {
    bool child_extended;
    const int new_depth =
        search_child_depth(depth, move, board, false, false, height, false, child_extended);
    board_make_move(board, move, undo);
    if (new_depth > 0) tt_prefetch(trans_table, board.position_key);
    const int value = -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_ALL,
                                   child_extended, thread);
    board_unmake_move(board, move, undo);
    searched = true;
    if (value > best) {
      best = value;
      pv_join(pv, move, child_pv);
      if (value > alpha) {
        alpha = value;
        best_move = move;
        if (value >= beta) return value;
      }
    }
  }
  return searched ? best : 0;
}
