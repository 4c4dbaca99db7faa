#pragma once

#include <cstdint>

// Piece-square values by piece_index12, square index and phase (0 opening,
// 1 endgame), from White's point of view (black entries carry their sign).
// Zero until the evaluation builds it; the board keeps the sums of its men.
extern std::int16_t pst_table[12][64][2];
