#pragma once

// Decoded blocks of the table files, shared by every probing thread without
// a lock. Most blocks hold long runs of one result, so a block is kept as
// its runs (or as plain codes where they are smaller) in a ring of the
// cache's memory: the newest block overwrites the oldest, and a block found
// in the older half of the ring is written again at its head, so that the
// blocks a search keeps using stay. A reader checks after reading that the
// ring did not come round over what it read. The ring is cut in segments,
// and no thread writes in a segment that threads of the ring's next round
// have begun to use, so a thread held up while others come round once
// never writes over what they wrote.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::uint32_t CACHE_LARGEST_BLOCK = 1 << 14;  // positions

// What a find met: the code, no block with the tag, or the block's first
// positions only, which end before the offset.
enum class CacheFind { FOUND, ABSENT, SHORT };

struct BlockCache {
  explicit BlockCache(std::size_t bytes);

  // The code at `offset` of the block with this tag (tags are never 0).
  CacheFind find(std::uint64_t tag, std::uint32_t offset, std::uint8_t& code);

  // A hint, no more: starts bringing the entries the tag may be in toward
  // the processor, for a find soon after.
  void prefetch(std::uint64_t tag) const;

  // Keeps a decoded block of `count` one-byte codes, or its first `count`
  // (a later store of the same tag takes its place). With outcomes_only
  // the codes are 0 (draw), 1 (win) and 4 (loss), which is all that find
  // then gives back.
  void store(std::uint64_t tag, const std::uint8_t* codes, std::uint32_t count, bool outcomes_only);

 private:
  struct alignas(32) Entry {
    std::atomic<std::uint32_t> version{0};  // odd while a thread writes it
    std::atomic<std::uint32_t> shape{0};    // elements << 2 | form
    std::atomic<std::uint64_t> tag{0};
    std::atomic<std::uint64_t> where{0};  // ring position of the first word
    std::atomic<std::uint32_t> positions{0};  // the codes kept, from the block's first
  };

  void publish(std::uint64_t tag, std::uint32_t form, std::uint32_t positions, const std::uint64_t* words,
               std::uint32_t count);

  std::size_t buckets = 0;
  std::unique_ptr<Entry[]> entries;
  std::uint64_t ring_words = 0;
  std::unique_ptr<std::uint64_t[]> ring;
  std::uint64_t segment_words = 0;
  // Per segment: the round of the ring its writers are in, and how many
  // write in it now (the low 16 bits).
  std::unique_ptr<std::atomic<std::uint64_t>[]> segments;
  // Words ever written to the ring: the position of the next, on no lap.
  alignas(64) std::atomic<std::uint64_t> head{0};
};
