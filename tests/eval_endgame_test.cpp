#include <gtest/gtest.h>

#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval_support.h"

namespace {

class Endgame : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }
};

TEST_F(Endgame, FixedPatterns) {
  struct Case {
    const char* name;
    const char* fen;
    int opening, endgame;
  };
  const Case cases[] = {
      {"bishop a7 trapped by b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"bishop g1 trapped by f2", "4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 100, 100},
      {"bishop a6 caught by b5", "4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
      {"bishop h3 caught by g4", "4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
      {"bishop c1 behind blocked d2", "4k3/8/8/8/8/3n4/3P4/2B1K3 w - - 0 1", -50, 0},
      {"bishop f8 behind blocked e7", "4kb2/4p3/4P3/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"rook h1 shut in by king g1", "4k3/8/8/8/8/8/8/6KR w - - 0 1", -50, 0},
      {"rook h1 with king e1", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0, 0},
      {"rook a8 shut in by king b8", "rk6/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      // Both trapped-bishop squares of one row: the row counts once.
      {"one row once", "1B2k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t op = 0, eg = 0;
    eval_fixed_patterns(*board_of(c.fen), op, eg);
    EXPECT_EQ(op, c.opening);
    EXPECT_EQ(eg, c.endgame);
  }
}

TEST_F(Endgame, DrawMultipliersOfKnownDrawishEndings) {
  struct Case {
    const char* name;
    const char* fen;
    int white, black;
  };
  const Case cases[] = {
      // Rook's pawns with the wrong bishop, the defender in the corner.
      {"wrong bishop", "1k6/8/8/8/8/P7/P7/2B1K3 w - - 0 1", 0, 2},
      {"right bishop", "1k6/8/8/8/8/P7/P7/3BK3 w - - 0 1", 16, 2},
      // Bishop and pawns against a rook, the king blocking the file on the
      // colour the bishop cannot reach.
      {"blockade", "4k3/4r3/8/8/4P3/8/8/2B1K3 w - - 0 1", 1, 2},
      // Knight and pawn against a bishop, the king in front of the pawn.
      {"knight pawn blocked", "4k3/8/8/8/4P3/8/8/1N2Kb2 w - - 0 1", 1, 0},
      // Queen against a pawn on a7 supported from b7, the queen's king far.
      {"queen against rook's pawn", "8/PK6/7q/8/8/8/8/6k1 w - - 0 1", 1, 1},
      {"queen against pawn, king near", "8/PK6/7q/1k6/8/8/8/8 w - - 0 1", 16, 16},
      // Defending king on the promotion square, rook on the long side.
      {"rook pawn against rook", "1k6/8/7r/1P6/2K5/8/8/R7 w - - 0 1", 1, 1},
      {"rook pawn against rook, king cut off", "8/3k4/r7/1P6/2K5/8/8/7R w - - 0 1", 16, 2},
      // A bishop watching the pawn's path; with its own king in the way it
      // watches nothing.
      {"bishop against pawn", "7k/8/8/8/8/5b2/P7/K7 w - - 0 1", 1, 0},
      {"bishop against pawn, view blocked", "8/8/2k5/8/8/5b2/P7/K7 w - - 0 1", 8, 0},
      {"knight against pawn", "7k/8/8/8/8/2n5/P7/K7 w - - 0 1", 1, 0},
      {"knight on the corner only", "7k/8/1n6/P7/8/8/8/K7 w - - 0 1", 8, 0},
      {"knight and rook's pawn on a7", "1k6/P7/8/8/8/8/8/1N2K3 b - - 0 1", 1, 1},
      // Opposite bishops: the bishop watching the path holds the pawn.
      {"opposite bishops", "4k3/8/8/8/4b3/8/P7/2B1K3 w - - 0 1", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EvalTrace trace = trace_of(c.fen);
    EXPECT_EQ(trace.draw_factor[0], c.white);
    EXPECT_EQ(trace.draw_factor[1], c.black);
  }
}

TEST_F(Endgame, RecognisedDraws) {
  struct Case {
    const char* fen;
    bool draw;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", true},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", false},
      // One bishop each: drawn on squares of one colour only.
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
      // King and pawn: e2 against a king on e4, whoever moves.
      {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", true},
      {"8/8/8/8/4k3/8/4P3/4K3 b - - 0 1", true},
      // Pawn on the seventh, king behind it: stalemate with Black to move,
      // a win with White to move.
      {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", true},
      {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", false},
      // King on the sixth in front of its pawn wins.
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", false},
      // The defender holds the rook's pawn's corner.
      {"k7/8/8/8/8/8/P7/7K w - - 0 1", true},
      // A black pawn, seen from Black's side.
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", false},
      // Bishop of the wrong colour for the rook's pawn.
      {"k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", true},
      {"k7/8/8/8/8/8/P7/3BK3 w - - 0 1", false},
      {"7k/8/8/8/8/8/7P/3BK3 w - - 0 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(endgame_draw_test(*board_of(c.fen), 0), c.draw);
  }
}

TEST_F(Endgame, DrawTestUsesTheThreadsMaterialTable) {
  const std::uint64_t probes = material_tables[0].probes;
  endgame_draw_test(*board_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0);
  EXPECT_EQ(material_tables[0].probes, probes + 1);
}

}  // namespace
