// The check of a whole set ("verify", "stats") against files whose blocks
// all match their checksums: one whose side leaves positions to the pawn
// moves and king steps the prober tries (as only five-men files do, made
// here of a small set), one that leaves a win to them where it says none
// is, and one with a value made wrong; and a --memory too small for the
// set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "tablebase/fen.h"
#include "tablebase/index.h"
#include "tablebase/probe.h"
#include "tablebase/table_check.h"
#include "tablebase/table_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CACHE_BYTES = std::size_t{64} << 20;
const char* const SETS[] = {"KPvK.vtb", "KQvK.vtb", "KRvK.vtb", "KBvK.vtb", "KNvK.vtb"};

// A position of the set by its side and its number in the file's order.
struct Change {
  int side;
  std::uint64_t number;
  std::uint8_t code;
};

// How a set's file is written again: the side that tries its steps (-1:
// none), and whether the file keeps outcomes only, its steps side saying
// that no step stands in for a win, as the five-men files do.
struct Rewrite {
  int steps_side = -1;
  bool outcomes_only = false;
  bool steps_never_win = false;
};

// Writes the set's file again, each side's codes decoded, changed and coded
// anew, so that every block matches its checksum.
void rewrite(const TableFile& file, const std::vector<Change>& changes, const Rewrite& how, const fs::path& path) {
  std::array<EncodedSide, 2> sides;
  for (int s = 0; s < 2; ++s) {
    const TableSide& side = file.side[s];
    std::vector<std::uint8_t> codes(side.index.size);
    for (std::uint64_t block = 0; block < side.block_count; ++block)
      ASSERT_TRUE(table_file_block(side, block, codes.data() + block * side.block_positions));
    for (const Change& change : changes)
      if (change.side == s) codes[change.number] = change.code;
    EncodedSide& encoded = sides[s];
    encoded.tried = s == how.steps_side ? TriedMoves::AND_STEPS : side.tried;
    encoded.steps_never_win = s == how.steps_side && how.steps_never_win;
    for (int d = 0; d < TB_MAX_DIMENSIONS; ++d) encoded.order[d] = side.index.order[d];
    encoded.block_positions = side.block_positions;
    encoded.shape = side.shape;
    encoded.model = side.model;
    if (how.outcomes_only) {
      encoded.shape.distances = false;
      for (std::uint8_t& code : codes) code = code == 0 ? 0 : (code & 1) ? 1 : 4;
    }
    encoded.blocks.resize(side.block_count);
    for (std::uint64_t block = 0; block < side.block_count; ++block)
      encode_values(encoded.shape, side.model, codes.data() + block * side.block_positions,
                    table_block_size(side, block), encoded.blocks[block]);
  }
  std::string error;
  ASSERT_TRUE(table_file_write(path.string(), file.material, file.mate_distance && !how.outcomes_only, sides, error))
      << error;
}

class CheckedSets : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vorn_checked_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : SETS) fs::copy_file(fs::path(VORN_READY_TABLES) / name, folder / name);
    folder_open(intact, VORN_READY_TABLES, CACHE_BYTES);
    for (const auto& set : intact.sets)
      if (set->table.material == *material_parse("KPvK")) file = &set->table;
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Legal positions of one side of the set, by their number in the file.
  template <typename Visit>
  void for_each_position(int side, Visit visit) {
    const TableIndex& index = file->side[side].index;
    for (std::uint64_t number = 0; number < index.size; ++number) {
      TableMen men;
      men.side = side;
      if (!position_at(index, number, men)) continue;
      men.side = side;
      if (!side_not_to_move_in_check(men)) visit(men, number);
    }
  }

  fs::path folder;
  TableFolder intact;
  const TableFile* file = nullptr;
};

TEST_F(CheckedSets, ValuesLeftToStepsAreTakenFromTheSteps) {
  // White to move tries its steps; where a pawn move or king step (or a
  // capture or promotion) gives the true result, the file stores the worst
  // code instead, which a check of the stored codes alone would find wrong.
  std::vector<Change> changes;
  std::vector<TableMen> changed;
  for_each_position(0, [&](const TableMen& men, std::uint64_t number) {
    const TableResult truth = folder_probe(intact, men).result;
    if (truth == TableResult{-1, 0}) return;
    TableMoveList moves;
    generate_moves(men, moves, MOVES_LEAVING | MOVES_PAWN_PUSHES | MOVES_KING_STEPS);
    bool any = false;
    TableResult best;
    for (int i = 0; i < moves.count; ++i) {
      if (moves.moves[i].double_push) continue;  // its en-passant replies aside
      const TableResult result = result_before(folder_probe(intact, play_move(men, moves.moves[i])).result);
      if (!any || result_better(result, best)) best = result;
      any = true;
    }
    if (any && best == truth && number % 7 == 0) {
      changes.push_back({0, number, result_code({-1, 0})});
      changed.push_back(men);
    }
  });
  ASSERT_GT(changes.size(), 1000u);
  rewrite(*file, changes, {0}, folder / "KPvK.vtb");
  TableFolder tables;
  folder_open(tables, folder.string(), CACHE_BYTES);
  ASSERT_TRUE(tables.refused_at_open.empty());
  for (const TableMen& men : changed) ASSERT_EQ(folder_probe(tables, men).result, folder_probe(intact, men).result);

  const SetCheck check = check_set(tables, *material_parse("KPvK"), 2, nullptr);
  EXPECT_TRUE(check.readable);
  EXPECT_EQ(check.mismatches, 0u) << (check.examples.empty() ? "" : check.examples[0]);
  const SetStats stats = set_stats(tables, *material_parse("KPvK"), 2);
  const SetStats truth = set_stats(intact, *material_parse("KPvK"), 2);
  ASSERT_TRUE(stats.found);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(stats.side[side].wins, truth.side[side].wins) << side;
    EXPECT_EQ(stats.side[side].draws, truth.side[side].draws) << side;
    EXPECT_EQ(stats.side[side].losses, truth.side[side].losses) << side;
    EXPECT_EQ(stats.side[side].longest, truth.side[side].longest) << side;
    EXPECT_EQ(stats.side[side].longest_fen, truth.side[side].longest_fen) << side;
  }
}

