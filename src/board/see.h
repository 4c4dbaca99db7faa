#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// Material outcome of the move for its mover when both sides keep capturing
// on its target with their cheapest man and may stop when going on loses.
// The move need not be legal; the board is not changed. Castling takes
// nothing, whatever stands on the king's destination.
std::int32_t see_exchange(const Board& board, Move move);

// Whether see_exchange(board, move) >= threshold, often settled before the
// whole exchange is played out.
bool see_at_least(const Board& board, Move move, std::int32_t threshold);
