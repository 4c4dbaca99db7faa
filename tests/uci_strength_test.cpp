// Playing at a chosen strength, as a GUI sees it through the real binary:
// the limit off changes nothing, a level holds under every clock and thread
// count, plays legal, varied and sensible moves, shows the move it plays as
// its best line, and follows the options from one "go" to the next.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board_support.h"
#include "search/strength.h"
#include "support/bookless_engine.h"
#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

constexpr int TIMEOUT_MS = 60000;
constexpr const char* MIDDLE_GAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";

std::vector<std::string> limited_at(int elo) {
  return {"setoption name UCI_LimitStrength value true",
          "setoption name UCI_Elo value " + std::to_string(elo)};
}

// What one search printed, from the go command to its bestmove.
struct Search {
  std::vector<std::string> lines;
  std::string best;           // the move of the bestmove line
  std::string shown_best;     // the first move of the last "info multipv 1" line
  std::string shown_score;    // its score words, "cp 25" or "mate 1"
  long long nodes = -1;       // of the final "info time" line
  long long time = -1;
  bool several_lines = false;  // a line other than the first was shown
};

Search read_search(const std::vector<std::string>& lines, const std::string& bestmove) {
  Search search;
  search.lines = lines;
  search.best = field(bestmove, "bestmove");
  for (const std::string& line : lines) {
    if (starts_with(line, "info time ")) {
      search.nodes = std::stoll(field(line, "nodes"));
      search.time = std::stoll(field(line, "time"));
    }
    if (starts_with(line, "info multipv 1 ")) {
      search.shown_best = field(line, "pv");
      const std::vector<std::string> words = words_of(line);
      for (size_t i = 0; i + 2 < words.size(); ++i)
        if (words[i] == "score") search.shown_score = words[i + 1] + " " + words[i + 2];
    }
    if (starts_with(line, "info multipv ") && field(line, "multipv") != "1") search.several_lines = true;
  }
  return search;
}

struct Engine : BooklessEngine {
  using BooklessEngine::BooklessEngine;
  Search go(const std::string& position, const std::string& command) {
    process.send(position);
    process.send(command);
    std::vector<std::string> lines;
    const std::string best = process.wait_for("bestmove", TIMEOUT_MS, &lines);
    return read_search(lines, best);
  }
};

// The lines of the search itself: up to the note of a choice other than
// the best line, or else up to the bestmove line. Both depend on the random
// draw, which the engine seeds from the clock's second: two engines started
// on either side of a second's turn may choose differently.
std::vector<std::string> searched_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : without_times(lines)) {
    if (starts_with(line, "info string UCI_Elo ") || starts_with(line, "bestmove")) break;
    kept.push_back(line);
  }
  return kept;
}

bool is_legal(const std::string& fen, const std::string& move) {
  std::unique_ptr<Board> board = board_of(fen.c_str());
  return legal_move(*board, move) != NO_MOVE;
}

TEST(LimitStrength, OffLeavesTheSearchAsItWas) {
  // A rating set but the limit off, or the limit switched on and off again,
  // must search the same tree and play the same move as an engine left alone.
  const std::vector<std::vector<std::string>> setups = {
      {"setoption name UCI_Elo value 1350"},
      {"setoption name UCI_LimitStrength value false", "setoption name UCI_Elo value 1500"},
  };
  for (const char* go : {"go depth 9", "go nodes 200000"}) {
    SCOPED_TRACE(go);
    Engine plain;
    const Search reference = plain.go(std::string("position fen ") + MIDDLE_GAME, go);
    ASSERT_FALSE(reference.best.empty());
    for (const auto& setup : setups) {
      Engine engine(setup);
      const Search search = engine.go(std::string("position fen ") + MIDDLE_GAME, go);
      EXPECT_EQ(search.best, reference.best);
      EXPECT_EQ(search.nodes, reference.nodes);
      EXPECT_EQ(without_times(search.lines), without_times(reference.lines));
    }
    // Switched on for one search, then off: the next search is the plain one.
    Engine engine(limited_at(1350));
    engine.go("position startpos", "go depth 5");
    engine.process.send("setoption name UCI_LimitStrength value false");
    engine.process.send("ucinewgame");
    const Search search = engine.go(std::string("position fen ") + MIDDLE_GAME, go);
    EXPECT_EQ(search.best, reference.best);
    EXPECT_EQ(search.nodes, reference.nodes);
  }
}

