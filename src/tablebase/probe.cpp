#include "tablebase/probe.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "tablebase/index.h"

namespace {

// A decoded block takes one slot: a byte a position with distances, two
// bits a position without.
constexpr std::size_t SLOT_BYTES = 1 << 12;
constexpr std::size_t LARGEST_BLOCK = 4 * SLOT_BYTES;
constexpr int WAYS = 8;
constexpr std::size_t KEY_SLOTS = 512;       // more than twice the sets of up to five men

std::size_t key_slot(std::uint32_t key) { return (key * 2654435761u) % KEY_SLOTS; }

}  // namespace

// Decoded blocks, WAYS to a bucket. A slot's version is odd while a thread
// writes it; a reader that sees the version change under it reads again.
struct BlockCache {
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> version{0};
    std::atomic<std::uint32_t> recent{0};
    std::atomic<std::uint64_t> tag{0};  // 0: empty
  };
  std::size_t buckets = 0;
  std::unique_ptr<Slot[]> slots;
  std::unique_ptr<std::uint64_t[]> words;  // SLOT_BYTES of data a slot

  explicit BlockCache(std::size_t bytes) {
    const std::size_t per_slot = SLOT_BYTES + sizeof(Slot);
    buckets = std::max<std::size_t>(1, bytes / per_slot / WAYS);
    slots = std::make_unique<Slot[]>(buckets * WAYS);
    words = std::make_unique<std::uint64_t[]>(buckets * WAYS * (SLOT_BYTES / 8));
  }

  std::uint8_t* data(std::size_t slot) {
    return reinterpret_cast<std::uint8_t*>(words.get() + slot * (SLOT_BYTES / 8));
  }

  // The byte at `offset` of the slot holding the tag's block.
  bool find(std::uint64_t tag, std::uint32_t offset, std::uint8_t& value) {
    const std::size_t bucket = static_cast<std::size_t>((tag * 0x9E3779B97F4A7C15ull) >> 20) % buckets;
    for (int way = 0; way < WAYS; ++way) {
      Slot& slot = slots[bucket * WAYS + way];
      const std::uint32_t before = slot.version.load(std::memory_order_acquire);
      if ((before & 1) || slot.tag.load(std::memory_order_relaxed) != tag) continue;
      const std::uint8_t read =
          std::atomic_ref<std::uint8_t>(data(bucket * WAYS + way)[offset]).load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.version.load(std::memory_order_relaxed) != before) continue;
      if (!slot.recent.load(std::memory_order_relaxed)) slot.recent.store(1, std::memory_order_relaxed);
      value = read;
      return true;
    }
    return false;
  }

  void store(std::uint64_t tag, const std::uint8_t* values, std::uint32_t count) {
    if (count > SLOT_BYTES) return;
    const std::size_t bucket = static_cast<std::size_t>((tag * 0x9E3779B97F4A7C15ull) >> 20) % buckets;
    // A slot not used lately, else the first; the others lose their marks.
    int victim = 0;
    for (int way = 0; way < WAYS; ++way)
      if (!slots[bucket * WAYS + way].recent.load(std::memory_order_relaxed)) {
        victim = way;
        break;
      }
    for (int way = 0; way < WAYS; ++way) slots[bucket * WAYS + way].recent.store(0, std::memory_order_relaxed);
    Slot& slot = slots[bucket * WAYS + victim];
    std::uint32_t version = slot.version.load(std::memory_order_relaxed);
    if ((version & 1) || !slot.version.compare_exchange_strong(version, version + 1, std::memory_order_acq_rel))
      return;  // another thread is writing it: leave it
    std::atomic_thread_fence(std::memory_order_release);
    std::uint64_t* target = words.get() + (bucket * WAYS + victim) * (SLOT_BYTES / 8);
    for (std::uint32_t i = 0; i < (count + 7) / 8; ++i) {
      std::uint64_t word = 0;
      for (int b = 0; b < 8 && 8 * i + b < count; ++b)
        word |= static_cast<std::uint64_t>(values[8 * i + b]) << (8 * b);
      std::atomic_ref<std::uint64_t>(target[i]).store(word, std::memory_order_relaxed);
    }
    slot.tag.store(tag, std::memory_order_relaxed);
    slot.recent.store(1, std::memory_order_relaxed);
    slot.version.store(version + 2, std::memory_order_release);
  }
};

