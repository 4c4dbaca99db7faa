// The engine with the library: the folder set by one setoption, tablebase
// answers turned into exact mate distances and draws by the search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "egbb_library.h"
#include "support/engine_process.h"

namespace {

constexpr int TIMEOUT_MS = 60000;
const std::string NOT_LOADED = "EgbbProbe not Loaded!";

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The engine started with the ready folder set; fails the test when the
// library does not load.
void start_with_tables(EngineProcess& engine) {
  engine.send("uci");
  ASSERT_FALSE(engine.wait_for("uciok", TIMEOUT_MS).empty());
  engine.send(std::string("setoption name Bitbases Path value ") + EGBB_READY_DIR);
  engine.send("isready");
  std::vector<std::string> seen;
  ASSERT_FALSE(engine.wait_for("readyok", TIMEOUT_MS, &seen).empty());
  ASSERT_FALSE(contains(seen, NOT_LOADED));
}

// The depth of a report line, 0 when it has none.
int report_depth(const std::string& line) {
  std::size_t at = line.find(" depth ");
  return at == std::string::npos ? 0 : std::stoi(line.substr(at + 7));
}

// The search's report lines ("info ... score ...") up to the bestmove line,
// which is returned through best.
std::vector<std::string> search(EngineProcess& engine, const std::string& fen,
                                const std::string& limits, std::string& best) {
  engine.send("position fen " + fen);
  engine.send("go " + limits);
  std::vector<std::string> seen;
  best = engine.wait_for("bestmove", TIMEOUT_MS, &seen);
  std::vector<std::string> reports;
  for (const std::string& line : seen)
    if (line.starts_with("info") && line.find(" score ") != std::string::npos)
      reports.push_back(line);
  return reports;
}

TEST(EgbbEngine, WithoutTheFolderTheEngineSaysSoAndPlaysOn) {
  EngineProcess engine(VORN_BINARY);
  engine.send("uci");
  std::vector<std::string> seen;
  ASSERT_FALSE(engine.wait_for("uciok", TIMEOUT_MS, &seen).empty());
  EXPECT_TRUE(contains(seen, NOT_LOADED));  // the default folder c:/egbb/
  // A folder without the library is reported again; the engine goes on.
  engine.send("setoption name Bitbases Path value /nonexistent/egbb/");
  engine.send("isready");
  seen.clear();
  ASSERT_FALSE(engine.wait_for("readyok", TIMEOUT_MS, &seen).empty());
  EXPECT_TRUE(contains(seen, NOT_LOADED));
  engine.send("position startpos");
  engine.send("go depth 2");
  std::string best = engine.wait_for("bestmove", TIMEOUT_MS);
  EXPECT_TRUE(best.starts_with("bestmove ") && best.size() >= 13) << best;
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
}

TEST(EgbbEngine, QueenEndingReportsTheTablebaseMateDistanceAndKeepsIt) {
  // White Kg1, Qh1, black Ka2: the tables say white mates in 11 plies.
  ASSERT_EQ(egbb_load(EGBB_READY_DIR), true);
  ASSERT_EQ(egbb_probe("w Kg1 ka2 Qh1"), 30000 - 11);
  for (int threads : {1, 16}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EngineProcess engine(VORN_BINARY);
    engine.send("setoption name Number of Threads value " + std::to_string(threads));
    start_with_tables(engine);
    std::string best;
    std::vector<std::string> reports =
        search(engine, "8/8/8/8/8/8/k7/6KQ w - - 0 1", "depth 8", best);
    ASSERT_FALSE(reports.empty());
    // Helper threads may report lines deeper than the limit.
    EXPECT_GE(report_depth(reports.back()), 8) << reports.back();
    EXPECT_NE(reports.back().find(" score mate 6 "), std::string::npos) << reports.back();

    // The move played leaves black mated in 10 plies.
    ASSERT_TRUE(best.starts_with("bestmove ") && best.size() >= 13) << best;
    std::string from = best.substr(9, 2), to = best.substr(11, 2);
    std::string king = "g1", queen = "h1";
    ASSERT_TRUE(from == king || from == queen) << best;
    (from == king ? king : queen) = to;
    EXPECT_EQ(egbb_probe("b K" + king + " ka2 Q" + queen), -(30000 - 10)) << best;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
  }
}

TEST(EgbbEngine, DrawnPawnEndingScoresZeroFromTheFirstProbedDepth) {
  // White Kh1, Pd4, black Kf5, white to move: the black king catches the
  // pawn. The evaluation alone calls it a pawn up.
  ASSERT_EQ(egbb_load(EGBB_READY_DIR), true);
  ASSERT_EQ(egbb_probe("w Kh1 kf5 Pd4"), 0);
  EngineProcess engine(VORN_BINARY);
  start_with_tables(engine);
  std::string best;
  std::vector<std::string> reports = search(engine, "8/8/8/5k2/3P4/8/8/7K w - - 0 1", "depth 6", best);
  // At depth 1 the root's replies go straight to the quiescence search,
  // which does not probe; from depth 2 on every reply is probed.
  int probed_reports = 0;
  for (const std::string& line : reports) {
    if (report_depth(line) < 2) continue;
    ++probed_reports;
    EXPECT_NE(line.find(" score cp 0 "), std::string::npos) << line;
  }
  EXPECT_GT(probed_reports, 0);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
}

}  // namespace
