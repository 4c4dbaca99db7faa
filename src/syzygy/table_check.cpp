#include "syzygy/table_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// The header is walked as Fathom's loader walks it (init_table with
// init_enc_info, setup_pairs and calc_symLen in its tbprobe.c), so that every
// offset Fathom computes is known to lie within the file before it maps it.
// When the index tables and size tables of the file total at most 64 MiB
// (every set up to 6 men, most of 7), they are read too, and each index
// entry is followed as decompress_pairs follows it through the size table.
// What the blocks hold is not read: a file damaged there alone still passes.

namespace {

constexpr std::uint32_t WDL_MAGIC = 0x5d23e871;
constexpr std::uint32_t DTZ_MAGIC = 0xa50c66d7;
constexpr std::uint64_t CHECKSUM_BYTES = 16;                 // after the last block
constexpr int MAX_MEN = 7;                                   // Fathom's TB_PIECES
constexpr std::uint32_t MAX_SYMBOLS = 4096;                  // Fathom's TB_MAX_SYMS
constexpr std::uint32_t NO_PAIR = 0x0fff;                    // a symbol that stands for itself
constexpr std::uint32_t MAX_SYMBOL_VALUES = 256;             // Fathom keeps a symbol's length in a byte
constexpr std::uint64_t MAX_INDEX = std::uint64_t{1} << 48;  // far above any 7-men set
constexpr std::uint64_t FIRST_READ = std::uint64_t{1} << 16;
constexpr std::uint64_t MAX_TABLE_BYTES = std::uint64_t{64} << 20;  // index and size tables read at most
constexpr std::uint32_t MAX_WDL_VALUE = 4;                          // Fathom returns it less 2

// Piece codes as the files and Fathom store them: P N B R Q K are 1 to 6,
// black's men have 8 added.
constexpr std::string_view PIECE_LETTERS = " PNBRQK";
constexpr std::string_view LETTER_ORDER = "KQRBNP";  // how a side is named
constexpr std::uint8_t PAWN = 1;
constexpr std::uint8_t KING = 6;
constexpr std::uint8_t BLACK = 8;

// Fathom's PawnTwist for its file encoding: the leading pawns' squares.
constexpr std::array<std::uint8_t, 64> PAWN_TWIST = {0,  0,  0,  0, 0, 0,  0,  0,  47, 35, 23, 11, 10, 22, 34, 46,
                                                     45, 33, 21, 9, 8, 20, 32, 44, 43, 31, 19, 7,  6,  18, 30, 42,
                                                     41, 29, 17, 5, 4, 16, 28, 40, 39, 27, 15, 3,  2,  14, 26, 38,
                                                     37, 25, 13, 1, 0, 12, 24, 36, 0,  0,  0,  0,  0,  0,  0,  0};

constexpr std::uint64_t binomial(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  std::uint64_t r = 1;
  for (std::uint64_t i = 0; i < k; i++) r = r * (n - i) / (i + 1);
  return r;
}

// Fathom's PawnFactorFile: placements of the leading pawns whose leading
// pawn stands on the given file (0 to 3, the board mirrored).
constexpr std::uint64_t pawn_factor_file(int pawns, int file) {
  std::uint64_t s = 0;
  for (int j = file * 6; j < file * 6 + 6; j++) s += binomial(PAWN_TWIST[(1 + j % 6) * 8 + j / 6], pawns - 1);
  return s;
}

struct Material {
  std::array<int, 16> count{};  // by piece code
  int men = 0;
  bool has_pawns = false;
  bool kk_enc = false;         // pawnless, and only the kings are alone of their kind
  bool symmetric = false;      // both sides have the same men
  std::array<int, 2> pawns{};  // the leading colour's pawns first, chosen as Fathom does
};

std::optional<Material> parse_material(const std::string& name) {
  const std::size_t v = name.find('v');
  if (v == std::string::npos || name.find('v', v + 1) != std::string::npos) return std::nullopt;
  Material m;
  const std::string_view sides[2] = {std::string_view(name).substr(0, v), std::string_view(name).substr(v + 1)};
  for (int side = 0; side < 2; side++) {
    const std::string_view s = sides[side];
    if (s.empty() || s[0] != 'K') return std::nullopt;
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); i++) {
      const std::size_t rank = LETTER_ORDER.find(s[i]);
      if (rank == std::string_view::npos || rank < last || (i > 0 && rank == 0)) return std::nullopt;
      last = rank;
      const auto code = static_cast<std::uint8_t>(PIECE_LETTERS.find(s[i]) | (side ? BLACK : 0));
      m.count[code]++;
      m.men++;
    }
  }
  if (m.men > MAX_MEN) return std::nullopt;
  m.symmetric = sides[0] == sides[1];
  const int white_pawns = m.count[PAWN];
  const int black_pawns = m.count[PAWN | BLACK];
  m.has_pawns = white_pawns + black_pawns > 0;
  if (m.has_pawns) {
    m.pawns = {white_pawns, black_pawns};
    if (black_pawns && (!white_pawns || white_pawns > black_pawns)) m.pawns = {black_pawns, white_pawns};
  } else {
    m.kk_enc = std::count(m.count.begin(), m.count.end(), 1) == 2;
  }
  return m;
}

