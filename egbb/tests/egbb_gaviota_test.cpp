// The library against Debian's Gaviota tables: every position of three men
// from the engine's own tables, with the distances Gaviota's own probe
// gives; and Gaviota's tables answering where a folder holds only them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "egbb_library.h"
#include "support/engine_process.h"
#include "tablebase/fen.h"
#include "tablebase/index.h"

namespace fs = std::filesystem;

namespace {

constexpr int NO_ANSWER = 99999;

std::string square_name(int square) {
  return {static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
}

// "w Kg1 ka2 Qh1": the test form of a table position.
std::string text_of(const TableMen& men) {
  std::string text = men.side == 0 ? "w" : "b";
  for (int slot = 0; slot < men.count; ++slot) {
    const char letter = "QRBNPK"[men.kind[slot]];
    text += ' ';
    text += men.colour[slot] == 0 ? letter : static_cast<char>(letter - 'A' + 'a');
    text += square_name(men.square[slot]);
  }
  return text;
}

// Every legal position of a set, both sides to move.
std::vector<std::string> every_position(const char* set) {
  const TableIndex index = table_index(*material_parse(set));
  std::vector<std::string> positions;
  for (std::uint64_t number = 0; number < index.size; ++number)
    for (int side = 0; side < 2; ++side) {
      TableMen men;
      men.side = side;
      if (!position_at(index, number, men)) continue;
      men.side = side;
      if (!side_not_to_move_in_check(men)) positions.push_back(text_of(men));
    }
  return positions;
}

// Gaviota's answers as the library gives them: 0 draw, 30000 - plies for a
// win of the side to move, the negation for a loss, 99999 for none.
std::vector<int> gaviota_answers(const std::vector<std::string>& positions,
                                 const std::string& folder = EGBB_GAVIOTA_TABLES, int scheme = 4) {
  // In batches small enough that the oracle's answers fit in the pipe
  // while it is still being fed.
  constexpr std::size_t BATCH = 2000;
  std::vector<int> answers;
  for (std::size_t first = 0; first < positions.size(); first += BATCH) {
    const std::size_t last = std::min(positions.size(), first + BATCH);
    std::string input;
    for (std::size_t i = first; i < last; ++i) input += positions[i] + "\n";
    const RunResult run = run_program(EGBB_ORACLE, {folder, std::to_string(scheme)}, input);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::istringstream lines(run.out);
    for (std::size_t i = first; i < last; ++i) {
      int found = 0;
      unsigned info = 0, plies = 0;
      if (!(lines >> found >> info >> plies)) return answers;
      const bool white_to_move = positions[i][0] == 'w';
      int value = NO_ANSWER;
      if (found && info == 0) {
        value = 0;
      } else if (found && (info == 1 || info == 2)) {  // white mates, black mates
        const bool side_wins = (info == 1) == white_to_move;
        value = side_wins ? 30000 - static_cast<int>(plies) : -(30000 - static_cast<int>(plies));
      }
      answers.push_back(value);
    }
  }
  return answers;
}

TEST(EgbbGaviota, EveryThreeMenPositionHasGaviotasDistance) {
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR));
  for (const char* set : {"KQvK", "KRvK", "KBvK", "KNvK", "KPvK"}) {
    const std::vector<std::string> positions = every_position(set);
    const std::vector<int> expected = gaviota_answers(positions);
    ASSERT_EQ(expected.size(), positions.size()) << set;
    int differ = 0;
    for (std::size_t i = 0; i < positions.size(); ++i)
      if (egbb_probe(positions[i]) != expected[i] && differ++ < 5)
        ADD_FAILURE() << set << " " << positions[i] << ": " << egbb_probe(positions[i]) << ", Gaviota "
                      << expected[i];
    EXPECT_EQ(differ, 0) << set;
  }
}

TEST(EgbbGaviota, AFolderOfGaviotaTablesAloneAnswersFromThem) {
  const FolderAnswers answers = egbb_answers_from(
      "egbb_gaviota", {(fs::path(EGBB_GAVIOTA_TABLES) / "kqk.gtb.cp4").string()}, {"w Kg1 ka2 Qh1", "w Kg1 ka2 Rh1"});
  EXPECT_TRUE(answers.loaded);
  EXPECT_EQ(answers.values[0], 30000 - 11);
  EXPECT_EQ(answers.values[1], NO_ANSWER);
  EXPECT_NE(answers.text.find("Gaviota tables (1 files)"), std::string::npos) << answers.text;
}

}  // namespace
