#include "board/attacks.h"

#include <bit>
#include <utility>

#include "board/attack_walk.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"

namespace {

// Built once per colour: the pawn squares sit at fixed places. The knights
// and the king are found by their reach from the square, the sliders among
// the men on its lines, each tried only for men between it and the square;
// no man of the list is walked, which costs as little with two men as with
// thirty.
template <std::int32_t Colour>
bool attacked_by(const Board& board, std::int32_t square) {
  if (pawn_attacks_square(board, square, Colour)) return true;
  const std::int32_t index = square_to_index[square];
  if (board.men[Colour] &
      ((knight_reach[index] & board.kinds[KIND_KNIGHT]) | (king_reach[index] & board.kinds[KIND_KING])))
    return true;
  const SquareSet sliders = (diagonal_lines[index] & diagonal_sliders(board, Colour)) |
                            (orthogonal_lines[index] & orthogonal_sliders(board, Colour));
  return sliders != 0 && sliders_reaching(sliders, index, occupied_squares(board)) != 0;
}

}  // namespace

bool square_attacked_by(const Board& board, std::int32_t square, std::int32_t colour) {
  return colour == WHITE ? attacked_by<WHITE>(board, square) : attacked_by<BLACK>(board, square);
}

namespace {

// Built once per colour to move, so the pawn tests and the list sit at fixed
// places.
template <std::int32_t Me>
void collect_checkers_of(CheckerSet& checkers, const Board& board) {
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  const std::int32_t king = board.piece_list[me][0];
  std::int32_t count = 0;
  const std::int32_t behind = king - pawn_step[opp];
  for (std::int32_t pawn : {behind + 1, behind - 1})
    if (board.squares[pawn] == pawn_code[opp]) {
      checkers.checker_square[count] = pawn;
      checkers.checker_step[count++] = 0;
    }
  // The knights by their reach from the king, the sliders among the men on
  // its lines with nobody between; the enemy king never gives check. Two
  // pieces found by square go in list order.
  SquareSet found = piece_attackers(board, square_to_index[king], opp);
  if (found != 0) {
    const std::int32_t pieces_from = count;
    const std::ptrdiff_t from_king = DELTA_OFFSET - king;
    // The set-up rejects more than two checkers, so the record cannot overflow.
    for (; found != 0; found &= found - 1) {
      const std::int32_t square = square_from_index[std::countr_zero(found)];
      checkers.checker_square[count] = square;
      checkers.checker_step[count++] =
          board.squares[square] & FLAG_SLIDER ? delta_line_step[square + from_king] : 0;
    }
    if (count - pieces_from == 2 &&
        board.list_index[checkers.checker_square[pieces_from]] > board.list_index[checkers.checker_square[pieces_from + 1]]) {
      std::swap(checkers.checker_square[pieces_from], checkers.checker_square[pieces_from + 1]);
      std::swap(checkers.checker_step[pieces_from], checkers.checker_step[pieces_from + 1]);
    }
  }
  checkers.checker_square[count] = 0;
  checkers.checker_step[count] = 0;
  checkers.count = count;
}

}  // namespace

void board_collect_checkers(CheckerSet& checkers, const Board& board) {
  if (board.side_to_move == WHITE)
    collect_checkers_of<WHITE>(checkers, board);
  else
    collect_checkers_of<BLACK>(checkers, board);
}

std::int32_t board_count_checkers(const Board& board) {
  const std::int32_t me = board.side_to_move, opp = me ^ 1;
  const std::int32_t king = board.piece_list[me][0];
  const std::int32_t behind = king - pawn_step[opp];
  std::int32_t count = (board.squares[behind + 1] == pawn_code[opp]) + (board.squares[behind - 1] == pawn_code[opp]);
  for (const std::int32_t* s = board.piece_list[opp] + 1; *s; ++s)
    count += man_attacks(board, board.squares[*s], *s, king);
  return count;
}

bool square_is_pinned(const Board& board, std::int32_t square, std::int32_t colour) {
  const std::int32_t king = board.piece_list[colour][0];
  const std::int32_t step = delta_line_step[delta_index(square, king)];
  if (step == 0) return false;
  // step points from the square toward the king.
  const SquareSet occupied = occupied_squares(board);
  if (squares_between(square, king, step) & occupied) return false;
  const std::int32_t away = step_direction[17 - step];
  const SquareSet behind = ray_squares[away][square_to_index[square]] & occupied;
  if (behind == 0) return false;
  const std::int32_t code = board.squares[square_from_index[nearest_in(behind, away)]];
  return (code & colour_bit(colour ^ 1)) && (code & step_sliders[step + 17]);
}