TEST(LimitStrength, ALevelHoldsUnderEveryClockAndThreadCount) {
  const int elo = 1350;
  const long long budget = strength_level(elo).nodes;
  const std::string fen = MIDDLE_GAME;
  const struct {
    const char* go;
    const char* release;  // what ends a held search, or nothing
  } clocks[] = {
      {"go depth 40", nullptr},
      {"go nodes 100000000", nullptr},
      {"go movetime 400", nullptr},
      {"go wtime 4000 btime 4000 winc 50 binc 50", nullptr},
      {"go infinite", "stop"},
      {"go ponder wtime 4000 btime 4000 winc 50 binc 50", "ponderhit"},
  };
  for (const char* threads : {"1", "4"}) {
    std::vector<std::string> setup = limited_at(elo);
    setup.push_back(std::string("setoption name Number of Threads value ") + threads);
    Engine engine(setup);
    for (const auto& clock : clocks) {
      SCOPED_TRACE(std::string(clock.go) + ", threads " + threads);
      engine.process.send("ucinewgame");
      engine.process.send("position fen " + fen);
      engine.process.send(clock.go);
      std::vector<std::string> lines;
      if (clock.release != nullptr) {
        // A held search ends on its budget but keeps its move to itself
        // until it is released.
        engine.process.send("isready");
        ASSERT_EQ(engine.process.wait_for("readyok", TIMEOUT_MS, &lines), "readyok");
        for (const std::string& line : lines) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
        engine.process.send(clock.release);
      }
      const std::string bestmove = engine.process.wait_for("bestmove", TIMEOUT_MS, &lines);
      const Search search = read_search(lines, bestmove);
      EXPECT_TRUE(is_legal(fen, search.best)) << bestmove;
      EXPECT_EQ(search.best, search.shown_best);
      EXPECT_GT(search.nodes, 0);
      EXPECT_LE(search.nodes, budget + 100);
    }
  }
}

TEST(LimitStrength, TheSameLinesAreSearchedWhateverTheThreadCount) {
  const std::string position = std::string("position fen ") + MIDDLE_GAME;
  std::vector<std::string> four = limited_at(1700);
  four.push_back("setoption name Number of Threads value 4");
  Engine alone(limited_at(1700));
  Engine with_workers(four);
  const Search first = alone.go(position, "go depth 40");
  const Search second = with_workers.go(position, "go depth 40");
  ASSERT_FALSE(first.best.empty());
  EXPECT_EQ(second.nodes, first.nodes);
  EXPECT_EQ(searched_lines(second.lines), searched_lines(first.lines));
}

TEST(LimitStrength, PlaysLegalVariedAndSensibleMoves) {
  Engine engine(limited_at(STRENGTH_ELO_MIN));
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const struct {
    const char* what;
    std::string fen;
    std::set<std::string> only;  // the moves allowed, or any legal one
    bool varied;                 // several near-equal lines: more than one move over the searches
    int at_least_cp;             // the score of the line played, when the game is won
  } cases[] = {
      {"the opening: any of the best few", start, {}, true, -1000},
      {"a mate in one is never missed", "6k1/5ppp/8/8/8/8/1Q3PPP/3R2K1 w - - 0 1", {"d1d8", "b2b8"},
       false, -1000},
      {"a queen up: the win is kept", "4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", {}, false, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> played;
    for (int game = 0; game < 12; ++game) {
      engine.process.send("ucinewgame");
      const Search search = engine.go("position fen " + c.fen, "go depth 40");
      ASSERT_TRUE(is_legal(c.fen, search.best)) << search.best;
      EXPECT_EQ(search.best, search.shown_best);
      if (!c.only.empty()) {
        EXPECT_TRUE(c.only.count(search.best)) << search.best;
      }
      if (c.at_least_cp > -1000) {
        ASSERT_EQ(search.shown_score.rfind("cp ", 0), 0u) << search.shown_score;
        EXPECT_GE(std::stoi(search.shown_score.substr(3)), c.at_least_cp) << search.best;
      }
      played.insert(search.best);
    }
    if (c.varied) {
      EXPECT_GT(played.size(), 1u);
    }
  }
}

TEST(LimitStrength, OptionsLastAcrossNewGamesAndActAtTheNextGo) {
  Engine engine(limited_at(1350));
  const std::string position = std::string("position fen ") + MIDDLE_GAME;
  engine.process.send("ucinewgame");
  const Search weak = engine.go(position, "go depth 40");
  EXPECT_TRUE(weak.several_lines);
  EXPECT_LE(weak.nodes, strength_level(1350).nodes + 100);

  engine.process.send("setoption name UCI_Elo value 1800");
  engine.process.send("ucinewgame");
  const Search stronger = engine.go(position, "go depth 40");
  EXPECT_GT(stronger.nodes, strength_level(1350).nodes + 100);
  EXPECT_LE(stronger.nodes, strength_level(1800).nodes + 100);

  engine.process.send("setoption name UCI_LimitStrength value false");
  const Search full = engine.go(position, "go depth 6");
  EXPECT_FALSE(full.several_lines);
  ASSERT_FALSE(full.best.empty());
}

TEST(LimitStrength, TakesItsTimeOverAMoveUntilStopped) {
  Engine engine(limited_at(1350));
  // Soft limit about 0.38 s on this clock: the move comes after half of it
  // at the earliest, though the budget is spent in a few milliseconds.
  const Search paced = engine.go("position startpos", "go wtime 10000 btime 10000 winc 100 binc 100");
  EXPECT_LE(paced.nodes, strength_level(1350).nodes + 100);
  EXPECT_GE(paced.time, 150);

  // An hour on the clock would pause for a minute; "stop" ends the pause.
  engine.process.send("position startpos");
  engine.process.send("go wtime 3600000 btime 3600000");
  engine.process.send("isready");
  ASSERT_EQ(engine.process.wait_for("readyok", TIMEOUT_MS), "readyok");
  engine.process.send("stop");
  const std::string bestmove = engine.process.wait_for("bestmove", 30000);
  EXPECT_TRUE(START_MOVES.count(field(bestmove, "bestmove"))) << bestmove;
}

}  // namespace
