#pragma once

#include <cstdint>

struct Board;
struct MaterialEntry;

// Pawn shelter, pawn storm and pieces aiming at the king's surroundings, for
// each king whose opponent has a queen and another piece. Opening only.
void eval_king_safety(const Board& board, const MaterialEntry& material, std::int32_t& opening,
                      std::int32_t& endgame);

// The lines a man takes to the king's ring; needs the board tables.
void king_ring_rays_init();
