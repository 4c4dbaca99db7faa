// The user's Syzygy tables through the real binary: the line on the tables
// found, the table hits, the fifty-move rule in the scores, the root moves
// the tables keep, and damaged or missing folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

namespace fs = std::filesystem;

bool have_tables() { return fs::is_directory(VORN_SYZYGY_TEST_DIR); }

// A folder without the engine's own endgame library, so that only Syzygy answers.
std::string no_library_folder() {
  const fs::path folder = fs::temp_directory_path() / "vorn-no-library";
  fs::create_directories(folder);
  return folder.string() + "/";
}

struct Search {
  std::vector<std::string> lines;
  std::string info_string;  // the Syzygy line
  std::string last_score;   // of the last "info multipv 1" line
  std::string bestmove;
};

// One fresh engine: the options, then a search of the position.
Search run(const std::vector<std::string>& options, const std::string& fen, const std::string& go) {
  EngineProcess engine(VORN_BINARY);
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name Bitbases Path value " + no_library_folder());
  for (const std::string& option : options) engine.send("setoption name " + option);
  engine.send("isready");
  Search search;
  engine.wait_for("readyok", 30000, &search.lines);
  if (!fen.empty()) {
    engine.send("position fen " + fen);
    engine.send(go);
    search.bestmove = engine.wait_for("bestmove", 60000, &search.lines);
  }
  engine.send("quit");
  engine.wait_exit(10000);
  for (const std::string& line : search.lines) {
    if (line.find("Syzygy") != std::string::npos) search.info_string = line;
    const std::size_t score = line.find(" score ");
    if (line.rfind("info multipv 1 ", 0) == 0 && score != std::string::npos)
      search.last_score = line.substr(score + 7, line.find(" time ", score) - score - 7);
  }
  return search;
}

int centipawns(const std::string& score) {
  EXPECT_EQ(score.rfind("cp ", 0), 0u) << score;
  return std::stoi(score.substr(3));
}