std::string piece_name(std::uint8_t code) {
  const char letter = PIECE_LETTERS[code & 7];
  return (code & BLACK) ? std::string(1, static_cast<char>(letter - 'A' + 'a')) : std::string(1, letter);
}

// The file's bytes from its start, read as far as asked and no further: a
// 7-men file is many gigabytes, its header a few kilobytes.
class HeaderBytes {
 public:
  HeaderBytes(const std::string& path, std::uint64_t size) : in_(path, std::ios::binary), size_(size) {}
  bool opened() const { return in_.is_open(); }

  // Whether the bytes before end are read; if not, problem says why.
  bool need(std::uint64_t end) {
    if (end <= bytes_.size()) return true;
    if (end > size_) {
      problem = cut_short(end);
      return false;
    }
    const std::uint64_t have = bytes_.size();
    const std::uint64_t target = std::min(size_, std::max({end, 2 * have, FIRST_READ}));
    bytes_.resize(target);
    in_.seekg(static_cast<std::streamoff>(have));
    in_.read(reinterpret_cast<char*>(bytes_.data() + have), static_cast<std::streamsize>(target - have));
    if (!in_ || static_cast<std::uint64_t>(in_.gcount()) != target - have) {
      bytes_.resize(have);
      problem = "cannot be read";
      return false;
    }
    return true;
  }

  // The n bytes at at, read in one piece past those of the header.
  bool read(std::uint64_t at, std::uint64_t n, std::vector<std::uint8_t>& out) {
    out.resize(n);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
    return in_ && static_cast<std::uint64_t>(in_.gcount()) == n;
  }

  std::string cut_short(std::uint64_t end) const {
    return "cut short: " + std::to_string(size_) + " bytes of at least " + std::to_string(end);
  }

  // Only after need() has covered the bytes.
  std::uint8_t u8(std::uint64_t at) const { return bytes_[at]; }
  std::uint32_t u16(std::uint64_t at) const { return bytes_[at] | (std::uint32_t{bytes_[at + 1]} << 8); }
  std::uint32_t u32(std::uint64_t at) const { return u16(at) | (u16(at + 2) << 16); }

  std::string problem;

 private:
  std::ifstream in_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
};

std::string damaged(const std::string& what) { return "damaged header: " + what; }

