// The cache of decoded blocks: every form a block may be kept in gives its
// codes back, a block's first part knows where it ends, and a cache the
// threads fill many times over never gives a code of another block or of a
// block half written.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/block_cache.h"

namespace {

constexpr bool SANITIZED = VORN_SANITIZED;

// Codes of a block: long runs, or a new code at nearly every position.
std::vector<std::uint8_t> block_codes(std::uint64_t tag, std::uint32_t count, bool outcomes_only, bool runs) {
  std::mt19937 random(static_cast<std::uint32_t>(tag));
  constexpr std::uint8_t OUTCOMES[3] = {0, 1, 4};
  std::vector<std::uint8_t> codes(count);
  std::uint8_t code = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!runs || random() % 500 == 0)
      code = outcomes_only ? OUTCOMES[random() % 3] : static_cast<std::uint8_t>(random() % 60);
    codes[i] = code;
  }
  return codes;
}

struct Form {
  bool outcomes_only;
  bool runs;
  std::uint32_t count;
};

class BlockForms : public ::testing::TestWithParam<Form> {};

TEST_P(BlockForms, EveryCodeComesBack) {
  const Form form = GetParam();
  BlockCache cache(std::size_t{1} << 20);
  const std::vector<std::uint8_t> codes = block_codes(7, form.count, form.outcomes_only, form.runs);
  cache.store(7, codes.data(), form.count, form.outcomes_only);
  for (std::uint32_t offset = 0; offset < form.count; ++offset) {
    std::uint8_t code = 99;
    ASSERT_EQ(cache.find(7, offset, code), CacheFind::FOUND) << offset;
    ASSERT_EQ(code, codes[offset]) << offset;
  }
  std::uint8_t code;
  EXPECT_EQ(cache.find(8, 0, code), CacheFind::ABSENT);
}

TEST_P(BlockForms, AFirstPartKeepsItsCodesAndKnowsWhereItEnds) {
  const Form form = GetParam();
  BlockCache cache(std::size_t{1} << 20);
  const std::vector<std::uint8_t> codes = block_codes(9, form.count, form.outcomes_only, form.runs);
  const std::uint32_t first = (form.count + 1) / 2;
  cache.store(9, codes.data(), first, form.outcomes_only);
  std::uint8_t code = 99;
  for (std::uint32_t offset = 0; offset < form.count; ++offset) {
    const CacheFind found = cache.find(9, offset, code);
    ASSERT_EQ(found, offset < first ? CacheFind::FOUND : CacheFind::SHORT) << offset;
    if (found == CacheFind::FOUND) ASSERT_EQ(code, codes[offset]) << offset;
  }
  // The whole block, stored later, takes the part's place.
  cache.store(9, codes.data(), form.count, form.outcomes_only);
  for (std::uint32_t offset = 0; offset < form.count; ++offset) {
    ASSERT_EQ(cache.find(9, offset, code), CacheFind::FOUND) << offset;
    ASSERT_EQ(code, codes[offset]) << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, BlockForms,
                         ::testing::Values(Form{true, true, 16384}, Form{true, false, 16384},
                                           Form{false, true, 4096}, Form{false, false, 4096},
                                           Form{true, true, 1000}, Form{false, false, 1}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(info.param.outcomes_only ? "Outcomes" : "Codes") +
                                  (info.param.runs ? "InRuns" : "Scattered") + std::to_string(info.param.count);
                         });

TEST(BlockCacheThreads, AFullRingNeverGivesAWrongCode) {
  // Room for a few blocks only: the ring comes round all the time.
  BlockCache cache(std::size_t{64} << 10);
  constexpr int THREADS = 8;
  const int rounds = SANITIZED ? 300 : 3000;
  std::atomic<int> wrong{0}, found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<std::uint32_t>(t));
      for (int round = 0; round < rounds; ++round) {
        const std::uint64_t tag = 1 + random() % 40;
        const bool outcomes_only = tag % 2 == 0;
        const bool runs = tag % 3 != 0;
        const std::uint32_t count = outcomes_only ? 16384 : 4096;
        const std::vector<std::uint8_t> codes = block_codes(tag, count, outcomes_only, runs);
        const std::uint32_t offset = static_cast<std::uint32_t>(random() % count);
        std::uint8_t code;
        // As a prober does: a block met first is kept up to the offset asked
        // for, one asked again past that whole.
        const CacheFind result = cache.find(tag, offset, code);
        if (result == CacheFind::FOUND) {
          ++found;
          if (code != codes[offset]) ++wrong;
        } else {
          cache.store(tag, codes.data(), result == CacheFind::SHORT ? count : offset + 1, outcomes_only);
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(found.load(), 0);
}

}  // namespace
