// The stop rules of the main thread, the poll, and the multi-PV display.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "base/options.h"

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    option_table_init();
    tables_init();
    board_from_fen(board, START_POSITION_FEN);
    search_limits_clear();
    search_limits.multipv_max = 0;
    for (int t = 0; t < MAX_THREADS; ++t) search_thread_reset(t);
    pv_display_clear();
  }

  // Thread 0 as if its search had begun `seconds` ago.
  static void started_ago(double seconds) {
    SearchTimer& timer = search_threads[0].timer;
    timer_reset(timer);
    timer.running = true;
    timer.start_real = clock_wall_seconds() - seconds;
    timer.start_cpu = clock_cpu_seconds();
  }

  std::uint16_t move(const char* text) { return move_from_text(board, text); }

  Board board;
};

// The rules after a root search of depth d: elapsed is given directly.
struct IterationCase {
  const char* name;
  int depth;
  int line;
  int multipv_max;
  double elapsed;
  double soft;          // 0: no time limit
  int max_depth;        // 0: no depth limit
  int first_value, second_value;
  bool bad_iteration, pv_changed, easy_move, infinite, stop;
  bool ends;
};

const IterationCase ITERATION_CASES[] = {
    {"easy move after a fifth of the budget", 1, 0, 0, 2.1, 10, 0, 200, 50, false, false, false, false, false, true},
    {"no easy move below 150", 1, 0, 0, 2.1, 10, 0, 199, 50, false, false, false, false, false, false},
    {"steady line after 0.6 of the budget", 4, 0, 0, 6.1, 10, 0, 0, 0, false, false, false, false, false, true},
    {"changed line runs on until the budget", 4, 0, 0, 6.1, 10, 0, 0, 0, false, true, false, false, false, false},
    {"changed line stops at the budget", 4, 0, 0, 10.0, 10, 0, 0, 0, false, true, false, false, false, true},
    {"a bad iteration earns more time", 4, 0, 0, 12.0, 10, 0, 0, 0, true, false, false, false, false, false},
    {"an earlier easy move still counts", 4, 0, 0, 2.1, 10, 0, 0, 0, false, true, true, false, false, true},
    {"depth limit reached", 3, 0, 0, 0.0, 0, 3, 0, 0, false, false, false, false, false, true},
    {"depth limit waits for the last line", 3, 1, 2, 0.0, 0, 3, 0, 0, false, false, false, false, false, false},
    {"depth limit below the depth reached", 2, 0, 0, 0.0, 0, 3, 0, 0, false, false, false, false, false, false},
    {"infinite ignores the limits", 3, 0, 0, 50.0, 10, 3, 0, 0, false, false, false, true, false, false},
    {"stop ends even an infinite search", 1, 0, 0, 0.0, 0, 0, 0, 0, false, false, false, true, true, true},
};

TEST_F(FrameTest, IterationEndDecisions) {
  for (const IterationCase& c : ITERATION_CASES) {
    SetUp();
    RootState& root = root_states[0];
    root.count = 2;
    root.values[0] = static_cast<std::int16_t>(c.first_value);
    root.values[1] = static_cast<std::int16_t>(c.second_value);
    root.bad_iteration = c.bad_iteration;
    root.pv_changed = c.pv_changed;
    root.easy_move = c.easy_move;
    search_limits.multipv_max = c.multipv_max;
    search_limits.infinite = c.infinite;
    if (c.soft > 0) {
      search_limits.has_time_limit = true;
      search_limits.time_limit_soft = c.soft;
      search_limits.time_limit_hard = 5 * c.soft;
    }
    if (c.max_depth > 0) {
      search_limits.has_depth_limit = true;
      search_limits.max_depth = c.max_depth;
    }
    if (c.stop) search_request_stop();
    search_threads[0].elapsed = c.elapsed;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(search_iteration_end(c.depth, c.line), c.ends) << c.name;
    std::string out = ::testing::internal::GetCapturedStdout();
    // The depth summary comes after the last line of an iteration only.
    EXPECT_EQ(out.rfind("info depth ", 0) == 0, c.line == c.multipv_max) << c.name << out;
    EXPECT_TRUE(thread_controls[0].abort_allowed) << c.name;
  }
}

