#include "tablebase/probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <system_error>

#include "tablebase/block_cache.h"
#include "tablebase/index.h"

namespace {

constexpr std::uint32_t LARGEST_DISTANCE_BLOCK = 1 << 12;  // positions
constexpr std::size_t KEY_SLOTS = 512;  // more than twice the sets of up to five men

std::size_t key_slot(std::uint32_t key) { return (key * 2654435761u) % KEY_SLOTS; }

LoadedSet* set_for(const TableFolder& folder, const Material& material) {
  if (folder.slot_of_key.empty()) return nullptr;
  const std::uint32_t key = material_key(material);
  for (std::size_t probe = key_slot(key), n = 0; n < KEY_SLOTS; probe = (probe + 1) % KEY_SLOTS, ++n) {
    const int slot = folder.slot_of_key[probe];
    if (slot < 0) return nullptr;
    LoadedSet* set = folder.sets[static_cast<std::size_t>(slot)].get();
    if (set->table.material == material) return set;
  }
  return nullptr;
}

void refuse(TableFolder& folder, LoadedSet& set) {
  bool expected = false;
  if (!set.refused.compare_exchange_strong(expected, true)) return;
  if (folder.on_refused) {
    const std::string message = "endgame table " + set.path + " is damaged and no longer used";
    folder.on_refused(message.c_str());
  }
}

// Where a position of a set is kept: its block's cache tag, and its place
// in the block.
struct BlockPlace {
  std::uint64_t block = 0, tag = 0;
  std::uint32_t offset = 0;
};

BlockPlace block_place(const LoadedSet& set, int side, std::uint64_t number) {
  BlockPlace place;
  const std::uint32_t positions = set.table.side[side].block_positions;
  place.block = number / positions;
  place.offset = static_cast<std::uint32_t>(number % positions);
  place.tag = (static_cast<std::uint64_t>(set.number + 1) << 40) | static_cast<std::uint64_t>(side) << 39 | place.block;
  return place;
}

// The stored code at a position of the set for a side to move, through the cache.
bool stored_code(TableFolder& folder, LoadedSet& set, int side_to_move, const BlockPlace& place, std::uint8_t& code) {
  if (set.refused.load(std::memory_order_relaxed)) return false;
  const CacheFind found = folder.cache->find(place.tag, place.offset, code);
  if (found == CacheFind::FOUND) return true;
  const TableSide& side = set.table.side[side_to_move];
  // A block met for the first time is decoded only as far as the position
  // asked for, as many are never asked again; one asked again past that is
  // decoded whole.
  const std::uint32_t size = table_block_size(side, place.block);
  const std::uint32_t positions = found == CacheFind::SHORT ? size : std::min(size, place.offset + 1);
  // On the stack: thread-local memory of a loaded library is slow to reach.
  std::array<std::uint8_t, CACHE_LARGEST_BLOCK> decoded;
  const std::uint64_t group = table_block_group(place.block);
  std::atomic<std::uint64_t>& checked = set.checked_groups[static_cast<std::size_t>(side_to_move)][group / 64];
  const std::uint64_t bit = std::uint64_t{1} << (group % 64);
  const bool group_good = checked.load(std::memory_order_relaxed) & bit;
  if (group_good ? !table_file_block_of_checked_group(side, place.block, decoded.data(), positions)
                 : !table_file_block(side, place.block, decoded.data(), positions)) {
    refuse(folder, set);
    return false;
  }
  if (!group_good) checked.fetch_or(bit, std::memory_order_relaxed);
  code = decoded[place.offset];
  folder.cache->store(place.tag, decoded.data(), positions, !set.table.mate_distance);
  return true;
}

constexpr int ANSWER_BITS = 12;
constexpr std::uint64_t ANSWER_MASK = (1u << ANSWER_BITS) - 1;

std::uint16_t answer_bits(const ProbeAnswer& answer) {
  return static_cast<std::uint16_t>((answer.mate_distance ? 1 << 11 : 0) | (answer.result.outcome + 1) << 9 |
                                    (answer.result.distance & 0x1FF));
}

ProbeAnswer answer_of(std::uint16_t bits) {
  ProbeAnswer answer;
  answer.found = true;
  answer.mate_distance = (bits >> 11) & 1;
  answer.result.outcome = static_cast<std::int8_t>(((bits >> 9) & 3) - 1);
  answer.result.distance = bits & 0x1FF;
  return answer;
}

struct Located;
ProbeAnswer resolve(TableFolder& folder, const Located& at);

std::atomic<std::uint64_t>& remembered_slot(const TableFolder& folder, std::uint64_t key) {
  return folder.answers[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & folder.answer_mask];
}

// A caller's answers are told from the folder's own by the top bit (the
// folder's keys end below bit 55), the value in the low 16 bits.
constexpr std::uint64_t CALLER_KEY = std::uint64_t{1} << 63;
constexpr int CALLER_VALUE_BITS = 16;
constexpr std::uint64_t CALLER_VALUE_MASK = (std::uint64_t{1} << CALLER_VALUE_BITS) - 1;
constexpr std::uint64_t CALLER_KEY_LIMIT = std::uint64_t{1} << 44;

std::uint64_t caller_key(std::uint64_t key) { return CALLER_KEY | key << CALLER_VALUE_BITS; }

// A position found in its set, its answer not yet looked up: the memory
// that holds the answer is asked for at once, so that the misses of
// several positions overlap.
struct Located {
  LoadedSet* set = nullptr;  // none: no table holds it, or two kings alone
  bool bare_kings = false;
  TableMen slotted;
  BlockPlace place;
  std::uint64_t key = 0;  // of the remembered answer
};

Located locate(TableFolder& folder, const TableMen& men, bool remembered = true) {
  Located at;
  const Material material = material_of(men);
  if (material.men() == 2) {
    at.bare_kings = true;
    return at;
  }
  const bool canonical = material_is_canonical(material);
  const TableMen turned = canonical ? men : colours_exchanged(men);
  LoadedSet* set = set_for(folder, canonical ? material : material_of(turned));
  if (!set) return at;
  if (!men_to_slots(set->table.side[0].index, turned, at.slotted)) return at;
  at.set = set;
  const std::uint64_t number = index_of(set->table.side[at.slotted.side].index, at.slotted);
  at.place = block_place(*set, at.slotted.side, number);
  // Answers are remembered by set, side and number, with the answer in
  // the low bits of the same word.
  at.key = (static_cast<std::uint64_t>(set->number + 1) << 35 | static_cast<std::uint64_t>(at.slotted.side) << 34 |
            number)
           << ANSWER_BITS;
  if (remembered) __builtin_prefetch(&remembered_slot(folder, at.key));
  folder.cache->prefetch(at.place.tag);
  return at;
}

// The answer of a located position, from the remembered answers where
// `remembered`.
ProbeAnswer answer_at(TableFolder& folder, const Located& at, bool remembered = true) {
  if (at.bare_kings) return {true, true, {}};
  if (!at.set) return {};
  if (!remembered) return resolve(folder, at);
  std::atomic<std::uint64_t>& slot = remembered_slot(folder, at.key);
  const std::uint64_t held = slot.load(std::memory_order_relaxed);
  if ((held & ~ANSWER_MASK) == at.key) return answer_of(static_cast<std::uint16_t>(held & ANSWER_MASK));
  const ProbeAnswer answer = resolve(folder, at);
  if (answer.found) slot.store(at.key | answer_bits(answer), std::memory_order_relaxed);
  return answer;
}

ProbeAnswer probe_any(TableFolder& folder, const TableMen& men) { return answer_at(folder, locate(folder, men)); }

// The stored code, and where it may have been left to them, the best of
// the moves the prober tries.
ProbeAnswer resolve(TableFolder& folder, const Located& at) {
  LoadedSet& set = *at.set;
  const TableMen& slotted = at.slotted;
  std::uint8_t code;
  if (!stored_code(folder, set, slotted.side, at.place, code)) return {};
  const bool distances = set.table.mate_distance;
  TableResult best = code_result(code);
  if (!distances) best.distance = 0;
  // Nothing beats a win at once (or, without distances, any win).
  if (best.outcome > 0 && (!distances || best.distance == 1)) return {true, distances, best};
  const TriedMoves tried = set.table.side[slotted.side].tried;
  if (tried == TriedMoves::NONE) return {true, distances, best};
  const bool searching = tried == TriedMoves::AND_STEPS;
  TableMoveList moves;
  generate_moves(slotted, moves, MOVES_LEAVING | (searching ? MOVES_PAWN_PUSHES | MOVES_KING_STEPS : 0));
  const TriedOrder order = tried_order(moves, searching);
  // Where no step stands in for a win, a draw in hand ends the steps.
  const bool draw_ends = searching && !distances && set.table.side[slotted.side].steps_never_win;
  const auto after_move = [&](const TableMove& move) {
    return move_leaves(move) ? play_move(slotted, move) : play_quiet(slotted, move);
  };
  const auto move_at = [&](int k) -> const TableMove& { return moves.moves[order.place[static_cast<std::size_t>(k)]]; };
  // Each next position is found while the answer of this one is fetched.
  Located next;
  if (order.count > 0) next = locate(folder, after_move(move_at(0)));
  for (int k = 0; k < order.count; ++k) {
    if (draw_ends && k >= order.leaving && best.outcome >= 0) break;
    const TableMove& move = move_at(k);
    const Located here = next;
    if (k + 1 < order.count) next = locate(folder, after_move(move_at(k + 1)));
    ProbeAnswer child = answer_at(folder, here);
    if (!child.found) return {};
    if (move.double_push) {
      // The other side may take en passant: it chooses the better for it.
      const TableMen after = after_move(move);
      TableMoveList captures;
      generate_en_passant(after, move.to, captures);
      for (int c = 0; c < captures.count; ++c) {
        ProbeAnswer taken = probe_any(folder, play_move(after, captures.moves[c]));
        if (!taken.found) return {};
        const TableResult for_other = result_before(taken.result);
        if (result_better(for_other, child.result)) child.result = for_other;
      }
    }
    TableResult result = result_before(child.result);
    if (!distances) result.distance = 0;
    if (result_better(result, best)) best = result;
    if (best.outcome > 0 && !distances) return {true, distances, best};  // no move does better
  }
  return {true, distances, best};
}

}  // namespace

