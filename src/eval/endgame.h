#pragma once

#include <cstdint>

#include "board/tables.h"
#include "eval/material.h"

struct Board;
struct PawnEntry;

// Trapped and blocked bishops, rooks shut in by their own king.
void eval_fixed_patterns(const Board& board, std::int32_t& opening, std::int32_t& endgame);

// Can eval_draw_factors lower anything? Most positions carry none of its
// endgame flags and no recogniser, and so keep their multipliers.
inline bool draw_factors_may_drop(const MaterialEntry& material) {
  constexpr int ENDGAME_FLAGS = COLOUR_FLAG_PAWNS_NO_PIECES | COLOUR_FLAG_PAWNS_ONE_BISHOP | COLOUR_FLAG_KNIGHT_PAWN;
  return ((material.colour_flags[WHITE] | material.colour_flags[BLACK]) & ENDGAME_FLAGS) != 0 ||
         material.recogniser_id != 0;
}

// Lowers the draw multipliers (White, Black) in known drawish endgames.
void eval_draw_factors(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                       std::int32_t draw_factor[2]);

// True for a position of at most four men that is a known draw. Probes the
// thread's material table.
bool endgame_draw_test(const Board& board, int thread_index);
