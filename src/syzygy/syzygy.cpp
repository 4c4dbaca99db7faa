#include "syzygy/syzygy.h"

#include <tbprobe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "syzygy/table_check.h"

namespace {

// A set's men as counts: for each colour, queens, rooks, bishops, knights
// and pawns, three bits each (a set has at most seven men).
using MaterialCounts = std::array<std::array<int, 5>, 2>;
using MaterialKey = std::uint32_t;

constexpr const char MAN_LETTERS[] = "QRBNP";
// The board's kinds in the order of the counts.
constexpr int KINDS[5] = {KIND_QUEEN, KIND_ROOK, KIND_BISHOP, KIND_KNIGHT, KIND_PAWN};
constexpr int MOST_MEN = 7;
constexpr int MOST_NAMED_REFUSALS = 8;

MaterialKey material_key(const MaterialCounts& counts) {
  MaterialKey key = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 0; kind < 5; ++kind) key = key * 8 + static_cast<MaterialKey>(counts[colour][kind]);
  return key;
}

MaterialCounts colours_swapped(const MaterialCounts& counts) { return {counts[1], counts[0]}; }

int men_of(const MaterialCounts& counts) {
  int men = 2;
  for (const auto& side : counts)
    for (int count : side) men += count;
  return men;
}

// "KRPvKR" as counts; false for a name that is no set of up to seven men.
bool material_from_name(const std::string& name, MaterialCounts& counts) {
  counts = {};
  int colour = 0;
  int kings = 0;
  for (char c : name) {
    if (c == 'v') {
      if (++colour > 1) return false;
      continue;
    }
    if (c == 'K') {
      ++kings;
      continue;
    }
    const char* letter = std::char_traits<char>::find(MAN_LETTERS, 5, c);
    if (!letter) return false;
    ++counts[colour][letter - MAN_LETTERS];
  }
  return colour == 1 && kings == 2 && men_of(counts) <= MOST_MEN;
}

struct TableState {
  std::string paths;          // as the option gave them
  std::string folders_found;  // the folders that exist, joined for Fathom
  int sets = 0;
  int largest = 0;
  std::vector<std::string> refused;  // "file: reason"
  std::vector<std::string> missing_folders;
  // Sets whose probes could reach a refused file, both colourings; empty
  // when nothing was refused.
  std::vector<MaterialKey> blocked;
};

TableState state;

// Verdicts found lately, shared by the threads without a lock: Fathom
// decodes a block of its file at every probe, several times the cost of a
// node. A word holds the position key with the verdict (plus 1) in its
// three low bits; the slot is chosen by the key's low bits, so those are
// known from the place.
constexpr int REMEMBERED_BITS = 16;  // 512 KiB, mostly in the second-level cache
std::unique_ptr<std::atomic<std::uint64_t>[]> remembered;
constexpr std::uint64_t REMEMBERED_MASK = (std::uint64_t{1} << REMEMBERED_BITS) - 1;
constexpr std::uint64_t VERDICT_BITS = 7;

MaterialCounts board_counts(const Board& board) {
  MaterialCounts counts;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 0; kind < 5; ++kind) counts[colour][kind] = board.kind_count[KINDS[kind] * 2 + colour];
  return counts;
}

bool material_blocked(const MaterialCounts& counts) {
  if (state.blocked.empty()) return false;
  return std::binary_search(state.blocked.begin(), state.blocked.end(), material_key(counts));
}

// Whether a set, or one its captures and promotions lead to, was refused.
bool reaches_refused(const MaterialCounts& counts, const std::vector<MaterialKey>& refused,
                     std::unordered_map<MaterialKey, bool>& known) {
  const MaterialKey key = material_key(counts);
  if (auto found = known.find(key); found != known.end()) return found->second;
  bool reaches = std::binary_search(refused.begin(), refused.end(), key);
  for (int colour = 0; colour < 2 && !reaches; ++colour) {
    for (int kind = 0; kind < 5 && !reaches; ++kind) {
      if (counts[colour][kind] == 0) continue;
      MaterialCounts less = counts;
      --less[colour][kind];  // captured
      reaches = reaches_refused(less, refused, known);
      if (kind != 4) continue;
      for (int promoted = 0; promoted < 4 && !reaches; ++promoted) {
        MaterialCounts more = less;
        ++more[colour][promoted];
        reaches = reaches_refused(more, refused, known);
        for (int taken = 0; taken < 5 && !reaches; ++taken) {
          if (more[1 - colour][taken] == 0) continue;
          MaterialCounts both = more;
          --both[1 - colour][taken];
          reaches = reaches_refused(both, refused, known);
        }
      }
    }
  }
  known.emplace(key, reaches);
  return reaches;
}

