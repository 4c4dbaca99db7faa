// Fuzz target: the endgame table file reader on arbitrary bytes.
//
// The first byte chooses what the rest is:
// - even: a whole table file. A file the reader accepts has every block of
//   both sides decoded; a block may be refused (checksum, coding), but
//   nothing may crash, hang or read outside the input. The decoding work of
//   one input is bounded, since a small file may claim many positions.
// - odd: the coded bytes of one block, decoded straight, past the checksum
//   that would refuse nearly every mutated block of a file (a file made to
//   deceive carries matching checksums): a coder shape and a count from the
//   next bytes, the probabilities all one half. The decoder must write
//   every one of the count of values and no more, or refuse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fatal_trap.h"
#include "tablebase/table_file.h"
#include "tablebase/value_coder.h"

namespace {

// Positions decoded for one input at most: a few blocks of the largest kind.
constexpr std::uint64_t MAX_DECODED_POSITIONS = std::uint64_t{1} << 22;

// Bytes before the coded block in the odd mode: two strides, the flags and
// the count.
constexpr std::size_t BLOCK_HEADER_BYTES = 2 + 2 + 1 + 2;

void decode_one_block(const std::uint8_t* data, std::size_t size) {
  if (size < BLOCK_HEADER_BYTES) return;
  CoderShape shape;
  shape.near_stride = data[0] | data[1] << 8;
  shape.far_stride = data[2] | data[3] << 8;
  shape.distances = (data[4] & 1) != 0;
  shape.runs = (data[4] & 2) != 0;
  const std::size_t count = 1 + (data[5] | data[6] << 8);
  // Exact lengths on the heap: a write or read past either end is a report.
  const std::vector<std::uint8_t> coded(data + BLOCK_HEADER_BYTES, data + size);
  // Decoded over two different fillings, the values must come out the same:
  // every one written, none read back from the buffer's old contents.
  std::vector<std::uint8_t> first(count, 0x00), second(count, 0xFF);
  const bool decoded = decode_values(shape, value_model_even(), coded.data(), coded.size(), first.data(), count);
  if (decode_values(shape, value_model_even(), coded.data(), coded.size(), second.data(), count) != decoded)
    fuzz_fail("the same block decodes once and is refused once");
  if (!decoded) return;
  for (std::size_t i = 0; i < count; ++i)
    if (first[i] != second[i]) fuzz_fail("value %zu of %zu not written by the decoder", i, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t input_size) {
  if (input_size == 0) return 0;
  if (input[0] & 1) {
    decode_one_block(input + 1, input_size - 1);
    return 0;
  }
  // A copy of exactly the file's length, so that any read past the end is
  // a sanitizer report.
  const std::vector<std::uint8_t> bytes(input + 1, input + input_size);
  TableFile file;
  std::string error;
  if (!table_file_open(bytes.data(), bytes.size(), file, error)) {
    if (error.empty()) fuzz_fail("a refused file without a reason");
    return 0;
  }
  static std::vector<std::uint8_t> values;
  std::uint64_t decoded = 0;
  for (const TableSide& side : file.side) {
    if (side.block_count == 0) fuzz_fail("an accepted side without blocks");
    for (std::uint64_t block = 0; block < side.block_count; ++block) {
      const std::uint32_t count = table_block_size(side, block);
      if (count == 0 || count > side.block_positions)
        fuzz_fail("block %llu of %u positions, the side's blocks hold %u",
                  static_cast<unsigned long long>(block), count, side.block_positions);
      decoded += count;
      if (decoded > MAX_DECODED_POSITIONS) return 0;
      values.assign(count, 0);
      table_file_block(side, block, values.data());
    }
    std::uint8_t unused = 0;
    if (table_file_block(side, side.block_count, &unused)) fuzz_fail("a block past the last one decodes");
  }
  return 0;
}
