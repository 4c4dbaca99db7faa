/*
 * Checks the piece-square table at default weights and after option changes. The tests read the
 * global pst_table directly; eval_test_set rebuilds it after each change, and the fixture puts the
 * defaults back. Together they pin down which option scales which part: one for the pawns, one for
 * the king's opening values, one for the rest.
 */
#include <gtest/gtest.h>

#include "board/pst_table.h"
#include "eval_support.h"

namespace {

// A row is 2 * kind plus 1 for Black, so the knight, kind 1, has rows 2 and 3.
constexpr int W_PAWN = 0, W_KNIGHT = 2, B_KNIGHT = 3, W_BISHOP = 4, W_KING = 10;
constexpr int OP = 0, EG = 1;

// Counts from a1 = 0 to h8 = 63: d4 is 3 * 8 + 3 = 27.
int index_of(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

class PieceSquareTable : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }
};

TEST_F(PieceSquareTable, DefaultWeightsGiveTheWorkedFigures) {
  struct Case {
    int piece;
    const char* square;
    int opening, endgame;
  };
  const Case cases[] = {
      {W_KNIGHT, "d4", 15, 10},  {W_KNIGHT, "a8", -135, -40}, {W_KNIGHT, "g1", -40, -30},
      {W_BISHOP, "a1", -18, -18}, {W_BISHOP, "c1", -16, -9},  {W_BISHOP, "d4", 8, 6},
      {W_KING, "g1", 50, -48},    {W_KING, "e1", 10, -24},    {W_KING, "e4", -30, 24},
      {W_PAWN, "a2", -15, 0},     {W_PAWN, "d4", 25, 0},      {B_KNIGHT, "d5", -15, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square);
    EXPECT_EQ(pst_table[c.piece][index_of(c.square)][OP], c.opening);
    EXPECT_EQ(pst_table[c.piece][index_of(c.square)][EG], c.endgame);
  }
}

// XOR with 56 flips the rank and keeps the file: d5 is 35, and 35 ^ 56 = 27 is d4. Black's knight
// on d5 therefore has -15 where White's on d4 has 15.
TEST_F(PieceSquareTable, BlackEntriesMirrorWhiteWithTheSignTurned) {
  for (int kind = 0; kind < 6; ++kind)
    for (int square = 0; square < 64; ++square)
      for (int phase = 0; phase < 2; ++phase)
        ASSERT_EQ(pst_table[2 * kind + 1][square][phase], -pst_table[2 * kind][square ^ 56][phase]);
}

// -135 * 128 / 256 is -67.5 and must become -67; a right shift in place of the division would
// round down to -68.
TEST_F(PieceSquareTable, HalfWeightTruncatesTowardZero) {
  eval_test_set("Piece Square Activity", "50");
  EXPECT_EQ(pst_table[W_KNIGHT][index_of("a8")][OP], -67);
  EXPECT_EQ(pst_table[W_KNIGHT][index_of("d4")][OP], 7);
}

TEST_F(PieceSquareTable, ZeroSquareWeightLeavesKingOpeningAndPawns) {
  eval_test_set("Piece Square Activity", "0");
  // Kinds 1 to 4 lie between pawn and king. The king is handled apart because only its endgame
  // half follows this weight.
  for (int kind = 1; kind <= 4; ++kind)
    for (int square = 0; square < 64; ++square)
      for (int phase = 0; phase < 2; ++phase) ASSERT_EQ(pst_table[2 * kind][square][phase], 0);
  for (int square = 0; square < 64; ++square) ASSERT_EQ(pst_table[W_KING][square][EG], 0);
  EXPECT_EQ(pst_table[W_KING][index_of("g1")][OP], 50);
  EXPECT_EQ(pst_table[W_PAWN][index_of("d4")][OP], 25);
}

TEST_F(PieceSquareTable, ZeroKingSafetyClearsOnlyTheKingsOpeningValues) {
  eval_test_set("King Safety", "0");
  for (int square = 0; square < 64; ++square) ASSERT_EQ(pst_table[W_KING][square][OP], 0);
  EXPECT_EQ(pst_table[W_KING][index_of("g1")][EG], -48);
  EXPECT_EQ(pst_table[W_KNIGHT][index_of("d4")][OP], 15);
}

TEST_F(PieceSquareTable, PawnStructureWeightScalesThePawnSquares) {
  eval_test_set("Pawn Structure", "200");
  EXPECT_EQ(pst_table[W_PAWN][index_of("d4")][OP], 50);
  EXPECT_EQ(pst_table[W_PAWN][index_of("a2")][OP], -30);
}

TEST_F(PieceSquareTable, OptionValuesOutsideTheirRangeAreHeldToIt) {
  eval_test_set("Piece Square Activity", "100000");
  // The weight stops at 1024, four times the normal 256, giving 60. Below, a negative value stops
  // at 0 and cannot turn the signs.
  EXPECT_EQ(pst_table[W_KNIGHT][index_of("d4")][OP], 15 * 1024 / 256);
  eval_test_set("Piece Square Activity", "-50");
  EXPECT_EQ(pst_table[W_KNIGHT][index_of("d4")][OP], 0);
}

}  // namespace
