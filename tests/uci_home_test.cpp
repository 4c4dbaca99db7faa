// The engine started in the home folder the build prepares (as run-engine
// starts it): the default book and bitbase folder names find Debian's
// gnuchess book and the Gaviota tables without any setoption.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int TIMEOUT_MS = 60000;

const fs::path HOME = fs::path(VORN_BINARY).parent_path() / "home";

// The engine in the home folder, through a shell that changes into it.
std::vector<std::string> engine_in_home() {
  return {"-c", "cd '" + HOME.string() + "' && exec '" + VORN_BINARY + "'"};
}

// The moves vorn-tool lists for the start position from the book.
std::set<std::string> book_moves(const fs::path& book) {
  const RunResult listing = run_program(VORN_TOOL_BINARY, {"book", book.string()}, "");
  std::set<std::string> moves;
  std::istringstream in(listing.out);
  for (std::string line; std::getline(in, line);)
    if (line.find(" weight ") != std::string::npos) moves.insert(line.substr(0, line.find(' ')));
  return moves;
}

TEST(HomeFolder, BookAndTablesWorkWithTheDefaultOptions) {
  ASSERT_TRUE(fs::exists(HOME / "performance.bin"))
      << "no book in " << HOME << ": install Debian's gnuchess-book and rebuild";
  ASSERT_TRUE(fs::exists(HOME / "c:" / "egbb" / "egbbdll.dll"))
      << "no bitbase library in " << HOME << ": install libgaviotatb-dev gaviotatb and rebuild";
  const std::set<std::string> from_book = book_moves(HOME / "performance.bin");
  ASSERT_GE(from_book.size(), 4u);

  EngineProcess engine("/bin/sh", engine_in_home());
  std::vector<std::string> start;
  engine.send("uci");
  ASSERT_EQ(engine.wait_for("uciok", TIMEOUT_MS, &start), "uciok");
  for (const std::string& line : start) EXPECT_NE(line, "EgbbProbe not Loaded!");
  // The listing keeps its defaults: the folder makes them resolve.
  EXPECT_NE(std::find(start.begin(), start.end(),
                      "option name BookFile type string default performance.bin"),
            start.end());
  EXPECT_NE(std::find(start.begin(), start.end(),
                      "option name Bitbases Path type string default c:/egbb/"),
            start.end());

  engine.send("isready");
  ASSERT_EQ(engine.wait_for("readyok", TIMEOUT_MS), "readyok");
  std::vector<std::string> seen;
  engine.send("position startpos");
  engine.send("go wtime 60000 btime 60000");
  const std::string best = engine.wait_for("bestmove", TIMEOUT_MS, &seen);
  ASSERT_FALSE(best.empty());
  std::istringstream words(best);
  std::string word, move;
  words >> word >> move;
  EXPECT_TRUE(from_book.count(move)) << best;
  for (const std::string& line : seen) EXPECT_NE(line, "info depth 1");  // answered from the book

  // Rook and king against king: the tables know it is a win, the score says mate.
  seen.clear();
  engine.send("position fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
  engine.send("go depth 10");
  ASSERT_FALSE(engine.wait_for("bestmove", TIMEOUT_MS, &seen).empty());
  bool mate = false;
  for (const std::string& line : seen)
    if (starts_with(line, "info multipv 1 depth 10 ") && line.find(" score mate ") != std::string::npos)
      mate = true;
  EXPECT_TRUE(mate);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
}

}  // namespace
