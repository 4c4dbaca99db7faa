#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/entry_table.h"
#include "eval/evaluate.h"

// What the material signature alone tells: score, phase, draw multipliers,
// the recogniser number of small endgames and flags read by later terms.
struct MaterialEntry {
  std::uint32_t key_check;      // upper half of the material key; 0 = empty slot
  std::uint8_t recogniser_id;   // 0 = none
  std::uint8_t flags;           // MATERIAL_FLAG_*
  std::uint8_t colour_flags[2];  // COLOUR_FLAG_*, by colour
  std::uint8_t draw_factor[2];   // 0..16, 16 keeps the score
  std::int16_t phase;            // 0 all pieces .. 256 no pieces
  std::int16_t opening;          // White's point of view
  std::int16_t endgame;
};
static_assert(sizeof(MaterialEntry) == 16);

// flags
constexpr std::uint8_t MATERIAL_FLAG_DRAW_RECOGNISER = 1;   // endgame_draw_test may apply
constexpr std::uint8_t MATERIAL_FLAG_BISHOPS_ONLY = 2;      // one bishop each, pawns within 2

// colour_flags of a colour X against Y
constexpr std::uint8_t COLOUR_FLAG_PAWNS_NO_PIECES = 1;    // X: pawns, no N/R/Q
constexpr std::uint8_t COLOUR_FLAG_PAWNS_ONE_BISHOP = 2;   // and at most one bishop, Y has a piece
constexpr std::uint8_t COLOUR_FLAG_KNIGHT_PAWN = 4;        // X: exactly N + P, Y has a piece
constexpr std::uint8_t COLOUR_FLAG_KING_DANGER = 8;        // Y: queen and another piece

// One per search thread, indexed by the material key.
using MaterialTable = EntryTable<MaterialEntry>;
constexpr std::uint32_t MATERIAL_TABLE_ENTRIES = 256;
extern MaterialTable material_tables[EVAL_THREAD_LIMIT];

void material_compute(const Board& board, MaterialEntry& entry);

// The thread's cached entry of the position, computed and stored on a miss.
inline void material_probe(const Board& board, int thread_index, MaterialEntry& entry) {
  entry_table_probe(material_tables[thread_index], board.material_hash_key, entry,
                    [&](MaterialEntry& fresh) { material_compute(board, fresh); });
}
