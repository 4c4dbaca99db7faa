// The engine under the traffic a GUI, or a broken GUI, sends: bad input ends
// with its message and exit code 1, never a signal; long games, option
// changes between games and ponder misses leave the engine answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

struct EndCase {
  const char* name;
  std::string input;
  int exit_code;
  std::string error;
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Reliability, BadInputEndsWithItsMessageOrIsIgnored) {
  const std::vector<EndCase> cases = {
      {"bad character in the side field", "position fen 8/8/8/8/8/8/8/K6k x - -\ngo depth 1\n", 1,
       "board_from_fen(): bad FEN (pos=18)\n"},
      {"FEN cut short inside the placement", "position fen rnbqkbnr/pppp\n", 1,
       "board_from_fen(): bad FEN (pos=13)\n"},
      {"no black king", "position fen K7/8/8/8/8/8/8/8 w - - 0 1\n", 1,
       "board_init_list(): illegal position\n"},
      {"go keyword without its value", "isready\ngo depth 1 wtime\n", 1, "parse_go(): missing argument\n"},
      {"half-move counter far beyond the history",
       "position fen 4k3/8/8/8/8/8/8/4K2R w K - 99999999999 1\ngo depth 2\nisready\n", 0, ""},
      {"unreadable, illegal and castling-as-rook-capture moves stop the list",
       "position startpos moves e2e4 e7e5 e1h1 zz99 e7e8Q\ngo depth 1\nisready\n", 0, ""},
      {"garbage between commands",
       "go\ndebug\nisready \n\r\nposition\nstop\nponderhit\nucinewgame\n\x01\xff\nsetoption name\n"
       "setoption value 3 name Hash\nisready\n",
       0, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run_program(VORN_BINARY, {}, c.input, 30000);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.error);
    if (c.exit_code == 0) {
      EXPECT_NE(result.out.find("readyok"), std::string::npos);
    } else {
      EXPECT_EQ(result.out.find("bestmove"), std::string::npos);
    }
  }
}

// A GUI sends the whole game with every move: thousands of plies of piece
// shuffling overflow any fixed key history unless it is bounded.
TEST(Reliability, GameLongerThanTheKeyHistoryIsStillSearched) {
  const std::string moves = repeated("g1f3 g8f6 f3g1 f6g8 ", 1300);  // 5200 plies
  EngineProcess engine(VORN_BINARY);
  engine.send("position startpos moves " + moves + "e2e4");
  engine.send("go depth 3");
  const std::string best = engine.wait_for("bestmove", 30000);
  ASSERT_FALSE(best.empty());
  EXPECT_EQ(best.rfind("bestmove a1a1", 0), std::string::npos);
  engine.send("isready");
  EXPECT_FALSE(engine.wait_for("readyok", 10000).empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(10000), 0);
  EXPECT_EQ(engine.stderr_text(), "");
}

// Between games a GUI changes the table size, the thread count and the
// number of lines; every search after a change still answers.
TEST(Reliability, OptionChangesBetweenGamesKeepTheEngineAnswering) {
  EngineProcess engine(VORN_BINARY);
  engine.send("uci");
  ASSERT_FALSE(engine.wait_for("uciok", 10000).empty());
  const std::vector<std::vector<std::string>> settings = {
      {"Hash value 8", "Number of Threads value 3", "MultiPV value 3"},
      {"Number of Threads value 1", "Hash value 32"},
      {"Number of Threads value 4", "MultiPV value 1", "Hash value 4"},
      {"Number of Threads value 2"},
  };
  for (const auto& game : settings) {
    for (const std::string& setting : game) engine.send("setoption name " + setting);
    engine.send("ucinewgame");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for("readyok", 10000).empty());
    engine.send("position startpos moves d2d4 d7d5 c2c4");
    engine.send("go wtime 300 btime 300 winc 10 binc 10");
    ASSERT_FALSE(engine.wait_for("bestmove", 10000).empty());
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(10000), 0);
  EXPECT_EQ(engine.stderr_text(), "");
}

// A ponder miss: the GUI stops the ponder search, takes its bestmove, and
// starts on the real position at once.
TEST(Reliability, PonderMissThenSearchOfTheRealMove) {
  EngineProcess engine(VORN_BINARY);
  engine.send("setoption name Ponder value true");
  engine.send("position startpos moves e2e4 e7e5");
  engine.send("go ponder wtime 2000 btime 2000");
  engine.send("isready");
  std::vector<std::string> seen;
  ASSERT_FALSE(engine.wait_for("readyok", 10000, &seen).empty());
  for (const std::string& line : seen) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
  engine.send("stop");
  ASSERT_FALSE(engine.wait_for("bestmove", 5000).empty());
  engine.send("position startpos moves e2e4 c7c5");
  engine.send("go wtime 2000 btime 2000");
  ASSERT_FALSE(engine.wait_for("bestmove", 10000).empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(10000), 0);
  EXPECT_EQ(engine.read_all(1000).size(), 0u);
}

}  // namespace
