#pragma once

// The transposition table, shared by every search thread without locks.
//
// An entry is two 64-bit words: the data word (move, depth, stamp and bound,
// value) and the check word, which holds the key xor the data word. Each word
// is read and written as a whole (relaxed atomics), so an entry torn by two
// threads writing at once fails the key check and is simply a miss.

#include <atomic>
#include <cstdint>

#include "base/thread_spacing.h"

struct Board;

// Data word layout: move bits 0-15, depth (signed) 16-23, stamp << 4 | bound
// 24-31, value (signed) 32-47, spare 48-63.
struct TransEntry {
  std::uint64_t check;  // key ^ data
  std::uint64_t data;
};
static_assert(sizeof(TransEntry) == 16);

inline constexpr int TT_CLUSTER = 4;

// Bound bits of an entry.
inline constexpr int TT_BOUND_NONE = 0;
inline constexpr int TT_BOUND_UPPER = 1;  // the result was below beta
inline constexpr int TT_BOUND_LOWER = 2;  // the result was above alpha
inline constexpr int TT_BOUND_EXACT = 3;

inline constexpr int TT_DEPTH_EMPTY = -128;
inline constexpr int TT_DEPTH_LINE = -127;  // written by tt_store_line

// Score bands that carry a distance from the root.
inline constexpr int TT_MATE_BAND = 29744;  // |v| above: mate scores
inline constexpr int TT_WIN_BAND = 3000;    // 3000 < |v| < 29744: bitbase and recogniser wins

// Entries one search thread took over during the current search. Each
// thread counts on cache lines of its own (only the owner writes them), so a
// store never writes a line that other threads read or write.
struct alignas(THREAD_RECORD_ALIGN) TransUseCount {
  std::atomic<std::int32_t> count{0};
};
inline constexpr int TT_COUNTERS = 16;  // one per search thread

struct TransTable {
  TransEntry* entries = nullptr;
  std::uint32_t entry_count = 0;  // a power of two plus 3
  std::uint32_t index_mask = 0;   // that power of two minus 1
  std::int32_t stamp = 0;         // 0 to 15
  std::int32_t stamp_age[16] = {};
  TransUseCount used[TT_COUNTERS];
};

extern TransTable trans_table;

// What a probe found.
struct TransHit {
  std::uint16_t move;
  std::int32_t depth;
  std::int32_t bound;
  std::int32_t value;  // table form: see score_from_tt
};

// Table sized from the "Hash" option (megabytes, below 4 taken as 16), then cleared.
void tt_allocate(TransTable& table);
// The same for a given number of megabytes.
void tt_allocate_megabytes(TransTable& table, int megabytes);
// Entries of a table of that many megabytes: the largest power of two of
// bytes not above it, in 16-byte entries, plus three so the last cluster of
// four fits.
std::uint32_t tt_entry_count_for(int megabytes);
void tt_release(TransTable& table);
void tt_clear(TransTable& table);
// Advances the stamp; once per search, before any thread searches.
void tt_new_search(TransTable& table);

// Starts loading the key's cluster into the cache, so that a probe a little
// later does not wait for memory. A cluster may straddle two cache lines.
inline void tt_prefetch(const TransTable& table, std::uint64_t key) {
  const TransEntry* cluster = table.entries + (static_cast<std::uint32_t>(key) & table.index_mask);
  __builtin_prefetch(cluster);
  __builtin_prefetch(cluster + TT_CLUSTER - 1);
}

bool tt_probe(const TransTable& table, std::uint64_t key, TransHit& hit);
// thread is the storing search thread (0 to TT_COUNTERS - 1), whose count of
// entries taken over it keeps.
void tt_store(TransTable& table, std::uint64_t key, std::uint16_t move, int depth, int bound,
              int value, int thread = 0);
// Writes a principal variation (ending with 0 or the null move) from its end
// back to the root, so the next iteration meets these moves first.
void tt_store_line(TransTable& table, Board& board, const std::uint16_t* moves, int thread = 0);

// Entries taken over by the current search, all threads together.
std::int32_t tt_used(const TransTable& table);
// Per mille of the table written by the current search ("info hashfull").
double tt_hashfull(const TransTable& table);

// Mate and win scores relative to the node when stored, to the root when read.
constexpr int score_to_tt(int v, int height) {
  if (v > TT_MATE_BAND) return v + height;
  if (v > TT_WIN_BAND && v < TT_MATE_BAND) return v + 40 * height;
  if (v < -TT_MATE_BAND) return v - height;
  if (v < -TT_WIN_BAND && v > -TT_MATE_BAND) return v - 40 * height;
  return v;
}

constexpr int score_from_tt(int v, int height) {
  if (v > TT_MATE_BAND) return v - height;
  if (v > TT_WIN_BAND && v < TT_MATE_BAND) return v - 40 * height;
  if (v < -TT_MATE_BAND) return v + height;
  if (v < -TT_WIN_BAND && v > -TT_MATE_BAND) return v + 40 * height;
  return v;
}
