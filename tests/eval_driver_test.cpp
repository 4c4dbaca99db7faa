/*
 * Checks the whole evaluation, from the blend of opening and endgame amounts to the tool's eval
 * command. The tests rebuild scores from the terms in an EvalTrace and compare them with the
 * trace's own score, with full_eval and with the early exits of eval_position. Terms are counted
 * from White's side, while scores are given for the side to move, so many checks turn on a sign.
 * Options are state shared by the whole process, so a test that changes one relies on the fixture
 * to put the defaults back.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "eval_support.h"
#include "support/engine_process.h"

namespace {

class Evaluation : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_defaults(); }
  // Runs even when an ASSERT has left the test early, so a changed option cannot leak into the
  // next test.
  void TearDown() override { eval_test_defaults(); }
};

// The pair of every term together, and the blend for White.
struct Sum {
  int op, eg;
};
// Adds up the raw pairs, index 0 for the opening and 1 for the endgame. The draw multipliers are
// not in it; a caller applies them after the blend.
Sum sum_of(const EvalTrace& t) {
  const std::int32_t* terms[] = {t.material, t.piece_square, t.pawns,        t.side_to_move,
                                 t.patterns, t.king_safety,  t.passed_pawns, t.piece_activity};
  Sum sum{0, 0};
  for (const std::int32_t* term : terms) {
    sum.op += term[0];
    sum.eg += term[1];
  }
  return sum;
}

// The lazy scores for the side to move: after the patterns, and after the
// passed pawns.
int first_lazy_score(const EvalTrace& t, int side) {
  // These five terms are what is known at the first exit. The draw multipliers are left out
  // because a lazy score is returned unscaled.
  const int op = t.material[0] + t.piece_square[0] + t.pawns[0] + t.side_to_move[0] + t.patterns[0];
  const int eg = t.material[1] + t.piece_square[1] + t.pawns[1] + t.side_to_move[1] + t.patterns[1];
  const int s = eval_blend(op, eg, t.phase);
  return side == WHITE ? s : -s;
}
int second_lazy_score(const EvalTrace& t, int side) {
  // The first exit's terms plus king safety and passed pawns. Piece activity is the one term still
  // missing, so this differs from the full blend by that term alone.
  const int op = t.material[0] + t.piece_square[0] + t.pawns[0] + t.side_to_move[0] + t.patterns[0] +
                 t.king_safety[0] + t.passed_pawns[0];
  const int eg = t.material[1] + t.piece_square[1] + t.pawns[1] + t.side_to_move[1] + t.patterns[1] +
                 t.king_safety[1] + t.passed_pawns[1];
  const int s = eval_blend(op, eg, t.phase);
  return side == WHITE ? s : -s;
}

// The blend is (op * (256 - phase) + eg * phase) / 256, so phase 0 is pure opening and 256 pure
// endgame. Rounding down instead would turn the last case into -3 and score the two colours
// differently.
TEST_F(Evaluation, BlendTruncatesTowardZero) {
  EXPECT_EQ(eval_blend(100, 200, 0), 100);
  EXPECT_EQ(eval_blend(100, 200, 256), 200);
  EXPECT_EQ(eval_blend(100, 200, 128), 150);
  EXPECT_EQ(eval_blend(-1, 0, 1), 0);     // -255 / 256
  EXPECT_EQ(eval_blend(1, 0, 1), 0);
  EXPECT_EQ(eval_blend(-3, -2, 255), -2);  // -513 / 256
}

TEST_F(Evaluation, TheTermsAddUpToTheScore) {
  for (const char* fen : {START_POSITION_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    const auto board = board_of(fen);
    EvalTrace t;
    eval_trace(*board, 0, t);
    const Sum sum = sum_of(t);
    int s = eval_blend(sum.op, sum.eg, t.phase);
    // The multiplier belongs to the side that is ahead, in sixteenths: index 0 when White leads, 1
    // otherwise. It has to be chosen before the sign is turned for the side to move.
    s = s > 0 ? s * t.draw_factor[0] / 16 : s * t.draw_factor[1] / 16;
    EXPECT_EQ(t.score, board->side_to_move == WHITE ? s : -s);
    EXPECT_EQ(full_eval(*board), t.score);
  }
}

TEST_F(Evaluation, SideToMoveBonus) {
  const EvalTrace white = trace_of(START_POSITION_FEN);
  EXPECT_EQ(white.side_to_move[0], 20);
  EXPECT_EQ(white.side_to_move[1], 10);
  // This also fixes the phase at 0, since at phase 1 the blend would be (20 * 255 + 10) / 256 =
  // 19.
  EXPECT_EQ(white.score, 20);  // everything else balances
  const EvalTrace black = trace_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(black.side_to_move[0], -20);
  EXPECT_EQ(black.score, 20);
}

// Each ending is tried with either side to move, because a leftover side to move bonus would show
// as a score other than 0.
TEST_F(Evaluation, EqualRookOrQueenEndingsAreExactlyDrawn) {
  for (const char* fen : {"r3k3/8/8/8/8/8/8/4K2R w - - 0 1", "r3k3/8/8/8/8/8/8/4K2R b - - 0 1",
                          "q3k3/8/8/8/8/8/8/4K2Q w - - 0 1", "q3k3/8/8/8/8/8/8/4K2Q b - - 0 1"}) {
    SCOPED_TRACE(fen);
    EXPECT_EQ(full_eval(*board_of(fen)), 0);
  }
}

TEST_F(Evaluation, LazyExitsReturnTheBlendSoFar) {
  for (const char* fen : {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
                          // Pieces only, multipliers 2 and 2: the lazy score is not scaled.
                          "rn2k1n1/8/8/8/8/8/8/1NB1K2R w - - 0 1"}) {
    SCOPED_TRACE(fen);
    const auto board = board_of(fen);
    const int side = board->side_to_move;
    EvalTrace t;
    eval_trace(*board, 0, t);
    const int s1 = first_lazy_score(t, side);
    const int s2 = second_lazy_score(t, side);
    // If a lazy score equalled the full one, the checks below could not tell which path had
    // returned it.
    ASSERT_NE(s1, t.score);
    ASSERT_NE(s2, t.score);
    // Far above or far below the window: the first exit.
    EXPECT_EQ(eval_position(*board, s1 + 200, s1 + 201, 0), s1);
    // The margin of 200 is inclusive on both sides: the exit is taken when the score is exactly
    // 200 below the window's lower bound or 200 above its upper bound.
    EXPECT_EQ(eval_position(*board, s1 - 202, s1 - 200, 0), s1);
    // Inside the first margin but outside the second.
    ASSERT_LT(s2 + 125, s1 + 200);
    EXPECT_EQ(eval_position(*board, s2 + 125, s2 + 126, 0), s2);
    // Within both margins the whole evaluation runs.
    EXPECT_EQ(eval_position(*board, t.score - 1, t.score + 1, 0), t.score);
  }
}

TEST_F(Evaluation, NoLazyExitWhenSwitchedOffOrFewPieces) {
  const auto board = board_of("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const int full = full_eval(*board);
  // These windows lie far outside both margins, so only the switch keeps the exits from being
  // taken.
  eval_test_set("Vorn Lazy Eval", "false");
  EXPECT_EQ(eval_position(*board, 29000, 29001, 0), full);
  EXPECT_EQ(eval_position(*board, -29001, -29000, 0), full);
  // Needs to be on again, or the next checks would pass because of the switch and not because of
  // Black's few pieces.
  eval_test_set("Vorn Lazy Eval", "true");
  // Black has its king and two pieces only.
  const auto few = board_of("1n2k1n1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1");
  const int few_full = full_eval(*few);
  EXPECT_EQ(eval_position(*few, 29000, 29001, 0), few_full);
  EXPECT_EQ(eval_position(*few, -29001, -29000, 0), few_full);
}

TEST_F(Evaluation, LazyMarginsAreOptions) {
  const auto board = board_of("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EvalTrace t;
  eval_trace(*board, 0, t);
  const int s1 = first_lazy_score(t, WHITE);
  eval_test_set("Vorn Lazy Eval Margin", "900");
  // Raised together with the first margin; at its default of 125 the second exit could answer for
  // the window at s1 + 200.
  eval_test_set("Vorn Lazy Eval Mobility Margin", "900");
  EXPECT_EQ(eval_position(*board, s1 + 200, s1 + 201, 0), t.score);
  EXPECT_EQ(eval_position(*board, s1 + 900, s1 + 901, 0), s1);
}

TEST_F(Evaluation, OppositeBishopsHalveAWinningScore) {
  const auto board = board_of("4k3/5b2/8/8/8/8/PP6/2B1K3 w - - 0 1");
  EvalTrace t;
  eval_trace(*board, 0, t);
  EXPECT_EQ(t.draw_factor[0], 8);
  const Sum sum = sum_of(t);
  const int s = eval_blend(sum.op, sum.eg, t.phase);
  // White's multiplier is applied only to a score above zero, so the halving below needs White to
  // be ahead.
  ASSERT_GT(s, 0);
  EXPECT_EQ(t.score, s * 8 / 16);
  EXPECT_EQ(full_eval(*board), s * 8 / 16);
  // Bishops of one colour keep the score.
  EXPECT_EQ(trace_of("4k3/4b3/8/8/8/8/PP6/2B1K3 w - - 0 1").draw_factor[0], 16);
}

TEST_F(Evaluation, ScoresAreClamped) {
  eval_test_set("Material", "400");
  const char* fen = "7k/8/8/8/8/QQ1QQQ2/Q1QQQQ2/1QQQQQK1 w - - 0 1";
  // The limit holds on both sides of zero: the same queens give +29744 with White to move and
  // -29744 with Black to move.
  EXPECT_EQ(full_eval(*board_of(fen)), 29744);
  EXPECT_EQ(full_eval(*board_of("7k/8/8/8/8/QQ1QQQ2/Q1QQQQ2/1QQQQQK1 b - - 0 1")), -29744);
  EXPECT_EQ(full_eval(*board_of(mirror_fen(fen))), 29744);
  // Black has pieces enough for a lazy exit; even so no score passes the
  // clamp, where the search would take it for a mate.
  const char* lazy_fen = "nnn4k/8/8/8/8/QQ1QQQ2/Q1QQQQ2/1QQQQQK1 w - - 0 1";
  EXPECT_EQ(eval_position(*board_of(lazy_fen), 0, 1, 0), 29744);
  EXPECT_EQ(eval_position(*board_of(mirror_fen(lazy_fen)), -1, 0, 0), 29744);
}

TEST_F(Evaluation, OptionWeightsChangeTheirTerms) {
  const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/2PNP3/2N1BP2/PP1QB1PP/R3K2R w KQ - 0 1";
  const EvalTrace base = trace_of(fen);
  eval_test_set("Piece Activity", "0");
  EvalTrace t = trace_of(fen);
  EXPECT_EQ(t.piece_activity[0], 0);
  EXPECT_EQ(t.piece_activity[1], 0);
  // The term has to be nonzero at the default weight, or the zeros above would prove nothing.
  EXPECT_NE(base.piece_activity[0], 0);
  // Back to the defaults between the blocks, so that each one measures a single weight.
  eval_test_defaults();

  eval_test_set("Pawn Structure", "0");
  t = trace_of(fen);
  EXPECT_EQ(t.pawns[0], 0);
  EXPECT_EQ(t.pawns[1], 0);
  eval_test_defaults();

  eval_test_set("King Safety", "200");
  t = trace_of("r2qk3/8/8/8/8/8/8/6K1 w - - 0 1");
  // Twice the 72 + 36 + 36 = 144 that a king on g1 without pawns costs at the default weight.
  EXPECT_EQ(t.king_safety[0], -288);
  eval_test_defaults();

  const char* queen_up = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const EvalTrace before = trace_of(queen_up);
  eval_test_set("Material", "50");
  t = trace_of(queen_up);
  // Black lacks its queen, so the material pair is one queen, 975 and 1000. At 50 percent the
  // weight is 128 / 256, which gives 487 and 500 after truncation.
  EXPECT_EQ(t.material[0], 975 * 128 / 256);
  EXPECT_EQ(t.material[1], 1000 * 128 / 256);
  EXPECT_LT(t.score, before.score);
}

// ---- Colour symmetry ----

// Positions where a rule is itself one-sided. The king-ring rows keep at most
// two displacements per square difference, the first two found when scanning
// from a1 upward; a queen beside the king on the same rank thus keeps the
// steps that lead up the board. On rank 1 those reach the king's ring, on
// rank 8 they leave the board, so a queen on h8 beside a king on g8 does not
// count as an attacker while its mirror on h1 beside g1 does.
constexpr const char* ONE_SIDED[] = {
    "6kQ/1r1R2p1/6N1/8/1P2p2P/2q1P1PK/8/8 b - - 1 48",
};

// Compares the whole text, move counters included, so an entry has to match the line in the data
// file exactly.
bool one_sided(const std::string& fen) {
  for (const char* entry : ONE_SIDED)
    if (fen == entry) return true;
  return false;
}

// Mirroring swaps the colours and the side to move, so the score stays equal while each term,
// counted from White's side, changes sign. Positions listed in ONE_SIDED are skipped.
void expect_symmetric(const std::vector<std::string>& fens) {
  for (const std::string& fen : fens) {
    if (one_sided(fen)) continue;
    const std::string mirrored = mirror_fen(fen);
    const auto board = board_of(fen);
    const auto flipped = board_of(mirrored);
    EvalTrace a, b;
    eval_trace(*board, 0, a);
    eval_trace(*flipped, 0, b);
    EXPECT_EQ(a.score, b.score) << fen << "  mirrored: " << mirrored;
    EXPECT_EQ(a.king_safety[0], -b.king_safety[0]) << fen;
    EXPECT_EQ(a.piece_activity[0], -b.piece_activity[0]) << fen;
    EXPECT_EQ(a.passed_pawns[1], -b.passed_pawns[1]) << fen;
    EXPECT_EQ(full_eval(*board), full_eval(*flipped)) << fen;
  }
}

TEST_F(Evaluation, TheOneSidedKingRingRuleIsWhatSplitsTheLeftOutPosition) {
  // Without the queen on h8 (and its mirror) the position is symmetric again.
  const std::string fen = "6k1/1r1R2p1/6N1/8/1P2p2P/2q1P1PK/8/7Q b - - 1 48";
  // The queen stands on h1 instead of h8, so the material is the same as in the left-out position.
  EXPECT_EQ(full_eval(*board_of(fen)), full_eval(*board_of(mirror_fen(fen))));
  const std::string left_out = ONE_SIDED[0];
  // Keeps the exception honest: once king safety treats both mirrors alike, this fails and the
  // entry has lost its reason.
  EXPECT_NE(trace_of(left_out).king_safety[0], -trace_of(mirror_fen(left_out)).king_safety[0]);
}

TEST_F(Evaluation, MirrorFenSwapsColours) {
  // The ranks are turned over and the files stay. Castling rights swap case and are written White
  // first, so Qk becomes Kq, and e3 becomes e6.
  EXPECT_EQ(mirror_fen("r3k2r/8/8/8/4Pp2/8/8/R3K3 b Qk e3 0 1"), "r3k3/8/8/4pP2/8/8/8/R3K2R w Kq e6 0 1");
}

TEST_F(Evaluation, ColourMirrorsEvaluateAlikeOnThePerftPositions) {
  const auto fens = read_fens(std::string(VORN_TEST_DATA) + "/perft.txt", true);
  // The loop over the positions would pass on an empty list, so a minimum count is required first.
  EXPECT_GE(fens.size(), 5u);
  expect_symmetric(fens);
}

TEST_F(Evaluation, ColourMirrorsEvaluateAlikeOnPositionsFromPlay) {
  const auto fens = read_fens(std::string(VORN_TEST_DATA) + "/eval_positions.fen", false);
  EXPECT_GE(fens.size(), 100u);
  expect_symmetric(fens);
}

// ---- The tool ----

std::vector<std::string> lines_of(const std::string& text) {
  // getline drops the line ends, so a final newline adds no empty entry and the line counts below
  // are exact.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Evaluation, ToolPrintsEveryTermThenTheScore) {
  const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/2PNP3/2N1BP2/PP1QB1PP/R3K2R b KQ - 0 1";
  const RunResult run = run_program(VORN_TOOL_BINARY, {"eval", fen}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = lines_of(run.out);
  const char* names[] = {"material ",     "piece-square ", "pawns ",          "side to move ",
                         "patterns ",     "king safety ",  "passed pawns ",   "piece activity ",
                         "phase ",        "draw multipliers ", "recogniser ", "eval "};
  // Has to stop the test on a mismatch, because the loop indexes names by line number.
  ASSERT_EQ(lines.size(), std::size(names)) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(names[i], 0), 0u) << lines[i];
  // Black is to move, so the bonus is negative from White's side, while the last line gives the
  // score from Black's.
  EXPECT_EQ(lines[3], "side to move -20 -10");
  EXPECT_EQ(lines.back(), "eval " + std::to_string(full_eval(*board_of(fen))));
}

TEST_F(Evaluation, ToolAppliesOptionsFirst) {
  const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/2PNP3/2N1BP2/PP1QB1PP/R3K2R w KQ - 0 1";
  const RunResult run =
      run_program(VORN_TOOL_BINARY, {"eval", "--set", "Piece Activity=0", "--set", "Material=50", fen}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[7], "piece activity 0 0");
  // The tool ran in its own process, so the same options are set here to work out the expected
  // score.
  eval_test_set("Piece Activity", "0");
  eval_test_set("Material", "50");
  EXPECT_EQ(lines.back(), "eval " + std::to_string(full_eval(*board_of(fen))));
}

TEST_F(Evaluation, ToolRejectsAnUnknownOption) {
  // The position is a valid one, leaving the option name as the only thing to reject.
  const RunResult run = run_program(VORN_TOOL_BINARY, {"eval", "--set", "No Such=1", START_POSITION_FEN}, "");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("unknown option"), std::string::npos);
}

}  // namespace