namespace {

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

// Outcome codes packed two bits a position: draw 0, win 1, loss 2.
constexpr std::uint8_t PACKED_CODE[4] = {0, 1, 4, 0};

std::uint8_t packed_of(std::uint8_t code) { return code == 0 ? 0 : (code & 1) ? 1 : 2; }

// The stored code at a position of the set (men in slot order), through the cache.
bool stored_code(TableFolder& folder, LoadedSet& set, std::size_t set_number, const TableMen& slotted,
                 std::uint64_t number, std::uint8_t& code) {
  if (set.refused.load(std::memory_order_relaxed)) return false;
  const TableSide& side = set.table.side[slotted.side];
  const bool packed = !set.table.mate_distance;
  const std::uint64_t block = number / side.block_positions;
  const std::uint32_t offset = static_cast<std::uint32_t>(number % side.block_positions);
  const std::uint64_t tag = (static_cast<std::uint64_t>(set_number + 1) << 40) |
                            static_cast<std::uint64_t>(slotted.side) << 39 | block;
  std::uint8_t byte;
  if (folder.cache->find(tag, packed ? offset / 4 : offset, byte)) {
    code = packed ? PACKED_CODE[(byte >> (2 * (offset % 4))) & 3] : byte;
    return true;
  }
  thread_local std::array<std::uint8_t, LARGEST_BLOCK> decoded;
  if (!table_file_block(side, block, decoded.data())) {
    refuse(folder, set);
    return false;
  }
  const std::uint32_t count = table_block_size(side, block);
  code = decoded[offset];
  if (packed) {
    // In place: byte k of the packed form is made from bytes 4k .. 4k+3.
    for (std::uint32_t k = 0; k < (count + 3) / 4; ++k) {
      std::uint8_t bits = 0;
      for (std::uint32_t j = 0; j < 4 && 4 * k + j < count; ++j)
        bits = static_cast<std::uint8_t>(bits | packed_of(decoded[4 * k + j]) << (2 * j));
      decoded[k] = bits;
    }
    folder.cache->store(tag, decoded.data(), (count + 3) / 4);
  } else {
    folder.cache->store(tag, decoded.data(), count);
  }
  return true;
}

// The result of the set's position for its side to move, the material
// already canonical.
ProbeAnswer probe_canonical(TableFolder& folder, const TableMen& men);

ProbeAnswer probe_any(TableFolder& folder, const TableMen& men) {
  const Material material = material_of(men);
  if (material.men() == 2) return {true, true, {}};
  if (material_is_canonical(material)) return probe_canonical(folder, men);
  return probe_canonical(folder, colours_exchanged(men));
}

// The last answers of a thread, by set, side and number.
struct RememberedAnswers {
  static constexpr std::size_t SIZE = 1 << 13;
  std::uint64_t folder = 0;
  std::array<std::uint64_t, SIZE> key{};
  std::array<std::uint16_t, SIZE> value{};
};

std::atomic<std::uint64_t> folder_identities{0};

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

ProbeAnswer resolve(TableFolder& folder, LoadedSet& set, const TableMen& slotted, std::uint64_t number);

ProbeAnswer probe_canonical(TableFolder& folder, const TableMen& men) {
  LoadedSet* set = set_for(folder, material_of(men));
  if (!set) return {};
  TableMen slotted;
  if (!men_to_slots(set->table.side[0].index, men, slotted)) return {};
  const std::uint64_t number = index_of(set->table.side[slotted.side].index, slotted);
  thread_local RememberedAnswers remembered;
  if (remembered.folder != folder.identity) {
    remembered.key.fill(0);
    remembered.folder = folder.identity;
  }
  const std::uint64_t key = (static_cast<std::uint64_t>(set->number + 1) << 44) |
                            static_cast<std::uint64_t>(slotted.side) << 43 | number;
  const std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 51);
  if (remembered.key[slot] == key) return answer_of(remembered.value[slot]);
  const ProbeAnswer answer = resolve(folder, *set, slotted, number);
  if (answer.found) {
    remembered.key[slot] = key;
    remembered.value[slot] = answer_bits(answer);
  }
  return answer;
}

