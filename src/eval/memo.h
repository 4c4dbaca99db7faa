#pragma once

#include <cstdint>

#include "eval/evaluate.h"

// Scores of recently evaluated positions, one table per search thread. The
// evaluation depends on the position and the weights alone, and the weights
// change only between searches, when every table is forgotten; so a
// remembered score is the score. Each slot keeps what the evaluation had
// worked out when it returned: the first lazy score, then the second, then
// the full score. The search meets the same position again within a node
// (null move, razoring, futility, the quiescence stand-pat) and through
// transpositions.
struct EvalMemo {
  std::uint64_t key;  // position key of the slot's scores
  std::int16_t first;
  std::int16_t second;
  std::int16_t full;
  std::uint8_t known;  // MEMO_* bits; 0 = empty slot
};
static_assert(sizeof(EvalMemo) == 16);

inline constexpr std::uint8_t MEMO_FIRST = 1;   // first lazy score
inline constexpr std::uint8_t MEMO_SECOND = 2;  // second lazy score
inline constexpr std::uint8_t MEMO_FULL = 4;    // full score
inline constexpr std::uint8_t MEMO_FIXED = 8;   // full score, no lazy exit applies

// Few enough to stay in the core's first-level cache (16 KiB): most of the
// answers come from the same node or its near neighbours, and a larger table
// costs every evaluation that misses it a slow load to learn so.
inline constexpr std::uint32_t MEMO_ENTRIES = 1024;

// Each thread's slots; set only while no search runs.
extern EvalMemo* memo_tables[EVAL_THREAD_LIMIT];

inline EvalMemo& memo_slot(int thread_index, std::uint64_t key) {
  return memo_tables[thread_index][key & (MEMO_ENTRIES - 1)];
}

// Tables for the first thread_count threads (through my_malloc), empty.
void memo_tables_allocate(int thread_count);
void memo_tables_free();
// Empties every table: the weights changed.
void memo_tables_forget();
