#pragma once

#include <cstdint>

struct Board;
struct MaterialEntry;
struct PawnEntry;

// Trapped and blocked bishops, rooks shut in by their own king.
void eval_fixed_patterns(const Board& board, std::int32_t& opening, std::int32_t& endgame);

// Lowers the draw multipliers (White, Black) in known drawish endgames.
void eval_draw_factors(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                       std::int32_t draw_factor[2]);

// True for a position of at most four men that is a known draw. Probes the
// thread's material table.
bool endgame_draw_test(const Board& board, int thread_index);
