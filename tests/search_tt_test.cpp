// The transposition table: sizes, score conversions, the store rules, stamps,
// the line store and what a torn entry does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/tables.h"
#include "search/tt.h"
#include "base/options.h"

namespace {

// A small table of its own per test; the engine's table is left alone.
class TransTableTest : public ::testing::Test {
 protected:
  void SetUp() override { tt_allocate_megabytes(table, 4); }
  void TearDown() override { tt_release(table); }

  // Keys sharing one cluster: same low 32 bits.
  static std::uint64_t cluster_key(std::uint32_t low, std::uint32_t high) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  }

  TransHit probe(std::uint64_t key, bool& found) {
    TransHit hit{};
    found = tt_probe(table, key, hit);
    return hit;
  }

  TransTable table;
};

TEST(TransTableSize, EntryCountsFollowTheHashOption) {
  struct Case {
    int megabytes;
    std::uint32_t entries;
  };
  const Case cases[] = {
      {4, 262147}, {16, 1048579}, {1024, 67108867},
      {1023, 33554435},  // as 512
      {512, 33554435},   {100, 4194307},  // as 64
      {64, 4194307},     {2, 1048579},    // below 4: as 16
      {0, 1048579},
      {1025, 67108867}, {100000, 67108867},  // above the maximum: as 1024
  };
  for (const Case& c : cases) EXPECT_EQ(tt_entry_count_for(c.megabytes), c.entries) << c.megabytes;
}

TEST(TransTableSize, AllocateReadsHashAndBelowFourMeansSixteen) {
  option_table_init();
  TransTable table;
  ASSERT_TRUE(option_store("Hash", "4"));
  tt_allocate(table);
  EXPECT_EQ(table.entry_count, 262147u);
  EXPECT_EQ(table.index_mask, 262143u);
  tt_release(table);
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_EQ(table.entry_count, 0u);

  ASSERT_TRUE(option_store("Hash", "2"));
  tt_allocate(table);
  EXPECT_EQ(table.entry_count, 1048579u);
  tt_release(table);
  option_table_init();
}

TEST(TransTableScores, WinAndMateBandsCarryTheDistanceFromTheRoot) {
  // Stored at one height, read back at others.
  EXPECT_EQ(score_to_tt(3100, 2), 3180);
  EXPECT_EQ(score_from_tt(3180, 2), 3100);
  EXPECT_EQ(score_from_tt(3180, 4), 3020);
  EXPECT_EQ(score_to_tt(29900, 5), 29905);
  EXPECT_EQ(score_from_tt(29905, 10), 29895);
  EXPECT_EQ(score_to_tt(-3100, 2), -3180);
  EXPECT_EQ(score_from_tt(-3180, 4), -3020);
  EXPECT_EQ(score_to_tt(-29900, 5), -29905);
  EXPECT_EQ(score_from_tt(-29905, 10), -29895);
  // The band edges and ordinary scores stay as they are.
  for (int v : {0, 3000, -3000, 29744, -29744, 150, -2999}) {
    EXPECT_EQ(score_to_tt(v, 7), v) << v;
    EXPECT_EQ(score_from_tt(v, 7), v) << v;
  }
  EXPECT_EQ(score_to_tt(3001, 1), 3041);
  EXPECT_EQ(score_to_tt(29745, 1), 29746);
}

