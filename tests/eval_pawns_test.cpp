#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "eval_support.h"

namespace {

class PawnStructure : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }

  static PawnEntry entry_of(const char* fen) {
    PawnEntry entry;
    pawn_compute(*board_of(fen), entry);
    return entry;
  }
};

constexpr int cell(char file, int rank) { return 0x44 + 16 * (rank - 1) + (file - 'a'); }

TEST_F(PawnStructure, ClassifiesPawns) {
  struct Case {
    const char* name;
    const char* fen;
    int opening, endgame;
    int white_passed, black_passed;
  };
  const Case cases[] = {
      // a2 alone: isolated on an open file (and passed).
      {"isolated open", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -20, -20, 0x01, 0},
      // With a black a7 the a2 pawn is isolated but not open (-10, -20); the
      // black a7 (the same) and c7 (isolated, open) make the difference.
      {"isolated not open", "4k3/p1p5/8/8/8/8/P7/4K3 w - - 0 1", -10 + 30, -20 + 40, 0, 0x04},
      // a2 and a3: only a3, with a friend behind it, is doubled.
      {"doubled", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -10 - 10 - 20, -20 - 20 - 20, 0x01, 0},
      // d5 and e5 side by side, nothing in front: both passed, nothing else.
      {"passed", "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 0, 0, 0x18, 0},
      // d4 with c4 beside it against e6: a candidate (+10, +20); c4 passed;
      // e6 isolated on an open file.
      {"candidate", "4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", 10 + 20, 20 + 20, 0x04, 0},
      // c2 cannot reach d3's support before b4 strikes: backward and open
      // (-16, -10); b4 isolated and open.
      {"backward", "4k3/8/8/8/1p6/3P4/2P5/4K3 w - - 0 1", -16 + 20, -10 + 20, 0x08, 0},
      // Without b4, c2 can step up beside d3 and is not backward.
      {"not backward", "4k3/8/8/8/8/3P4/2P5/4K3 w - - 0 1", 0, 0, 0x0C, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PawnEntry entry = entry_of(c.fen);
    EXPECT_EQ(entry.opening, c.opening);
    EXPECT_EQ(entry.endgame, c.endgame);
    EXPECT_EQ(entry.passed_files[WHITE], c.white_passed);
    EXPECT_EQ(entry.passed_files[BLACK], c.black_passed);
  }
}

TEST_F(PawnStructure, SecondRankFlag) {
  const PawnEntry entry = entry_of("4k3/8/p7/8/8/8/P7/4K3 w - - 0 1");
  EXPECT_EQ(entry.flags[WHITE], PAWN_FLAG_ON_SECOND_RANK);
  EXPECT_EQ(entry.flags[BLACK], 0);
  EXPECT_EQ(entry_of("4k3/p7/8/8/8/P7/8/4K3 w - - 0 1").flags[BLACK], PAWN_FLAG_ON_SECOND_RANK);
}

TEST_F(PawnStructure, LoneFileSquareIsTheMostAdvancedPawn) {
  const PawnEntry both = entry_of("4k3/p7/8/p7/7P/8/7P/4K3 w - - 0 1");
  EXPECT_EQ(both.lone_file_square[WHITE], cell('h', 4));
  EXPECT_EQ(both.lone_file_square[BLACK], cell('a', 5));
  // A black pawn beside the file, ahead of the rearmost white pawn.
  EXPECT_EQ(entry_of("4k3/8/8/6p1/8/8/7P/4K3 w - - 0 1").lone_file_square[WHITE], 0);
  // Pawns on two files.
  EXPECT_EQ(entry_of("4k3/8/8/8/8/8/6PP/4K3 w - - 0 1").lone_file_square[WHITE], 0);
  // No pawns at all.
  EXPECT_EQ(entry_of("4k3/8/8/8/8/8/7P/4K3 w - - 0 1").lone_file_square[BLACK], 0);
}

TEST_F(PawnStructure, WeightScalesTheScore) {
  eval_test_set("Pawn Structure", "50");
  const PawnEntry entry = entry_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
  EXPECT_EQ(entry.opening, -40 * 128 / 256);
  EXPECT_EQ(entry.endgame, -60 * 128 / 256);
}

TEST_F(PawnStructure, CachedEntriesFollowAChangedWeight) {
  const auto board = board_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
  PawnEntry entry;
  pawn_probe(*board, 0, entry);
  EXPECT_EQ(entry.opening, -40);
  eval_test_set("Pawn Structure", "50");
  pawn_probe(*board, 0, entry);
  EXPECT_EQ(entry.opening, -20);
}

TEST_F(PawnStructure, ProbeCachesByPawnKey) {
  const auto board = board_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
  const PawnTable& table = pawn_tables[0];
  const std::uint64_t stores = table.stores, hits = table.hits;
  PawnEntry first, second;
  pawn_probe(*board, 0, first);
  pawn_probe(*board, 0, second);
  EXPECT_EQ(table.stores, stores + 1);
  EXPECT_EQ(table.hits, hits + 1);
  EXPECT_EQ(second.opening, -40);
  EXPECT_EQ(second.passed_files[WHITE], 0x01);
}

}  // namespace
