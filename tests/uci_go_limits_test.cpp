// Reading "go" and turning its clock data into the depth and time limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/limits.h"
#include "support/engine_process.h"
#include "uci/clock_overhead.h"
#include "uci/go_command.h"
#include "base/options.h"

namespace {

// Feeds "go" lines to the reader and checks the values it finds, then checks the depth and time
// limits made from them. read() hands the reader a writable, null-ended copy of the text, and
// limits_for() passes the result on to go_set_limits, which fills the global search_limits. The
// limits also depend on the global option table and on clock_overhead, so the fixture resets all
// three before each of its tests. The last test runs the real binary, because the error it checks
// ends the process.
GoArguments read(std::string text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return go_read_arguments(line.data());
}

class GoLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    option_table_init();
    search_limits_clear();
    clock_overhead_reset(clock_overhead);
  }
  // Tests here store Ponder, Search Time and Search Depth in the shared table; setting it up again
  // keeps those values from later tests.
  void TearDown() override { option_table_init(); }

  void limits_for(const std::string& line, bool white = true) {
    // Clears only the limits of the line before. Stored options and learnt clock losses stay, and
    // some tests rely on that between two calls.
    search_limits_clear();
    go_set_limits(read(line), white);
  }
};

TEST(GoArguments, EveryKeywordIsRead) {
  // Clock values arrive in milliseconds and are kept in seconds, so 30500 becomes 30.5.
  GoArguments a = read("go wtime 60000 btime 30500 winc 1000 binc 2000 movestogo 12 movetime 700 "
                       "depth 9 mate 3 nodes 123456789012 infinite ponder");
  EXPECT_DOUBLE_EQ(a.wtime, 60.0);
  EXPECT_DOUBLE_EQ(a.btime, 30.5);
  EXPECT_DOUBLE_EQ(a.winc, 1.0);
  EXPECT_DOUBLE_EQ(a.binc, 2.0);
  EXPECT_EQ(a.movestogo, 12);
  EXPECT_DOUBLE_EQ(a.movetime, 0.7);
  EXPECT_EQ(a.depth, 9);
  EXPECT_EQ(a.mate, 3);
  EXPECT_TRUE(a.infinite);
  EXPECT_TRUE(a.ponder);
}

TEST(GoArguments, AbsentValuesAndUnknownWords) {
  GoArguments a = read("go   searchmoves e2e4 d2d4 depth x   Infinite");
  // Absent times read as -1 and not 0, because 0 is a real clock value that must still set a time
  // limit.
  EXPECT_DOUBLE_EQ(a.wtime, -1);
  EXPECT_DOUBLE_EQ(a.btime, -1);
  EXPECT_DOUBLE_EQ(a.movetime, -1);
  EXPECT_EQ(a.movestogo, -1);
  EXPECT_EQ(a.mate, -1);
  EXPECT_EQ(a.depth, 0);  // a value without digits reads as 0
  EXPECT_FALSE(a.infinite);  // keywords are case-sensitive
  EXPECT_FALSE(a.ponder);
}

TEST_F(GoLimitsTest, OneMinuteEachWithoutIncrement) {
  limits_for("go wtime 60000 btime 60000");
  EXPECT_TRUE(search_limits.has_time_limit);
  // The 56 fits 95% of the 60 s clock, 57 s, less one second held back. The soft limit spreads it
  // over 30 moves, and the hard limit is half of it.
  EXPECT_NEAR(search_limits.time_limit_soft, 56.0 / 30.0, 1e-9);
  EXPECT_NEAR(search_limits.time_limit_hard, 28.0, 1e-9);
  EXPECT_FALSE(search_limits.has_depth_limit);

  ASSERT_TRUE(option_store("Ponder", "true"));
  limits_for("go wtime 60000 btime 60000");
  // Ponder stretches the soft limit by a quarter and leaves the hard limit alone.
  EXPECT_NEAR(search_limits.time_limit_soft, 56.0 / 30.0 * 1.25, 1e-9);
  EXPECT_NEAR(search_limits.time_limit_hard, 28.0, 1e-9);
}

