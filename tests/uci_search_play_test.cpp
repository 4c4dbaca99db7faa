// The search as a GUI sees it, through the real binary: mates reported with
// their distance, draws by the rules scored 0, and the best move that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

struct SearchOutcome {
  std::string last_score;  // the score words of the last principal-variation line
  std::string bestmove;    // the whole bestmove line
};

// Runs one search from a fresh engine without its book and returns the last
// reported score and the best move.
SearchOutcome run_search(const std::string& position, const std::string& go) {
  EngineProcess engine(VORN_BINARY);
  engine.send("setoption name OwnBook value false");
  engine.send(position);
  engine.send(go);
  std::vector<std::string> seen;
  SearchOutcome outcome;
  outcome.bestmove = engine.wait_for("bestmove", 30000, &seen);
  for (const std::string& line : seen) {
    const size_t score = line.find(" score ");
    if (line.rfind("info multipv 1 ", 0) == 0 && score != std::string::npos) {
      const size_t end = line.find(" time ", score);
      outcome.last_score = line.substr(score + 7, end - score - 7);
    }
  }
  engine.send("quit");
  engine.wait_exit(5000);
  return outcome;
}

TEST(UciSearch, MateInOneIsReportedAndPlayed) {
  SearchOutcome outcome = run_search("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 5");
  EXPECT_EQ(outcome.last_score, "mate 1");
  EXPECT_EQ(outcome.bestmove, "bestmove d1d8");
}

TEST(UciSearch, MateInThreeIsReportedWithItsDistance) {
  // The rook swings to the a-file; after f7-f6 the bishop takes and the rook mates on a8.
  SearchOutcome outcome =
      run_search("position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go depth 7");
  EXPECT_EQ(outcome.last_score, "mate 3");
  EXPECT_EQ(outcome.bestmove.rfind("bestmove f6a6", 0), 0u) << outcome.bestmove;
}

TEST(UciSearch, TheHundredPlyRuleScoresZero) {
  // A queen up, but every move reaches the hundredth reversible ply.
  SearchOutcome outcome =
      run_search("position fen 8/8/8/4k3/8/8/8/3QK3 w - - 99 80", "go depth 6");
  EXPECT_EQ(outcome.last_score, "cp 0");
}

TEST(UciSearch, TheLosingSideRepeatsThePosition) {
  // The king walk e5-e4-e5 has been played once: going back to e4 repeats
  // the position, which the side a queen down takes as a draw.
  SearchOutcome outcome = run_search(
      "position fen 8/8/8/4k3/8/8/8/3QK3 b - - 0 1 moves e5e4 e1e2 e4e5 e2e1", "go depth 6");
  EXPECT_EQ(outcome.last_score, "cp 0");
  EXPECT_EQ(outcome.bestmove.rfind("bestmove e5e4", 0), 0u) << outcome.bestmove;
}

TEST(UciSearch, GetsOutOfCheckWithTheOnlyMove) {
  // The queen must be taken; a search limited by time still answers with it.
  SearchOutcome outcome = run_search("position fen 4k3/8/8/8/8/8/4q3/4K2R w K - 0 1", "go movetime 100");
  EXPECT_EQ(outcome.bestmove.rfind("bestmove e1e2", 0), 0u) << outcome.bestmove;
}

}  // namespace

namespace {

// The text of the last line, and whether any line is a search report.
std::string last_line(const std::string& text, bool& has_info, size_t& count) {
  std::string last;
  has_info = false;
  count = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    last = text.substr(start, end - start);
    if (last.rfind("info", 0) == 0) has_info = true;
    ++count;
    start = end + 1;
  }
  return last;
}

TEST(Bench, PrintsOneLinePerPositionAndADeterministicTotal) {
  const RunResult first = run_program(VORN_TOOL_BINARY, {"bench", "3"}, "");
  const RunResult second = run_program(VORN_TOOL_BINARY, {"bench", "3"}, "");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  bool has_info = false;
  size_t lines = 0;
  const std::string last = last_line(first.out, has_info, lines);
  EXPECT_FALSE(has_info) << "search lines leak into the report";
  EXPECT_GE(lines, 31u);
  ASSERT_EQ(last.rfind("bench nodes ", 0), 0u) << last;
  const std::string total = last.substr(0, last.find(" nps "));
  EXPECT_EQ(last_line(second.out, has_info, lines).rfind(total + " nps ", 0), 0u);
  EXPECT_NE(run_program(VORN_TOOL_BINARY, {"bench", "zero"}, "").exit_code, 0);
}

}  // namespace
