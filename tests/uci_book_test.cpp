// The opening book as a GUI sees it, through the real binary over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/book_file.h"
#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

namespace fs = std::filesystem;

// Runs the engine binary with a small book file, or a missing one, and checks from its output when
// a book move is answered and when a search runs instead. The fixture owns a temporary folder;
// start() points the engine at the book in it and waits for readyok, and go() sends the start
// position with a command and collects the lines through bestmove. A book has to be written before
// the setoption that opens it, since the engine keeps the file open from then on.
constexpr int TIMEOUT_MS = 20000;

// Index of the first line starting with prefix, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (starts_with(lines[i], prefix)) return static_cast<int>(i);
  return -1;
}

class UciBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs going on at the same time out of each other's folders,
    // which matters because TearDown deletes the whole folder.
    dir_ = fs::temp_directory_path() / ("vorn-uci-book-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    book_ = (dir_ / "book.bin").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts the engine with the book file chosen and the engine initialised.
  void start(EngineProcess& engine, const std::vector<std::string>& setup = {}) {
    engine.send("setoption name BookFile value " + book_);
    for (const std::string& line : setup) engine.send(line);
    // The engine answers readyok only after handling the setoption lines before it, so the book is
    // settled by the time a test sends go.
    engine.send("isready");
    ASSERT_EQ(engine.wait_for("readyok", TIMEOUT_MS), "readyok");
  }
  // Runs a go command and returns every line up to and including bestmove.
  std::vector<std::string> go(EngineProcess& engine, const std::string& command) {
    std::vector<std::string> seen;
    engine.send("position startpos");
    engine.send(command);
    engine.wait_for("bestmove", TIMEOUT_MS, &seen);
    return seen;
  }

  fs::path dir_;
  std::string book_;
};

TEST_F(UciBookTest, BookMoveIsAnsweredAtOnceWithoutPonder) {
  // The neighbours hold a2a3 under keys five below and five above, so a lookup that settled for a
  // near key instead of the exact one would answer a2a3.
  write_book(book_, {{START_KEY - 5, book_move(sq("a2"), sq("a3")), 1},
                     {START_KEY, book_move(sq("g1"), sq("f3")), 1},
                     {START_KEY + 5, book_move(sq("a2"), sq("a3")), 1}});
  // The book gives one line, shown as the best line whatever MultiPV asks.
  for (const char* multipv : {"1", "3"}) {
    SCOPED_TRACE(std::string("MultiPV ") + multipv);
    EngineProcess engine(VORN_BINARY);
    start(engine, {std::string("setoption name MultiPV value ") + multipv});
    const std::vector<std::string> seen = go(engine, "go wtime 60000 btime 60000");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "bestmove g1f3");
    const int pv = find_line(seen, "info multipv 1 depth 1 ");
    const int time = find_line(seen, "info time ");
    const int hashfull = find_line(seen, "info hashfull ");
    ASSERT_GE(pv, 0);
    EXPECT_NE(seen[pv].find(" score cp 1 "), std::string::npos) << seen[pv];
    // The size is checked first because size() - 8 on a shorter line would wrap round to a huge
    // offset and make substr throw.
    EXPECT_TRUE(seen[pv].size() >= 8 && seen[pv].substr(seen[pv].size() - 8) == " pv g1f3") << seen[pv];
    EXPECT_EQ(find_line(seen, "info multipv 2 "), -1);
    // With pv at least 0, these two comparisons also prove that the time and hashfull lines exist,
    // since a missing line has index -1.
    EXPECT_LT(pv, time);
    EXPECT_LT(time, hashfull);
    // The hashfull line comes directly before bestmove: with 5 lines, bestmove is at index 4 and
    // hashfull must be at 3.
    EXPECT_EQ(hashfull + 1, static_cast<int>(seen.size()) - 1);
    // Nothing was searched: no iteration started.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "info depth 1"), seen.end());
    EXPECT_EQ(find_line(seen, "info multipv 1 depth 2"), -1);
  }
}