TEST_F(GoLimitsTest, TheSideToMoveChoosesItsClock) {
  limits_for("go wtime 1000000 btime 31000 winc 0 binc 1000", false);
  // Black: time_max 28.45, total 28.45 + 29, alloc total / 30.
  EXPECT_NEAR(search_limits.time_limit_soft, (28.45 + 29.0) / 30.0, 1e-9);
  // Half the total would be 28.725, more than the clock allows at once, so the hard limit stops at
  // time_max.
  EXPECT_NEAR(search_limits.time_limit_hard, 28.45, 1e-9);
}

TEST_F(GoLimitsTest, MovesToGoOutsideOneToThirtyCountsAsThirty) {
  limits_for("go wtime 60000 btime 60000 movestogo 40");
  EXPECT_NEAR(search_limits.time_limit_soft, 56.0 / 30.0, 1e-9);
  limits_for("go wtime 60000 btime 60000 movestogo 0");
  EXPECT_NEAR(search_limits.time_limit_soft, 56.0 / 30.0, 1e-9);
  limits_for("go wtime 60000 btime 60000 movestogo 2");
  // Two moves to go is within range, so 56 is split in two and the soft limit meets the hard one.
  EXPECT_NEAR(search_limits.time_limit_soft, 28.0, 1e-9);
  EXPECT_NEAR(search_limits.time_limit_hard, 28.0, 1e-9);
}

TEST_F(GoLimitsTest, ALowClockStillLeavesTimeToThink) {
  // Below two seconds the held-back second shrinks to half the clock, so
  // the budget falls smoothly instead of dropping to nothing.
  limits_for("go wtime 900 btime 900");
  EXPECT_TRUE(search_limits.has_time_limit);
  // 95% of 0.9 is 0.855, and holding back half the clock, 0.45, leaves 0.405.
  EXPECT_NEAR(search_limits.time_limit_soft, 0.405 / 30.0, 1e-9);
  EXPECT_NEAR(search_limits.time_limit_hard, 0.2025, 1e-9);
  limits_for("go wtime 900 btime 900 winc 30 binc 30");
  // The 0.87 is the 30 ms increment for the 29 moves after this one.
  EXPECT_NEAR(search_limits.time_limit_soft, (0.405 + 0.87) / 30.0, 1e-9);
  EXPECT_NEAR(search_limits.time_limit_hard, 0.405, 1e-9);
  // From two seconds on the full second is held back.
  limits_for("go wtime 2000 btime 2000");
  EXPECT_NEAR(search_limits.time_limit_hard, 0.45, 1e-9);
  limits_for("go wtime 0 btime 0");
  EXPECT_EQ(search_limits.time_limit_soft, 0.0);
  EXPECT_EQ(search_limits.time_limit_hard, 0.0);
}

TEST_F(GoLimitsTest, TheLastMillisecondsOfTheClockAreNeverSearched) {
  // Whatever the increment, the moves to go or pondering allow, the hard
  // limit leaves 5 ms of the clock for the reply to reach the client, more
  // where the client's clock was seen to lose more; where half the clock is
  // held back anyway the budget is as before.
  struct ClockCase {
    const char* go;
    bool ponder;
    double hard;  // seconds
  };
  // With 8 ms on the clock, 7.6 less the 4 held back would be 3.6, so the 5 ms reserve cuts it to
  // 3. With 15 ms, 14.25 - 7.5 = 6.75 is already below the 10 that the reserve allows, so it
  // stands.
  const ClockCase cases[] = {
      {"go wtime 4 btime 4 winc 10 binc 10", false, 0.0},
      {"go wtime 5 btime 5", false, 0.0},
      {"go wtime 8 btime 8 winc 10 binc 10", false, 0.003},
      {"go wtime 8 btime 8 winc 10 binc 10 movestogo 1", true, 0.003},
      {"go wtime 10 btime 10 winc 1000 binc 1000", true, 0.0045},
      {"go wtime 15 btime 15 winc 10 binc 10", false, 0.00675},
      {"go wtime 40 btime 40 winc 10 binc 10", false, 0.018},
  };
  for (const ClockCase& c : cases) {
    // Stored for every case, since the option would otherwise keep its value from the case before.
    ASSERT_TRUE(option_store("Ponder", c.ponder ? "true" : "false"));
    limits_for(c.go);
    EXPECT_TRUE(search_limits.has_time_limit) << c.go;
    EXPECT_NEAR(search_limits.time_limit_hard, c.hard, 1e-9) << c.go;
    EXPECT_LE(search_limits.time_limit_soft, search_limits.time_limit_hard + 1e-12) << c.go;
  }

  // Where the client's clock was seen to lose 20 ms a move, 60 ms are left.
  ASSERT_TRUE(option_store("Ponder", "false"));
  clock_overhead_note_go(clock_overhead, true, 1.0, 0.01);
  clock_overhead_note_reply(clock_overhead, 0.010);
  // This call is made for what it teaches: 1.0 + 0.01 - 0.010 should leave 1.0 on the clock, but
  // 0.98 is reported, a loss of 20 ms.
  limits_for("go wtime 980 btime 980 winc 10 binc 10");
  limits_for("go wtime 100 btime 100 winc 10 binc 10");
  // Without the loss 95 - 50 = 45 ms would be allowed; the 60 ms margin leaves 40 of the 100.
  EXPECT_NEAR(search_limits.time_limit_hard, 0.040, 1e-9);
}