TableFolder::TableFolder() = default;
TableFolder::~TableFolder() { folder_close(*this); }

void folder_open(TableFolder& folder, const std::string& path, std::size_t cache_bytes) {
  folder_close(folder);
  folder.folder = path;
  folder.slot_of_key.assign(KEY_SLOTS, -1);
  // A sixteenth of the memory remembers answers, the rest holds blocks.
  const std::size_t answer_count = std::bit_floor(std::max<std::size_t>(1024, cache_bytes / 16 / 8));
  folder.answers = std::make_unique<std::atomic<std::uint64_t>[]>(answer_count);
  folder.answer_mask = answer_count - 1;
  folder.cache = std::make_unique<BlockCache>(cache_bytes - std::min(cache_bytes, answer_count * 8));
  std::error_code error;
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.ends_with(TABLE_FILE_SUFFIX)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    std::string reason;
    if (!folder_add(folder, file, reason)) folder.refused_at_open.push_back(file + ": " + reason);
  }
}

bool folder_add(TableFolder& folder, const std::string& file, std::string& error) {
  if (folder.slot_of_key.empty()) folder.slot_of_key.assign(KEY_SLOTS, -1);
  auto set = std::make_unique<LoadedSet>();
  set->path = file;
  if (!file_map(file.c_str(), set->mapping)) {
    error = "cannot be read";
    return false;
  }
  if (!table_file_open(set->mapping.data, set->mapping.size, set->table, error)) {
    file_unmap(set->mapping);
    return false;
  }
  const std::string expected = table_file_name(set->table.material);
  if (std::filesystem::path(file).filename().string() != expected) {
    error = "holds " + material_name(set->table.material);
    file_unmap(set->mapping);
    return false;
  }
  const std::uint32_t largest = set->table.mate_distance ? LARGEST_DISTANCE_BLOCK : CACHE_LARGEST_BLOCK;
  if (set->table.side[0].block_positions > largest || set->table.side[1].block_positions > largest) {
    error = "blocks too large";
    file_unmap(set->mapping);
    return false;
  }
  if (set_for(folder, set->table.material)) {
    error = "a second file of the set";
    file_unmap(set->mapping);
    return false;
  }
  for (int side = 0; side < 2; ++side)
    set->checked_groups[static_cast<std::size_t>(side)] = std::make_unique<std::atomic<std::uint64_t>[]>(
        (table_group_count(set->table.side[side]) + 63) / 64);
  const std::uint32_t key = material_key(set->table.material);
  std::size_t slot = key_slot(key);
  while (folder.slot_of_key[slot] >= 0) slot = (slot + 1) % KEY_SLOTS;
  folder.slot_of_key[slot] = static_cast<std::int16_t>(folder.sets.size());
  set->number = folder.sets.size();
  // Answers remembered so far stay true: only found answers are kept, and
  // the sets already there keep their numbers.
  folder.sets.push_back(std::move(set));
  return true;
}

