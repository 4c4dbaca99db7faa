#pragma once

// Compression of a sequence of one-byte result codes (result.h): each
// value is coded after the ones before it, from what its neighbours in the
// numbering hold. A neighbour is the position one number back (the last
// group's man one square back), two back, and one and two strides back (the
// men of the groups before it one square back). The outcome is coded first,
// as "same as predicted" and, if not, which of the other two; then, for
// wins and losses when the table stores them, the distance, against the
// distance of the nearest neighbour with the same outcome.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tablebase/range_coder.h"

struct CoderShape {
  std::uint32_t near_stride = 0;  // 0: none
  std::uint32_t far_stride = 0;
  bool distances = true;  // whether wins and losses carry a distance
  // Where every neighbour holds the same code, the number of positions that
  // go on holding it is coded at once (and decoded at once).
  bool runs = false;
};

inline constexpr int OUTCOME_CONTEXTS = 4 * 4 * 4 * 4 * 4;
inline constexpr int DISTANCE_SOURCES = 4;  // left, near, far, none
inline constexpr int GOLOMB_STEPS = 8;
inline constexpr int RUN_STEPS = 16;     // bit lengths of a run, up to 2^15
inline constexpr int RUN_CONTEXTS = 4;   // by the length of the run before

// The probabilities a block's coding starts from; trained for each table.
struct ValueModel {
  std::array<BitModel, OUTCOME_CONTEXTS> same{};
  std::array<BitModel, OUTCOME_CONTEXTS> which{};
  std::array<BitModel, 2 * DISTANCE_SOURCES * 2> equal{};           // [outcome][source][agree]
  std::array<BitModel, 2 * DISTANCE_SOURCES> above{};               // [outcome][source]
  std::array<BitModel, 2 * DISTANCE_SOURCES * 2 * GOLOMB_STEPS> length{};  // [outcome][source][above][step]
  std::array<BitModel, GOLOMB_STEPS * GOLOMB_STEPS> bits{};          // [length][bit]
  std::array<BitModel, 3 * RUN_CONTEXTS * RUN_STEPS> run_length{};   // [class][run before][step]
  std::array<BitModel, (RUN_STEPS + 1) * RUN_STEPS> run_bits{};      // [length][bit]
};

ValueModel value_model_even();  // every probability one half

// What the encoder must store at a position.
enum class Freedom : std::uint8_t {
  EXACT,    // this code
  AT_MOST,  // any code no better for the side to move than this one
  ANY,      // any code (no position)
};

struct ValueTarget {
  std::uint8_t code = 0;
  Freedom freedom = Freedom::EXACT;
};

// Chooses the values to store where the targets leave a choice (the
// cheapest guess from the neighbours), in place of the targets.
void choose_values(const CoderShape& shape, const ValueTarget* targets, std::size_t count,
                   std::uint8_t* values);

// Probabilities that fit these values, coded in blocks of block_positions,
// to start every block of a table.
ValueModel train_model(const CoderShape& shape, const std::uint8_t* values, std::size_t count,
                       std::size_t block_positions);

// The same training a block at a time, in any order and on any threads:
// the counts of each block's coding, summed, make the model.
struct ModelCounts {
  std::vector<std::uint64_t> zeros, ones;  // by slot of the model
};
void count_block(const CoderShape& shape, const std::uint8_t* values, std::size_t count, ModelCounts& counts);
ValueModel model_of_counts(const std::vector<ModelCounts>& parts);

void encode_values(const CoderShape& shape, ValueModel model, const std::uint8_t* values,
                   std::size_t count, std::vector<std::uint8_t>& out);

// False when the bytes ran out before the values did (a damaged block).
bool decode_values(const CoderShape& shape, ValueModel model, const std::uint8_t* data,
                   std::size_t size, std::uint8_t* values, std::size_t count);
