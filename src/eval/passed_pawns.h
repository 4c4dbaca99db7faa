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
// Without endgame_needed (the game phase gives the endgame score no weight)
// each pawn's endgame amount is its fixed 20 alone, which spares the
// exchange test on the square in front.
void eval_passed_pawns(const Board& board, const PawnEntry& pawns, PassedPawnScore& score,
                       bool endgame_needed = true);

// By relative rank coordinate (4 = own first rank): 26, 77, 154, 256 on the
// fourth to seventh rank, 0 elsewhere. Filled by pawn_setup.
extern std::int32_t passed_rank_factor[16];
