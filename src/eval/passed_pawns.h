#pragma once

#include <cstdint>

struct Board;
struct PawnEntry;

// The opening and endgame amounts of each colour's passed pawns, before the
// "Passed Pawns" weight.
struct PassedPawnScore {
  std::int32_t opening[2];
  std::int32_t endgame[2];
};
void eval_passed_pawns(const Board& board, const PawnEntry& pawns, PassedPawnScore& score);

// By relative rank coordinate (4 = own first rank): 26, 77, 154, 256 on the
// fourth to seventh rank, 0 elsewhere. Filled by pawn_setup.
extern std::int32_t passed_rank_factor[16];
