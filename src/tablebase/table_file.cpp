/*
 * Lays the two encoded sides of a set out as one byte image, and takes such an image apart again
 * without copying its blocks. table_file_write works out the place of every section first, fills
 * header and directory in memory, then appends the blocks. table_file_open checks the same layout
 * and leaves each TableSide pointing into the caller's bytes, which must therefore outlive it.
 * Decoding a block then relies on the offsets and lengths that opening has checked. The checksums
 * of the coded data are not compared at opening, only when a block of the group is decoded with
 * checking.
 */
#include "tablebase/table_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace {

constexpr std::uint8_t MAGIC[8] = {'V', 'o', 'r', 'n', 'T', 'B', 0x1A, '\n'};
constexpr std::size_t NAME_BYTES = 16;
constexpr std::size_t SIDE_BYTES = 64;
// Before the sides come the magic at 0, the version at 8, the flags at 12, the name at 16 and the
// number of positions at 32. Writer and reader both use these places as plain numbers, so a change
// must be made in both.
constexpr std::size_t SIDES_AT = 40;
constexpr std::size_t DIRECTORY_CHECKSUM_AT = SIDES_AT + 2 * SIDE_BYTES;  // 168
constexpr std::size_t HEADER_CHECKSUM_AT = DIRECTORY_CHECKSUM_AT + 8;    // 176
constexpr std::size_t HEADER_BYTES = HEADER_CHECKSUM_AT + 8;             // 184
// The model is handled as one flat row of BitModel words, which needs ValueModel to hold nothing
// else.
constexpr std::size_t MODEL_WORDS = sizeof(ValueModel) / sizeof(BitModel);
constexpr std::size_t MODEL_BYTES = 2 * MODEL_WORDS;
constexpr std::uint32_t MAX_BLOCK_POSITIONS = 1u << 24;

// Built up by shifts from the highest byte down, so neither the byte order of the machine nor the
// alignment of p matters: bytes 01 02 and six zeros give 0x0201, which is 513.
std::uint64_t read64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}
std::uint32_t read16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The put functions overwrite bytes in place and never grow the vector, so it must already reach
// past the last byte written.
void put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The words go out in the order of ValueModel's members, low byte first. Moving or resizing a
// member therefore changes the file format.
void model_to_bytes(const ValueModel& model, std::uint8_t* out) {
  const BitModel* words = reinterpret_cast<const BitModel*>(&model);
  for (std::size_t i = 0; i < MODEL_WORDS; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(words[i]);
    out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
}

// On false the model is left partly filled and must not be used.
bool model_from_bytes(const std::uint8_t* in, ValueModel& model) {
  BitModel* words = reinterpret_cast<BitModel*>(&model);
  for (std::size_t i = 0; i < MODEL_WORDS; ++i) {
    words[i] = static_cast<BitModel>(in[2 * i] | in[2 * i + 1] << 8);
    // A probability of 0 or 1 would make a bit impossible to code.
    if (words[i] == 0 || words[i] >= (1 << PROBABILITY_BITS)) return false;
  }
  return true;
}

// Blocks are short (a few dozen bytes in most five-men files), so the
// block table holds an offset and a checksum for each group of blocks and
// only a length for each block.
constexpr std::uint64_t GROUP_BLOCKS = 16;
// The largest length the two bytes of a block's entry can hold.
constexpr std::uint32_t LONGEST_BLOCK = 0xFFFF;  // bytes

// Rounds up, so a last group may be short: 33 blocks give (33 + 15) / 16 = 3 groups, the third
// with one block.
std::uint64_t group_count(std::uint64_t blocks) { return (blocks + GROUP_BLOCKS - 1) / GROUP_BLOCKS; }

// Bytes of a side's block table: the offsets of the groups and of the end,
// the checksums of the groups, then the lengths of the blocks.
std::uint64_t table_bytes(std::uint64_t blocks) {
  // For 33 blocks in 3 groups this is 8 * 4 + 4 * 3 + 2 * 33 = 110 bytes.
  const std::uint64_t groups = group_count(blocks);
  return 8 * (groups + 1) + 4 * groups + 2 * blocks;
}

}  // namespace