TEST_F(TransTableTest, StoreThenProbeAndClearEmptiesEverything) {
  bool found = false;
  const std::uint64_t key = 0x123456789abcdef0ull;
  probe(key, found);
  EXPECT_FALSE(found);

  tt_new_search(table);
  tt_store(table, key, 0x0abc, 6, TT_BOUND_LOWER, -1234);
  TransHit hit = probe(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.move, 0x0abc);
  EXPECT_EQ(hit.depth, 6);
  EXPECT_EQ(hit.bound, TT_BOUND_LOWER);
  EXPECT_EQ(hit.value, -1234);
  // Another key of the same cluster is not found.
  probe(cluster_key(static_cast<std::uint32_t>(key), 1), found);
  EXPECT_FALSE(found);
  EXPECT_GT(tt_hashfull(table), 0.0);

  tt_clear(table);
  probe(key, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(tt_hashfull(table), 0.0);
}

TEST_F(TransTableTest, ShallowerStoreKeepsTheDeeperResultButFillsItsMove) {
  bool found = false;
  const std::uint64_t key = cluster_key(77, 5);
  tt_new_search(table);
  tt_store(table, key, 0, 8, TT_BOUND_EXACT, 55);
  tt_store(table, key, 0x0123, 3, TT_BOUND_UPPER, -400);
  TransHit hit = probe(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.depth, 8);
  EXPECT_EQ(hit.bound, TT_BOUND_EXACT);
  EXPECT_EQ(hit.value, 55);
  EXPECT_EQ(hit.move, 0x0123);

  // A move already there is kept by a shallower store.
  tt_store(table, key, 0x0456, 2, TT_BOUND_LOWER, 9);
  EXPECT_EQ(probe(key, found).move, 0x0123);

  // As deep or deeper overwrites, keeping the old move when the new one is 0.
  tt_store(table, key, 0, 8, TT_BOUND_LOWER, 70);
  hit = probe(key, found);
  EXPECT_EQ(hit.bound, TT_BOUND_LOWER);
  EXPECT_EQ(hit.value, 70);
  EXPECT_EQ(hit.move, 0x0123);
}

TEST_F(TransTableTest, ShallowerStoreRefreshesTheStamp) {
  const std::uint64_t key = cluster_key(9, 9);
  tt_new_search(table);
  tt_store(table, key, 1, 8, TT_BOUND_EXACT, 0);
  tt_new_search(table);
  EXPECT_EQ(tt_hashfull(table), 0.0);
  // The entry counts as taken over by this search once touched again.
  tt_store(table, key, 1, 2, TT_BOUND_EXACT, 0);
  EXPECT_EQ(tt_used(table), 1);
  tt_store(table, key, 1, 2, TT_BOUND_EXACT, 0);
  EXPECT_EQ(tt_used(table), 1);
}

TEST_F(TransTableTest, EmptyEntriesGoFirstThenTheShallowest) {
  bool found = false;
  tt_new_search(table);  // stamp 1: empty entries are one search old
  const int depths[4] = {5, 2, 7, 3};
  for (std::uint32_t i = 0; i < 4; ++i) tt_store(table, cluster_key(40, i + 1), 0, depths[i], TT_BOUND_EXACT, 0);
  for (std::uint32_t i = 0; i < 4; ++i) {
    probe(cluster_key(40, i + 1), found);
    EXPECT_TRUE(found) << i;
  }
  EXPECT_EQ(tt_used(table), 4);
  // A fifth key of the cluster replaces the shallowest entry of this search.
  tt_store(table, cluster_key(40, 99), 0, 4, TT_BOUND_EXACT, 0);
  probe(cluster_key(40, 2), found);
  EXPECT_FALSE(found);
  for (std::uint32_t i : {1u, 3u, 4u, 99u}) {
    probe(cluster_key(40, i), found);
    EXPECT_TRUE(found) << i;
  }
  EXPECT_EQ(tt_used(table), 4);  // a collision within the search
}

TEST_F(TransTableTest, OlderEntriesAreReplacedBeforeDeeperCurrentOnes) {
  bool found = false;
  tt_new_search(table);
  tt_store(table, cluster_key(8, 1), 0, 1, TT_BOUND_EXACT, 0);  // old and shallow
  tt_new_search(table);
  tt_store(table, cluster_key(8, 2), 0, 1, TT_BOUND_EXACT, 0);
  tt_store(table, cluster_key(8, 3), 0, 1, TT_BOUND_EXACT, 0);
  tt_store(table, cluster_key(8, 4), 0, 1, TT_BOUND_EXACT, 0);
  tt_store(table, cluster_key(8, 5), 0, 20, TT_BOUND_EXACT, 0);  // takes the old entry's place
  probe(cluster_key(8, 1), found);
  EXPECT_FALSE(found);
  probe(cluster_key(8, 5), found);
  EXPECT_TRUE(found);
  // Within the current search the deep entry outlives a shallow one.
  tt_store(table, cluster_key(8, 6), 0, 20, TT_BOUND_EXACT, 0);
  probe(cluster_key(8, 5), found);
  EXPECT_TRUE(found);
  probe(cluster_key(8, 2), found);
  EXPECT_FALSE(found);
}

TEST_F(TransTableTest, TheStampWrapsAfterSixteenSearches) {
  const std::uint64_t key = cluster_key(3, 3);
  tt_new_search(table);
  tt_store(table, key, 1, 4, TT_BOUND_EXACT, 0);
  for (int i = 0; i < 15; ++i) tt_new_search(table);
  tt_store(table, key, 1, 4, TT_BOUND_EXACT, 0);
  EXPECT_EQ(tt_used(table), 1);  // fifteen searches old: taken over

  tt_new_search(table);
  tt_store(table, cluster_key(5, 5), 1, 4, TT_BOUND_EXACT, 0);
  for (int i = 0; i < 16; ++i) tt_new_search(table);
  EXPECT_EQ(table.stamp_age[table.stamp], 0);
  tt_store(table, cluster_key(5, 5), 1, 4, TT_BOUND_EXACT, 0);
  EXPECT_EQ(tt_used(table), 0);  // sixteen searches old: current again
}

TEST_F(TransTableTest, HashfullIsPerMilleOfTheEntries) {
  tt_new_search(table);
  for (std::uint32_t i = 0; i < 2621; ++i) tt_store(table, cluster_key(i * 4, 1), 0, 1, TT_BOUND_EXACT, 0);
  EXPECT_NEAR(tt_hashfull(table), 2621 * 1000.0 / 262147, 1e-9);
}

TEST_F(TransTableTest, TornEntryIsAMiss) {
  bool found = false;
  const std::uint64_t a = cluster_key(100, 1);
  const std::uint64_t b = cluster_key(200, 2);
  tt_new_search(table);
  tt_store(table, a, 0x0111, 3, TT_BOUND_EXACT, 10);
  tt_store(table, b, 0x0222, 9, TT_BOUND_LOWER, 20);
  // The data word of b's entry with the check word of a's, as a write by
  // another thread half done would leave it.
  table.entries[100].data = table.entries[200].data;
  probe(a, found);
  EXPECT_FALSE(found);
  probe(b, found);
  EXPECT_TRUE(found);
}

TEST_F(TransTableTest, ConcurrentStoresNeverYieldAMixedEntry) {
  // Every key's entry carries fields derived from the key; threads hammer
  // the same few clusters, and any hit must be self-consistent.
  tt_new_search(table);
  std::atomic<int> bad{0};
  auto work = [&](std::uint32_t seed) {
    std::uint32_t x = seed;
    for (int i = 0; i < 200000; ++i) {
      x = x * 1664525u + 1013904223u;
      std::uint32_t high = x >> 20;
      std::uint64_t key = cluster_key((x >> 8) & 7u, high);
      int depth = static_cast<int>(high % 60);
      if (x & 1) {
        tt_store(table, key, static_cast<std::uint16_t>(high & 0xfff), depth, TT_BOUND_EXACT,
                 static_cast<int>(high % 3000));
      } else {
        TransHit hit{};
        if (tt_probe(table, key, hit) && hit.depth >= 0 &&
            (hit.value != static_cast<int>(high % 3000) || hit.move != (high & 0xfff)))
          bad.fetch_add(1);
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 4; ++t) threads.emplace_back(work, t * 7919u + 1u);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

class LineStoreTest : public TransTableTest {
 protected:
  void SetUp() override {
    TransTableTest::SetUp();
    option_table_init();
    tables_init();
    board_from_fen(board, START_POSITION_FEN);
  }
  Board board;
};

TEST_F(LineStoreTest, EveryPositionOfTheLineGetsItsMove) {
  const char* texts[] = {"e2e4", "e7e5", "g1f3", "b8c6"};
  std::uint16_t line[5] = {};
  std::uint64_t keys[4];
  Board walk = board;
  for (int i = 0; i < 4; ++i) {
    keys[i] = walk.position_key;
    line[i] = move_from_text(walk, texts[i]);
    UndoRecord undo;
    board_make_move(walk, line[i], undo);
  }
  tt_new_search(table);
  // A real search result at the root: it keeps its depth and value.
  tt_store(table, keys[0], 0, 9, TT_BOUND_EXACT, 33);
  tt_store_line(table, board, line);

  EXPECT_EQ(board.position_key, keys[0]);  // the board is given back unchanged
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    TransHit hit = probe(keys[i], found);
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(hit.move, line[i]) << i;
    if (i == 0) {
      EXPECT_EQ(hit.depth, 9);
      EXPECT_EQ(hit.value, 33);
      EXPECT_EQ(hit.bound, TT_BOUND_EXACT);
    } else {
      EXPECT_EQ(hit.depth, TT_DEPTH_LINE);
      EXPECT_EQ(hit.bound, TT_BOUND_NONE);
    }
  }
}

TEST_F(LineStoreTest, TheLineStopsAtTheNullMove) {
  std::uint16_t line[3] = {move_from_text(board, "d2d4"), PASS_MOVE, 0};
  Board after = board;
  UndoRecord undo;
  board_make_move(after, line[0], undo);
  tt_new_search(table);
  tt_store_line(table, board, line);
  bool found = false;
  EXPECT_EQ(probe(board.position_key, found).move, line[0]);
  EXPECT_TRUE(found);
  probe(after.position_key, found);
  EXPECT_FALSE(found);
}

}  // namespace
