#include "tablebase/block_cache.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int WAYS = 4;
constexpr std::size_t RING_BYTES_PER_ENTRY = 128;  // a small five-men block, kept as its runs, takes about that

// How a block is kept: a code a byte, an outcome two bits, or runs (the
// first offset of each run with its code or outcome), whichever is smaller.
enum Form : std::uint32_t { FORM_CODES, FORM_OUTCOMES, FORM_CODE_RUNS, FORM_OUTCOME_RUNS };

constexpr std::uint32_t bits_of(std::uint32_t form) {
  return form == FORM_CODES ? 8 : form == FORM_OUTCOMES ? 2 : form == FORM_CODE_RUNS ? 32 : 16;
}

constexpr std::uint32_t words_for(std::uint32_t form, std::uint32_t elements) {
  return (elements * bits_of(form) + 63) / 64;
}

// Runs are kept only where they take fewer words than the codes.
constexpr std::uint32_t MOST_WORDS = CACHE_LARGEST_BLOCK / 8;
constexpr std::uint64_t SEGMENT_WORDS = 4 * MOST_WORDS;
constexpr std::uint64_t WRITERS = 0xFFFF;

// Outcome classes: draw 0, win 1, loss 2; and back.
constexpr std::uint8_t outcome_of(std::uint8_t code) { return code == 0 ? 0 : (code & 1) ? 1 : 2; }
constexpr std::uint8_t CODE_OF_OUTCOME[4] = {0, 1, 4, 0};

// The high half of a product spreads the hash over the buckets without a division.
std::size_t bucket_of(std::uint64_t tag, std::size_t buckets) {
  const std::uint64_t hash = tag * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * buckets) >> 64);
}

std::uint64_t load(std::uint64_t& word) { return std::atomic_ref<std::uint64_t>(word).load(std::memory_order_relaxed); }

}  // namespace

BlockCache::BlockCache(std::size_t bytes) {
  const std::size_t entry_count = std::max<std::size_t>(WAYS, bytes / RING_BYTES_PER_ENTRY / WAYS * WAYS);
  buckets = entry_count / WAYS;
  entries = std::make_unique<Entry[]>(entry_count);
  const std::size_t index_bytes = entry_count * sizeof(Entry);
  const std::size_t words = (bytes > index_bytes ? bytes - index_bytes : 0) / 8;
  // Segments as large as the largest block at least, and two of them.
  segment_words = words >= 16 * SEGMENT_WORDS ? SEGMENT_WORDS : MOST_WORDS;
  const std::size_t segment_count = std::max<std::size_t>(2, words / segment_words);
  ring_words = segment_count * segment_words;
  ring = std::make_unique<std::uint64_t[]>(ring_words);
  segments = std::make_unique<std::atomic<std::uint64_t>[]>(segment_count);
}

void BlockCache::prefetch(std::uint64_t tag) const {
  const Entry* bucket = &entries[bucket_of(tag, buckets) * WAYS];
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + WAYS - 1);
}

