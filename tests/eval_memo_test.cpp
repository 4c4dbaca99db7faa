#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/memo.h"
#include "eval_support.h"

namespace {

class EvalMemoTest : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }
};

struct Window {
  int alpha, beta;
};

// Null windows on both sides of the score, near it and beyond both lazy
// margins, and the full window: answers from every stage of the evaluation.
std::vector<Window> windows_around(int score) {
  std::vector<Window> windows;
  for (int offset : {-1000, -320, -210, -130, -60, 0, 60, 130, 210, 320, 1000})
    windows.push_back({score + offset, score + offset + 1});
  windows.push_back({-30000, 30000});
  return windows;
}

int fresh_eval(const Board& board, const Window& w) {
  memo_tables_forget();
  return eval_position(board, w.alpha, w.beta, 0);
}

TEST_F(EvalMemoTest, RememberedScoresEqualFreshOnesWhateverTheOrderOfWindows) {
  const std::vector<std::string> fens =
      read_fens(std::string(VORN_TEST_DATA) + "/eval_positions.fen", false);
  ASSERT_GE(fens.size(), 100u);
  for (const std::string& fen : fens) {
    const auto board = board_of(fen);
    const std::vector<Window> windows = windows_around(fresh_eval(*board, {-30000, 30000}));
    std::vector<int> expected;
    for (const Window& w : windows) expected.push_back(fresh_eval(*board, w));
    // Narrow to wide and back: the memo first holds a lazy score, later the
    // full one, and must still give the lazy answer where the window asks.
    for (bool reverse : {false, true}) {
      memo_tables_forget();
      for (std::size_t k = 0; k < windows.size(); ++k) {
        const std::size_t i = reverse ? windows.size() - 1 - k : k;
        const int got = eval_position(*board, windows[i].alpha, windows[i].beta, 0);
        ASSERT_EQ(got, expected[i]) << fen << " window " << windows[i].alpha << " reverse " << reverse;
      }
    }
  }
}

TEST_F(EvalMemoTest, ANewWeightIsNotAnsweredFromTheOldScores) {
  const auto board = board_of("r1bq1rk1/pp2ppbp/2np1np1/8/2PNP3/2N1BP2/PP1QB1PP/R3K2R w KQ - 0 1");
  const int before = eval_position(*board, -30000, 30000, 0);
  eval_test_set("Piece Activity", "300");
  EvalTrace trace;
  eval_trace(*board, 0, trace);
  ASSERT_NE(trace.score, before);
  EXPECT_EQ(eval_position(*board, -30000, 30000, 0), trace.score);
}

}  // namespace
