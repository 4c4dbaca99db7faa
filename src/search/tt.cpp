#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "base/io.h"
#include "base/options.h"
#include "platform/memory.h"

TransTable trans_table;

namespace {

constexpr std::uint64_t MEBIBYTE = 1048576;

// Entries are plain words in the table's memory; every access goes through
// atomic_ref so concurrent readers and writers see whole words.
std::uint64_t load_word(const std::uint64_t& word) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(word))
      .load(std::memory_order_relaxed);
}

void store_word(std::uint64_t& word, std::uint64_t value) {
  std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_relaxed);
}

// The fields of a data word.
struct EntryData {
  std::uint16_t move;
  std::int32_t depth;
  std::int32_t stamp;
  std::int32_t bound;
  std::int32_t value;
};

EntryData unpack(std::uint64_t data) {
  EntryData d{};
  d.move = static_cast<std::uint16_t>(data);
  d.depth = static_cast<std::int8_t>(data >> 16);
  std::uint32_t stamp_bound = static_cast<std::uint8_t>(data >> 24);
  d.stamp = static_cast<std::int32_t>(stamp_bound >> 4);
  d.bound = static_cast<std::int32_t>(stamp_bound & 3);
  d.value = static_cast<std::int16_t>(data >> 32);
  return d;
}

std::uint64_t pack(const EntryData& d) {
  std::uint64_t stamp_bound = (static_cast<std::uint64_t>(d.stamp & 15) << 4) | (d.bound & 3);
  return static_cast<std::uint64_t>(d.move) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(d.depth)) << 16) |
         (stamp_bound << 24) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(d.value)) << 32);
}

constexpr EntryData EMPTY_ENTRY = {0, TT_DEPTH_EMPTY, 0, TT_BOUND_NONE, 0};

void write_entry(TransEntry& entry, std::uint64_t key, const EntryData& d) {
  std::uint64_t data = pack(d);
  store_word(entry.data, data);
  store_word(entry.check, key ^ data);
}

// An entry found holding the key takes its new data. Left alone when the data
// is what it holds already (another thread stored the same result, or the
// stamp and move were current): a store would only take the line from the
// other cores that read it.
void rewrite_entry(TransEntry& entry, std::uint64_t key, const EntryData& d) {
  const std::uint64_t data = pack(d);
  if (data == load_word(entry.data)) return;
  store_word(entry.data, data);
  store_word(entry.check, key ^ data);
}

// The entry of the cluster holding key, or nullptr; its data in `found`.
TransEntry* find_in_cluster(TransEntry* cluster, std::uint64_t key, EntryData& found) {
  for (int i = 0; i < TT_CLUSTER; ++i) {
    std::uint64_t data = load_word(cluster[i].data);
    if ((load_word(cluster[i].check) ^ data) == key) {
      found = unpack(data);
      return &cluster[i];
    }
  }
  return nullptr;
}

// The entry to overwrite: oldest first, then shallowest, then the smaller
// bound; the earliest of equals.
TransEntry* choose_victim(TransTable& table, TransEntry* cluster, EntryData& victim_data) {
  auto replacement_score = [&](const EntryData& d) {
    return table.stamp_age[d.stamp] * 1024 - d.bound - 4 * d.depth;
  };
  TransEntry* victim = &cluster[0];
  victim_data = unpack(load_word(cluster[0].data));
  int best_score = replacement_score(victim_data);
  for (int i = 1; i < TT_CLUSTER; ++i) {
    EntryData d = unpack(load_word(cluster[i].data));
    int score = replacement_score(d);
    if (score > best_score) {
      victim = &cluster[i];
      best_score = score;
      victim_data = d;
    }
  }
  return victim;
}

// Only the owning thread writes its count: a plain load and store, no locked add.
void count_used(TransTable& table, int thread) {
  std::atomic<std::int32_t>& count = table.used[thread].count;
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void clear_used(TransTable& table) {
  for (TransUseCount& used : table.used) used.count.store(0, std::memory_order_relaxed);
}

TransEntry* cluster_of(const TransTable& table, std::uint64_t key) {
  return table.entries + (static_cast<std::uint32_t>(key) & table.index_mask);
}

void rebuild_ages(TransTable& table) {
  for (int d = 0; d < 16; ++d) table.stamp_age[d] = (table.stamp - d + 16) % 16;
}

// One move of a principal variation: like a store of depth -127 without a
// value, but a real search result at the same key keeps everything except
// its stamp (and gains the move if it had none).
void store_line_move(TransTable& table, std::uint64_t key, std::uint16_t move, int thread) {
  TransEntry* cluster = cluster_of(table, key);
  EntryData d{};
  if (TransEntry* entry = find_in_cluster(cluster, key, d)) {
    if (d.stamp != table.stamp) count_used(table, thread);
    if (d.depth > TT_DEPTH_LINE) {
      if (d.move == 0) d.move = move;
    } else {
      if (move != 0) d.move = move;
      d.depth = TT_DEPTH_LINE;
      d.bound = TT_BOUND_NONE;
      d.value = -30000;
    }
    d.stamp = table.stamp;
    rewrite_entry(*entry, key, d);
    return;
  }
  TransEntry* victim = choose_victim(table, cluster, d);
  if (d.stamp != table.stamp) count_used(table, thread);
  write_entry(*victim, key, {move, TT_DEPTH_LINE, table.stamp, TT_BOUND_NONE, -30000});
}

void store_line_from(TransTable& table, Board& board, const std::uint16_t* moves, int thread) {
  Move move = moves[0];
  if (move == NO_MOVE || move == PASS_MOVE) return;
  UndoRecord undo;
  board_make_move(board, move, undo);
  store_line_from(table, board, moves + 1, thread);
  board_unmake_move(board, move, undo);
  store_line_move(table, board.position_key, move, thread);
}

}  // namespace