CacheFind BlockCache::find(std::uint64_t tag, std::uint32_t offset, std::uint8_t& code) {
  Entry* bucket = &entries[bucket_of(tag, buckets) * WAYS];
  for (int way = 0; way < WAYS; ++way) {
    Entry& entry = bucket[way];
    const std::uint32_t version = entry.version.load(std::memory_order_acquire);
    if ((version & 1) || entry.tag.load(std::memory_order_relaxed) != tag) continue;
    const std::uint32_t shape = entry.shape.load(std::memory_order_relaxed);
    const std::uint64_t where = entry.where.load(std::memory_order_relaxed);
    const std::uint32_t positions = entry.positions.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (entry.version.load(std::memory_order_relaxed) != version) continue;
    if (offset >= positions) return CacheFind::SHORT;
    const std::uint32_t form = shape & 3, elements = shape >> 2;
    std::uint64_t* words = ring.get() + where % ring_words;
    const std::uint32_t bits = bits_of(form);
    auto element = [&](std::uint32_t i) {
      const std::uint32_t bit = i * bits;
      return static_cast<std::uint32_t>((load(words[bit / 64]) >> (bit % 64)) & ((std::uint64_t{1} << bits) - 1));
    };
    std::uint8_t found;
    if (form == FORM_CODES || form == FORM_OUTCOMES) {
      const std::uint32_t value = element(offset);
      found = form == FORM_CODES ? static_cast<std::uint8_t>(value) : CODE_OF_OUTCOME[value];
    } else {
      // The last run that starts at or before the offset.
      const int shift = form == FORM_CODE_RUNS ? 8 : 2;
      std::uint32_t low = 0, high = elements;
      while (high - low > 1) {
        const std::uint32_t middle = (low + high) / 2;
        if ((element(middle) >> shift) <= offset) low = middle;
        else high = middle;
      }
      const std::uint32_t value = element(low) & ((1u << shift) - 1);
      found = form == FORM_CODE_RUNS ? static_cast<std::uint8_t>(value) : CODE_OF_OUTCOME[value];
    }
    // What was read is good unless the ring came round over it meanwhile.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t age = head.load(std::memory_order_relaxed) - where;
    if (age > ring_words) return CacheFind::ABSENT;
    code = found;
    if (age > ring_words / 2) {
      // Still in use: written again at the head before the ring reaches it.
      std::array<std::uint64_t, MOST_WORDS> copy;
      const std::uint32_t count = words_for(form, elements);
      for (std::uint32_t i = 0; i < count; ++i) copy[i] = load(words[i]);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (head.load(std::memory_order_relaxed) - where <= ring_words) publish(tag, shape, positions, copy.data(), count);
    }
    return CacheFind::FOUND;
  }
  return CacheFind::ABSENT;
}

void BlockCache::store(std::uint64_t tag, const std::uint8_t* codes, std::uint32_t count, bool outcomes_only) {
  if (count == 0 || count > CACHE_LARGEST_BLOCK) return;
  // Loops without branches on the codes, so that they run in vector steps.
  std::array<std::uint8_t, CACHE_LARGEST_BLOCK> kept;
  if (outcomes_only)
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t won_or_lost = codes[i] != 0;
      kept[i] = static_cast<std::uint8_t>(won_or_lost + (won_or_lost & ~codes[i] & 1));
    }
  else
    std::copy(codes, codes + count, kept.begin());
  std::uint32_t runs = 1;
  for (std::uint32_t i = 1; i < count; ++i) runs += kept[i] != kept[i - 1];
  const std::uint32_t plain = outcomes_only ? FORM_OUTCOMES : FORM_CODES;
  const std::uint32_t in_runs = outcomes_only ? FORM_OUTCOME_RUNS : FORM_CODE_RUNS;
  const bool as_runs = words_for(in_runs, runs) < words_for(plain, count);
  const std::uint32_t form = as_runs ? in_runs : plain;
  const std::uint32_t elements = as_runs ? runs : count;
  std::array<std::uint64_t, MOST_WORDS> words;
  const std::uint32_t word_count = words_for(form, elements);
  const std::uint32_t bits = bits_of(form);
  if (!as_runs) {
    const std::uint32_t per_word = 64 / bits;
    std::fill(kept.begin() + count, kept.begin() + word_count * per_word, 0);
    for (std::uint32_t w = 0; w < word_count; ++w) {
      std::uint64_t word = 0;
      for (std::uint32_t k = 0; k < per_word; ++k)
        word |= static_cast<std::uint64_t>(kept[w * per_word + k]) << (k * bits);
      words[w] = word;
    }
  } else {
    std::fill(words.begin(), words.begin() + word_count, 0);
    const int shift = outcomes_only ? 2 : 8;
    std::uint32_t element = 0;
    auto run_at = [&](std::uint32_t i) {
      const std::uint32_t bit = element++ * bits;
      words[bit / 64] |= static_cast<std::uint64_t>(i << shift | kept[i]) << (bit % 64);
    };
    run_at(0);
    for (std::uint32_t i = 1; i < count;) {
      // Eight positions at a time where nothing changes.
      std::uint64_t these, before;
      if (i + 8 <= count) {
        std::memcpy(&these, &kept[i], 8);
        std::memcpy(&before, &kept[i - 1], 8);
        if (these == before) {
          i += 8;
          continue;
        }
      }
      if (kept[i] != kept[i - 1]) run_at(i);
      ++i;
    }
  }
  publish(tag, elements << 2 | form, count, words.data(), word_count);
}