// Every set of up to seven men, counts by colour and kind.
void add_materials(int men_left, int slot, MaterialCounts& counts, std::vector<MaterialCounts>& out) {
  if (slot == 10) {
    out.push_back(counts);
    return;
  }
  for (int n = 0; n <= men_left; ++n) {
    counts[slot / 5][slot % 5] = n;
    add_materials(men_left - n, slot + 1, counts, out);
  }
  counts[slot / 5][slot % 5] = 0;
}

std::vector<MaterialCounts> every_material() {
  std::vector<MaterialCounts> all;
  MaterialCounts counts{};
  add_materials(MOST_MEN - 2, 0, counts, all);
  return all;
}

std::vector<MaterialKey> blocked_sets(std::vector<MaterialKey> refused, const std::vector<MaterialCounts>& all) {
  std::vector<MaterialKey> blocked;
  if (refused.empty()) return blocked;
  std::sort(refused.begin(), refused.end());
  std::unordered_map<MaterialKey, bool> known;
  for (const MaterialCounts& material : all)
    if (reaches_refused(material, refused, known)) blocked.push_back(material_key(material));
  std::sort(blocked.begin(), blocked.end());
  return blocked;
}

struct Bitboards {
  std::uint64_t colour[2] = {};
  std::uint64_t kind[6] = {};  // by KIND_*
  unsigned ep = 0;
  bool white_to_move = true;
};

Bitboards board_bitboards(const Board& board) {
  Bitboards bits;
  for (int colour = 0; colour < 2; ++colour) {
    auto add = [&](std::int32_t cell) {
      const std::uint64_t bit = std::uint64_t{1} << square_to_index[cell];
      bits.colour[colour] |= bit;
      bits.kind[piece_kind6[board.squares[cell]]] |= bit;
    };
    for (int i = 0; i < board.piece_count[colour]; ++i) add(board.piece_list[colour][i]);
    for (int i = 0; i < board.pawn_count[colour]; ++i) add(board.pawn_list[colour][i]);
  }
  bits.ep = board.ep_target != 0 ? static_cast<unsigned>(square_to_index[board.ep_target]) : 0;
  bits.white_to_move = board.side_to_move == WHITE;
  return bits;
}

std::uint64_t attacks_of(int kind, int colour, unsigned square, std::uint64_t occupied) {
  switch (kind) {
    case KIND_PAWN: return tb_pawn_attacks(square, colour == WHITE);
    case KIND_KNIGHT: return tb_knight_attacks(square);
    case KIND_BISHOP: return tb_bishop_attacks(square, occupied);
    case KIND_ROOK: return tb_rook_attacks(square, occupied);
    case KIND_QUEEN: return tb_queen_attacks(square, occupied);
    default: return tb_king_attacks(square);
  }
}

// A position of the set where no man attacks another, white to move. It is
// probed once after opening, on one thread, so that Fathom maps each table
// before the search threads probe at once; without a capture to try, the
// probe reads the set's own table. False when none was found.
bool quiet_position(const MaterialCounts& counts, Bitboards& bits) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL ^ material_key(counts);
  auto next_square = [&](bool pawn) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const unsigned r = static_cast<unsigned>(seed >> 33);
    return pawn ? 8 + r % 48 : r % 64;
  };
  for (int attempt = 0; attempt < 10000; ++attempt) {
    bits = Bitboards{};
    std::uint64_t occupied = 0;
    int men = 0;
    unsigned squares[MOST_MEN];
    int kinds[MOST_MEN];
    int colours[MOST_MEN];
    auto place = [&](int colour, int kind) {
      unsigned square;
      do square = next_square(kind == KIND_PAWN);
      while ((occupied >> square) & 1);
      occupied |= std::uint64_t{1} << square;
      bits.colour[colour] |= std::uint64_t{1} << square;
      bits.kind[kind] |= std::uint64_t{1} << square;
      squares[men] = square;
      kinds[men] = kind;
      colours[men++] = colour;
    };
    for (int colour = 0; colour < 2; ++colour) {
      place(colour, KIND_KING);
      for (int kind = 0; kind < 5; ++kind)
        for (int n = 0; n < counts[colour][kind]; ++n) place(colour, KINDS[kind]);
    }
    bool quiet = true;
    for (int i = 0; i < men && quiet; ++i)
      quiet = (attacks_of(kinds[i], colours[i], squares[i], occupied) & bits.colour[1 - colours[i]]) == 0;
    if (quiet) return true;
  }
  return false;
}

