#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/entry_table.h"
#include "eval/evaluate.h"

// What the pawn placement alone tells: the structure score and the facts
// later terms read (passed files, pawns at home, a lone pawn file).
struct PawnEntry {
  std::uint32_t key_check;  // upper half of the pawn key; 0 = empty slot
  std::int16_t opening;     // White's point of view
  std::int16_t endgame;
  std::uint8_t flags[2];             // PAWN_FLAG_*, by colour
  std::uint8_t passed_files[2];      // bit 0 = a-file
  std::uint8_t lone_file_square[2];  // most advanced pawn of a lone file, 0 = none
};
static_assert(sizeof(PawnEntry) == 16);

constexpr std::uint8_t PAWN_FLAG_ON_SECOND_RANK = 1;

// One per search thread, indexed by the pawn key.
using PawnTable = EntryTable<PawnEntry>;
constexpr std::uint32_t PAWN_TABLE_ENTRIES = 16384;
extern PawnTable pawn_tables[EVAL_THREAD_LIMIT];

void pawn_compute(const Board& board, PawnEntry& entry);

// The thread's cached entry of the position, computed and stored on a miss.
inline void pawn_probe(const Board& board, int thread_index, PawnEntry& entry) {
  entry_table_probe(pawn_tables[thread_index], board.pawn_hash_key, entry,
                    [&](PawnEntry& fresh) { pawn_compute(board, fresh); });
}
