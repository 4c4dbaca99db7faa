#pragma once

// The table file of one material set: a header naming the set and its
// version, and for each side to move the dimension order of its numbering,
// the coder's starting probabilities, and the codes in blocks of a fixed
// number of positions, each block coded on its own (value_coder.h) and
// checked by the checksum of its group of blocks. All numbers
// little-endian, so the bytes are the same on every system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/index.h"
#include "tablebase/material.h"
#include "tablebase/value_coder.h"

inline constexpr std::uint32_t TABLE_FILE_VERSION = 3;
inline constexpr const char* TABLE_FILE_SUFFIX = ".vtb";

// "KRBvKR.vtb".
std::string table_file_name(const Material& material);

// Which moves the prober tries at a side's positions, so that the file may
// leave it the positions where one of them is best.
enum class TriedMoves : std::uint8_t {
  NONE = 0,       // every position stored as it is
  LEAVING = 1,    // captures and promotions
  AND_STEPS = 2,  // and the pawn moves and king steps (one side of a file at most)
};

struct TableSide {
  TableIndex index;  // with this side's dimension order
  TriedMoves tried = TriedMoves::LEAVING;
  // With steps tried: a win is always stored or made by a capture or
  // promotion, so a prober holding a draw need try no (more) steps.
  bool steps_never_win = false;
  std::uint32_t block_positions = 0;
  std::uint64_t block_count = 0;
  CoderShape shape;
  ValueModel model;
  // Blocks in groups of 16: an offset into data for each group and one for
  // the end, a checksum for each group, and the length of each block.
  const std::uint8_t* offsets = nullptr;
  const std::uint8_t* checksums = nullptr;
  const std::uint8_t* lengths = nullptr;
  const std::uint8_t* data = nullptr;
  std::uint64_t data_size = 0;
};

struct TableFile {
  Material material;
  bool mate_distance = false;  // codes hold distances to mate, else outcomes only
  std::array<TableSide, 2> side;
};

// Reads the header and directory of a file held in memory (the bytes stay
// the caller's); false with the reason in `error` for a file that is not a
// whole, undamaged table file of this version.
bool table_file_open(const std::uint8_t* bytes, std::size_t size, TableFile& file, std::string& error);

// The number of positions in a block (the last one may be short).
std::uint32_t table_block_size(const TableSide& side, std::uint64_t block);

// Decodes one block into `values` (table_block_size bytes), or only its
// first `positions`; false when its bytes do not match their checksum or do
// not decode.
bool table_file_block(const TableSide& side, std::uint64_t block, std::uint8_t* values,
                      std::uint32_t positions = UINT32_MAX);

// Blocks are checked in groups. A reader that remembers which groups it
// found good may skip their checksums the next time; the group of a block,
// and the number of groups of a side.
std::uint64_t table_block_group(std::uint64_t block);
std::uint64_t table_group_count(const TableSide& side);
bool table_file_block_of_checked_group(const TableSide& side, std::uint64_t block, std::uint8_t* values,
                                       std::uint32_t positions = UINT32_MAX);

// A side ready to be written.
struct EncodedSide {
  TriedMoves tried = TriedMoves::LEAVING;
  bool steps_never_win = false;
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};
  std::uint32_t block_positions = 0;
  CoderShape shape;
  ValueModel model;
  std::vector<std::vector<std::uint8_t>> blocks;
};

// The bytes a side takes in its file.
std::uint64_t table_side_bytes(const EncodedSide& side);

// Writes the file under a temporary name, flushes it to the disk and renames
// it, so that the file is either whole or absent; false with the reason.
bool table_file_write(const std::string& path, const Material& material, bool mate_distance,
                      const std::array<EncodedSide, 2>& sides, std::string& error);

// The 64-bit checksum the files use.
std::uint64_t table_checksum(const std::uint8_t* bytes, std::size_t size, std::uint64_t seed = 0);