// The pieces and order nibbles of one sub-table (init_enc_info): the men must
// be the set's, grouped as Fathom fills them in, so that the index size
// computed from them bounds every index Fathom will compute.
std::string index_size(const HeaderBytes& f, std::uint64_t at, int shift, int file, const Material& m,
                       const std::string& material, std::uint64_t& size) {
  const bool more_pawns = m.has_pawns && m.pawns[1] > 0;
  std::array<std::uint8_t, MAX_MEN> pieces{};
  std::array<int, 16> count{};
  for (int i = 0; i < m.men; i++) {
    const auto code = static_cast<std::uint8_t>((f.u8(at + 1 + more_pawns + i) >> shift) & 0x0f);
    if ((code & 7) < PAWN || (code & 7) > KING) return damaged("piece code " + std::to_string(code));
    if (m.count[code] == 0) return "not a table of " + material + ": it has " + piece_name(code);
    // Fathom fills all men of a kind at once, from the first of them.
    if (count[code] > 0 && pieces[i - 1] != code) return damaged("the " + piece_name(code) + " men are not together");
    pieces[i] = code;
    count[code]++;
  }
  if (count != m.count) return "not a table of " + material + ": the counts of its men differ";

  std::array<int, MAX_MEN + 1> norm{};
  int k = 0;
  if (m.has_pawns) {
    if ((pieces[0] & 7) != PAWN || count[pieces[0]] != m.pawns[0]) return damaged("the leading men are not the pawns");
    k = norm[0] = m.pawns[0];
    if (more_pawns) {
      if ((pieces[k] & 7) != PAWN) return damaged("the second men are not the other pawns");
      norm[k] = m.pawns[1];
      k += norm[k];
    }
  } else if (m.kk_enc) {
    if ((pieces[0] & 7) != KING || (pieces[1] & 7) != KING) return damaged("the leading men are not the kings");
    k = norm[0] = 2;
  } else {
    for (int i = 0; i < 3; i++)
      if (count[pieces[i]] != 1) return damaged("the leading men are not alone of their kind");
    k = norm[0] = 3;
  }
  const int lead = norm[0];
  for (int i = k; i < m.men; i += norm[i])
    for (int j = i; j < m.men && pieces[j] == pieces[i]; j++) norm[i]++;

  const int order = (f.u8(at) >> shift) & 0x0f;
  const int order2 = more_pawns ? (f.u8(at + 1) >> shift) & 0x0f : 0x0f;
  bool lead_placed = false;
  bool second_placed = !more_pawns;
  std::uint64_t total = 1;
  const auto times = [&total](std::uint64_t factor) {
    if (factor == 0 || total > MAX_INDEX / factor) return false;
    total *= factor;
    return true;
  };
  // Fathom's loop: it ends only past both order nibbles, so an order beyond
  // the groups leaves a factor unset and the index size too small.
  int n = 64 - k;
  for (int i = 0; k < m.men || i == order || i == order2; i++) {
    bool ok = true;
    if (i == order) {
      lead_placed = true;
      ok = times(m.has_pawns ? pawn_factor_file(lead, file) : m.kk_enc ? 462 : 31332);
    } else if (i == order2) {
      second_placed = true;
      ok = times(binomial(48 - lead, norm[lead]));
    } else {
      ok = times(binomial(n, norm[k]));
      n -= norm[k];
      k += norm[k];
    }
    if (!ok) return damaged("index size out of range");
  }
  if (!lead_placed || !second_placed) return damaged("order out of range");
  size = total;
  return {};
}

// The pairs of a symbol must name symbols of the table and never lead back
// to the symbol itself: Fathom's calc_symLen recurses through them. The
// largest value a symbol stands for is left in largest.
std::string check_symbol_pairs(const HeaderBytes& f, std::uint64_t at, std::uint32_t symbols,
                               std::uint32_t& largest) {
  enum : std::uint8_t { UNSEEN, OPEN, DONE };
  std::vector<std::uint8_t> state(symbols, UNSEEN);
  std::vector<std::uint32_t> values(symbols, 0);
  const auto halves = [&](std::uint32_t s) {
    const std::uint64_t w = at + 3 * std::uint64_t{s};
    return std::array<std::uint32_t, 2>{((f.u8(w + 1) & 0xfu) << 8) | f.u8(w),
                                        (std::uint32_t{f.u8(w + 2)} << 4) | (f.u8(w + 1) >> 4)};
  };
  for (std::uint32_t s = 0; s < symbols; s++) {
    const auto [left, right] = halves(s);
    if (right != NO_PAIR && (left >= symbols || right >= symbols)) return damaged("symbol pair out of range");
  }
  std::vector<std::uint32_t> stack;
  for (std::uint32_t root = 0; root < symbols; root++) {
    if (state[root] != UNSEEN) continue;
    stack.push_back(root);
    state[root] = OPEN;
    while (!stack.empty()) {
      const std::uint32_t s = stack.back();
      const auto [left, right] = halves(s);
      if (right == NO_PAIR) {
        values[s] = 1;
        const std::uint64_t w = at + 3 * std::uint64_t{s};
        largest = std::max(largest, f.u8(w) + ((f.u8(w + 1) & 0xfu) << 8));
      } else {
        bool waiting = false;
        for (const std::uint32_t half : {left, right}) {
          if (state[half] == OPEN) return damaged("symbol pairs in a cycle");
          if (state[half] == UNSEEN) {
            state[half] = OPEN;
            stack.push_back(half);
            waiting = true;
            break;
          }
        }
        if (waiting) continue;
        values[s] = std::min(values[left] + values[right], MAX_SYMBOL_VALUES + 1);
      }
      if (values[s] > MAX_SYMBOL_VALUES) return damaged("symbol too long");
      state[s] = DONE;
      stack.pop_back();
    }
  }
  return {};
}