unsigned probe_bits(const Bitboards& bits) {
  return tb_probe_wdl(bits.colour[WHITE], bits.colour[BLACK], bits.kind[KIND_KING], bits.kind[KIND_QUEEN],
                      bits.kind[KIND_ROOK], bits.kind[KIND_BISHOP], bits.kind[KIND_KNIGHT],
                      bits.kind[KIND_PAWN], 0, 0, bits.ep, bits.white_to_move);
}

// Whether the position has been seen before since the last capture or pawn move.
bool repeated_since_zeroing(const Board& board) {
  const int reach = std::min(board.halfmove_clock, board.history_size);
  for (int i = 0; i < reach; ++i) {
    const std::uint64_t key = i == 0 ? board.position_key : board.key_history[board.history_size - i];
    for (int j = i + 1; j <= reach; ++j)
      if (board.key_history[board.history_size - j] == key) return true;
  }
  return false;
}

std::uint16_t engine_move(TbMove move) {
  static constexpr std::uint16_t PROMOTIONS[5] = {0, MOVE_PROMOTE_QUEEN, MOVE_PROMOTE_ROOK,
                                                  MOVE_PROMOTE_BISHOP, MOVE_PROMOTE_KNIGHT};
  const unsigned promotes = TB_MOVE_PROMOTES(move);
  return static_cast<std::uint16_t>(TB_MOVE_FROM(move) * 64 + TB_MOVE_TO(move) +
                                    (promotes < 5 ? PROMOTIONS[promotes] : 0));
}

}  // namespace

void syzygy_open(const char* paths) {
  state = TableState{};
  remembered.reset();
  state.paths = paths ? paths : "";
  std::vector<std::string> folders;
  if (state.paths != "<empty>") {
    std::size_t start = 0;
    while (start <= state.paths.size()) {
      std::size_t end = state.paths.find(PATH_LIST_SEPARATOR, start);
      if (end == std::string::npos) end = state.paths.size();
      if (end > start) folders.push_back(state.paths.substr(start, end - start));
      start = end + 1;
    }
  }

  std::vector<MaterialKey> refused;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      state.missing_folders.push_back(folder);
      continue;
    }
    if (!state.folders_found.empty()) state.folders_found += PATH_LIST_SEPARATOR;
    state.folders_found += folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::filesystem::path& path = entry.path();
      const std::string extension = path.extension().string();
      if (extension != ".rtbw" && extension != ".rtbz") continue;
      MaterialCounts counts;
      const std::string name = path.stem().string();
      if (!material_from_name(name, counts)) continue;
      const SyzygyFileKind kind =
          extension == ".rtbw" ? SyzygyFileKind::WIN_DRAW_LOSS : SyzygyFileKind::DISTANCE_TO_ZERO;
      const std::string problem = syzygy_file_problem(path.string(), kind, name);
      if (problem.empty()) continue;
      state.refused.push_back(path.string() + ": " + problem);
      refused.push_back(material_key(counts));
      refused.push_back(material_key(colours_swapped(counts)));
    }
  }
  const std::vector<MaterialCounts> all = every_material();
  state.blocked = blocked_sets(refused, all);

  // Fathom writes to standard error what is no fault (its unmapping of the
  // tables opened before, files it leaves out itself): the engine's own
  // line on the tables says what counts.
  const int saved = standard_error_mute();
  tb_init(state.folders_found.c_str());
  standard_error_restore(saved);
  if (state.folders_found.empty()) return;

  // Fathom found the files by their names; each set that answers is mapped
  // here, on one thread, and counted.
  for (const MaterialCounts& material : all) {
    if (men_of(material) < 3 || material_blocked(material)) continue;
    // One colouring of each set: the file holds both.
    const MaterialCounts swapped = colours_swapped(material);
    if (material_key(swapped) > material_key(material)) continue;
    Bitboards position;
    if (!quiet_position(material, position) || probe_bits(position) == TB_RESULT_FAILED) continue;
    ++state.sets;
    state.largest = std::max(state.largest, men_of(material));
  }
  if (state.sets > 0) {
    remembered = std::make_unique<std::atomic<std::uint64_t>[]>(REMEMBERED_MASK + 1);
    for (std::uint64_t i = 0; i <= REMEMBERED_MASK; ++i) remembered[i].store(0, std::memory_order_relaxed);
  }
}