// The stored code, and where it may have been left to them, the best of
// the moves the prober tries.
ProbeAnswer resolve(TableFolder& folder, LoadedSet& set_loaded, const TableMen& slotted, std::uint64_t number) {
  LoadedSet* set = &set_loaded;
  const std::size_t set_number = set->number;
  std::uint8_t code;
  if (!stored_code(folder, *set, set_number, slotted, number, code)) return {};
  const bool distances = set->table.mate_distance;
  TableResult best = code_result(code);
  if (!distances) best.distance = 0;
  // Nothing beats a win at once (or, without distances, any win).
  if (best.outcome > 0 && (!distances || best.distance == 1)) return {true, distances, best};
  const TriedMoves tried = set->table.side[slotted.side].tried;
  if (tried == TriedMoves::NONE) return {true, distances, best};
  const bool searching = tried == TriedMoves::AND_STEPS;
  TableMoveList moves;
  generate_moves(slotted, moves, MOVES_LEAVING | (searching ? MOVES_PAWN_PUSHES | MOVES_KING_STEPS : 0));
  for (int i = 0; i < moves.count; ++i) {
    const TableMove& move = moves.moves[i];
    const bool leaves = move.captured >= 0 || move.promotion != TB_KING;
    if (!leaves && !searching) continue;
    const TableMen after = leaves ? play_move(slotted, move) : play_quiet(slotted, move);
    ProbeAnswer child = probe_any(folder, after);
    if (!child.found) return {};
    if (move.double_push) {
      // The other side may take en passant: it chooses the better for it.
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
  }
  return {true, distances, best};
}

}  // namespace

TableFolder::TableFolder() = default;
TableFolder::~TableFolder() { folder_close(*this); }

void folder_open(TableFolder& folder, const std::string& path, std::size_t cache_bytes) {
  folder_close(folder);
  folder.identity = ++folder_identities;
  folder.folder = path;
  folder.slot_of_key.assign(KEY_SLOTS, -1);
  folder.cache = std::make_unique<BlockCache>(cache_bytes);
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
  const std::uint32_t largest = set->table.mate_distance ? SLOT_BYTES : LARGEST_BLOCK;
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
  const std::uint32_t key = material_key(set->table.material);
  std::size_t slot = key_slot(key);
  while (folder.slot_of_key[slot] >= 0) slot = (slot + 1) % KEY_SLOTS;
  folder.slot_of_key[slot] = static_cast<std::int16_t>(folder.sets.size());
  set->number = folder.sets.size();
  folder.sets.push_back(std::move(set));
  folder.identity = ++folder_identities;
  return true;
}

void folder_close(TableFolder& folder) {
  for (auto& set : folder.sets) file_unmap(set->mapping);
  folder.sets.clear();
  folder.slot_of_key.clear();
  folder.cache.reset();
  folder.refused_at_open.clear();
  folder.identity = ++folder_identities;
}

bool folder_has(const TableFolder& folder, const Material& material) {
  return set_for(folder, material_canonical(material)) != nullptr;
}

int folder_set_count(const TableFolder& folder) { return static_cast<int>(folder.sets.size()); }

ProbeAnswer folder_probe(TableFolder& folder, const TableMen& men) {
  if (!folder.cache || men.count > TB_MAX_MEN) return {};
  return probe_any(folder, men);
}

bool folder_stored(TableFolder& folder, const TableMen& men, std::uint8_t& code) {
  if (!folder.cache) return false;
  const TableMen canonical = material_is_canonical(material_of(men)) ? men : colours_exchanged(men);
  LoadedSet* set = set_for(folder, material_of(canonical));
  if (!set) return false;
  TableMen slotted;
  if (!men_to_slots(set->table.side[0].index, canonical, slotted)) return false;
  return stored_code(folder, *set, set->number, slotted, index_of(set->table.side[slotted.side].index, slotted), code);
}