// Leaves out the header, which both sides share: HEADER_BYTES plus this sum for each side is the
// length of the file.
std::uint64_t table_side_bytes(const EncodedSide& side) {
  std::uint64_t bytes = MODEL_BYTES + table_bytes(side.blocks.size());
  for (const auto& block : side.blocks) bytes += block.size();
  return bytes;
}

// Passing one result as the seed of the next call chains several pieces into one checksum, which
// then depends on their order. The size goes into the start value, so a piece that merely gains a
// zero byte at its end still starts from another value.
std::uint64_t table_checksum(const std::uint8_t* bytes, std::size_t size, std::uint64_t seed) {
  // A multiply-and-shift mix over 64-bit words: fast, and enough to catch
  // damage (it guards against accidents, not against forgery).
  std::uint64_t hash = seed ^ (0x9E3779B97F4A7C15ull * (size + 1));
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    hash = (hash ^ read64(bytes + i)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  // The last 0 to 7 bytes form one more little-endian word. With 11 bytes the loop above stops at
  // 8, and bytes 10, 9 and 8 are shifted in here; with none left the word is 0 and is still mixed
  // in.
  std::uint64_t tail = 0;
  for (std::size_t j = size; j > i; --j) tail = tail << 8 | bytes[j - 1];
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 29;
  return hash;
}

std::string table_file_name(const Material& material) {
  return material_name(material) + TABLE_FILE_SUFFIX;
}

// On false, file may be partly filled and only error is of use.
bool table_file_open(const std::uint8_t* bytes, std::size_t size, TableFile& file, std::string& error) {
  file = TableFile{};
  if (size < HEADER_BYTES || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0) {
    error = "not a table file";
    return false;
  }
  // The version is compared before the checksum, so that a file of another version is reported as
  // that and not as damaged.
  if (read32(bytes + 8) != TABLE_FILE_VERSION) {
    error = "table file version " + std::to_string(read32(bytes + 8)) + ", this build reads " +
            std::to_string(TABLE_FILE_VERSION);
    return false;
  }
  // This covers the first 176 bytes, the stored directory checksum among them.
  if (table_checksum(bytes, HEADER_CHECKSUM_AT) != read64(bytes + HEADER_CHECKSUM_AT)) {
    error = "damaged header";
    return false;
  }
  const std::uint32_t flags = read32(bytes + 12);
  // The extra byte stays zero and ends a name that fills all 16 bytes.
  char name[NAME_BYTES + 1] = {};
  std::memcpy(name, bytes + 16, NAME_BYTES);
  const auto material = material_parse(name);
  if (!material || material->men() < 3 || !material_is_canonical(*material) || (flags >> 1) != 0) {
    error = "damaged header";
    return false;
  }
  file.material = *material;
  file.mate_distance = (flags & 1) != 0;
  const TableIndex base = table_index(*material);
  // The stored number of positions must equal the one this build's numbering gives, or the block
  // numbers would not fit the positions looked up.
  if (read64(bytes + 32) != base.size) {
    error = "damaged header";
    return false;
  }
  std::uint64_t directory = 0;
  for (int s = 0; s < 2; ++s) {
    const std::uint8_t* d = bytes + SIDES_AT + s * SIDE_BYTES;
    TableSide& side = file.side[s];
    // Both sides start from the same numbering; only the order of the dimensions is their own.
    side.index = base;
    if (!set_dimension_order(side.index, d)) {
      error = "damaged header";
      return false;
    }
    side.block_positions = read32(d + 4);
    side.block_count = read64(d + 8);
    side.shape.near_stride = read32(d + 16);
    side.shape.far_stride = read32(d + 20);
    side.shape.distances = d[24] != 0;
    side.shape.runs = d[25] != 0;
    if (d[26] > static_cast<std::uint8_t>(TriedMoves::AND_STEPS)) {
      error = "damaged header";
      return false;
    }
    side.tried = static_cast<TriedMoves>(d[26]);
    // Files of earlier builds hold 0 here.
    if (d[27] > 1) {
      error = "damaged header";
      return false;
    }
    side.steps_never_win = d[27] != 0;
    const std::uint64_t model_at = read64(d + 32), table_at = read64(d + 40), data_at = read64(d + 48);
    side.data_size = read64(d + 56);
    // The order of these tests matters. The block count is compared first, so table_bytes is only
    // worked out for a count that fits the set: 100 positions in blocks of 32 need (100 + 31) / 32
    // = 4. Each place is tested against size before it is subtracted, so the unsigned differences
    // cannot wrap.
    if (side.block_positions == 0 || side.block_positions > MAX_BLOCK_POSITIONS ||
        side.block_count != (base.size + side.block_positions - 1) / side.block_positions ||
        side.shape.near_stride > base.size || side.shape.far_stride > base.size ||
        model_at > size || size - model_at < MODEL_BYTES || table_at > size ||
        size - table_at < table_bytes(side.block_count) || data_at > size ||
        size - data_at < side.data_size) {
      error = "damaged or truncated file";
      return false;
    }
    if (!model_from_bytes(bytes + model_at, side.model)) {
      error = "damaged file";
      return false;
    }
    const std::uint64_t groups = group_count(side.block_count);
    side.offsets = bytes + table_at;
    side.checksums = side.offsets + 8 * (groups + 1);
    side.lengths = side.checksums + 4 * groups;
    side.data = bytes + data_at;
    // The running sum takes model and then block table, side 0 before side 1, exactly as the
    // writer does. It is compared only after both sides, so the tests in this loop cannot count on
    // undamaged values.
    directory = table_checksum(bytes + model_at, MODEL_BYTES, directory);
    directory = table_checksum(side.offsets, table_bytes(side.block_count), directory);
    // Each group's blocks fill it exactly.
    std::uint64_t previous = 0;
    // Offsets must start at 0, never fall and end at data_size. Together with the sum of the
    // lengths this puts every block inside the data, which decode_block takes for granted.
    for (std::uint64_t g = 0; g <= groups; ++g) {
      const std::uint64_t offset = read64(side.offsets + 8 * g);
      if (offset < previous || offset > side.data_size || (g == 0 && offset != 0) ||
          (g == groups && offset != side.data_size)) {
        error = "damaged file";
        return false;
      }
      if (g > 0) {
        std::uint64_t filled = 0;
        // Entry g closes group g - 1, so that group's lengths are added up; the minimum cuts a
        // short last group.
        for (std::uint64_t b = (g - 1) * GROUP_BLOCKS; b < std::min(g * GROUP_BLOCKS, side.block_count); ++b)
          filled += read16(side.lengths + 2 * b);
        if (filled != offset - previous) {
          error = "damaged file";
          return false;
        }
      }
      previous = offset;
    }
  }
  // Steps tried on both sides would have a probe try steps for ever.
  if (file.side[0].tried == TriedMoves::AND_STEPS && file.side[1].tried == TriedMoves::AND_STEPS) {
    error = "damaged header";
    return false;
  }
  if (directory != read64(bytes + DIRECTORY_CHECKSUM_AT)) {
    error = "damaged file";
    return false;
  }
  return true;
}

// The block must be below block_count, else the subtraction wraps. With 100 positions in blocks of
// 32, block 3 starts at 96 and holds 4.
std::uint32_t table_block_size(const TableSide& side, std::uint64_t block) {
  const std::uint64_t first = block * side.block_positions;
  const std::uint64_t left = side.index.size - first;
  return static_cast<std::uint32_t>(left < side.block_positions ? left : side.block_positions);
}

namespace {

bool decode_block(const TableSide& side, std::uint64_t block, std::uint8_t* values, std::uint32_t positions,
                  bool check) {
  if (block >= side.block_count) return false;
  const std::uint64_t group = block / GROUP_BLOCKS;
  const std::uint64_t group_begin = read64(side.offsets + 8 * group);
  // The extra entry for the end lets the last group be read like the others.
  const std::uint64_t group_end = read64(side.offsets + 8 * (group + 1));
  // The file keeps the low 32 bits of the checksum. The whole group is summed even when a single
  // block is wanted.
  if (check && static_cast<std::uint32_t>(table_checksum(side.data + group_begin, group_end - group_begin)) !=
                   read32(side.checksums + 4 * group))
    return false;
  std::uint64_t begin = group_begin;
  // Only groups have offsets, so the lengths of the blocks before this one are added up, 15 at
  // most. Block 37 lies in group 2 and starts after blocks 32 to 36.
  for (std::uint64_t b = group * GROUP_BLOCKS; b < block; ++b) begin += read16(side.lengths + 2 * b);
  const std::size_t length = read16(side.lengths + 2 * block);
  // The coder decodes in order: the first positions need none after them.
  return decode_values(side.shape, side.model, side.data + begin, length, values,
                       std::min(positions, table_block_size(side, block)));
}

}  // namespace

bool table_file_block(const TableSide& side, std::uint64_t block, std::uint8_t* values, std::uint32_t positions) {
  return decode_block(side, block, values, positions, true);
}

// Meant for a group that table_file_block has already accepted; here damaged bytes show only if
// the decoder itself rejects them.
bool table_file_block_of_checked_group(const TableSide& side, std::uint64_t block, std::uint8_t* values,
                                       std::uint32_t positions) {
  return decode_block(side, block, values, positions, false);
}

// Groups are numbered from 0 within a side, so a reader's record of good groups must be kept apart
// for each side.
std::uint64_t table_block_group(std::uint64_t block) { return block / GROUP_BLOCKS; }

std::uint64_t table_group_count(const TableSide& side) { return group_count(side.block_count); }

bool table_file_write(const std::string& path, const Material& material, bool mate_distance,
                      const std::array<EncodedSide, 2>& sides, std::string& error) {
  const TableIndex base = table_index(material);
  // The directory: header, the two models, the two block tables; then data.
  std::uint64_t at = HEADER_BYTES;
  // The sections follow each other as model 0, model 1, table 0, table 1, data 0, data 1. With all
  // places known beforehand, the directory can be completed before anything is written.
  std::array<std::uint64_t, 2> model_at{}, table_at{}, data_at{}, data_size{};
  for (int s = 0; s < 2; ++s) {
    model_at[s] = at;
    at += MODEL_BYTES;
  }
  for (int s = 0; s < 2; ++s) {
    table_at[s] = at;
    at += table_bytes(sides[s].blocks.size());
  }
  for (int s = 0; s < 2; ++s) {
    data_at[s] = at;
    for (const auto& block : sides[s].blocks) {
      // Refused before the temporary file is opened, so this failure leaves nothing on the disk.
      if (block.size() > LONGEST_BLOCK) {
        error = path + ": a block of " + std::to_string(block.size()) + " bytes, more than the file format holds";
        return false;
      }
      data_size[s] += block.size();
    }
    at += data_size[s];
  }
  // The first side's data begins where the directory ends. The vector starts as zeros, which pads
  // the name and fills the header bytes that nothing below sets.
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(data_at[0]));
  std::memcpy(directory.data(), MAGIC, sizeof MAGIC);
  put32(directory, 8, TABLE_FILE_VERSION);
  put32(directory, 12, mate_distance ? 1u : 0u);
  const std::string name = material_name(material);
  std::memcpy(directory.data() + 16, name.data(), std::min(name.size(), NAME_BYTES));
  put64(directory, 32, base.size);
  std::uint64_t directory_sum = 0;
  for (int s = 0; s < 2; ++s) {
    const EncodedSide& side = sides[s];
    const std::size_t d = SIDES_AT + s * SIDE_BYTES;
    for (int i = 0; i < TB_MAX_DIMENSIONS; ++i) directory[d + i] = side.order[i];
    put32(directory, d + 4, side.block_positions);
    put64(directory, d + 8, side.blocks.size());
    put32(directory, d + 16, side.shape.near_stride);
    put32(directory, d + 20, side.shape.far_stride);
    directory[d + 24] = side.shape.distances ? 1 : 0;
    directory[d + 25] = side.shape.runs ? 1 : 0;
    directory[d + 26] = static_cast<std::uint8_t>(side.tried);
    directory[d + 27] = side.steps_never_win ? 1 : 0;
    put64(directory, d + 32, model_at[s]);
    put64(directory, d + 40, table_at[s]);
    put64(directory, d + 48, data_at[s]);
    put64(directory, d + 56, data_size[s]);
    model_to_bytes(side.model, directory.data() + model_at[s]);
    const std::uint64_t blocks = side.blocks.size(), groups = group_count(blocks);
    const std::size_t offsets = static_cast<std::size_t>(table_at[s]);
    const std::size_t checksums = offsets + static_cast<std::size_t>(8 * (groups + 1));
    const std::size_t lengths = checksums + static_cast<std::size_t>(4 * groups);
    std::uint64_t offset = 0;
    // The checksum is taken over the group's blocks joined together, as they will lie in the file;
    // chaining one sum per block would give another value than the reader's.
    std::vector<std::uint8_t> group_bytes;
    for (std::uint64_t g = 0; g < groups; ++g) {
      put64(directory, offsets + 8 * g, offset);
      group_bytes.clear();
      for (std::uint64_t b = g * GROUP_BLOCKS; b < std::min(blocks, (g + 1) * GROUP_BLOCKS); ++b) {
        const auto& block = side.blocks[b];
        put16(directory, lengths + 2 * b, static_cast<std::uint32_t>(block.size()));
        group_bytes.insert(group_bytes.end(), block.begin(), block.end());
      }
      put32(directory, checksums + 4 * g,
            static_cast<std::uint32_t>(table_checksum(group_bytes.data(), group_bytes.size())));
      offset += group_bytes.size();
    }
    // The end entry equals data_size, as the reader demands; a side without blocks has just this
    // entry, 0.
    put64(directory, offsets + 8 * groups, offset);
  }
  for (int s = 0; s < 2; ++s) {
    directory_sum = table_checksum(directory.data() + model_at[s], MODEL_BYTES, directory_sum);
    directory_sum = table_checksum(directory.data() + table_at[s], table_bytes(sides[s].blocks.size()),
                                   directory_sum);
  }
  // This must be in place before the next line, since the header checksum covers it.
  put64(directory, DIRECTORY_CHECKSUM_AT, directory_sum);
  put64(directory, HEADER_CHECKSUM_AT, table_checksum(directory.data(), HEADER_CHECKSUM_AT));

  // The temporary file lies beside the final one, so the rename stays within one folder.
  const std::string temporary = path + ".part";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();
  for (int s = 0; s < 2 && written; ++s)
    for (const auto& block : sides[s].blocks)
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
        written = false;
        // This leaves only the inner loop; the outer one ends through its test of written.
        break;
      }
  // Later calls, the closing among them, may overwrite errno, so it is copied after each step.
  const int write_errno = errno;
  written = written && file_sync(out);
  const int sync_errno = errno;
  // Closed even after a failed write, so that the handle is released before the temporary file is
  // removed.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    error = temporary + ": " + std::strerror(!written ? (write_errno ? write_errno : sync_errno) : errno);
    std::remove(temporary.c_str());
    return false;
  }
  std::error_code rename_error;
  // A file already at path is replaced. Failure comes back in rename_error instead of as an
  // exception.
  std::filesystem::rename(temporary, path, rename_error);
  if (rename_error) {
    error = path + ": " + rename_error.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
