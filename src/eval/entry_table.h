#pragma once

#include <cstdint>
#include <cstring>

#include "base/thread_spacing.h"

// A per-thread cache of evaluation entries, indexed by the low bits of a key;
// each entry keeps the key's upper half (0 marks an empty slot). The figures
// are written at every probe, so each thread's record has cache lines of its
// own.
template <typename Entry>
struct alignas(THREAD_RECORD_ALIGN) EntryTable {
  Entry* entries;
  std::uint32_t entry_count;
  std::uint32_t mask;
  std::uint32_t filled;  // slots filled while empty
  std::uint64_t probes;
  std::uint64_t hits;
  std::uint64_t stores;
  std::uint64_t collisions;  // stores over an occupied slot
};

// The entry of the key: the cached one, or compute(entry) stored in its slot.
template <typename Entry, typename Compute>
inline void entry_table_probe(EntryTable<Entry>& table, std::uint64_t key, Entry& entry,
                              Compute compute) {
  const std::uint32_t check = static_cast<std::uint32_t>(key >> 32);
  Entry& slot = table.entries[static_cast<std::uint32_t>(key) & table.mask];
  ++table.probes;
  if (slot.key_check == check) {
    ++table.hits;
    entry = slot;
    return;
  }
  compute(entry);
  ++table.stores;
  if (slot.key_check != 0)
    ++table.collisions;
  else
    ++table.filled;
  slot = entry;
  slot.key_check = check;
  entry.key_check = check;
}

// Empties every slot, keeping the figures.
template <typename Entry>
inline void entry_table_wipe(EntryTable<Entry>& table) {
  if (table.entries != nullptr) std::memset(table.entries, 0, table.entry_count * sizeof(Entry));
}