bool move_is_playable(Move move, const Board& board) {
  if (move == NO_MOVE || move == PASS_MOVE) return false;
  if (move_kind(move) != MOVE_KIND_NORMAL) {
    MoveList list;
    gen_pseudo_moves(list, board);
    for (std::int32_t i = 0; i < list.size; ++i)
      if (list.moves[i] == move) return true;
    return false;
  }
  const std::int32_t from = move_from(move), to = move_to(move);
  const std::int32_t me = board.side_to_move;
  const std::int32_t code = board.squares[from];
  if (!(code & colour_bit(me)) || (board.squares[to] & colour_bit(me))) return false;
  if (code & FLAG_PAWN) {
    if (square_on_back_rank[to]) return false;
    const std::int32_t d = to - from;
    if (board.squares[to] != SQUARE_EMPTY) return d == pawn_step[me] - 1 || d == pawn_step[me] + 1;
    if (d == pawn_step[me]) return true;
    return d == 2 * pawn_step[me] && (cell_rank(from) ^ rank_flip[me]) == 5 &&
           board.squares[from + pawn_step[me]] == SQUARE_EMPTY;
  }
  return man_attacks(board, code, from, to);
}

namespace {

// Both pawns leave the capturing pawn's rank: the capture is tried on the
// board. Kept apart so the common path carries no undo record.
[[gnu::noinline, gnu::cold]] bool en_passant_keeps_king_safe(Move move, Board& board) {
  const std::int32_t me = board.side_to_move;
  UndoRecord undo;
  board_make_move(board, move, undo);
  const bool safe = !square_attacked_by(board, board.piece_list[me][0], me ^ 1);
  board_unmake_move(board, move, undo);
  return safe;
}

}  // namespace

namespace {

// Built once per colour to move: the king and the pin test's colour bits sit
// at fixed places. is_pinned answers for the mover's square: a walk from it,
// or a bit of the pinned men found once.
template <std::int32_t Me, typename IsPinned>
[[gnu::always_inline]] inline bool keeps_king_safe_with(Move move, Board& board, IsPinned is_pinned) {
  const std::int32_t from = move_from(move), to = move_to(move);
  const std::int32_t king = board.piece_list[Me][0];
  if (move_is_en_passant(move)) return en_passant_keeps_king_safe(move, board);
  if (from == king) return !attacked_by<Me ^ 1>(board, to);
  if (!is_pinned(from)) return true;
  return delta_line_step[delta_index(to, king)] == delta_line_step[delta_index(from, king)];
}

template <std::int32_t Me>
bool keeps_king_safe_of(Move move, Board& board) {
  return keeps_king_safe_with<Me>(move, board, [&](std::int32_t from) { return square_is_pinned(board, from, Me); });
}

template <std::int32_t Me>
bool keeps_king_safe_of(Move move, Board& board, std::uint64_t pinned) {
  return keeps_king_safe_with<Me>(move, board, [&](std::int32_t) { return ((pinned >> move_from_index(move)) & 1) != 0; });
}

template <std::int32_t Me>
std::uint64_t pinned_men_of(const Board& board) {
  const std::int32_t king = board.piece_list[Me][0];
  const std::int32_t king_index = square_to_index[king];
  const SquareSet occupied = occupied_squares(board);
  std::uint64_t pinned = 0;
  for (std::int32_t d = 0; d < DIRECTION_COUNT; ++d) {
    SquareSet line = ray_squares[d][king_index] & occupied;
    if (line == 0) continue;
    const std::int32_t q = nearest_in(line, d);
    const SquareSet first = SquareSet{1} << q;
    if (!(board.men[Me] & first)) continue;
    line ^= first;
    if (line == 0) continue;
    const std::int32_t code = board.squares[square_from_index[nearest_in(line, d)]];
    if ((code & colour_bit(Me ^ 1)) && (code & step_sliders[king_steps[d] + 17])) pinned |= first;
  }
  return pinned;
}

}  // namespace

bool move_keeps_king_safe(Move move, Board& board) {
  return board.side_to_move == WHITE ? keeps_king_safe_of<WHITE>(move, board)
                                     : keeps_king_safe_of<BLACK>(move, board);
}

bool move_keeps_king_safe(Move move, Board& board, std::uint64_t pinned) {
  return board.side_to_move == WHITE ? keeps_king_safe_of<WHITE>(move, board, pinned)
                                     : keeps_king_safe_of<BLACK>(move, board, pinned);
}

std::uint64_t board_pinned_men(const Board& board) {
  return board.side_to_move == WHITE ? pinned_men_of<WHITE>(board) : pinned_men_of<BLACK>(board);
}

bool board_side_mated(const Board& board) {
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  return board_side_mated(board, checkers);
}

bool board_side_mated(const Board& board, const CheckerSet& checkers) {
  if (checkers.count == 0) return false;
  MoveList list;
  return !gen_out_of_check(list, board, checkers, true, true);
}

bool king_cornered(const Board& board, std::int32_t colour) {
  if (board.pawn_count[colour] != 0) return false;
  const std::int32_t king = board.piece_list[colour][0];
  if (king != SQ_A1 && king != SQ_H1 && king != SQ_A8 && king != SQ_H8) return false;
  const std::int32_t other = colour ^ 1;
  for (std::int32_t step : king_steps) {
    const std::int32_t q = king + step;
    const std::int32_t code = board.squares[q];
    if (code != SQUARE_EMPTY && !(code & colour_bit(other))) continue;  // own man or off the board
    if (!square_attacked_by(board, q, other)) return false;
  }
  return true;
}
