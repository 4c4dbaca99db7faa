#include "search/depth_rules.h"

#include "board/attack_walk.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/see.h"
#include "board/tables.h"
#include "board/victim.h"
#include "eval/evaluate.h"
#include "search/params.h"
#include "search/search.h"

namespace {

// SEE floor of a check or capture that is still worth an extension.
constexpr int EXTENSION_SEE_FLOOR = -100;

}  // namespace

bool move_is_tactical(const Board& board, Move move) {
  return move_victim(board, move) != SQUARE_EMPTY || move_kind(move) >= MOVE_KIND_PROMOTION;
}

bool move_is_passed_pawn_move(const Board& board, Move move) {
  const int piece = board.squares[move_from(move)];
  if ((piece & FLAG_PAWN) == 0) return false;
  const int me = board.side_to_move;
  const int opp = me ^ 1;
  const int to = move_to(move);
  const int file = cell_file(to);
  // Rank masks are seen from their own colour's side: bit 0 is that colour's first rank.
  const int own_bit = (cell_rank(to) ^ rank_flip[me]) - 4;
  const int opp_bit = 7 - own_bit;
  const int own_ahead = 0xFF & ~((2 << own_bit) - 1);
  const int opp_ahead = (1 << opp_bit) - 1;
  if ((board.pawn_ranks[me][file] & own_ahead) != 0) return false;
  if ((board.pawn_ranks[opp][file] & opp_ahead) != 0) return false;
  if ((board.pawn_ranks[opp][file - 1] & opp_ahead) != 0) return false;
  if ((board.pawn_ranks[opp][file + 1] & opp_ahead) != 0) return false;
  return true;
}

namespace {

// Castling, en passant and promotions are tried on the board. Kept apart, so
// that the common path carries no undo record and saves no registers.
[[gnu::noinline, gnu::cold]] bool special_move_gives_check(Board& board, Move move) {
  const int me = board.side_to_move;
  const int king = board.piece_list[me ^ 1][0];
  UndoRecord undo;
  board_make_move(board, move, undo);
  const bool check = square_attacked_by(board, king, me);
  board_unmake_move(board, move, undo);
  return check;
}

}  // namespace

bool move_gives_check(Board& board, Move move) {
  if (move_kind(move) != MOVE_KIND_NORMAL) return special_move_gives_check(board, move);
  const int me = board.side_to_move;
  const int king = board.piece_list[me ^ 1][0];
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board.squares[from];
  if ((piece & FLAG_KING) == 0 && man_attacks(board, piece, to, king)) return true;
  // Uncovered check: from lies on a clear line between the king and a line
  // piece of the mover, and the move leaves that line.
  const int step = delta_line_step[delta_index(king, from)];
  if (step == 0) return false;
  if (delta_line_step[delta_index(king, to)] == step) return false;
  int square = king + step;
  while (board.squares[square] == SQUARE_EMPTY) square += step;
  if (square != from) return false;
  square += step;
  while (board.squares[square] == SQUARE_EMPTY) square += step;
  const int behind = board.squares[square];
  return (behind & colour_bit(me)) != 0 && (behind & step_sliders[step + 17]) != 0;
}

int search_child_depth(int depth, Move move, Board& board, bool single_reply, bool pv_node,
                       int height, bool capture_extended, bool& child_capture_extended) {
  bool may_check;
  return search_child_depth(depth, move, board, single_reply, pv_node, height, capture_extended,
                            child_capture_extended, may_check);
}

int search_child_depth(int depth, Move move, Board& board, bool single_reply, bool pv_node,
                       int, bool capture_extended, bool& child_capture_extended, bool& may_check) {
  child_capture_extended = false;
  may_check = true;
  // Only PV nodes extend by the victim.
  const int victim = pv_node ? move_victim(board, move) : SQUARE_EMPTY;
  if (pv_node && victim != SQUARE_EMPTY && (victim & FLAG_PAWN) == 0) {
    // Into a pawn ending or a minimal piece ending: search the capture fully.
    const int a = board.piece_count[WHITE];
    const int b = board.piece_count[BLACK];
    if (a + b == 3 || (a == 3 && b == 2) || (a == 2 && b == 3)) return depth;
  }
  if (single_reply) return depth;
  if (move_gives_check(board, move)) {
    if (pv_node || see_at_least(board, move, EXTENSION_SEE_FLOOR)) return depth;
    return depth - 1;
  }
  may_check = false;
  if (pv_node) {
    if (move_is_passed_pawn_move(board, move)) return depth;
    if (victim != SQUARE_EMPTY && !capture_extended &&
        see_at_least(board, move, EXTENSION_SEE_FLOOR)) {
      child_capture_extended = true;
      return depth;
    }
  }
  return depth - 1;
}

MoveRuleResult search_move_rules(Board& board, Move move, int depth, int node_type, int played,
                                 int alpha, int& best_value, int& new_depth, int history_figure,
                                 MoveRuleState& state, int thread) {
  MoveRuleResult result;
  if (new_depth >= depth) return result;  // extended moves are never pruned or reduced
  const SearchParams& params = search_params[thread];
  const bool null_window = node_type != NODE_PV;
  const bool passed = move_is_passed_pawn_move(board, move);

  // History pruning: quiet moves that seldom cut off, late in a shallow node.
  // The move count is tested first: it spares most moves the division.
  if (null_window && depth <= 6 && !passed && played > depth) {
    const int threshold = 2 * params.history_threshold / (depth + depth % 2);
    if (history_figure < threshold) {
      result.skip = true;
      return result;
    }
  }

  const bool tactical = move_is_tactical(board, move);

  // Futility pruning: a quiet move cannot lift a hopeless static score to alpha.
  if (params.futility && null_window && depth <= 5 && !tactical && !passed) {
    if (!state.fut_known) {
      const int margin = depth == 1 ? params.futility_margin
                                    : params.extended_futility_margin + 100 * (depth % 2);
      state.fut_value = eval_position(board, alpha - margin, alpha, thread) + margin;
      state.fut_known = true;
    }
    if (state.fut_value <= alpha) {
      result.skip = true;
      if (state.fut_value > best_value) {
        best_value = state.fut_value;
        result.raise_best = true;
      }
      return result;
    }
  }

  // Reduction of late moves; captures ahead of the first quiet move keep their depth.
  if (params.history_reduction && played >= 3 && depth >= 3 && !passed) {
    if (state.no_quiet_yet) {
      if (tactical) return result;
      state.no_quiet_yet = false;
    }
    if (null_window || played >= 6) {
      --new_depth;
      result.reduced = true;
    }
  }
  return result;
}

int delta_gain(const Board& board, Move move) {
  constexpr int PROMOTION_GAIN = 900;
  int gain;
  if (move_is_en_passant(move))
    gain = 100;
  else
    gain = piece_trade_value[move_victim(board, move)];
  if (move_is_promotion(move)) gain += PROMOTION_GAIN;
  return gain;
}

bool delta_keeps(Board& board, Move move) {
  const int me = board.side_to_move;
  const int mover = board.squares[move_from(move)];
  const int to = move_to(move);
  const int victim = move_victim(board, move);
  if ((mover & FLAG_PAWN) != 0 && (cell_rank(to) ^ rank_flip[me]) >= 10) return true;
  if (victim != SQUARE_EMPTY) {
    if (piece_kind6[victim] == KIND_QUEEN) return true;
    if ((victim & FLAG_PAWN) != 0 && (cell_rank(to) ^ rank_flip[me]) == 5) return true;
  }
  return move_gives_check(board, move);
}