void folder_close(TableFolder& folder) {
  for (auto& set : folder.sets) file_unmap(set->mapping);
  folder.sets.clear();
  folder.slot_of_key.clear();
  folder.cache.reset();
  folder.answers.reset();
  folder.answer_mask = 0;
  folder.refused_at_open.clear();
}

void folder_forget_pages(TableFolder& folder) {
  for (const auto& set : folder.sets) file_forget_pages(set->mapping);
}

bool folder_has(const TableFolder& folder, const Material& material) {
  return set_for(folder, material_canonical(material)) != nullptr;
}

int folder_set_count(const TableFolder& folder) { return static_cast<int>(folder.sets.size()); }

ProbeAnswer folder_probe(TableFolder& folder, const TableMen& men) {
  if (!folder.cache || men.count > TB_MAX_MEN) return {};
  return probe_any(folder, men);
}

bool folder_recall_or_probe(TableFolder& folder, std::uint64_t key, const TableMen& men, std::int16_t& value,
                            ProbeAnswer& answer) {
  answer = {};
  if (!folder.cache || men.count > TB_MAX_MEN) return false;
  const bool keyed = key < CALLER_KEY_LIMIT;
  const std::uint64_t wanted = caller_key(key);
  const std::atomic<std::uint64_t>& slot = remembered_slot(folder, wanted);
  if (keyed) __builtin_prefetch(&slot);
  const Located at = locate(folder, men, false);
  if (keyed) {
    const std::uint64_t held = slot.load(std::memory_order_relaxed);
    if ((held & ~CALLER_VALUE_MASK) == wanted) {
      value = static_cast<std::int16_t>(static_cast<std::uint16_t>(held & CALLER_VALUE_MASK));
      return true;
    }
  }
  answer = answer_at(folder, at, false);
  return false;
}

void folder_remember(TableFolder& folder, std::uint64_t key, std::int16_t value) {
  if (!folder.answers || key >= CALLER_KEY_LIMIT) return;
  const std::uint64_t word = caller_key(key);
  remembered_slot(folder, word).store(word | static_cast<std::uint16_t>(value), std::memory_order_relaxed);
}

bool folder_stored(TableFolder& folder, const TableMen& men, std::uint8_t& code) {
  if (!folder.cache) return false;
  const TableMen canonical = material_is_canonical(material_of(men)) ? men : colours_exchanged(men);
  LoadedSet* set = set_for(folder, material_of(canonical));
  if (!set) return false;
  TableMen slotted;
  if (!men_to_slots(set->table.side[0].index, canonical, slotted)) return false;
  return stored_code(folder, *set, slotted.side,
                     block_place(*set, slotted.side, index_of(set->table.side[slotted.side].index, slotted)), code);
}