// Every code Fathom's decoder can read must give a symbol of the table: it
// picks the length from the bases built of the offsets, then the symbol.
std::string check_codes(const HeaderBytes& f, std::uint64_t offsets, int min_len, int lengths, std::uint32_t symbols) {
  std::vector<std::uint64_t> base(lengths, 0);
  for (int i = lengths - 2; i >= 0; i--)
    base[i] = (base[i + 1] + f.u16(offsets + 2 * i) - f.u16(offsets + 2 * (i + 1))) / 2;
  for (int i = 0; i < lengths; i++) base[i] <<= 64 - (min_len + i);
  std::uint64_t below = std::numeric_limits<std::uint64_t>::max();  // the codes still unclaimed end here
  for (int i = 0; i < lengths; i++) {
    const bool reachable = i == 0 || below > base[i];
    if (reachable) {
      const std::uint64_t last = i == 0 ? below : below - 1;
      const std::uint64_t symbol = f.u16(offsets + 2 * i) + ((last - base[i]) >> (64 - (min_len + i)));
      if (symbol >= symbols) return damaged("code for a symbol out of range");
    }
    below = std::min(below, base[i]);
  }
  return {};
}

struct Sections {
  std::uint8_t flags = 0;
  int idx_bits = 0;
  std::uint64_t positions = 0;
  std::uint64_t real_blocks = 0;
  std::uint64_t blocks = 0;
  std::uint32_t largest_value = 0;  // of a symbol
  std::uint64_t index_at = 0;
  std::uint64_t size_at = 0;
  std::uint64_t index_bytes = 0;
  std::uint64_t size_bytes = 0;
  std::uint64_t data_bytes = 0;
};

// One sub-table's compression header (setup_pairs), read at pos and passed.
std::string read_pairs(HeaderBytes& f, std::uint64_t& pos, std::uint64_t positions, Sections& s) {
  if (!f.need(pos + 2)) return f.problem;
  s.flags = f.u8(pos);
  if (s.flags & 0x80) {  // one value for every position: no sections
    pos += 2;
    return {};
  }
  if (!f.need(pos + 12)) return f.problem;
  const int block_size = f.u8(pos + 1);
  const int idx_bits = f.u8(pos + 2);
  const std::uint64_t real_blocks = f.u32(pos + 4);
  const std::uint64_t blocks = real_blocks + f.u8(pos + 3);
  const int max_len = f.u8(pos + 8);
  const int min_len = f.u8(pos + 9);
  if (block_size >= 32) return damaged("block size " + std::to_string(block_size));
  // Fathom takes a position's place within an index's span as an int.
  if (idx_bits < 1 || idx_bits > 32) return damaged("index bits " + std::to_string(idx_bits));
  if (real_blocks == 0) return damaged("no blocks");
  // Fathom shifts 64-bit bases by 64 less each length.
  if (min_len < 1 || min_len > max_len || max_len > 64)
    return damaged("code lengths " + std::to_string(min_len) + " to " + std::to_string(max_len));
  const int lengths = max_len - min_len + 1;
  const std::uint64_t offsets = pos + 10;
  if (!f.need(offsets + 2 * lengths + 2)) return f.problem;
  const std::uint32_t symbols = f.u16(offsets + 2 * lengths);
  if (symbols == 0 || symbols >= MAX_SYMBOLS) return damaged(std::to_string(symbols) + " symbols");
  const std::uint64_t pairs = offsets + 2 * lengths + 2;
  if (!f.need(pairs + 3 * std::uint64_t{symbols})) return f.problem;
  if (std::string p = check_symbol_pairs(f, pairs, symbols, s.largest_value); !p.empty()) return p;
  if (std::string p = check_codes(f, offsets, min_len, lengths, symbols); !p.empty()) return p;
  pos = pairs + 3 * std::uint64_t{symbols} + (symbols & 1);

  const std::uint64_t indices = (positions + (std::uint64_t{1} << idx_bits) - 1) >> idx_bits;
  s.idx_bits = idx_bits;
  s.positions = positions;
  s.real_blocks = real_blocks;
  s.blocks = blocks;
  s.index_bytes = 6 * indices;
  s.size_bytes = 2 * blocks;
  s.data_bytes = real_blocks << block_size;
  return {};
}

