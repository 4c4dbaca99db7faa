#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// Material outcome of the move for its mover when both sides keep capturing
// on its target with their cheapest man and may stop when going on loses.
// The move need not be legal; the board is not changed.
std::int32_t see_exchange(const Board& board, Move move);
