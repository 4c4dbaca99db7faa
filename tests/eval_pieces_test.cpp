#include <gtest/gtest.h>

#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval_support.h"

namespace {

struct Pair {
  int opening, endgame;
};

class PieceActivity : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }

  static Pair activity_of(const char* fen) {
    const auto board = board_of(fen);
    MaterialEntry material;
    PawnEntry pawns;
    material_compute(*board, material);
    pawn_compute(*board, pawns);
    std::int32_t op = 0, eg = 0;
    eval_piece_activity(*board, material, pawns, op, eg);
    return {op, eg};
  }
};

TEST_F(PieceActivity, KnightOutpostNeedsDefendersAndNoEnemyPawnInFront) {
  // e5, eight free squares (16, 16), defended by d4 and f4: 2 x 10; in the
  // enemy half: 1 x factor 2.
  const Pair outpost = activity_of("4k3/8/8/4N3/3P1P2/8/8/4K3 w - - 0 1");
  EXPECT_EQ(outpost.opening, 16 + 20 + 2);
  EXPECT_EQ(outpost.endgame, 16);
  // A black pawn on d6 can drive it away: no outpost.
  const Pair chased = activity_of("4k3/8/3p4/4N3/3P1P2/8/8/4K3 w - - 0 1");
  EXPECT_EQ(chased.opening, 16 + 2);
  EXPECT_EQ(chased.endgame, 16);
}

TEST_F(PieceActivity, BishopBehindItsOwnPawns) {
  // c1 with b2 and d2: both forward diagonals blocked at once, index 0 + 1.
  const Pair hemmed = activity_of("4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1");
  EXPECT_EQ(hemmed.opening, -15);
  EXPECT_EQ(hemmed.endgame, -15);
  // d3 with own pawns on c2 and e2 behind it: the index stays at the count.
  // Forward: e4..h7 (4) and c4..a6 (3), so 7 without the extra one.
  const Pair behind = activity_of("4k3/8/8/8/8/3B4/2P1P3/4K3 w - - 0 1");
  EXPECT_EQ(behind.opening, 5 * (7 - 4));
}

TEST_F(PieceActivity, RookFiles) {
  // The knight on a2 fixes the rook's mobility; only the a-file changes.
  const Pair open = activity_of("4k3/8/8/8/8/8/N7/R3K3 w - - 0 1");
  const Pair half_open = activity_of("4k3/8/8/p7/8/8/N7/R3K3 w - - 0 1");
  const Pair closed = activity_of("4k3/8/8/P7/8/8/N7/R3K3 w - - 0 1");
  EXPECT_EQ(open.opening - half_open.opening, 10);
  EXPECT_EQ(open.endgame - half_open.endgame, 10);
  EXPECT_EQ(open.opening - closed.opening, 20);
  EXPECT_EQ(open.endgame - closed.endgame, 20);
}

TEST_F(PieceActivity, SeventhRankAndQueenNearTheKing) {
  // Rook a7: mobility 13 (2, 14), open file +20 both, seventh +20/+40.
  // Queen h7: 10 - 3 - 1 = 6, seventh +10/+20. Two pieces in the enemy half,
  // weight 2 + 4, factor 5: +30 opening.
  const Pair pair = activity_of("4k3/R6Q/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pair.opening, 2 + 20 + 20 + 6 + 10 + 30);
  EXPECT_EQ(pair.endgame, 14 + 20 + 40 + 6 + 20);
  // Without the black king on the eighth rank or a black pawn at home, the
  // seventh rank earns nothing: king d6 instead (queen closeness 10 - 4 - 1).
  const Pair no_target = activity_of("8/R6Q/3k4/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(no_target.opening, 2 + 20 + 5 + 30);
  EXPECT_EQ(no_target.endgame, 14 + 20 + 5);
}

TEST_F(PieceActivity, RookOnTheKingsFileWhenTheQueenIsThere) {
  // Queen plus rook: Black's king is in danger, so a rook on an open file
  // next to its king scores more in the opening.
  const Pair beside = activity_of("3k4/8/8/8/8/8/8/Q1R1K3 w - - 0 1");
  const Pair far = activity_of("3k4/8/8/8/8/8/8/Q3K2R w - - 0 1");
  // c1: mobility up 7, left 1 (b1), right 1 (d1); h1: up 7, left 2 (g1,
  // f1). Both 9, so only the bonus for the file beside the king differs.
  EXPECT_EQ(beside.opening - far.opening, 10);
  EXPECT_EQ(beside.endgame, far.endgame);
}

TEST_F(PieceActivity, WeightScalesTheTerm) {
  const Pair full = activity_of("4k3/R6Q/8/8/8/8/8/4K3 w - - 0 1");
  eval_test_set("Piece Activity", "0");
  const Pair none = activity_of("4k3/R6Q/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(none.opening, 0);
  EXPECT_EQ(none.endgame, 0);
  eval_test_set("Piece Activity", "50");
  const Pair half = activity_of("4k3/R6Q/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(half.opening, full.opening * 128 / 256);
}

}  // namespace