TEST_F(FrameTest, BadIterationBecomesBadPrevious) {
  RootState& root = root_states[0];
  root.bad_iteration = true;
  ::testing::internal::CaptureStdout();
  search_iteration_end(3, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(root.bad_previous);
  EXPECT_FALSE(root.bad_iteration);
  pv_lines[0][0].value = 77;
  ::testing::internal::CaptureStdout();
  search_iteration_end(4, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(root.bad_previous);
  EXPECT_EQ(root.best_previous, 77);
}

TEST_F(FrameTest, PollOfTheMainThreadAppliesTheTimeLimits) {
  search_limits.has_time_limit = true;
  search_limits.time_limit_soft = 0.5;
  search_limits.time_limit_hard = 3.0;
  RootState& root = root_states[0];

  // Past the soft limit on the second root move: the iteration runs on.
  started_ago(1.2);
  thread_controls[0].abort_allowed = true;
  root.current_index = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(search_poll(0));
  std::string out = ::testing::internal::GetCapturedStdout();
  // More than a second in: the time and hashfull lines.
  EXPECT_EQ(out.rfind("info time 12", 0), 0u) << out;
  EXPECT_NE(out.find(" cpuload "), std::string::npos) << out;
  EXPECT_NE(out.find("\ninfo hashfull "), std::string::npos) << out;
  EXPECT_FALSE(root.stop_soon);

  // Still on the first root move: stop.
  root.current_index = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(search_poll(0), SearchAborted);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");  // the lines come once a second only

  // The hard limit ends any root move; a bad iteration does not save it.
  root.stop_soon = false;
  root.current_index = 5;
  root.bad_iteration = true;
  started_ago(3.0);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(search_poll(0), SearchAborted);
  ::testing::internal::GetCapturedStdout();

  // Before the first iteration is complete nothing ends the search.
  thread_controls[0].abort_allowed = false;
  search_request_stop();
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(search_poll(0));
  ::testing::internal::GetCapturedStdout();
}

TEST_F(FrameTest, PollDuringTheFirstSecondPrintsNothing) {
  started_ago(0.3);
  ::testing::internal::CaptureStdout();
  search_poll(0);
  search_report_currmove(0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(FrameTest, WorkersOnlyLookAtTheirStopFlag) {
  search_limits.has_time_limit = true;
  search_limits.time_limit_hard = 0.0;
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(search_poll(3));
  thread_controls[3].stop_requested.store(true);
  EXPECT_THROW(search_poll(3), SearchAborted);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(FrameTest, CountingNodesPollsEveryPeriodAndSeesAStopAtOnce) {
  for (int i = 0; i < POLL_PERIOD - 1; ++i) search_count_node(2, i % 7);
  EXPECT_EQ(search_threads[2].nodes.load(), POLL_PERIOD - 1);
  EXPECT_EQ(search_threads[2].seldepth, 6);
  search_count_node(2, 1);
  EXPECT_EQ(thread_controls[2].poll_countdown, POLL_PERIOD);

  // A worker does not wait for its next poll to see a stop: its next node
  // of the main search leaves.
  thread_controls[2].abort_allowed = true;
  thread_controls[2].stop_requested.store(true);
  EXPECT_THROW(search_count_main_node(2, 1), SearchAborted);

  // Thread 0 holds a stop until its first iteration is complete.
  thread_controls[0].stop_requested.store(true);
  EXPECT_NO_THROW(search_count_main_node(0, 1));
  thread_controls[0].abort_allowed = true;
  EXPECT_THROW(search_count_main_node(0, 1), SearchAborted);
}

TEST_F(FrameTest, TheMainThreadPollsByTheClockAndOnTheHardLimit) {
  // 2 M nodes a second: a period of 10000 nodes would be 5 ms.
  started_ago(1.0);
  search_threads[0].nodes.store(2000000);
  ::testing::internal::CaptureStdout();
  search_poll(0);
  ::testing::internal::GetCapturedStdout();
  const double interval_nodes = 2000000 * POLL_INTERVAL;
  EXPECT_NEAR(thread_controls[0].poll_countdown, interval_nodes, interval_nodes * 0.1);

  // A hard limit nearer than the interval brings the poll onto it; a limit
  // already passed (before the first iteration is complete) polls soon.
  search_limits.has_time_limit = true;
  search_limits.time_limit_soft = 1.0;
  search_limits.time_limit_hard = 1.0 + POLL_INTERVAL / 4;
  started_ago(1.0);
  search_poll(0);
  EXPECT_LT(thread_controls[0].poll_countdown, interval_nodes / 2);
  EXPECT_GT(thread_controls[0].poll_countdown, 0);
  search_limits.time_limit_hard = 0.5;
  search_poll(0);
  EXPECT_GT(thread_controls[0].poll_countdown, 0);
  EXPECT_LT(thread_controls[0].poll_countdown, interval_nodes / 2);

  // "infinite" ignores the limit: the interval alone decides.
  search_limits.infinite = true;
  search_poll(0);
  EXPECT_NEAR(thread_controls[0].poll_countdown, interval_nodes, interval_nodes * 0.1);
}

// A line published by thread t as line k of depth d.
void publish(int thread, int line, std::uint16_t first, std::uint16_t second, int value, int depth,
             int bound = PV_BOUND_EXACT) {
  search_threads[thread].multipv_index = line;
  PvLine& pv = pv_lines[thread][line];
  pv.move = first;
  pv.value = value;
  pv.bound = bound;
  pv.depth = depth;
  pv.moves[0] = first;
  pv.moves[1] = second;
  pv.moves[2] = 0;
  search_report_pv(thread);
}

TEST_F(FrameTest, DisplayLinesScoresAndBounds) {
  ::testing::internal::CaptureStdout();
  publish(0, 0, move("e2e4"), move("e7e5"), 31, 2);
  publish(0, 0, move("d2d4"), 0, 29995, 3);
  publish(0, 0, move("g1f3"), 0, -29996, 4, PV_BOUND_UPPER);
  publish(0, 0, move("c2c4"), move("e7e5"), 45, 5, PV_BOUND_LOWER);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "info multipv 1 depth 2 seldepth 0 score cp 31 time 0 nodes 0 pv e2e4 e7e5\n"
            "info multipv 1 depth 3 seldepth 0 score mate 3 time 0 nodes 0 pv d2d4\n"
            "info multipv 1 depth 4 seldepth 0 score mate -2 upperbound time 0 nodes 0 pv g1f3\n"
            "info multipv 1 depth 5 seldepth 0 score cp 45 lowerbound time 0 nodes 0 pv c2c4 e7e5\n");
}

TEST_F(FrameTest, DisplayShowsTheDeepestThreadOnly) {
  ::testing::internal::CaptureStdout();
  publish(0, 0, move("e2e4"), 0, 20, 6);
  publish(2, 0, move("d2d4"), 0, 90, 5);   // behind: not shown
  publish(2, 0, move("d2d4"), 0, 10, 7);   // ahead: shown
  publish(0, 0, move("e2e4"), 0, 10, 7);   // as deep, not better: not shown
  publish(0, 0, move("e2e4"), 0, 11, 7);   // as deep and better: shown
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "info multipv 1 depth 6 seldepth 0 score cp 20 time 0 nodes 0 pv e2e4\n"
            "info multipv 1 depth 7 seldepth 0 score cp 10 time 0 nodes 0 pv d2d4\n"
            "info multipv 1 depth 7 seldepth 0 score cp 11 time 0 nodes 0 pv e2e4\n");
}

TEST_F(FrameTest, DepthOneOfAMultiPvSearchWaitsForItsLastLine) {
  search_limits.multipv_max = 2;
  ::testing::internal::CaptureStdout();
  publish(0, 0, move("e2e4"), 0, 30, 1);
  publish(0, 1, move("d2d4"), 0, 40, 1);  // better than line 0: placed first
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  publish(0, 2, move("g1f3"), 0, 35, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "info multipv 1 depth 1 seldepth 0 score cp 40 time 0 nodes 0 pv d2d4\n"
            "info multipv 2 depth 1 seldepth 0 score cp 35 time 0 nodes 0 pv g1f3\n"
            "info multipv 3 depth 1 seldepth 0 score cp 30 time 0 nodes 0 pv e2e4\n");

  // Depth 2: the new line 0 shows beside the lines of depth 1, and a line
  // that improves replaces its own earlier report.
  ::testing::internal::CaptureStdout();
  publish(0, 0, move("d2d4"), 0, 25, 2);
  publish(0, 1, move("e2e4"), 0, 5, 2);
  publish(0, 1, move("c2c4"), 0, 15, 2);
  publish(0, 2, move("e2e4"), 0, 5, 2);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string last = out.substr(out.rfind("info multipv 1 "));
  EXPECT_EQ(last,
            "info multipv 1 depth 2 seldepth 0 score cp 25 time 0 nodes 0 pv d2d4\n"
            "info multipv 2 depth 2 seldepth 0 score cp 15 time 0 nodes 0 pv c2c4\n"
            "info multipv 3 depth 2 seldepth 0 score cp 5 time 0 nodes 0 pv e2e4\n");
}

// The move played is the first line last printed, not any thread's line 0.
TEST_F(FrameTest, ThePlayedLineIsTheFirstLineLastShown) {
  search_limits.multipv_max = 2;
  ::testing::internal::CaptureStdout();
  // Nothing published yet; then a depth-1 line 0 that is not printed alone:
  // asking for the played line prints what the display holds.
  EXPECT_EQ(pv_display_played_line().move, 0);
  publish(0, 0, move("e2e4"), move("e7e5"), 30, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  PlayedLine played = pv_display_played_line();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "info multipv 1 depth 1 seldepth 0 score cp 30 time 0 nodes 0 pv e2e4 e7e5\n");
  EXPECT_EQ(played.move, move("e2e4"));
  EXPECT_EQ(played.reply, move("e7e5"));

  // A later line of the iteration ends above line 0: it is shown first and
  // played, while thread 0's line 0 still holds d2d4.
  ::testing::internal::CaptureStdout();
  publish(0, 0, move("d2d4"), move("d7d5"), 18, 2);
  publish(0, 1, move("g1f3"), move("d7d5"), 18, 2);
  publish(0, 2, move("b1c3"), 0, 21, 2);
  // A worker as deep and not better is not shown, so not played.
  publish(3, 0, move("c2c4"), move("e7e5"), 21, 2);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  played = pv_display_played_line();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(pv_lines[0][0].move, move("d2d4"));
  EXPECT_EQ(played.move, move("b1c3"));
  EXPECT_EQ(played.reply, 0);

  pv_display_clear();
  EXPECT_EQ(pv_display_played_line().move, 0);
}

TEST_F(FrameTest, PrincipalVariationTextFitsItsBuffer) {
  std::uint16_t line[MAX_PV_MOVES] = {};
  for (int i = 0; i < MAX_PV_MOVES - 1; ++i) line[i] = i % 2 ? move("g8f6") : move("g1f3");
  line[3] = PASS_MOVE;
  char text[PV_TEXT_BYTES];
  pv_to_text(line, text, PV_TEXT_BYTES);
  std::string s(text);
  EXPECT_LT(s.size(), static_cast<size_t>(PV_TEXT_BYTES));
  EXPECT_GT(s.size(), static_cast<size_t>(PV_TEXT_BYTES - 12));
  EXPECT_EQ(s.rfind("g1f3 g8f6 g1f3 null g1f3 ", 0), 0u) << s;
  EXPECT_NE(s.back(), ' ');
}

}  // namespace