void syzygy_describe(char* text, std::size_t size) {
  std::string line;
  if (state.sets > 0) {
    line = "Syzygy tables: " + std::to_string(state.sets) + " sets of up to " + std::to_string(state.largest) +
           " men in " + state.folders_found;
  } else if (state.folders_found.empty() && state.missing_folders.empty()) {
    line = "no Syzygy tables: SyzygyPath is empty";
  } else if (state.folders_found.empty()) {
    line = "no Syzygy tables: folder not found";
  } else {
    line = "no Syzygy tables: no usable table files in " + state.folders_found;
  }
  if (!state.missing_folders.empty()) {
    line += "; not found:";
    for (const std::string& folder : state.missing_folders) line += " " + folder;
  }
  if (!state.refused.empty()) {
    line += "; " + std::to_string(state.refused.size()) + " files left out:";
    for (std::size_t i = 0; i < state.refused.size() && i < MOST_NAMED_REFUSALS; ++i)
      line += (i ? ", " : " ") + state.refused[i];
    if (state.refused.size() > MOST_NAMED_REFUSALS) line += ", ...";
  }
  std::snprintf(text, size, "%s", line.c_str());
}

int syzygy_largest() { return state.largest; }

bool syzygy_probe_verdict(const Board& board, SyzygyVerdict& verdict) {
  if (board.total_count > state.largest || board.castle_rights != 0 || board.halfmove_clock != 0) return false;
  std::atomic<std::uint64_t>& slot = remembered[board.position_key & REMEMBERED_MASK];
  const std::uint64_t word = slot.load(std::memory_order_relaxed);
  if (word != 0 && (word & ~VERDICT_BITS) == (board.position_key & ~VERDICT_BITS)) {
    verdict = static_cast<SyzygyVerdict>(static_cast<int>(word & VERDICT_BITS) - 3);
    return true;
  }
  if (material_blocked(board_counts(board))) return false;
  const unsigned result = probe_bits(board_bitboards(board));
  if (result == TB_RESULT_FAILED) return false;
  verdict = static_cast<SyzygyVerdict>(static_cast<int>(result) - 2);
  slot.store((board.position_key & ~VERDICT_BITS) | (result + 1), std::memory_order_relaxed);
  return true;
}

void syzygy_rank_root(const Board& board, bool fifty_move_rule, SyzygyRootRanks& ranks) {
  ranks.count = 0;
  if (board.total_count > state.largest || board.castle_rights != 0) return;
  if (material_blocked(board_counts(board))) return;
  // Large (about 100 KiB), and used by one thread at a time.
  static TbRootMoves results;
  const Bitboards bits = board_bitboards(board);
  const unsigned clock = static_cast<unsigned>(std::clamp(board.halfmove_clock, 0, 255));
  ranks.from_distances =
      tb_probe_root_dtz(bits.colour[WHITE], bits.colour[BLACK], bits.kind[KIND_KING], bits.kind[KIND_QUEEN],
                        bits.kind[KIND_ROOK], bits.kind[KIND_BISHOP], bits.kind[KIND_KNIGHT],
                        bits.kind[KIND_PAWN], clock, 0, bits.ep, bits.white_to_move,
                        repeated_since_zeroing(board), fifty_move_rule, &results) != 0;
  if (!ranks.from_distances &&
      tb_probe_root_wdl(bits.colour[WHITE], bits.colour[BLACK], bits.kind[KIND_KING], bits.kind[KIND_QUEEN],
                        bits.kind[KIND_ROOK], bits.kind[KIND_BISHOP], bits.kind[KIND_KNIGHT],
                        bits.kind[KIND_PAWN], clock, 0, bits.ep, bits.white_to_move, fifty_move_rule,
                        &results) == 0)
    return;
  const int count = static_cast<int>(std::min<unsigned>(results.size, 256));
  for (int i = 0; i < count; ++i) {
    ranks.moves[i] = engine_move(results.moves[i].move);
    ranks.ranks[i] = results.moves[i].tbRank;
  }
  ranks.count = count;
}
