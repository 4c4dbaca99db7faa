#include <gtest/gtest.h>

#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval_support.h"

namespace {

class KingSafety : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }

  // The opening amount from White's side; the endgame must stay untouched.
  static int opening_of(const char* fen) {
    const auto board = board_of(fen);
    MaterialEntry material;
    material_compute(*board, material);
    std::int32_t op = 0, eg = 0;
    eval_king_safety(*board, material, op, eg);
    EXPECT_EQ(eg, 0);
    return op;
  }
};

TEST_F(KingSafety, ShelterFigures) {
  struct Case {
    const char* name;
    const char* fen;
    int opening;
  };
  const Case cases[] = {
      // f2, g2, h2 in front of g1: a perfect shelter still counts 11.
      {"full shelter", "r2qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", -11},
      // No pawn on f, g or h: 72 + 36 + 36.
      {"no shelter", "r2qk3/8/8/8/8/8/8/6K1 w - - 0 1", -144},
      // g3 instead of g2: 22 on the king's file.
      {"pawn moved", "r2qk3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", -22},
      // Black pawns on h4 (fifth rank from Black's side) and g3 (sixth)
      // storm the king: 20 + 30, counted in the shelter and once more.
      {"storm", "r2qk3/8/8/8/7p/6p1/5PPP/6K1 w - - 0 1", -(11 + 50 + 50)},
      // e1 with the right to castle short: its own 72 + 36 (d) + 0 (f2)
      // averaged with g1's 11.
      {"may castle", "r2qk3/8/8/8/8/8/5PPP/4K2R w K - 0 1", -((108 + 11) / 2)},
      {"may not castle", "r2qk3/8/8/8/8/8/5PPP/4K2R w - - 0 1", -108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opening_of(c.fen), c.opening);
  }
}

TEST_F(KingSafety, OnlyAgainstAQueenWithHelp) {
  // No black queen, or a queen alone: White's king is not looked at.
  EXPECT_EQ(opening_of("r3k3/8/8/8/8/8/8/6K1 w - - 0 1"), 0);
  EXPECT_EQ(opening_of("3qk3/8/8/8/8/8/8/6K1 w - - 0 1"), 0);
  // Both kings in danger: Black's bare e8 (144) against White's g1 (11).
  EXPECT_EQ(opening_of("r2qk3/8/8/8/8/8/5PPP/R2Q2K1 w - - 0 1"), -11 + 144);
}

TEST_F(KingSafety, PiecesAimingAtTheKing) {
  // Knights e4 and h4 hit f2 and g2; the queen's diagonal from d4 reaches e3
  // within two squares of g1. Weights 1 + 1 + 4, three attackers:
  // 20 x 6 x 192 / 256 = 90, on top of the shelter's 11.
  EXPECT_EQ(opening_of("4k3/8/8/8/3qn2n/8/5PPP/6K1 w - - 0 1"), -11 - 90);
  // One attacker alone counts nothing (the rook a8 reaches no square by g1).
  EXPECT_EQ(opening_of("r3k3/8/8/8/3q4/8/5PPP/6K1 w - - 0 1"), -11);
}

TEST_F(KingSafety, WeightScalesTheTerm) {
  eval_test_set("King Safety", "200");
  EXPECT_EQ(opening_of("r2qk3/8/8/8/8/8/8/6K1 w - - 0 1"), -288);
  eval_test_set("King Safety", "0");
  EXPECT_EQ(opening_of("r2qk3/8/8/8/8/8/8/6K1 w - - 0 1"), 0);
}

}  // namespace
