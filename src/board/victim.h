#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"

// The man a move takes from its to-square, SQUARE_EMPTY when it takes none
// there. Castling takes nothing: in Chess960 the king's destination may hold
// its own rook, or the king itself, and neither is a victim. (En passant
// takes its pawn beside the to-square, so callers count it by its kind.)
inline std::int32_t move_victim(const Board& board, Move move) {
  const std::int32_t man = board.squares[move_to(move)];
  // Tested only on an occupied square: in standard chess a castling king's
  // destination is always empty, so quiet moves pay nothing for it.
  if (man != SQUARE_EMPTY && move_is_castle(move)) [[unlikely]]
    return SQUARE_EMPTY;
  return man;
}
