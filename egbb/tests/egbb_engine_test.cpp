// The engine with the library: the folder set by one setoption, tablebase
// answers turned into exact mate distances and draws by the search.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "egbb_library.h"
#include "support/engine_process.h"
#include "tablebase/fen.h"
#include "tablebase/index.h"

namespace fs = std::filesystem;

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

// The score text the search reports for a library value at the root.
std::string score_text(int value) {
  if (value == 0) return " score cp 0 ";
  if (value > 0) return " score mate " + std::to_string((30000 - value + 1) / 2) + " ";
  return " score mate -" + std::to_string((30000 + value) / 2) + " ";
}

// Random legal positions of a set in which the side to move has a move.
std::vector<std::string> sample_fens(const char* set, int count, unsigned seed) {
  const TableIndex index = table_index(*material_parse(set));
  std::mt19937_64 random(seed);
  std::vector<std::string> fens;
  while (static_cast<int>(fens.size()) < count) {
    TableMen men;
    men.side = static_cast<int>(random() % 2);
    const int side = men.side;
    if (!position_at(index, random() % index.size, men)) continue;
    men.side = side;
    TableMoveList moves;
    generate_moves(men, moves);
    if (side_not_to_move_in_check(men) || moves.count == 0) continue;
    fens.push_back(men_to_fen(men));
  }
  return fens;
}

int library_value(const std::string& fen) {
  TableMen men;
  std::string error;
  if (!men_from_fen(fen, men, error)) return 99999;
  ProbeArgs args;
  args.side = men.side;
  int slot = 0;
  for (int i = 0; i < men.count; ++i) {
    if (men.kind[i] == TB_KING) {
      (men.colour[i] == 0 ? args.white_king : args.black_king) = men.square[i];
      continue;
    }
    args.codes[slot] = 2 + men.kind[i] + 6 * men.colour[i];
    args.squares[slot++] = men.square[i];
  }
  return egbb_probe(args);
}

TEST(EgbbEngine, EveryFewMenPositionGetsItsTableValueInTheHomeFolderWithoutSetoption) {
  // Started as the start script starts it: in its home folder, where the
  // default folder c:/egbb/ leads to the ready tables.
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR));
  EngineProcess engine("/bin/sh", {"-c", std::string("cd ") + VORN_HOME_DIR + " && exec " + VORN_BINARY});
  engine.send("uci");
  std::vector<std::string> seen;
  ASSERT_FALSE(engine.wait_for("uciok", TIMEOUT_MS, &seen).empty());
  ASSERT_FALSE(contains(seen, NOT_LOADED));
  engine.send("setoption name OwnBook value false");
  int index = 0;
  for (const char* set : {"KQvK", "KPvK", "KQvKR", "KRvKP", "KPvKP", "KBNvK", "KQvKQ", "KRvKN"})
    for (const std::string& fen : sample_fens(set, 12, 7u + static_cast<unsigned>(index++))) {
      const int value = library_value(fen);
      ASSERT_NE(value, 99999) << fen;
      std::string best;
      const std::vector<std::string> reports = search(engine, fen, "depth 3", best);
      ASSERT_FALSE(reports.empty()) << fen;
      EXPECT_NE(reports.back().find(score_text(value)), std::string::npos)
          << fen << ": " << reports.back() << " (tables " << value << ")";
    }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
}

// The outcome a score line shows: won, lost or drawn for the side to move.
std::string outcome_of(const std::string& line) {
  if (line.find(" score mate -") != std::string::npos) return "lost";
  if (line.find(" score mate ") != std::string::npos) return "won";
  if (line.find(" score cp 0 ") != std::string::npos) return "drawn";
  return line;
}

TEST(EgbbEngine, OneAndFourThreadsFindTheSameOutcomes) {
  std::vector<std::string> scores[2];
  for (int run = 0; run < 2; ++run) {
    EngineProcess engine(VORN_BINARY);
    engine.send(std::string("setoption name Number of Threads value ") + (run ? "4" : "1"));
    start_with_tables(engine);
    for (const char* set : {"KQvKR", "KPvKP", "KRvKN"})
      for (const std::string& fen : sample_fens(set, 5, 99)) {
        std::string best;
        const std::vector<std::string> reports = search(engine, fen, "depth 7", best);
        ASSERT_FALSE(reports.empty()) << fen;
        // The distance of a mate may differ: the threads prune differently.
        scores[run].push_back(fen + " " + outcome_of(reports.back()));
      }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
  }
  EXPECT_EQ(scores[0], scores[1]);
}

TEST(EgbbEngine, ADamagedTableIsRefusedWithOneLineAndTheSearchGoesOn) {
  const fs::path folder = fs::temp_directory_path() / ("egbb_damaged_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(EGBB_LIBRARY, folder / "egbbdll.dll");
  for (const char* name : {"KRvKN.vtb", "KRvK.vtb", "KNvK.vtb"})
    fs::copy_file(fs::path(EGBB_READY_DIR) / name, folder / name);
  {
    // A byte of the second half, in some block of the set's data.
    std::fstream file(folder / "KRvKN.vtb", std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff at = file.tellg() * 3 / 4;
    file.seekg(at);
    char byte = 0;
    file.read(&byte, 1);
    byte = static_cast<char>(byte ^ 0x40);
    file.seekp(at);
    file.write(&byte, 1);
  }
  EngineProcess engine(VORN_BINARY);
  engine.send("uci");
  ASSERT_FALSE(engine.wait_for("uciok", TIMEOUT_MS).empty());
  engine.send("setoption name Bitbases Path value " + folder.string() + "/");
  engine.send("isready");
  ASSERT_FALSE(engine.wait_for("readyok", TIMEOUT_MS).empty());
  int refusals = 0;
  for (const std::string& fen : sample_fens("KRvKN", 20, 5)) {
    engine.send("position fen " + fen);
    engine.send("go depth 5");
    std::vector<std::string> seen;
    ASSERT_FALSE(engine.wait_for("bestmove", TIMEOUT_MS, &seen).empty()) << fen;
    for (const std::string& line : seen)
      if (line.starts_with("info string") && line.find("KRvKN.vtb") != std::string::npos) ++refusals;
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(TIMEOUT_MS), 0);
  fs::remove_all(folder);
  EXPECT_EQ(refusals, 1);
}

}  // namespace
