// The tables of up to four men the build made, read through the prober:
// the published counts of their results and their longest mates, and a
// full check of a few sets against their moves.
#include <gtest/gtest.h>

#include <string>

#include "tablebase/probe.h"
#include "tablebase/table_check.h"

namespace {

constexpr std::size_t CACHE_BYTES = std::size_t{256} << 20;
// Under the sanitizers the sets of three men stand for the larger ones.
constexpr bool SANITIZED = VORN_SANITIZED;

struct Counts {
  const char* set;
  std::uint64_t white[3];  // wins, draws, losses with white to move
  std::uint64_t black[3];
};

class ReadyTables : public ::testing::Test {
 protected:
  void SetUp() override { folder_open(folder, VORN_READY_TABLES, CACHE_BYTES); }
  SetStats stats(const char* name) { return set_stats(folder, *material_parse(name), 2); }
  TableFolder folder;
};

TEST_F(ReadyTables, CountsOfWinsDrawsAndLosses) {
  // Positions counted once up to symmetry, without those where the side
  // not to move is in check.
  const Counts cases[] = {
      {"KQvK", {18081, 0, 0}, {0, 2896, 25160}},
      {"KRvK", {21959, 0, 0}, {0, 2796, 25260}},
      {"KPvK", {62480, 19184, 0}, {0, 35210, 48802}},
      {"KQvKR", {1108111, 8963, 2142}, {386313, 78518, 883075}},
      {"KRvKN", {651492, 696413, 1}, {4, 1396546, 170672}},
      {"KPvKP", {1606514, 1242545, 868985}, {1606514, 1242545, 868985}},
      {"KBNvK", {1352913, 6665, 0}, {0, 309147, 1398741}},
  };
  for (const Counts& expected : cases) {
    if (SANITIZED && material_parse(expected.set)->men() > 3) continue;
    const SetStats s = stats(expected.set);
    ASSERT_TRUE(s.found) << expected.set;
    const SideStats& w = s.side[0];
    const SideStats& b = s.side[1];
    EXPECT_EQ(w.wins, expected.white[0]) << expected.set;
    EXPECT_EQ(w.draws, expected.white[1]) << expected.set;
    EXPECT_EQ(w.losses, expected.white[2]) << expected.set;
    EXPECT_EQ(b.wins, expected.black[0]) << expected.set;
    EXPECT_EQ(b.draws, expected.black[1]) << expected.set;
    EXPECT_EQ(b.losses, expected.black[2]) << expected.set;
  }
}

TEST_F(ReadyTables, LongestMates) {
  struct Longest {
    const char* set;
    int moves;
  } cases[] = {{"KQvK", 10}, {"KRvK", 16}, {"KPvK", 28}, {"KBBvK", 19}, {"KBNvK", 33}};
  for (const Longest& expected : cases) {
    if (SANITIZED && material_parse(expected.set)->men() > 3) continue;
    const SetStats s = stats(expected.set);
    ASSERT_TRUE(s.found) << expected.set;
    EXPECT_EQ((s.side[0].longest + 1) / 2, expected.moves) << expected.set;
  }
  if (!SANITIZED) {
    EXPECT_EQ(stats("KBNvK").side[0].longest_count, 138u);
  }
}

TEST_F(ReadyTables, PositionsAgreeWithTheirMoves) {
  // Every position of the pawn ending, a sample of the others.
  struct Check {
    const char* set;
    std::uint64_t step;
  } checks[] = {{"KPvK", 1}, {"KQvKR", 29}, {"KPvKP", 31}, {"KRvKP", 37}};
  for (const auto& [name, step] : checks) {
    const SetCheck check = check_set(folder, *material_parse(name), 2, nullptr, SANITIZED ? 20 * step : step);
    EXPECT_TRUE(check.readable) << name;
    EXPECT_GT(check.checked, SANITIZED ? 2500u : 50000u) << name;
    EXPECT_EQ(check.mismatches, 0u) << name << (check.examples.empty() ? "" : ": " + check.examples[0]);
  }
}

}  // namespace
