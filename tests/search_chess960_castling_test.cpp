// Chess960 castling whose king destination holds the castling side's own
// rook, or the king itself: the search must see a quiet move there, not the
// capture of one's own man. Ordering, history, extensions, pruning,
// reductions and the exchange value all read it that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/options.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/depth_rules.h"
#include "search/params.h"
#include "search/picker.h"
#include "search/search.h"

namespace {

struct Case {
  const char* fen;
  const char* castle;  // the king taking its own rook, as a Chess960 GUI writes it
  const char* what;
};

const Case CASES[] = {
    // Rook on g1, the king's destination: the king moves onto it, the rook to f1.
    {"4k3/pppppppp/8/8/8/8/PPPPPPPP/5KR1 w K - 0 1", "f1g1", "rook on the king's target"},
    // King already on g1: it stays, the h1 rook comes to f1.
    {"rn2k3/pppppppp/8/8/8/8/PPPPPPPP/1N4KR w K - 0 1", "g1h1", "king on its target"},
    // Black, queen side, rook on c8 and more men about: d8 to c8, the rook to d8.
    {"2rk3n/pppppppp/8/8/8/8/PPPPPPPP/1N1QK3 b q - 0 1", "d8c8", "rook on the king's target, queen side"},
};

class Chess960CastlingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    option_table_init();
    tables_init();
    eval_init(1);
  }
  void SetUp() override {
    board = std::make_unique<Board>();
    search_params_read(0);
    search_params[0].futility = true;
    picker_tables_clear(0);
  }
  // Sets the case's position and returns its castling move, a legal one.
  Move load(const Case& c) {
    board_from_fen(*board, c.fen, true);
    const Move move = move_from_text(*board, c.castle);
    EXPECT_TRUE(move_is_castle(move)) << c.what;
    MoveList list;
    gen_all_legal(list, *board);
    bool legal = false;
    for (int i = 0; i < list.size; ++i) legal |= list.moves[i] == move;
    EXPECT_TRUE(legal) << c.what;
    return move;
  }
  std::unique_ptr<Board> board;
};

TEST_F(Chess960CastlingTest, CastlingIsQuietWithNothingToExchange) {
  for (const Case& c : CASES) {
    const Move castle = load(c);
    ASSERT_NE(board->squares[move_to(castle)], SQUARE_EMPTY) << c.what;  // the point of the case
    EXPECT_FALSE(move_is_tactical(*board, castle)) << c.what;
    EXPECT_EQ(see_exchange(*board, castle), 0) << c.what;
    EXPECT_TRUE(see_at_least(*board, castle, 0)) << c.what;
    EXPECT_FALSE(see_at_least(*board, castle, 1)) << c.what;
  }
}

TEST_F(Chess960CastlingTest, CastlingIsOrderedAndRememberedAsAQuietMove) {
  for (const Case& c : CASES) {
    picker_tables_clear(0);
    const Move castle = load(c);
    // Ordered among the quiet moves by its (empty) history, not as a capture.
    MoveList list;
    gen_all_legal(list, *board);
    picker_score_all(list, *board, 0, NO_MOVE, 0);
    const Move* at = std::find(list.moves, list.moves + list.size, castle);
    ASSERT_NE(at, list.moves + list.size) << c.what;
    EXPECT_EQ(list.values[at - list.moves], -24000) << c.what;
    // A cut-off by the castle makes it the killer and credits its history;
    // tried before another best move it is debited.
    const int index = history_index(*board, castle);
    history_update(*board, 0, 4, 3, castle, &castle, 1, true);
    EXPECT_EQ(order_tables[0].killers[4][0], castle) << c.what;
    EXPECT_EQ(order_tables[0].history[index], 9) << c.what;
    EXPECT_EQ(order_tables[0].history_hit[index], 2) << c.what;
    const Move other = move_from_text(*board, board->side_to_move == WHITE ? "a2a3" : "a7a6");
    const Move tried[] = {castle, other};
    history_update(*board, 0, 4, 3, other, tried, 2, true);
    EXPECT_EQ(order_tables[0].history_tried[index], 3) << c.what;
    EXPECT_EQ(order_tables[0].history_hit[index], 2) << c.what;
  }
}

TEST_F(Chess960CastlingTest, CastlingIsNeitherExtendedNorSparedAsACapture) {
  for (const Case& c : CASES) {
    const Move castle = load(c);
    // A PV node extends captures (into small endings, or as a capture that
    // holds its exchange); the castle is neither.
    bool child_extended = true;
    EXPECT_EQ(search_child_depth(5, castle, *board, false, true, 2, false, child_extended), 4)
        << c.what;
    EXPECT_FALSE(child_extended) << c.what;

    // Futility prunes it at a hopeless frontier node, as any quiet move.
    const int eval = eval_position(*board, -30000, 30000, 0);
    int best = VALUE_NONE, new_depth = 0;
    MoveRuleState futile;
    MoveRuleResult result = search_move_rules(*board, castle, 1, NODE_CUT, 0, eval + 100, best,
                                              new_depth, HISTORY_FIGURE_FULL, futile, 0);
    EXPECT_TRUE(result.skip) << c.what;

    // Late in a node it is reduced, where a capture ahead of the quiet moves would not be.
    search_params[0].futility = false;
    MoveRuleState late;
    best = VALUE_NONE;
    new_depth = 4;
    result = search_move_rules(*board, castle, 5, NODE_CUT, 3, 0, best, new_depth,
                               HISTORY_FIGURE_FULL, late, 0);
    EXPECT_TRUE(result.reduced) << c.what;
    EXPECT_EQ(new_depth, 3) << c.what;
    search_params[0].futility = true;
  }
}

}  // namespace