// Each index entry names a block of the sub-table and a place in it, from
// which decompress_pairs walks the size table, forwards or back, to the block
// of a position of the entry's span. The generator makes the blocks hold
// the sub-table's positions and no more, and points each entry at the middle
// of its span (the last entries may name an extra block, whose size the size
// table holds but not its data): then every walk ends at the very position
// sought, in a block that is there.
std::string check_tables(const Sections& s, const std::vector<std::uint8_t>& index,
                         const std::vector<std::uint8_t>& sizes, std::uint64_t index_from,
                         std::uint64_t size_from) {
  const auto u16 = [](const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8);
  };
  // before[b]: the positions of the blocks before block b, the extra blocks
  // at the end of the size table counted too.
  std::vector<std::uint64_t> before(s.blocks + 1, 0);
  for (std::uint64_t b = 0; b < s.blocks; b++)
    before[b + 1] = before[b] + u16(sizes, s.size_at - size_from + 2 * b) + 1;
  if (before[s.real_blocks] != s.positions)
    return "damaged size table: " + std::to_string(before[s.real_blocks]) + " positions of " +
           std::to_string(s.positions);
  const std::uint64_t span = std::uint64_t{1} << s.idx_bits;
  const std::uint64_t half = span / 2;
  const std::uint64_t entries = s.index_bytes / 6;
  for (std::uint64_t i = 0; i < entries; i++) {
    const std::uint64_t at = s.index_at - index_from + 6 * i;
    const std::uint64_t block = u16(index, at) | (std::uint64_t{u16(index, at + 2)} << 16);
    const std::uint64_t offset = u16(index, at + 4);
    const std::uint64_t length = std::min(span, s.positions - i * span);
    // The walk counts in an int, from offset less half.
    if (block > s.blocks || before[block] + offset != i * span + half ||
        offset + length - 1 > std::uint64_t{std::numeric_limits<int>::max()} + half)
      return "damaged index table: entry " + std::to_string(i);
  }
  return {};
}