std::uint32_t tt_entry_count_for(int megabytes) {
  if (megabytes < 4) megabytes = 16;
  // The option stores any text; above its maximum the entry count would no
  // longer fit its 32-bit index.
  if (megabytes > 1024) megabytes = 1024;
  std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) * MEBIBYTE;
  std::uint64_t power = 1;
  while (power <= bytes) power <<= 1;  // strictly greater
  return static_cast<std::uint32_t>(power / 32 + 3);
}

void tt_allocate_megabytes(TransTable& table, int megabytes) {
  std::uint32_t count = tt_entry_count_for(megabytes);
  void* memory = large_memory_allocate(std::size_t{count} * sizeof(TransEntry));
  if (!memory) fatal_error("tt_allocate(): %s\n", std::strerror(ENOMEM));
  table.entries = static_cast<TransEntry*>(memory);
  table.entry_count = count;
  table.index_mask = count - 3 - 1;
  tt_clear(table);
}

void tt_allocate(TransTable& table) { tt_allocate_megabytes(table, option_int("Hash")); }

void tt_release(TransTable& table) {
  large_memory_release(table.entries);
  table.entries = nullptr;
  table.entry_count = 0;
  table.index_mask = 0;
}

void tt_clear(TransTable& table) {
  table.stamp = 0;
  rebuild_ages(table);
  clear_used(table);
  // No search runs while the table is cleared, so plain stores serve; the
  // compiler widens them. An empty entry's check word is its data (key 0).
  const std::uint64_t empty = pack(EMPTY_ENTRY);
  std::fill_n(table.entries, table.entry_count, TransEntry{empty, empty});
}

void tt_new_search(TransTable& table) {
  table.stamp = (table.stamp + 1) % 16;
  rebuild_ages(table);
  clear_used(table);
}

bool tt_probe(const TransTable& table, std::uint64_t key, TransHit& hit) {
  if (table.entry_count == 0) return false;
  EntryData d{};
  if (!find_in_cluster(cluster_of(table, key), key, d)) return false;
  hit.move = d.move;
  hit.depth = d.depth;
  hit.bound = d.bound;
  hit.value = d.value;
  return true;
}

void tt_store(TransTable& table, std::uint64_t key, std::uint16_t move, int depth, int bound,
              int value, int thread) {
  if (table.entry_count == 0) return;
  TransEntry* cluster = cluster_of(table, key);
  EntryData d{};
  if (TransEntry* entry = find_in_cluster(cluster, key, d)) {
    if (d.stamp != table.stamp) count_used(table, thread);
    if (d.depth > depth) {
      // A deeper result stays; it only gains a move and the current stamp.
      if (d.move == 0) d.move = move;
    } else {
      if (move != 0) d.move = move;
      d.depth = depth;
      d.bound = bound;
      d.value = value;
    }
    d.stamp = table.stamp;
    rewrite_entry(*entry, key, d);
    return;
  }
  TransEntry* victim = choose_victim(table, cluster, d);
  if (d.stamp != table.stamp) count_used(table, thread);
  write_entry(*victim, key, {move, depth, table.stamp, bound, value});
}

void tt_store_line(TransTable& table, Board& board, const std::uint16_t* moves, int thread) {
  if (table.entry_count == 0) return;
  store_line_from(table, board, moves, thread);
}

std::int32_t tt_used(const TransTable& table) {
  std::int32_t total = 0;
  for (const TransUseCount& used : table.used) total += used.count.load(std::memory_order_relaxed);
  return total;
}

double tt_hashfull(const TransTable& table) {
  if (table.entry_count == 0) return 0.0;
  double used = static_cast<std::uint32_t>(tt_used(table));
  return used * 1000.0 / static_cast<double>(table.entry_count);
}
