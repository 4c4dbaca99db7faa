// Extensions, the move tests they rest on, and the per-move pruning and
// reduction rules.
#include <gtest/gtest.h>

#include <memory>

#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/depth_rules.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/search.h"
#include "base/options.h"

namespace {

class DepthRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    option_table_init();
    tables_init();
    eval_init(1);
  }
  void SetUp() override {
    board = std::make_unique<Board>();
    search_params_read(0);
  }
  void load(const char* fen) { board_from_fen(*board, fen); }
  Move text(const char* move_text) { return move_from_text(*board, move_text); }
  int child_depth(const char* move, bool pv, bool capture_extended = false,
                  bool* child_extended = nullptr, bool single_reply = false) {
    bool extended = false;
    const int depth =
        search_child_depth(5, text(move), *board, single_reply, pv, 2, capture_extended, extended);
    if (child_extended) *child_extended = extended;
    return depth;
  }
  std::unique_ptr<Board> board;
};

TEST_F(DepthRulesTest, GivesCheckAgreesWithPlayingTheMove) {
  const char* const positions[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "8/8/8/1k6/3Pp3/8/8/4K1R1 b - d3 0 1",      // en passant uncovering nothing
      "8/8/8/K2Pp2r/8/8/8/6k1 w - e6 0 1",          // en passant along the rank
      "4k3/8/8/8/4B3/8/4R3/4K3 w - - 0 1",          // bishop in front of a rook: uncovered checks
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",             // castling that checks
      "2k5/4P3/8/8/8/8/8/4K3 w - - 0 1",            // promotions that check
      "4k3/8/8/3B1N2/8/8/8/R3K3 w Q - 0 1",
  };
  for (const char* fen : positions) {
    load(fen);
    MoveList list;
    gen_all_legal(list, *board);
    for (int i = 0; i < list.size; ++i) {
      const Move move = list.moves[i];
      const bool predicted = move_gives_check(*board, move);
      // The child depth's report lets the reply skip its search for
      // checkers: it may say "no check" only for a move that gives none.
      bool reported_check[2];
      for (const bool pv : {false, true}) {
        bool extended = false;
        search_child_depth(5, move, *board, false, pv, 2, false, extended, reported_check[pv]);
      }
      UndoRecord undo;
      board_make_move(*board, move, undo);
      CheckerSet checkers;
      board_collect_checkers(checkers, *board);
      board_unmake_move(*board, move, undo);
      char buffer[8];
      move_to_text(move, buffer, sizeof buffer);
      EXPECT_EQ(predicted, checkers.count > 0) << fen << " " << buffer;
      for (const bool may_check : reported_check) {
        if (!may_check) {
          EXPECT_EQ(checkers.count, 0) << fen << " " << buffer;
        }
      }
    }
  }
}

TEST_F(DepthRulesTest, PassedPawnMoves) {
  struct Case {
    const char* fen;
    const char* move;
    bool passed;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", true},
      {"4k3/3p4/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},   // enemy pawn ahead on a neighbour file
      {"4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1", "e4e5", true},     // the enemy pawn is behind
      {"4k3/8/4P3/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},   // own pawn ahead on the file
      {"4k3/8/8/3p4/8/8/4P3/4K3 b - - 0 1", "d5d4", false},   // seen from black: e2 is ahead
      {"4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1", "d5d4", true},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},    // a capture onto a free file
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false},       // not a pawn
  };
  for (const Case& c : cases) {
    load(c.fen);
    EXPECT_EQ(move_is_passed_pawn_move(*board, text(c.move)), c.passed) << c.fen << " " << c.move;
  }
}