TEST(UciSyzygy, SaysWhatItFound) {
  if (!have_tables()) GTEST_SKIP() << "no " << VORN_SYZYGY_TEST_DIR;
  const std::string path = VORN_SYZYGY_TEST_DIR;
  struct Case {
    std::string paths;
    std::string line;
  };
  const Case cases[] = {
      {path, "info string Syzygy tables: 37 sets of up to 5 men in " + path},
      {"/no/such/folder", "info string no Syzygy tables: folder not found; not found: /no/such/folder"},
      {"/no/such/folder:" + path,
       "info string Syzygy tables: 37 sets of up to 5 men in " + path + "; not found: /no/such/folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(run({"SyzygyPath value " + c.paths}, "", "").info_string, c.line);
  // Nothing is said of Syzygy until the client names a folder.
  EXPECT_EQ(run({}, "", "").info_string, "");
}

TEST(UciSyzygy, TheFiftyMoveRuleDecidesCursedWinsAndBlessedLosses) {
  if (!have_tables()) GTEST_SKIP() << "no " << VORN_SYZYGY_TEST_DIR;
  const std::string path = "SyzygyPath value " + std::string(VORN_SYZYGY_TEST_DIR);
  struct Case {
    const char* fen;  // KBBvKN
    int sign;         // of the result without the rule
  };
  const Case cases[] = {
      {"8/1B4n1/8/8/2k5/B7/8/K7 w - - 0 1", 1},     // wins in 119 plies to the next capture
      {"7K/1kB5/4B3/8/8/5n2/8/8 w - - 0 1", 1},
      {"4n3/8/8/2k3B1/8/8/8/3B1K2 b - - 0 1", -1},  // the knight holds for 116 plies
      {"8/8/k7/8/B7/7n/7K/4B3 b - - 0 1", -1},
  };
  for (const Case& c : cases) {
    const int with_rule = centipawns(run({path, "Syzygy50MoveRule value true"}, c.fen, "go depth 10").last_score);
    EXPECT_TRUE(with_rule * c.sign > 0 && with_rule * c.sign < 100) << c.fen << ": " << with_rule;
    const int without = centipawns(run({path, "Syzygy50MoveRule value false"}, c.fen, "go depth 10").last_score);
    EXPECT_GT(without * c.sign, 3000) << c.fen;
  }
}

TEST(UciSyzygy, KeepsOnlyTheRootMovesThatHoldTheResultAndCountsHits) {
  if (!have_tables()) GTEST_SKIP() << "no " << VORN_SYZYGY_TEST_DIR;
  struct Case {
    const char* position;  // after "position fen "
    int lines;             // shown at once with MultiPV 5, all wins
    const char* never;     // a move that must not be shown
  };
  const Case cases[] = {
      // KRvKP, the king in check from the pawn: four king moves win, Kc1 loses.
      {"8/8/8/8/1k6/8/p7/1K3R2 w - - 0 1", 4, " pv b1c1"},
      // KRvKP: only Ra3 wins, and the game has seen where it leads; Rc1 and
      // Rb3 draw. A position seen before is no draw yet: Ra3 alone is kept.
      {"8/8/8/1k6/8/R4K2/p7/8 b - - 0 1 moves b5c4 a3c3 c4b5", 1, " pv c3c1"},
  };
  // With either kind of table; the table hits of a search are counted.
  const std::vector<std::string> sources[] = {
      {"SyzygyPath value " + std::string(VORN_SYZYGY_TEST_DIR)},
      {"Bitbases Path value " + std::string(VORN_READY_TABLES) + "/"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& source : sources) {
      std::vector<std::string> options = source;
      options.push_back("MultiPV value 5");
      const Search search = run(options, c.position, "go depth 10");
      int lines = 0;  // the most shown at once
      for (const std::string& line : search.lines) {
        if (line.rfind("info multipv", 0) != 0 || line.find(" depth ") == std::string::npos) continue;
        lines = std::max(lines, std::stoi(line.substr(13)));
        EXPECT_EQ(line.find(c.never), std::string::npos) << line;
        const std::size_t score = line.find(" score ");
        const std::string words = line.substr(score + 7, line.find(' ', line.find(' ', score + 7) + 1) - score - 7);
        EXPECT_TRUE(words.rfind("mate ", 0) == 0 || centipawns(words) > 3000) << line;
      }
      EXPECT_EQ(lines, c.lines) << c.position << ", " << source[0];
      std::string report;
      for (const std::string& line : search.lines)
        if (line.rfind("info time ", 0) == 0) report = line;
      ASSERT_NE(report.find(" tbhits "), std::string::npos) << report;
      // (The one move kept leads to a position seen before: nothing to ask.)
      if (c.lines > 1) {
        EXPECT_GT(std::stoll(report.substr(report.find(" tbhits ") + 8)), 0) << report;
      }
    }
  }
}

// A copy of the test tables with some files damaged.
fs::path damaged_copy() {
  const fs::path folder = fs::temp_directory_path() / "vorn-syzygy-damaged";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(VORN_SYZYGY_TEST_DIR))
    if (entry.path().extension() == ".rtbw" || entry.path().extension() == ".rtbz")
      fs::copy_file(entry.path(), folder / entry.path().filename());
  fs::resize_file(folder / "KQvKR.rtbw", fs::file_size(folder / "KQvKR.rtbw") - 64);  // cut short
  {
    std::fstream file(folder / "KRvKP.rtbw", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(9);
    file.put('\x7F');  // a damaged header
  }
  return folder;
}

TEST(UciSyzygy, DamagedFilesAreLeftOutAndNamed) {
  if (!have_tables()) GTEST_SKIP() << "no " << VORN_SYZYGY_TEST_DIR;
  const fs::path folder = damaged_copy();
  // KQvKR and KRvKP are left out, and so is every set whose captures lead
  // to them; the other sets still answer, and a search of a set left out
  // still plays.
  struct Case {
    const char* fen;
    bool answered;
  };
  const Case cases[] = {{"8/8/8/8/8/3k4/8/K1Q5 w - - 0 1", true}, {"8/8/8/3k4/8/8/2r5/K1Q5 w - - 0 1", false}};
  for (const Case& c : cases) {
    const Search search = run({"SyzygyPath value " + folder.string()}, c.fen, "go depth 6");
    EXPECT_NE(search.info_string.find("Syzygy tables: "), std::string::npos) << search.info_string;
    EXPECT_NE(search.info_string.find("KQvKR.rtbw"), std::string::npos) << search.info_string;
    EXPECT_NE(search.info_string.find("KRvKP.rtbw"), std::string::npos) << search.info_string;
    EXPECT_EQ(search.bestmove.rfind("bestmove ", 0), 0u);
    if (c.answered) {
      const bool table_score = search.last_score.rfind("mate", 0) == 0 || centipawns(search.last_score) > 3000;
      EXPECT_TRUE(table_score) << c.fen << ": " << search.last_score;
    }
  }
  fs::remove_all(folder);
}

}  // namespace
