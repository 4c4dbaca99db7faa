// "go nodes" and "go searchmoves" as a client sees them, through the real
// binary over pipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/book_file.h"
#include "support/bookless_engine.h"
#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int TIMEOUT_MS = 60000;

// The first move of a "bestmove" line.
std::string best_of(const std::string& line) { return field(line, "bestmove"); }

// What one search printed, from the go command to its bestmove.
struct Search {
  std::vector<std::string> lines;
  std::string best;   // the bestmove line
  long long nodes = -1;  // of the final "info time" line
  int deepest = 0;    // deepest iteration summary ("info depth d seldepth ...")
};

Search collect(EngineProcess& engine) {
  Search search;
  search.best = engine.wait_for("bestmove", TIMEOUT_MS, &search.lines);
  for (const std::string& line : search.lines) {
    if (starts_with(line, "info time ")) search.nodes = std::stoll(field(line, "nodes"));
    if (starts_with(line, "info depth ") && !field(line, "seldepth").empty())
      search.deepest = std::stoi(field(line, "depth"));
  }
  return search;
}

// A ready engine without its book, searching a position at a time.
struct Engine : BooklessEngine {
  using BooklessEngine::BooklessEngine;
  Search go(const std::string& position, const std::string& command) {
    process.send(position);
    process.send(command);
    return collect(process);
  }
};