TEST_F(DepthRulesTest, ChecksAreExtendedUnlessTheyLoseMaterialOutsidePvNodes) {
  // The pawn check can be taken by the king: exchange -100, still extended.
  load("8/3k4/8/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(child_depth("e5e6", false), 5);
  EXPECT_EQ(child_depth("e5e6", true), 5);
  // The knight check lands on a square a pawn guards: exchange -325.
  load("8/2pk4/8/8/2N5/8/8/4K3 w - - 0 1");
  EXPECT_EQ(child_depth("c4b6", false), 4);
  EXPECT_EQ(child_depth("c4b6", true), 5);
  EXPECT_EQ(child_depth("c4e3", false), 4);  // no check
}

TEST_F(DepthRulesTest, SingleReplyIsExtended) {
  load("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(child_depth("h1h2", false, false, nullptr, false), 4);
  EXPECT_EQ(child_depth("h1h2", false, false, nullptr, true), 5);
}

TEST_F(DepthRulesTest, PvCapturesAreExtendedOnceInARow) {
  // The capture makes a passed pawn: extended for that, without the capture flag.
  load("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  bool child = true;
  EXPECT_EQ(child_depth("e4d5", true, false, &child), 5);
  EXPECT_FALSE(child);
  // With the c7 pawn guarding its path the capture is extended as a capture,
  // once: not right after another extended capture, and never outside PV nodes.
  load("4k3/2p5/8/3p4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(child_depth("e4d5", true, false, &child), 5);
  EXPECT_TRUE(child);
  EXPECT_EQ(child_depth("e4d5", true, true, &child), 4);
  EXPECT_FALSE(child);
  EXPECT_EQ(child_depth("e4d5", false, false, &child), 4);
  EXPECT_FALSE(child);
}

TEST_F(DepthRulesTest, CapturesIntoMinimalEndingsAreSearchedFully) {
  // King, rook and knight against king and rook: taking the rook is extended
  // at PV nodes even right after another extended capture.
  load("4k3/3r4/8/8/8/8/3R4/3NK3 w - - 0 1");
  bool child = true;
  EXPECT_EQ(child_depth("d2d7", true, true, &child), 5);
  EXPECT_FALSE(child);
  EXPECT_EQ(child_depth("d2d7", false, true, &child), 4);
}

class MoveRulesTest : public DepthRulesTest {
 protected:
  MoveRuleResult apply(const char* move, int depth, int node_type, int played, int alpha,
                       int figure, int& best, int& new_depth, MoveRuleState& state) {
    return search_move_rules(*board, text(move), depth, node_type, played, alpha, best, new_depth,
                             figure, state, 0);
  }
};

TEST_F(MoveRulesTest, HistoryPruningSkipsLateQuietMovesThatSeldomCutOff) {
  load("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
  const int threshold = search_params[0].history_threshold;  // 70 percent: 11469
  ASSERT_EQ(threshold, 11469);
  struct Case {
    int depth, played, figure, node_type;
    bool skipped;
  };
  const Case cases[] = {
      {1, 2, threshold - 1, NODE_CUT, true},
      {1, 1, threshold - 1, NODE_CUT, false},  // not more moves played than the depth
      {1, 2, threshold, NODE_CUT, false},
      {1, 2, threshold - 1, NODE_PV, false},
      {3, 4, threshold / 2 - 1, NODE_ALL, true},
      {3, 4, threshold / 2, NODE_ALL, false},
      {6, 7, 2 * threshold / 6 - 1, NODE_ALL, true},
      {7, 8, 0, NODE_ALL, false},
  };
  search_params[0].futility = false;
  for (const Case& c : cases) {
    int best = VALUE_NONE, new_depth = c.depth - 1;
    MoveRuleState state;
    const MoveRuleResult result =
        apply("b2b3", c.depth, c.node_type, c.played, 0, c.figure, best, new_depth, state);
    EXPECT_EQ(result.skip, c.skipped) << c.depth << " " << c.played << " " << c.figure;
  }
  // Passed-pawn moves and extended moves are never pruned.
  load("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
  int best = VALUE_NONE, new_depth = 0;
  MoveRuleState state;
  EXPECT_FALSE(apply("a2a3", 1, NODE_CUT, 5, 0, 0, best, new_depth, state).skip);
}

TEST_F(MoveRulesTest, FutilitySkipsQuietMovesAndRaisesTheBestValue) {
  load("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
  const int eval = eval_position(*board, -30000, 30000, 0);
  int best = VALUE_NONE, new_depth = 0;
  MoveRuleState state;
  // Alpha at the static score plus the depth-1 margin: hopeless.
  MoveRuleResult result = apply("b2b3", 1, NODE_CUT, 0, eval + 100, 16384, best, new_depth, state);
  EXPECT_TRUE(result.skip);
  EXPECT_TRUE(result.raise_best);
  EXPECT_EQ(best, eval + 100);
  // The value is kept for the node: a second move is skipped without raising again.
  result = apply("c2c3", 1, NODE_CUT, 0, eval + 100, 16384, best, new_depth, state);
  EXPECT_TRUE(result.skip);
  EXPECT_FALSE(result.raise_best);
  // Just below: searched.
  MoveRuleState fresh;
  best = VALUE_NONE;
  result = apply("b2b3", 1, NODE_CUT, 0, eval + 99, 16384, best, new_depth, fresh);
  EXPECT_FALSE(result.skip);
  // Not at PV nodes.
  MoveRuleState pv_state;
  result = apply("b2b3", 1, NODE_PV, 0, eval + 500, 16384, best, new_depth, pv_state);
  EXPECT_FALSE(result.skip);
}

TEST_F(MoveRulesTest, ReductionsWaitForTheFirstQuietMove) {
  load("4k3/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/4K3 w - - 0 1");
  search_params[0].futility = false;
  MoveRuleState state;
  int best = VALUE_NONE;
  int new_depth = 4;
  // A capture before any quiet move keeps its depth.
  MoveRuleResult result = apply("d4e5", 5, NODE_CUT, 3, 0, 16384, best, new_depth, state);
  EXPECT_FALSE(result.reduced);
  EXPECT_EQ(new_depth, 4);
  // Too early in the node.
  result = apply("a2a3", 5, NODE_CUT, 2, 0, 16384, best, new_depth, state);
  EXPECT_FALSE(result.reduced);
  // The first quiet move is reduced, and so is a capture after it.
  result = apply("a2a3", 5, NODE_CUT, 3, 0, 16384, best, new_depth, state);
  EXPECT_TRUE(result.reduced);
  EXPECT_EQ(new_depth, 3);
  new_depth = 4;
  result = apply("d4e5", 5, NODE_CUT, 4, 0, 16384, best, new_depth, state);
  EXPECT_TRUE(result.reduced);
  // At PV nodes only from the seventh move on.
  MoveRuleState pv_state;
  new_depth = 4;
  EXPECT_FALSE(apply("a2a3", 5, NODE_PV, 5, 0, 16384, best, new_depth, pv_state).reduced);
  EXPECT_TRUE(apply("b2b3", 5, NODE_PV, 6, 0, 16384, best, new_depth, pv_state).reduced);
  // Switched off by the option.
  search_params[0].history_reduction = false;
  MoveRuleState off;
  new_depth = 4;
  EXPECT_FALSE(apply("a2a3", 5, NODE_CUT, 9, 0, 16384, best, new_depth, off).reduced);
}

TEST_F(DepthRulesTest, ParametersFollowTheOptions) {
  option_store("NullMove Pruning", "fail high");
  option_store("Verification Search", "Endgame");
  option_store("History Threshold", "100");
  search_params_read(0);
  EXPECT_TRUE(search_params[0].null_move);
  EXPECT_TRUE(search_params[0].null_fail_high_only);
  EXPECT_TRUE(search_params[0].verification_endgame_only);
  EXPECT_EQ(search_params[0].history_threshold, 16384);
  option_store("NullMove Pruning", "never");
  option_store("Verification Search", "ALWAYS");
  option_store("History Threshold", "0");
  search_params_read(0);
  EXPECT_FALSE(search_params[0].null_move);
  EXPECT_TRUE(search_params[0].verification);
  EXPECT_FALSE(search_params[0].verification_endgame_only);
  EXPECT_EQ(search_params[0].history_threshold, 0);
  option_table_init();
  search_params_read(0);
  EXPECT_FALSE(search_params[0].null_fail_high_only);
  EXPECT_EQ(search_params[0].quiescence_check_plies, 1);
}

}  // namespace