std::string problem_of(const std::string& path, SyzygyFileKind kind, const std::string& material) {
  const std::optional<Material> set = parse_material(material);
  if (!set) return "not a material set: " + material;
  const Material& m = *set;

  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) return "cannot be read";
  // Fathom's own test, made before it maps a file.
  if (size % 64 != CHECKSUM_BYTES)
    return "cut short: " + std::to_string(size) + " bytes, not 16 more than a multiple of 64";
  HeaderBytes f(path, size);
  if (!f.opened()) return "cannot be read";

  const bool wdl = kind == SyzygyFileKind::WIN_DRAW_LOSS;
  if (!f.need(5)) return f.problem;
  const std::uint32_t magic = f.u32(0);
  if (magic != (wdl ? WDL_MAGIC : DTZ_MAGIC)) return wdl ? "not a win/draw/loss table" : "not a distance-to-zero table";
  const bool split = wdl && (f.u8(4) & 1);  // a sub-table for each side to move
  // The generator writes the number of men and whether there are pawns.
  if (f.u8(4) >> 4 != m.men) return "not a table of " + material + ": " + std::to_string(f.u8(4) >> 4) + " men";
  if (((f.u8(4) & 2) != 0) != m.has_pawns) return "not a table of " + material + ": pawns differ";

  const int tables = m.has_pawns ? 4 : 1;  // pawn sets: one for each file of the leading pawn
  const int sides = split ? 2 : 1;
  const bool more_pawns = m.has_pawns && m.pawns[1] > 0;
  std::uint64_t pos = 5;
  std::array<std::array<std::uint64_t, 2>, 4> positions{};
  for (int t = 0; t < tables; t++) {
    const std::uint64_t bytes = m.men + 1 + more_pawns;
    if (!f.need(pos + bytes)) return f.problem;
    for (int side = 0; side < sides; side++)
      if (std::string p = index_size(f, pos, 4 * side, t, m, material, positions[t][side]); !p.empty()) return p;
    pos += bytes;
  }
  pos += pos & 1;
  // Win/draw/loss files are split unless both sides have the same men:
  // Fathom probes the second sub-table unchecked.
  if (wdl && split == m.symmetric) return damaged(split ? "a sub-table too many" : "a sub-table missing");

  std::array<std::array<Sections, 2>, 4> sections{};
  for (int t = 0; t < tables; t++)
    for (int side = 0; side < sides; side++)
      if (std::string p = read_pairs(f, pos, positions[t][side], sections[t][side]); !p.empty()) return p;

  if (wdl) {
    for (int t = 0; t < tables; t++)
      for (int side = 0; side < sides; side++)
        if (sections[t][side].largest_value > MAX_WDL_VALUE) return damaged("a value beyond loss to win");
  } else {  // the maps from stored values to distances, as init_table passes them
    const std::uint64_t maps = pos;
    for (int t = 0; t < tables; t++) {
      const Sections& s = sections[t][0];
      if (!(s.flags & 2)) continue;  // as Fathom reads them, a constant sub-table too
      const bool wide = s.flags & 16;
      const std::uint64_t width = wide ? 2 : 1;
      pos += wide ? pos & 1 : 0;
      std::uint64_t entries = 0;
      std::uint64_t last_read = 0;
      for (int i = 0; i < 4; i++) {
        if (!f.need(pos + width)) return f.problem;
        const std::uint64_t n = wide ? f.u16(pos) : f.u8(pos);
        // Fathom keeps where a map starts in 16 bits, and reads wide maps
        // in units of two bytes from it.
        const std::uint64_t start = (pos + 1 - maps) & 0xffff;
        last_read = std::max(last_read, maps + width * (start + s.largest_value) + width);
        entries = std::max(entries, n);
        pos += width * (n + 1);
      }
      if (s.largest_value >= entries) return damaged("a value beyond its distance maps");
      if (last_read > size) return damaged("a distance map read beyond the file");
    }
    pos += pos & 1;
  }

  const std::uint64_t index_from = pos;
  for (int t = 0; t < tables; t++)
    for (int side = 0; side < sides; side++) {
      sections[t][side].index_at = pos;
      pos += sections[t][side].index_bytes;
    }
  const std::uint64_t size_from = pos;
  for (int t = 0; t < tables; t++)
    for (int side = 0; side < sides; side++) {
      sections[t][side].size_at = pos;
      pos += sections[t][side].size_bytes;
    }
  const std::uint64_t tables_end = pos;
  for (int t = 0; t < tables; t++)
    for (int side = 0; side < sides; side++) {
      pos = (pos + 63) & ~std::uint64_t{63};
      pos += sections[t][side].data_bytes;
    }
  // The generator pads the last block to a multiple of 64 and adds the
  // checksum: any other size means a header that does not describe the file.
  const std::uint64_t expected = ((pos + 63) & ~std::uint64_t{63}) + CHECKSUM_BYTES;
  if (size < expected) return f.cut_short(expected);
  if (size > expected)
    return damaged("its sections end at " + std::to_string(expected) + " of " + std::to_string(size) + " bytes");

  if (tables_end - index_from > MAX_TABLE_BYTES) return {};  // the header alone, for the largest files
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> sizes;
  if (!f.read(index_from, size_from - index_from, index) || !f.read(size_from, tables_end - size_from, sizes))
    return "cannot be read";
  for (int t = 0; t < tables; t++)
    for (int side = 0; side < sides; side++) {
      const Sections& s = sections[t][side];
      if (s.flags & 0x80) continue;
      if (std::string p = check_tables(s, index, sizes, index_from, size_from); !p.empty()) return p;
    }
  return {};
}

}  // namespace

std::string syzygy_file_problem(const std::string& path, SyzygyFileKind kind, const std::string& material) {
  try {
    return problem_of(path, kind, material);
  } catch (...) {
    return "cannot be read";
  }
}
