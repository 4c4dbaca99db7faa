#pragma once

// Probing a folder of table files: many threads at once, without a lock.
// The files are mapped into memory; decoded blocks live in a cache of a set
// size, shared by all threads. A position's stored value may have been left
// to its captures and promotions (and, for one side to move, its pawn moves
// and king steps): the prober tries those moves and takes the best, as the
// generator did (where the file says no step stands in for a win, a draw in
// hand ends the steps).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tablebase/position.h"
#include "tablebase/result.h"
#include "tablebase/table_file.h"

struct ProbeAnswer {
  bool found = false;
  bool mate_distance = false;  // the set stores distances to mate
  // For sets with mate distances the exact result; for others the outcome
  // (distance 0).
  TableResult result;
};

struct LoadedSet {
  std::size_t number = 0;  // its place in the folder's list
  std::string path;
  MappedFile mapping;
  TableFile table;
  // Set once a block of the file fails its checksum: the set answers no more.
  std::atomic<bool> refused{false};
  // For each side, a bit for each group of blocks found good: the mapped
  // file does not change, so its checksum need not be taken again.
  std::array<std::unique_ptr<std::atomic<std::uint64_t>[]>, 2> checked_groups;
};

struct BlockCache;  // block_cache.h

struct TableFolder {
  TableFolder();
  ~TableFolder();
  TableFolder(const TableFolder&) = delete;
  TableFolder& operator=(const TableFolder&) = delete;

  std::string folder;
  std::vector<std::unique_ptr<LoadedSet>> sets;
  std::vector<std::int16_t> slot_of_key;  // open addressing by material key
  std::unique_ptr<BlockCache> cache;
  // Called once for each set found damaged while probing (from the probing
  // thread): a line for the user.
  void (*on_refused)(const char* message) = nullptr;
  std::vector<std::string> refused_at_open;  // files not taken, with the reason
  // Answers found lately, shared by the threads: key and answer in a word.
  std::unique_ptr<std::atomic<std::uint64_t>[]> answers;
  std::size_t answer_mask = 0;
};

// Opens every table file in the folder (not the folders inside it), each
// checked as it is opened; a damaged or foreign file is left out with its
// reason in refused_at_open. cache_bytes is the memory for decoded blocks.
void folder_open(TableFolder& folder, const std::string& path, std::size_t cache_bytes);
void folder_close(TableFolder& folder);

// Lets the system take back the pages of the mapped files read so far (the
// check at opening reads each file's directory): a long run that opens
// many files then holds only those it reads again.
void folder_forget_pages(TableFolder& folder);

// Adds one more file (after the generator wrote it); false when refused.
bool folder_add(TableFolder& folder, const std::string& file, std::string& error);

bool folder_has(const TableFolder& folder, const Material& material);
int folder_set_count(const TableFolder& folder);

// The result of a legal position (no en-passant right, the side not to move
// not in check) for its side to move; not found when a set it needs is
// missing or refused.
ProbeAnswer folder_probe(TableFolder& folder, const TableMen& men);

// Answers a caller keeps in the folder's memory of answers under keys of
// its own (below 2^44), each a 16-bit value of its own: asked again, it
// finds the answer at once, without finding the position in its set.
// Forgotten when the folder is opened again. True with the value kept
// under the key; else false with the tables' answer for the position,
// which the folder then does not keep under a key of its own. The position
// is found in its set while the kept value is fetched: a caller that asks
// mostly new questions waits for one load from memory, not two.
bool folder_recall_or_probe(TableFolder& folder, std::uint64_t key, const TableMen& men, std::int16_t& value,
                            ProbeAnswer& answer);
void folder_remember(TableFolder& folder, std::uint64_t key, std::int16_t value);

// The stored code of a position as the file holds it, without trying its
// moves (for checks of the files); false when the set is missing.
bool folder_stored(TableFolder& folder, const TableMen& men, std::uint8_t& code);