void BlockCache::publish(std::uint64_t tag, std::uint32_t shape, std::uint32_t positions, const std::uint64_t* words,
                         std::uint32_t count) {
  if (count == 0 || count > segment_words) return;
  std::uint64_t start = 0, segment = 0;
  bool claimed = false;
  for (int attempt = 0; attempt < 4 && !claimed; ++attempt) {
    // A place on the ring that does not cross a segment's end.
    std::uint64_t taken = head.load(std::memory_order_relaxed);
    do {
      start = taken;
      const std::uint64_t at = start % segment_words;
      if (at + count > segment_words) start += segment_words - at;
    } while (!head.compare_exchange_weak(taken, start + count, std::memory_order_acq_rel));
    // Join the segment's writers of this round; a writer of the round
    // before still in it keeps it, and this round passes it by.
    const std::uint64_t round = start / ring_words;
    segment = start % ring_words / segment_words;
    std::uint64_t state = segments[segment].load(std::memory_order_acquire);
    for (;;) {
      const std::uint64_t held = state >> 16;
      std::uint64_t next;
      if (held == round) next = state + 1;
      else if (held < round && (state & WRITERS) == 0) next = round << 16 | 1;
      else break;
      if (segments[segment].compare_exchange_weak(state, next, std::memory_order_acq_rel)) {
        claimed = true;
        break;
      }
    }
    if (!claimed && (state >> 16) < round) {
      const std::uint64_t past = (start / segment_words + 1) * segment_words;
      std::uint64_t now = head.load(std::memory_order_relaxed);
      while (now < past && !head.compare_exchange_weak(now, past, std::memory_order_acq_rel)) {
      }
    }
  }
  if (!claimed) return;
  // A reader that sees any of these words sees the head moved past them.
  std::atomic_thread_fence(std::memory_order_release);
  std::uint64_t* target = ring.get() + start % ring_words;
  for (std::uint32_t i = 0; i < count; ++i)
    std::atomic_ref<std::uint64_t>(target[i]).store(words[i], std::memory_order_relaxed);
  segments[segment].fetch_sub(1, std::memory_order_release);
  // The same block's entry, else an empty one, else the oldest.
  Entry* bucket = &entries[bucket_of(tag, buckets) * WAYS];
  int victim = 0;
  std::uint64_t oldest = ~std::uint64_t{0};
  for (int way = 0; way < WAYS; ++way) {
    const std::uint64_t held = bucket[way].tag.load(std::memory_order_relaxed);
    if (held == tag || held == 0) {
      victim = way;
      break;
    }
    const std::uint64_t where = bucket[way].where.load(std::memory_order_relaxed);
    if (where < oldest) {
      oldest = where;
      victim = way;
    }
  }
  Entry& entry = bucket[victim];
  std::uint32_t version = entry.version.load(std::memory_order_relaxed);
  if ((version & 1) || !entry.version.compare_exchange_strong(version, version + 1, std::memory_order_acq_rel))
    return;  // another thread is writing it: leave it
  std::atomic_thread_fence(std::memory_order_release);
  entry.tag.store(tag, std::memory_order_relaxed);
  entry.shape.store(shape, std::memory_order_relaxed);
  entry.where.store(start, std::memory_order_relaxed);
  entry.positions.store(positions, std::memory_order_relaxed);
  entry.version.store(version + 2, std::memory_order_release);
}