TEST_F(UciBookTest, EngineSearchesWithoutABookMove) {
  const RawEntry start_entry{START_KEY, book_move(sq("g1"), sq("f3")), 1};
  const struct {
    const char* what;
    std::vector<RawEntry> book;
    std::vector<std::string> setup;
    const char* go;
  } cases[] = {
      {"OwnBook false", {start_entry}, {"setoption name OwnBook value false"}, "go depth 3"},
      {"an illegal move under the position's key", {{START_KEY, book_move(sq("e2"), sq("e5")), 1}}, {}, "go depth 3"},
      {"a book for other positions", {{START_KEY + 1, book_move(sq("g1"), sq("f3")), 1}}, {}, "go depth 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_book(book_, c.book);
    // Each case gets a new process, so OwnBook false from the first case does not carry over to
    // the others.
    EngineProcess engine(VORN_BINARY);
    start(engine, c.setup);
    const std::vector<std::string> seen = go(engine, c.go);
    // A book answer shows depth 1 only, so a depth 3 line proves that a search ran.
    EXPECT_GE(find_line(seen, "info multipv 1 depth 3 "), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(starts_with(seen.back(), "bestmove "));
    EXPECT_NE(seen.back(), "bestmove e2e5");
  }
}

TEST_F(UciBookTest, InfiniteAndPonderSearchesIgnoreTheBook) {
  write_book(book_, {{START_KEY, book_move(sq("g1"), sq("f3")), 1}});
  for (const char* command : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
    SCOPED_TRACE(command);
    EngineProcess engine(VORN_BINARY);
    start(engine);
    std::vector<std::string> seen;
    // go() does not fit here, as it waits for a bestmove that is due only after stop.
    engine.send("position startpos");
    engine.send(command);
    EXPECT_FALSE(engine.wait_for("info multipv 1 depth 2 ", TIMEOUT_MS, &seen).empty());
    EXPECT_EQ(find_line(seen, "bestmove"), -1);
    engine.send("stop");
    EXPECT_TRUE(starts_with(engine.wait_for("bestmove", TIMEOUT_MS), "bestmove "));
  }
}

TEST_F(UciBookTest, MissingBookFileIsNamedOnceAndTheEngineSearches) {
  EngineProcess engine(VORN_BINARY);
  engine.send("setoption name BookFile value /no/such/file");
  engine.send("isready");
  std::vector<std::string> seen;
  ASSERT_EQ(engine.wait_for("readyok", TIMEOUT_MS, &seen), "readyok");
  // The banner, the bitbase line, the book's and the library's lines.
  EXPECT_EQ(find_line(seen, "readyok"), 5);
  // With readyok at index 5, a second copy of this message would push it down and fail the check
  // above.
  EXPECT_EQ(seen[3], "info string no book: /no/such/file not found");
  const std::vector<std::string> searched = go(engine, "go depth 2");
  EXPECT_GE(find_line(searched, "info multipv 1 depth 2 "), 0);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
  EXPECT_EQ(engine.stderr_text(), "");
}

// The book file stays open between searches; every setoption line, even one
// naming no option or one without a value, closes and reopens it. A file put
// in the old one's place is therefore seen only after a setoption.
TEST_F(UciBookTest, EverySetoptionLineReopensTheBook) {
  write_book(book_, {{START_KEY, book_move(sq("g1"), sq("f3")), 1}});
  EngineProcess engine(VORN_BINARY);
  start(engine);
  EXPECT_EQ(go(engine, "go depth 3").back(), "bestmove g1f3");

  // The book already answers before OwnBook is set to true, so that line changes no setting and
  // still has to reopen the file.
  const struct {
    const char* replacement;
    const char* line;
  } steps[] = {{"d2d4", "setoption name No Such Option value 1"},
               {"c2c4", "setoption name Hash"},
               {"b1c3", "setoption name OwnBook value true"}};
  std::string current = "g1f3";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.line);
    const fs::path next = dir_ / "next.bin";
    const std::string move = step.replacement;
    write_book(next, {{START_KEY, book_move(sq(move.substr(0, 2).c_str()), sq(move.substr(2).c_str())), 1}});
    // The rename puts a new file under the old name while the engine's open file keeps the old
    // contents. Writing to book_ in place would change the very file the engine has open.
    fs::rename(next, book_);
    EXPECT_EQ(go(engine, "go depth 3").back(), "bestmove " + current);
    engine.send(step.line);
    EXPECT_EQ(go(engine, "go depth 3").back(), "bestmove " + move);
    current = move;
  }
}

}  // namespace
