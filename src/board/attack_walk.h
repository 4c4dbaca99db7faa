#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/tables.h"

// The attack walk: a man of the given code on from attacks to when its kind
// can move along the difference and, for a slider, every square between is
// empty. What stands on to does not matter.
inline bool man_attacks(const Board& board, std::int32_t code, std::int32_t from, std::int32_t to) {
  const std::int32_t entry = delta_index(from, to);
  if (!(code & delta_attackers[entry])) return false;
  if (!(code & FLAG_SLIDER)) return true;
  const std::int32_t step = delta_step[entry];
  for (std::int32_t s = from + step; s != to; s += step)
    if (board.squares[s] != SQUARE_EMPTY) return false;
  return true;
}

// Whether a pawn of the colour stands where it would capture on the square.
inline bool pawn_attacks_square(const Board& board, std::int32_t square, std::int32_t colour) {
  const std::int32_t behind = square - pawn_step[colour];
  return board.squares[behind + 1] == pawn_code[colour] || board.squares[behind - 1] == pawn_code[colour];
}
