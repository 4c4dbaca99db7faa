#include <gtest/gtest.h>

#include "eval/passed_pawns.h"
#include "eval/pawns.h"
#include "eval_support.h"

namespace {

class PassedPawns : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  void TearDown() override { eval_test_defaults(); }

  static PassedPawnScore score_of(const char* fen) {
    const auto board = board_of(fen);
    PawnEntry pawns;
    pawn_compute(*board, pawns);
    PassedPawnScore score;
    eval_passed_pawns(*board, pawns, score);
    return score;
  }
};

// The endgame amount of a pawn with rank factor r and base b, kings at the
// given distances from the square in front of it.
int endgame_amount(int r, int base, int own_king_distance, int their_king_distance) {
  const int x = base - 5 * own_king_distance + 20 * their_king_distance;
  return 20 + (x > 0 ? (r * x + 128) / 256 : 0);
}

TEST_F(PassedPawns, OpeningAmountGrowsWithTheRank) {
  const char* fens[] = {
      "7k/8/8/8/8/8/P7/K7 w - - 0 1", "7k/8/8/8/8/P7/8/K7 w - - 0 1", "7k/8/8/8/P7/8/8/K7 w - - 0 1",
      "7k/8/8/P7/8/8/8/K7 w - - 0 1", "7k/8/P7/8/8/8/8/K7 w - - 0 1", "7k/P7/8/8/8/8/8/K7 w - - 0 1",
  };
  const int expected[] = {10, 10, 16, 28, 46, 70};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(fens[i]);
    EXPECT_EQ(score_of(fens[i]).opening[WHITE], expected[i]);
  }
}

TEST_F(PassedPawns, LowRanksGetOnlyTheFixedAmounts) {
  for (const char* fen : {"4k2n/8/8/8/8/8/P7/4K3 w - - 0 1", "4k2n/8/8/8/8/P7/8/4K3 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    const PassedPawnScore score = score_of(fen);
    EXPECT_EQ(score.opening[WHITE], 10);
    EXPECT_EQ(score.endgame[WHITE], 20);
  }
}

TEST_F(PassedPawns, FreeAndSafeSquareInFront) {
  // a6 against a knight: a7 free and safe, base 180; kings e1 (6 from a7)
  // and e8 (4 from a7).
  EXPECT_EQ(score_of("4k2n/8/P7/8/8/8/8/4K3 w - - 0 1").endgame[WHITE], endgame_amount(154, 180, 6, 4));
  // A black rook on a7: the square is taken, base 120.
  EXPECT_EQ(score_of("4k3/r7/P7/8/8/8/8/4K3 w - - 0 1").endgame[WHITE], endgame_amount(154, 120, 6, 4));
  // a7 free but covered by the knight on b5 and not defended: base 120.
  EXPECT_EQ(score_of("4k3/8/P7/1n6/8/8/8/4K3 w - - 0 1").endgame[WHITE], endgame_amount(154, 120, 6, 4));
}

TEST_F(PassedPawns, TheRaceAgainstABareKing) {
  // a4, White to move, king h8: 4 moves to a8 against the king's 7.
  EXPECT_EQ(score_of("7k/8/8/8/P7/8/8/4K3 w - - 0 1").endgame[WHITE], endgame_amount(26, 920, 4, 7));
  // From a2 the double step counts: a3 to a8 is 5 < 7 (the amount is the
  // fixed 20 on the second rank).
  EXPECT_EQ(score_of("7k/8/8/8/8/8/P7/4K3 w - - 0 1").endgame[WHITE], 20);
  // a4 with Black to move and its king on c7: 4 + 1 is not less than 2.
  EXPECT_EQ(score_of("8/2k5/8/8/P7/8/8/4K3 b - - 0 1").endgame[WHITE], endgame_amount(26, 180, 4, 2));
  // The own king in front of the pawn stops the race.
  EXPECT_EQ(score_of("K6k/8/8/8/P7/8/8/8 w - - 0 1").endgame[WHITE], endgame_amount(26, 180, 3, 7));
}

TEST_F(PassedPawns, TheKingEscort) {
  // King b7 beside a6 next to a8: escorted, although Black's king on d7
  // would win the race (2 + 1 is not less than 3).
  EXPECT_EQ(score_of("8/1K1k4/P7/8/8/8/8/8 b - - 0 1").endgame[WHITE], endgame_amount(154, 920, 1, 3));
  // King a7 in front of the rook's pawn: no escort; a7 is taken, base 120.
  EXPECT_EQ(score_of("8/K2k4/P7/8/8/8/8/8 b - - 0 1").endgame[WHITE], endgame_amount(154, 120, 0, 3));
}

TEST_F(PassedPawns, BlackPawnsCountFromBlacksSide) {
  // The colour mirror of the first race case.
  const PassedPawnScore score = score_of("4k3/8/8/p7/8/8/8/7K b - - 0 1");
  EXPECT_EQ(score.endgame[BLACK], endgame_amount(26, 920, 4, 7));
  EXPECT_EQ(score.opening[BLACK], 16);
  EXPECT_EQ(score.endgame[WHITE], 0);
}

TEST_F(PassedPawns, WeightScalesTheTermInTheDriver) {
  const char* fen = "4k2n/8/P7/8/8/8/8/4K3 w - - 0 1";
  const EvalTrace full = trace_of(fen);
  EXPECT_EQ(full.passed_pawns[0], 46);
  EXPECT_EQ(full.passed_pawns[1], endgame_amount(154, 180, 6, 4));
  eval_test_set("Passed Pawns", "50");
  const EvalTrace half = trace_of(fen);
  EXPECT_EQ(half.passed_pawns[0], 46 * 128 / 256);
  EXPECT_EQ(half.passed_pawns[1], endgame_amount(154, 180, 6, 4) * 128 / 256);
}

}  // namespace

TEST_F(PassedPawns, WithoutTheEndgameEachPawnKeepsItsFixedTwenty) {
  // Pawns of both colours on low and high ranks, one square in front taken.
  for (const char* fen : {"4k2n/8/P7/8/8/8/8/4K3 w - - 0 1", "4k3/r7/P7/1p6/8/8/7P/4K3 b - - 0 1",
                          "7k/8/8/8/P7/8/8/4K3 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    const auto board = board_of(fen);
    PawnEntry pawns;
    pawn_compute(*board, pawns);
    PassedPawnScore full, opening_only;
    eval_passed_pawns(*board, pawns, full);
    eval_passed_pawns(*board, pawns, opening_only, false);
    for (int x = WHITE; x <= BLACK; ++x) {
      EXPECT_EQ(opening_only.opening[x], full.opening[x]);
      EXPECT_EQ(opening_only.endgame[x], 20 * __builtin_popcount(pawns.passed_files[x]));
    }
  }
}
