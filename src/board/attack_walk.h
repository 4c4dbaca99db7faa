#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "board/square_sets.h"
#include "board/tables.h"

// The attack walk: a man of the given code on from attacks to when its kind
// can move along the difference and, for a slider, every square between is
// empty (no man of the square sets stands between). What stands on to
// does not matter.
inline bool man_attacks(const Board& board, std::int32_t code, std::int32_t from, std::int32_t to) {
  const std::int32_t entry = delta_index(from, to);
  if (!(code & delta_attackers[entry])) return false;
  if (!(code & FLAG_SLIDER)) return true;
  return (squares_between(from, to, delta_step[entry]) & occupied_squares(board)) == 0;
}

// The attack walk for a man of the piece lists (never a pawn) over a list
// walk toward one target. Apart from a pawn's, a man attacks along a
// difference exactly when it would along the reversed one, so the table is
// read at the difference from the target: the caller computes from_target =
// DELTA_OFFSET - target once, and each man costs one add to its cell.
// The code may also be that of a man that would stand on from.
inline bool piece_attacks(const Board& board, std::int32_t code, std::ptrdiff_t from, std::int32_t to,
                          std::ptrdiff_t from_target) {
  if (!(code & delta_attackers[from + from_target])) return false;
  if (!(code & FLAG_SLIDER)) return true;
  const std::int32_t step = -delta_step[from + from_target];
  return (squares_between(static_cast<std::int32_t>(from), to, step) & occupied_squares(board)) == 0;
}

inline bool piece_attacks(const Board& board, std::ptrdiff_t from, std::int32_t to, std::ptrdiff_t from_target) {
  return piece_attacks(board, board.squares[from], from, to, from_target);
}

// Whether a pawn of the colour stands where it would capture on the square.
inline bool pawn_attacks_square(const Board& board, std::int32_t square, std::int32_t colour) {
  const std::int32_t behind = square - pawn_step[colour];
  return board.squares[behind + 1] == pawn_code[colour] || board.squares[behind - 1] == pawn_code[colour];
}

// The square sets of a colour's sliders that move along diagonals, and along
// rows and files: its bishops and queens, its rooks and queens.
inline SquareSet diagonal_sliders(const Board& board, std::int32_t colour) {
  return board.men[colour] & (board.kinds[KIND_BISHOP] | board.kinds[KIND_QUEEN]);
}
inline SquareSet orthogonal_sliders(const Board& board, std::int32_t colour) {
  return board.men[colour] & (board.kinds[KIND_ROOK] | board.kinds[KIND_QUEEN]);
}

// The colour's knights, bishops, rooks and queens that attack the square (by
// its index), read from the kind sets: the knights by their reach, the
// sliders on its lines with nobody between.
inline SquareSet piece_attackers(const Board& board, std::int32_t index, std::int32_t colour) {
  const SquareSet lined = (diagonal_lines[index] & diagonal_sliders(board, colour)) |
                          (orthogonal_lines[index] & orthogonal_sliders(board, colour));
  return (knight_reach[index] & board.kinds[KIND_KNIGHT] & board.men[colour]) |
         sliders_reaching(lined, index, occupied_squares(board));
}
