#pragma once

#include <cstdint>

struct Board;
struct MaterialEntry;
struct PawnEntry;

// Mobility, outposts, open files, seventh rank, queen near the enemy king and
// pieces in the enemy half, weighted by "Piece Activity".
void eval_piece_activity(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                         std::int32_t& opening, std::int32_t& endgame);