TEST(GoNodes, TheSearchEndsAtTheNodeLimit) {
  const char* middle_game = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
  const struct {
    const char* position;
    const char* go;
    long long nodes;
  } cases[] = {
      {"position startpos", "go nodes 5000", 5000},
      {middle_game, "go nodes 20000 movetime 100000", 20000},
      {middle_game, "go nodes 30000 wtime 600000 btime 600000", 30000},
      {"position startpos moves e2e4", "go nodes 12345 depth 40", 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    Engine engine;
    engine.process.send("ucinewgame");
    const Search search = engine.go(c.position, c.go);
    ASSERT_FALSE(search.best.empty());
    EXPECT_GE(search.nodes, c.nodes);
    EXPECT_LE(search.nodes, c.nodes + 100);
    EXPECT_FALSE(best_of(search.best).empty());
  }
}

TEST(GoNodes, ANodeLimitedSearchRepeatsExactly) {
  Engine engine;
  const std::string position = "position startpos moves d2d4 g8f6 c2c4 e7e6";
  engine.process.send("ucinewgame");
  const Search first = engine.go(position, "go nodes 150000");
  // Another game in between fills the table and every ordering table.
  engine.process.send("ucinewgame");
  engine.go("position startpos moves e2e4 c7c5 g1f3", "go depth 8");
  engine.process.send("ucinewgame");
  const Search again = engine.go(position, "go nodes 150000");

  ASSERT_FALSE(first.best.empty());
  EXPECT_EQ(again.best, first.best);
  EXPECT_EQ(again.nodes, first.nodes);
  EXPECT_EQ(without_times(again.lines), without_times(first.lines));
}

TEST(GoNodes, TinyLimitsStillFinishTheFirstIteration) {
  for (const char* go : {"go nodes 1", "go nodes 2 movetime 100000"}) {
    SCOPED_TRACE(go);
    Engine engine;
    const Search search = engine.go("position startpos", go);
    EXPECT_TRUE(START_MOVES.count(best_of(search.best))) << search.best;
    EXPECT_EQ(search.deepest, 1);
  }
}

TEST(GoNodes, NoDigitsZeroOrNegativeIsNoLimit) {
  for (const char* go : {"go nodes 0 depth 6", "go nodes -100 depth 6", "go nodes lots depth 6"}) {
    SCOPED_TRACE(go);
    Engine engine;
    const Search search = engine.go("position startpos", go);
    EXPECT_EQ(search.deepest, 6);
    EXPECT_TRUE(START_MOVES.count(best_of(search.best))) << search.best;
  }
}

TEST(GoNodes, AnInfiniteSearchStopsCountingButHoldsItsReport) {
  Engine engine;
  engine.process.send("position startpos");
  engine.process.send("go infinite nodes 20000");
  std::vector<std::string> seen;
  // The answer to isready comes after the search has run on for a while;
  // still no bestmove may have been sent.
  engine.process.send("isready");
  ASSERT_EQ(engine.process.wait_for("readyok", TIMEOUT_MS, &seen), "readyok");
  EXPECT_TRUE(engine.process.wait_for("bestmove", 500, &seen).empty());
  engine.process.send("stop");
  const Search search = collect(engine.process);
  ASSERT_FALSE(search.best.empty());
  EXPECT_GE(search.nodes, 20000);
  EXPECT_LE(search.nodes, 20100);
}

TEST(GoNodes, EveryThreadCountsTowardsTheLimit) {
  Engine engine({"setoption name Number of Threads value 4"});
  const Search search = engine.go("position startpos moves e2e4 e7e5", "go nodes 50000");
  ASSERT_FALSE(search.best.empty());
  EXPECT_GE(search.nodes, 50000);
  // At most one poll period a thread beyond the limit; a limit on one
  // thread's own count would let the four of them run to four times it.
  EXPECT_LE(search.nodes, 50000 + 4 * 10000);
}

// The root moves of every principal variation printed.
std::set<std::string> pv_roots(const std::vector<std::string>& lines) {
  std::set<std::string> roots;
  for (const std::string& line : lines)
    if (starts_with(line, "info multipv ")) roots.insert(field(line, "pv"));
  return roots;
}

TEST(GoSearchmoves, OnlyTheListedLegalMovesAreSearched) {
  const struct {
    const char* position;
    const char* go;
    std::set<std::string> allowed;
  } cases[] = {
      // Moves the engine would not choose on its own, a text that is no
      // move, a move of the other side and an impossible one.
      {"position startpos", "go searchmoves a2a3 h2h3 zzzz e7e5 a1a8 depth 5", {"a2a3", "h2h3"}},
      // "depth" ends the list: the search is depth-limited, or it would not end.
      {"position startpos", "go searchmoves g1h3 depth 3", {"g1h3"}},
      // Castling and a promotion, read against the position.
      {"position fen 4k3/1P6/8/8/8/8/8/4K2R w K - 0 1", "go searchmoves e1g1 b7b8n depth 4",
       {"e1g1", "b7b8n"}},
      // In check: only the listed evasion.
      {"position fen 4k3/8/8/8/8/8/3q4/R3K3 w Q - 0 1", "go searchmoves e1f1 e1g1 depth 4", {"e1f1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    Engine engine;
    const Search search = engine.go(c.position, c.go);
    EXPECT_TRUE(c.allowed.count(best_of(search.best))) << search.best;
    for (const std::string& root : pv_roots(search.lines)) EXPECT_TRUE(c.allowed.count(root)) << root;
  }
}

TEST(GoSearchmoves, NoLegalMoveListedSearchesEveryMove) {
  Engine engine({"setoption name MultiPV value 3"});
  const Search search = engine.go("position startpos", "go searchmoves e7e5 e2e5 depth 3");
  EXPECT_TRUE(START_MOVES.count(best_of(search.best))) << search.best;
  EXPECT_EQ(search.deepest, 3);
  EXPECT_GE(pv_roots(search.lines).size(), 3u);
}

TEST(GoSearchmoves, MultiPvShowsNoMoreLinesThanMovesLeft) {
  Engine engine({"setoption name MultiPV value 5"});
  const Search search = engine.go("position startpos", "go searchmoves b1c3 g2g3 depth 4");
  std::set<std::string> numbers;
  for (const std::string& line : search.lines)
    if (starts_with(line, "info multipv ")) numbers.insert(field(line, "multipv"));
  EXPECT_EQ(numbers, (std::set<std::string>{"1", "2"}));
  EXPECT_EQ(pv_roots(search.lines), (std::set<std::string>{"b1c3", "g2g3"}));
}

class GoSearchmovesBook : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-searchmoves-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    book_ = (dir_ / "book.bin").string();
    write_book(book_, {{START_KEY, book_move(sq("g1"), sq("f3")), 1}});
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string book_;
};

TEST_F(GoSearchmovesBook, TheBookMoveIsPlayedOnlyWhenListed) {
  const struct {
    const char* go;
    bool from_book;
    std::set<std::string> allowed;
  } cases[] = {
      {"go searchmoves e2e4 d2d4 depth 3", false, {"e2e4", "d2d4"}},
      {"go searchmoves e2e4 g1f3 depth 3", true, {"g1f3"}},
      {"go searchmoves h7h5 depth 3", true, {"g1f3"}},  // nothing legal listed: no restriction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    EngineProcess engine(VORN_BINARY);
    engine.send("setoption name BookFile value " + book_);
    engine.send("isready");
    ASSERT_EQ(engine.wait_for("readyok", TIMEOUT_MS), "readyok");
    engine.send("position startpos");
    engine.send(c.go);
    const Search search = collect(engine);
    EXPECT_TRUE(c.allowed.count(best_of(search.best))) << search.best;
    EXPECT_EQ(search.deepest == 0, c.from_book);
  }
}

}  // namespace
