// The main and quiescence searches on small positions: mates and their
// distances, stalemate, the draw rules, the table cut rules and the root order.
#include <gtest/gtest.h>

#include <memory>

#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/quiescence.h"
#include "search/root.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"
#include "base/options.h"

namespace {

class NodeSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    option_table_init();
    tables_init();
    eval_init(1);
    tt_allocate_megabytes(trans_table, 4);
  }
  void SetUp() override {
    board = std::make_unique<Board>();
    tt_clear(trans_table);
    search_params_read(0);
    picker_tables_clear(0);
    search_thread_reset(0);
  }
  void load(const char* fen) { board_from_fen(*board, fen); }
  Move text(const char* move_text) { return move_from_text(*board, move_text); }
  int search(int depth, int height, int node_type = NODE_PV, int alpha = -VALUE_MATE,
             int beta = VALUE_MATE) {
    return search_node(*board, alpha, beta, depth, height, pv, node_type, false, 0);
  }

  std::unique_ptr<Board> board;
  Move pv[PV_CAPACITY];
};

TEST_F(NodeSearchTest, FindsMatesAtTheirDistance) {
  load("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  EXPECT_EQ(search(3, 0), VALUE_MATE - 1);
  EXPECT_EQ(pv[0], text("d1d8"));
  load("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1");
  EXPECT_EQ(search(6, 0), VALUE_MATE - 5);
  EXPECT_EQ(pv[0], text("f6a6"));
}

TEST_F(NodeSearchTest, MatedAndStalematedChildren) {
  // Black is mated: the child of the mating move scores as mated at its height.
  load("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
  EXPECT_EQ(search(3, 1), 1 - VALUE_MATE);
  EXPECT_EQ(search_quiescence(*board, -VALUE_MATE, VALUE_MATE, 0, 1, pv, 0, 0), 1 - VALUE_MATE);
  EXPECT_EQ(pv[0], NO_MOVE);
  // Stalemate: no move, not in check.
  load("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(search(3, 1), 0);
  // A lone cornered king that cannot move is a draw in the quiescence search
  // too, whatever the material says.
  load("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
  EXPECT_EQ(search_quiescence(*board, -VALUE_MATE, VALUE_MATE, 0, 1, pv, 0, 0), 0);
}

TEST_F(NodeSearchTest, TheHundredPlyRuleAndRepetitionsAreDraws) {
  // Queen up, but the clock has run out.
  load("8/8/8/4k3/8/8/8/3QK3 w - - 100 80");
  EXPECT_EQ(search(3, 1), 0);
  // At exactly 100 plies a mate still counts.
  load("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80");
  EXPECT_EQ(search(3, 1), 1 - VALUE_MATE);
  // Knights out and back: the start position repeats four plies later.
  load(START_POSITION_FEN);
  ASSERT_EQ(board_play_move_texts(*board, "g1f3 g8f6 f3g1 f6g8"), 4);
  EXPECT_EQ(search(4, 4), 0);
  // A king walk that returns: the queen up counts for nothing once the
  // position after e5e4 comes round again.
  load("8/8/8/4k3/8/8/8/3QK3 b - - 0 1");
  ASSERT_EQ(board_play_move_texts(*board, "e5e4 e1e2 e4e5 e2e1 e5e4"), 5);
  EXPECT_EQ(search(4, 1), 0);
}

TEST_F(NodeSearchTest, TableHitsEndOnlyNullWindowNodes) {
  load(START_POSITION_FEN);
  const Move stored_move = text("h2h3");
  tt_store(trans_table, board->position_key, stored_move, 10, TT_BOUND_EXACT, 1234);
  // A null-window node takes the stored exact value.
  EXPECT_EQ(search(3, 1, NODE_CUT, 1233, 1234), 1234);
  // A PV node searches, but tries the stored move first.
  const int value = search(1, 1);
  EXPECT_NE(value, 1234);
  // A shallow entry still ends the node with a mate bound.
  load("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
  tt_store(trans_table, board->position_key, NO_MOVE, 1, TT_BOUND_LOWER, score_to_tt(29990, 2));
  EXPECT_EQ(search(6, 2, NODE_CUT, 29000, 29001), 29990);
}

TEST_F(NodeSearchTest, VerificationOfAStalemateIsZero) {
  load("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  Move best = 11;
  EXPECT_EQ(search_verify(*board, -100, 100, 3, 1, pv, NO_MOVE, best, 0), 0);
  EXPECT_EQ(best, NO_MOVE);
}

TEST_F(NodeSearchTest, RootOrderPutsTheTableMoveFirstAndKeepsAFixedOrder) {
  load(START_POSITION_FEN);
  RootState root;
  root.count = 0;
  const char* const moves[] = {"h2h4", "a2a3", "g1f3", "b1c3", "e2e4"};
  for (const char* m : moves) root.moves[root.count++] = text(m);
  root_order(root, *board, 0);
  // By from-square, then to-square.
  const char* const fixed[] = {"b1c3", "g1f3", "a2a3", "e2e4", "h2h4"};
  for (int i = 0; i < root.count; ++i) EXPECT_EQ(root.moves[i], text(fixed[i])) << i;
  tt_store(trans_table, board->position_key, text("e2e4"), 5, TT_BOUND_EXACT, 30);
  root_order(root, *board, 0);
  EXPECT_EQ(root.moves[0], text("e2e4"));
  EXPECT_EQ(root.moves[1], text("b1c3"));
}

}  // namespace
