// Playing at a chosen strength: the level of a rating and the choice among
// the searched root lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "search/strength.h"
#include "base/options.h"

namespace {

using Lines = std::vector<StrengthCandidate>;

// How often each line is picked over `turns` whole turns of the draws: a
// draw is reduced modulo the total weight of the eligible lines, so one turn
// of the draws (as many as that total) shows the weights themselves.
std::map<int, int> picks(const Lines& lines, std::int32_t margin, std::uint32_t total, int turns) {
  std::map<int, int> seen;
  for (std::uint32_t draw = 0; draw < total * turns; ++draw)
    ++seen[strength_pick(lines.data(), static_cast<int>(lines.size()), margin, draw)];
  return seen;
}

TEST(StrengthPick, OnlyLinesWithinTheMarginThatKeepTheGameArePlayed) {
  const struct {
    const char* what;
    Lines lines;  // move (0: never searched) and value
    std::int32_t margin;
    std::map<int, int> weights;  // line index -> picks in one turn of the draws
  } cases[] = {
      {"no margin: the best line, wherever it stands", {{1, 10}, {2, 40}, {3, 39}}, 0, {{1, 1}}},
      {"a line weighs margin + 1 at the best value, down to 1 at the margin's edge",
       {{1, 40}, {2, 31}, {3, 30}, {4, 29}}, 10, {{0, 11}, {1, 2}, {2, 1}}},
      {"a found mate is always played", {{1, 20}, {2, 29990}, {3, 25}}, 200, {{1, 1}}},
      {"so is the longest defence against a mate",
       {{1, -29990}, {2, -29980}, {3, -29995}}, 200, {{1, 1}}},
      {"never a line into a mate the search found", {{1, 20}, {2, -29900}}, 30000, {{0, 1}}},
      {"a won position stays won", {{1, 400}, {2, 260}, {3, 240}, {4, 100}}, 300,
       {{0, 301}, {1, 161}}},
      {"a repeated move counts once", {{1, 30}, {1, 30}, {2, 30}}, 0, {{0, 1}, {2, 1}}},
      {"lines never searched are skipped", {{0, 500}, {1, 30}, {0, 0}}, 100, {{1, 1}}},
      {"no line at all", {{0, 0}, {0, 0}}, 100, {{-1, 1}}},
  };
  for (const auto& c : cases) {
    std::uint32_t total = 0;
    std::map<int, int> expected;
    for (const auto& [index, weight] : c.weights) {
      total += static_cast<std::uint32_t>(weight);
      expected[index] = 3 * weight;
    }
    EXPECT_EQ(picks(c.lines, c.margin, total, 3), expected) << c.what;
  }
}

TEST(StrengthLevel, TheEndsOfTheRangeHoldAndWeakerMeansLessSearchAndWiderChoice) {
  const StrengthLevel weakest = strength_level(STRENGTH_ELO_MIN);
  EXPECT_EQ(strength_level(0).nodes, weakest.nodes);
  EXPECT_EQ(strength_level(-5000).margin, weakest.margin);
  EXPECT_EQ(strength_level(STRENGTH_ELO_MIN - 1).elo, STRENGTH_ELO_MIN);
  const StrengthLevel strongest = strength_level(STRENGTH_ELO_MAX);
  EXPECT_EQ(strength_level(5000).nodes, strongest.nodes);
  EXPECT_EQ(strength_level(STRENGTH_ELO_MAX + 1).elo, STRENGTH_ELO_MAX);

  StrengthLevel previous = weakest;
  for (std::int32_t elo = STRENGTH_ELO_MIN; elo <= STRENGTH_ELO_MAX; elo += 10) {
    const StrengthLevel level = strength_level(elo);
    EXPECT_GE(level.nodes, previous.nodes) << elo;
    EXPECT_LE(level.margin, previous.margin) << elo;
    EXPECT_LE(level.lines, previous.lines) << elo;
    EXPECT_GE(level.lines, 1) << elo;
    previous = level;
  }
}

TEST(StrengthLevel, TheOptionAnnouncesTheRangeOfTheTable) {
  option_table_init();
  const UciOption* elo = option_find("UCI_Elo");
  ASSERT_NE(elo, nullptr);
  const std::string range = "min " + std::to_string(STRENGTH_ELO_MIN) + " max " +
                            std::to_string(STRENGTH_ELO_MAX);
  EXPECT_EQ(std::string(elo->range_text), range);
  const int default_elo = std::atoi(elo->default_value);
  EXPECT_GT(default_elo, STRENGTH_ELO_MIN);
  EXPECT_LT(default_elo, STRENGTH_ELO_MAX);
}

}  // namespace