TEST_F(CheckedSets, AWinLeftToAStepWhereNoStepMayStandInForOneIsFound) {
  // Outcomes only, white trying its steps. Where a step alone wins, the win
  // stored as a draw is found by the steps, unless the file says no step
  // stands in for a win: the prober then stops at the draw, and so must the
  // check, which then finds the stored draws wrong.
  std::vector<Change> changes;
  std::vector<TableMen> changed;
  for_each_position(0, [&](const TableMen& men, std::uint64_t number) {
    if (folder_probe(intact, men).result.outcome <= 0) return;
    TableMoveList moves;
    generate_moves(men, moves, MOVES_LEAVING);
    for (int i = 0; i < moves.count; ++i)
      if (result_before(folder_probe(intact, play_move(men, moves.moves[i])).result).outcome > 0) return;
    if (number % 5 == 0) {
      changes.push_back({0, number, 0});
      changed.push_back(men);
    }
  });
  ASSERT_GT(changes.size(), 1000u);
  for (const bool never_win : {false, true}) {
    rewrite(*file, changes, {0, true, never_win}, folder / "KPvK.vtb");
    TableFolder tables;
    folder_open(tables, folder.string(), CACHE_BYTES);
    ASSERT_TRUE(tables.refused_at_open.empty());
    std::size_t wins = 0;
    for (const TableMen& men : changed) wins += folder_probe(tables, men).result.outcome > 0;
    const SetCheck check = check_set(tables, *material_parse("KPvK"), 2, nullptr);
    EXPECT_TRUE(check.readable);
    if (never_win) {
      EXPECT_EQ(wins, 0u);
      EXPECT_GT(check.mismatches, 0u);
    } else {
      EXPECT_EQ(wins, changed.size());
      EXPECT_EQ(check.mismatches, 0u) << (check.examples.empty() ? "" : check.examples[0]);
    }
  }
  // Without the changes the file that says so is right.
  rewrite(*file, {}, {0, true, true}, folder / "KPvK.vtb");
  TableFolder tables;
  folder_open(tables, folder.string(), CACHE_BYTES);
  EXPECT_EQ(check_set(tables, *material_parse("KPvK"), 2, nullptr).mismatches, 0u);
}

TEST_F(CheckedSets, AWrongValueWithAGoodChecksumIsFound) {
  // A drawn position with black to move stored as a win at once.
  TableMen drawn;
  std::uint64_t at = 0;
  for_each_position(1, [&](const TableMen& men, std::uint64_t number) {
    if (drawn.count == 0 && number > file->side[1].index.size / 2 && folder_probe(intact, men).result.outcome == 0) {
      drawn = men;
      at = number;
    }
  });
  ASSERT_GT(drawn.count, 0);
  rewrite(*file, {{1, at, result_code({1, 1})}}, {}, folder / "KPvK.vtb");
  const RunResult run = run_program(VORN_TOOL_BINARY, {"tables", "verify", "--dir", folder.string(), "KPvK"}, "",
                                    300000);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.out.find("KPvK: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" positions disagree with their moves, e.g. "), std::string::npos) << run.out;
  TableFolder tables;
  folder_open(tables, folder.string(), CACHE_BYTES);
  const SetCheck check = check_set(tables, *material_parse("KPvK"), 2, nullptr);
  EXPECT_TRUE(check.readable);
  EXPECT_GE(check.mismatches, 1u);
  // The position itself, and some of those whose moves lead to it.
  EXPECT_LE(check.mismatches, 20u);
  if (check.mismatches <= check.examples.size()) {
    EXPECT_NE(std::find(check.examples.begin(), check.examples.end(), men_to_fen(drawn)), check.examples.end())
        << men_to_fen(drawn);
  }
}

TEST_F(CheckedSets, TooLittleMemoryIsRefusedBeforeAnyWork) {
  // The set held whole and the smallest cache do not fit in 16 MiB.
  for (const char* command : {"verify", "stats"}) {
    const RunResult run = run_program(
        VORN_TOOL_BINARY, {"tables", command, "--memory", "16", "--dir", folder.string(), "KPvK"}, "", 300000);
    EXPECT_EQ(run.exit_code, 1) << command << ": " << run.err;
    EXPECT_NE(run.err.find("KPvK needs 17 MiB, more than --memory 16 MiB allows"), std::string::npos)
        << command << ": " << run.err;
    EXPECT_EQ(run.out, "") << command;
  }
}

}  // namespace
