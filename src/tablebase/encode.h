#pragma once

// From a generated set to the two sides of its file: where a position's
// best move is one the prober tries by itself, the stored code is free
// (anything no better than the truth). The prober tries the captures and
// promotions of both sides, and where that makes the file clearly smaller
// the pawn moves and king steps of one side; the dimension order that codes
// smallest is chosen for each side; then every block is coded.

#include <array>
#include <cstdint>
#include <functional>

#include "tablebase/generate.h"
#include "tablebase/table_file.h"

// Positions a block of a file holds. The prober decodes a whole block to
// answer one position, and a search of a five-men ending asks about
// positions spread over the set, nearly each in a block not yet decoded.
// Blocks of 1,024 decode about half as many positions in such a search as
// blocks of 6,144, but each block costs bytes for its length and its
// coder's fresh start: a five-men set takes the small blocks where they make
// its file at most twice as large. All sets of up to five men then take
// 355 MiB (392 with small blocks everywhere, 279 with none). Distances to
// mate are costly to decode (a few times the bits of an outcome), and the
// sets that hold them are small: their blocks are smaller still. A search
// of five-men endings with pawns keeps meeting them after captures; with
// 256 positions instead of 1,024 it runs about 7% faster, and the 35 sets
// take 25.9 MB instead of 23.8 (128 is no faster).
inline constexpr std::uint32_t DISTANCE_BLOCK_POSITIONS = 1 << 8;
inline constexpr std::uint32_t OUTCOME_BLOCK_POSITIONS = 6144;
inline constexpr std::uint32_t SMALL_OUTCOME_BLOCK_POSITIONS = 1024;
inline constexpr std::uint64_t SMALL_BLOCKS_MOST_GROWTH = 2;
// Where one side's steps are tried, a win is left to them only where a
// capture or promotion makes it too, so that a probe holding a draw tries
// no more steps, unless that makes the side more than this much larger
// (per cent): so it is in most sets, but not where pawn moves win.
inline constexpr std::uint64_t STEPS_NEVER_WIN_MOST_GROWTH_PERCENT = 3;

struct EncodeProgress {
  std::function<void(double share)> report;  // from the calling thread
  int threads = 1;
};

struct EncodedTable {
  std::array<EncodedSide, 2> sides;
};

EncodedTable encode_set(const GeneratedSet& set, const EncodeProgress& progress);