TEST_F(GoLimitsTest, MoveTimeAndTheSearchTimeOption) {
  limits_for("go movetime 1000 wtime 60000");
  EXPECT_DOUBLE_EQ(search_limits.time_limit_hard, 1.0);
  // The soft limit lies above the hard one here, unlike with a clock, so it is the hard limit that
  // ends the search at the move time.
  EXPECT_DOUBLE_EQ(search_limits.time_limit_soft, 5.0);

  ASSERT_TRUE(option_store("Search Time", "3"));
  limits_for("go movetime 1000");
  EXPECT_DOUBLE_EQ(search_limits.time_limit_hard, 3.0);
}

TEST_F(GoLimitsTest, DepthMateAndTheSearchDepthOption) {
  limits_for("go depth 6");
  EXPECT_TRUE(search_limits.has_depth_limit);
  EXPECT_EQ(search_limits.max_depth, 6);
  EXPECT_FALSE(search_limits.has_time_limit);

  limits_for("go mate 3");
  // Mate in 3 takes three moves of one side and two replies, so 2 * 3 - 1 = 5 plies.
  EXPECT_EQ(search_limits.max_depth, 5);

  limits_for("go infinite");
  EXPECT_FALSE(search_limits.has_depth_limit);
  EXPECT_FALSE(search_limits.has_time_limit);

  ASSERT_TRUE(option_store("Search Depth", "3"));
  limits_for("go depth 6");
  EXPECT_EQ(search_limits.max_depth, 3);
}

TEST(GoArguments, NodeCounts) {
  // The first count does not fit in 32 bits. A negative count or one without digits reads as 0,
  // the same as no nodes keyword.
  const struct {
    const char* line;
    std::int64_t nodes;
  } cases[] = {
      {"go nodes 123456789012", 123456789012LL},
      {"go nodes 0", 0},
      {"go nodes -5", 0},
      {"go nodes many", 0},
      {"go depth 3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.line).nodes, c.nodes) << c.line;
}

TEST(GoArguments, SearchmovesEndAtTheNextKeyword) {
  // Words too short or too long for a move are dropped, and depth ends the list. The second
  // searchmoves adds to the same list, so g1f3 becomes the fourth entry.
  GoArguments a = read("go searchmoves e2e4  e7e8q x toolong a1a8 depth 8 searchmoves g1f3 infinite");
  ASSERT_EQ(a.searchmove_count, 4);
  EXPECT_STREQ(a.searchmoves[0], "e2e4");
  EXPECT_STREQ(a.searchmoves[1], "e7e8q");
  EXPECT_STREQ(a.searchmoves[2], "a1a8");
  EXPECT_STREQ(a.searchmoves[3], "g1f3");
  EXPECT_EQ(a.depth, 8);
  EXPECT_TRUE(a.infinite);

  // The e2e4 here follows a finished depth value and no searchmoves, so it is ignored.
  GoArguments none = read("go depth 4 e2e4");
  EXPECT_EQ(none.searchmove_count, 0);
}

TEST(GoCommand, KeywordWithoutItsValueIsFatal) {
  RunResult result = run_program(VORN_BINARY, {}, "go wtime\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "parse_go(): missing argument\n");
  EXPECT_EQ(result.out.find("bestmove"), std::string::npos);
}

}  // namespace
