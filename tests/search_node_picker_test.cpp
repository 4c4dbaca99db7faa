// The staged move picker: every legal move exactly once, in stage order,
// whatever table move and killers it is handed; the quiescence sequences; the
// ordering values; the history tables and their halving.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval_support.h"
#include "search/depth_rules.h"
#include "search/picker.h"
#include "base/options.h"

namespace {

class PickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    option_table_init();
    tables_init();
  }
  void SetUp() override {
    board = std::make_unique<Board>();
    picker_tables_clear(0);
  }
  void load(const char* fen) { board_from_fen(*board, fen); }

  std::vector<Move> legal_moves() {
    MoveList list;
    gen_all_legal(list, *board);
    return std::vector<Move>(list.moves, list.moves + list.size);
  }

  std::vector<Move> pick_all(Move tt_move, std::vector<int>* stages = nullptr,
                             std::vector<int>* figures = nullptr) {
    CheckerSet checkers;
    board_collect_checkers(checkers, *board);
    MovePicker picker;
    picker_init(picker, *board, checkers, 5, 3, tt_move, 0);
    std::vector<Move> moves;
    for (Move m = picker_next(picker, 0); m != NO_MOVE; m = picker_next(picker, 0)) {
      moves.push_back(m);
      if (stages) stages->push_back(picker.stage);
      if (figures) figures->push_back(picker_history_figure(picker, 0));
    }
    return moves;
  }

  std::vector<Move> pick_quiescence(bool with_checks, int delta_room = PICKER_NO_DELTA) {
    CheckerSet checkers;
    board_collect_checkers(checkers, *board);
    MovePicker picker;
    picker_init_quiescence(picker, *board, checkers, with_checks);
    picker.delta_room = delta_room;
    std::vector<Move> moves;
    for (Move m = picker_next(picker, 0); m != NO_MOVE; m = picker_next(picker, 0)) moves.push_back(m);
    return moves;
  }

  Move text(const char* move_text) { return move_from_text(*board, move_text); }

  std::unique_ptr<Board> board;
};

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/8/8/4q3/4K2R w K - 0 1",
    "3r4/4P3/8/8/8/8/1k6/4K3 w - - 0 1",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
};

// Table moves and killers from other positions, illegal or unplayable here.
const char* const FOREIGN_MOVES[] = {"e2e4", "e1g1", "e7e8q", "d5e6", "a1a8", "g8f6", "b4c3", "e5d4"};

TEST_F(PickerTest, YieldsEveryLegalMoveExactlyOnce) {
  for (const char* fen : POSITIONS) {
    load(fen);
    std::vector<Move> legal = legal_moves();
    std::vector<Move> candidates(legal.begin(), legal.end());
    for (const char* foreign : FOREIGN_MOVES) candidates.push_back(text(foreign));
    candidates.push_back(NO_MOVE);
    candidates.push_back(PASS_MOVE);
    for (size_t k = 0; k < candidates.size(); k += 3) {
      const Move tt_move = candidates[k];
      order_tables[0].killers[3][0] = candidates[(k + 1) % candidates.size()];
      order_tables[0].killers[3][1] = candidates[(k + 2) % candidates.size()];
      std::vector<Move> picked = pick_all(tt_move);
      std::vector<Move> sorted_picked = picked, sorted_legal = legal;
      std::sort(sorted_picked.begin(), sorted_picked.end());
      std::sort(sorted_legal.begin(), sorted_legal.end());
      ASSERT_EQ(sorted_picked, sorted_legal) << fen << " tt " << tt_move;
    }
  }
}

TEST_F(PickerTest, StagesComeInOrderWithTheirOrderingRules) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const Move tt_move = text("e1g1");
  const Move killer1 = text("a2a3");
  const Move killer2 = text("d5e6");  // a capture is no killer: skipped in its stage
  order_tables[0].killers[3][0] = killer1;
  order_tables[0].killers[3][1] = killer2;
  const Move favoured = text("g2g3");
  order_tables[0].history[history_index(*board, favoured)] = 500;

  std::vector<int> stages;
  std::vector<Move> picked = pick_all(tt_move, &stages);
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(picked[0], tt_move);
  EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end(), [](int a, int b) {
    auto rank = [](int s) { return s == STAGE_BAD_CAPTURES ? 7 : s; };
    return rank(a) < rank(b);
  }));
  // Good captures by falling capture value, all winning.
  int last_value = 1000;
  for (size_t i = 0; i < picked.size(); ++i) {
    if (stages[i] != STAGE_GOOD_CAPTURES) continue;
    EXPECT_TRUE(capture_is_winning(*board, picked[i]));
    const int value = capture_value(*board, picked[i]);
    EXPECT_LE(value, last_value);
    last_value = value;
  }
  // The killer comes right after the captures, the favoured quiet move first among the quiets.
  auto at = [&](Move m) { return std::find(picked.begin(), picked.end(), m) - picked.begin(); };
  EXPECT_EQ(stages[at(killer1)], STAGE_KILLERS);
  EXPECT_EQ(stages[at(killer2)], STAGE_GOOD_CAPTURES);
  const auto first_quiet = std::find(stages.begin(), stages.end(), STAGE_QUIETS) - stages.begin();
  EXPECT_EQ(picked[first_quiet], favoured);
  // Losing captures last: the knight taking a pawn the king defends.
  const Move losing = text("e5f7");
  EXPECT_EQ(stages[at(losing)], STAGE_BAD_CAPTURES);
  EXPECT_FALSE(capture_is_winning(*board, losing));
}

TEST_F(PickerTest, FreshHistoryKeepsGenerationOrderAndFullFigures) {
  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  std::vector<int> figures;
  std::vector<Move> picked = pick_all(NO_MOVE, nullptr, &figures);
  MoveList generated;
  generated.size = 0;
  gen_non_captures(generated, *board);
  ASSERT_EQ(picked.size(), static_cast<size_t>(generated.size));
  for (int i = 0; i < generated.size; ++i) EXPECT_EQ(picked[i], generated.moves[i]);
  for (int figure : figures) EXPECT_EQ(figure, HISTORY_FIGURE_FULL);  // hit 1 / tried 1
}

// Quiet moves by falling history, those of equal history (none at all
// included) in generation order: a stable sort, whatever the history holds.
TEST_F(PickerTest, QuietMovesComeInTheOrderOfAStableSortByHistory) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  MoveList generated;
  generated.size = 0;
  gen_non_captures(generated, *board);
  gen_castling(generated, *board);
  ASSERT_GT(generated.size, 30);
  for (const std::vector<int>& figures : std::vector<std::vector<int>>{
           {0, 5, 0, 5, 9, 0, 1, 1, 0, 300, 5},  // ties, and moves without history between them
           {7, 6, 5, 4, 3, 2, 1},                // already in order
           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},  // reversed
           {16000, 0, 16384, 32768},             // the top of the range
       }) {
    picker_tables_clear(0);
    // Every third move gets the next figure, the others none.
    std::vector<Move> expected;
    for (int i = 0; i < generated.size; ++i) {
      const Move move = generated.moves[i];
      const std::size_t slot = static_cast<std::size_t>(i / 3);
      if (i % 3 == 0 && slot < figures.size())
        order_tables[0].history[history_index(*board, move)] = static_cast<std::uint16_t>(figures[slot]);
      if (move_keeps_king_safe(move, *board)) expected.push_back(move);
    }
    std::stable_sort(expected.begin(), expected.end(), [&](Move a, Move b) {
      return order_tables[0].history[history_index(*board, a)] > order_tables[0].history[history_index(*board, b)];
    });
    std::vector<int> stages;
    const std::vector<Move> picked = pick_all(NO_MOVE, &stages);
    std::vector<Move> quiets;
    for (std::size_t i = 0; i < picked.size(); ++i)
      if (stages[i] == STAGE_QUIETS) quiets.push_back(picked[i]);
    EXPECT_EQ(quiets, expected) << "figures starting " << figures[0];
  }
}

TEST_F(PickerTest, QuietFigureIsTheSuccessRatio) {
  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const Move move = text("g1f3");
  const int i = history_index(*board, move);
  order_tables[0].history_hit[i] = 1;
  order_tables[0].history_tried[i] = 3;
  std::vector<int> figures;
  std::vector<Move> picked = pick_all(NO_MOVE, nullptr, &figures);
  const auto at = std::find(picked.begin(), picked.end(), move) - picked.begin();
  EXPECT_EQ(figures[at], 16384 / 3);
}

TEST_F(PickerTest, InCheckTheEvasionsComeAtOnceTableMoveFirst) {
  load("rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3");
  const Move tt_move = text("d8d7");
  std::vector<int> stages;
  std::vector<Move> picked = pick_all(tt_move, &stages);
  ASSERT_EQ(picked.size(), legal_moves().size());
  EXPECT_EQ(picked[0], tt_move);
  for (int stage : stages) EXPECT_EQ(stage, STAGE_EVASIONS);
}

TEST_F(PickerTest, QuiescenceCapturesDropLosingCapturesAndUnderPromotions) {
  // White: Qxh3 loses the queen for a pawn; e7xd8 promotes with capture; e7e8 promotes quietly.
  load("3r3k/4P3/8/8/6p1/7p/8/4K2Q w - - 0 1");
  std::vector<Move> picked = pick_quiescence(false);
  std::set<Move> set(picked.begin(), picked.end());
  EXPECT_TRUE(set.count(text("e7d8q")));
  EXPECT_FALSE(set.count(text("e7d8n")));
  EXPECT_FALSE(set.count(text("e7e8r")));
  EXPECT_FALSE(set.count(text("h1h3")));  // the pawn is defended by the g-pawn
  for (Move m : picked) EXPECT_FALSE(move_is_promotion(m) && move_promotion(m) != 3);
  // The capture of the rook by promotion comes first.
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(picked[0], text("e7d8q"));
}

// With a delta room the quiescence picker passes over exactly the captures
// whose gain fits in the room and that delta pruning would not keep; every
// other move comes as without the room, in the same order.
TEST_F(PickerTest, QuiescenceDeltaRoomPassesOverOnlyWhatDeltaPruningDrops) {
  const char* fens[] = {
      // Captures of pawn, knight, rook and queen; a capture that checks; a promotion.
      "r3k3/1P3ppp/2n5/3q1b2/4P3/2N2Q2/5PPP/4K2R w K - 0 1",
      // A pawn on the seventh takes; an en passant capture.
      "7k/3P4/8/3pP3/8/8/8/4K3 w - d6 0 1",
  };
  for (const char* fen : fens) {
    load(fen);
    for (bool with_checks : {false, true}) {
      const std::vector<Move> all = pick_quiescence(with_checks);
      for (int room : {0, 100, 320, 500, 1000, 5000}) {
        std::vector<Move> expected;
        for (Move m : all)
          if (!(delta_gain(*board, m) <= room && !delta_keeps(*board, m))) expected.push_back(m);
        EXPECT_EQ(pick_quiescence(with_checks, room), expected) << fen << " room " << room;
      }
    }
  }
}

TEST_F(PickerTest, QuiescenceChecksOnlyWhenAskedAndOnlySafeOnes) {
  load("6k1/5ppp/8/8/8/8/1Q3PPP/3R2K1 w - - 0 1");
  std::vector<Move> without = pick_quiescence(false);
  std::vector<Move> with = pick_quiescence(true);
  std::set<Move> set(with.begin(), with.end());
  EXPECT_TRUE(without.empty());
  EXPECT_TRUE(set.count(text("d1d8")));
  EXPECT_TRUE(set.count(text("b2b8")));
  for (Move m : with) EXPECT_GE(see_exchange(*board, m), 0);
}

TEST_F(PickerTest, QuiescenceInCheckYieldsEveryLegalEvasion) {
  for (const char* fen : {"rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
                          "4k3/8/8/8/8/8/4q3/4K2R w K - 0 1", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"}) {
    load(fen);
    CheckerSet checkers;
    board_collect_checkers(checkers, *board);
    if (checkers.count == 0) continue;
    std::vector<Move> picked = pick_quiescence(true);
    std::vector<Move> legal = legal_moves();
    std::sort(picked.begin(), picked.end());
    std::sort(legal.begin(), legal.end());
    EXPECT_EQ(picked, legal) << fen;
  }
}

TEST_F(PickerTest, CaptureIsWinning) {
  struct Case {
    const char* fen;
    const char* move;
    bool winning;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},           // pawn takes pawn
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false},         // queen takes defended pawn
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", true},            // undefended: SEE >= 0
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},         // up in value
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", false},          // under-promotion
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", true},           // promotion that captures
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1q", true},             // safe queen promotion
      {"4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1", "a2a1q", false},          // queen lost at once
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},           // en passant
  };
  for (const Case& c : cases) {
    load(c.fen);
    EXPECT_EQ(capture_is_winning(*board, text(c.move)), c.winning) << c.fen << " " << c.move;
  }
}

TEST_F(PickerTest, ScoreAllValues) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  MoveList list;
  gen_all_legal(list, *board);
  const Move tt_move = text("a2a3");
  const Move killer1 = text("a2a4");
  const Move killer2 = text("b2b3");
  order_tables[0].killers[0][0] = killer1;
  order_tables[0].killers[0][1] = killer2;
  picker_score_all(list, *board, 0, tt_move, 0);
  for (int i = 0; i < list.size; ++i) {
    const Move m = list.moves[i];
    const bool tactical = board->squares[move_to(m)] != SQUARE_EMPTY || move_kind(m) >= 2;
    int expected = m == tt_move    ? 32766
                   : tactical      ? capture_value(*board, m) + (capture_is_winning(*board, m) ? 4000 : -28000)
                   : m == killer1  ? 4
                   : m == killer2  ? 2
                                   : -24000;
    EXPECT_EQ(list.values[i], expected) << m;
  }
}

TEST_F(PickerTest, HistoryCountsHalveTogether) {
  const int index = 100;
  for (int i = 0; i < 9000; ++i) history_success(0, index);  // hit 9001, tried 9001
  for (int i = 0; i < 7382; ++i) history_debit(0, index);    // tried 16383
  EXPECT_EQ(order_tables[0].history_hit[index], 9001);
  EXPECT_EQ(order_tables[0].history_tried[index], 16383);
  history_debit(0, index);  // tried reaches 16384: both halved, rounding up
  EXPECT_EQ(order_tables[0].history_hit[index], 4501);
  EXPECT_EQ(order_tables[0].history_tried[index], 8192);
}

TEST_F(PickerTest, HistoryCreditHalvesTheWholeTable) {
  order_tables[0].history[5] = 7;
  order_tables[0].history[9] = 16000;
  history_credit(0, 9, 20);  // 16400 reaches the limit
  EXPECT_EQ(order_tables[0].history[5], 4);
  EXPECT_EQ(order_tables[0].history[9], 8200);
  history_credit(0, 9, 10);
  EXPECT_EQ(order_tables[0].history[9], 8300);
}

TEST_F(PickerTest, HistoryUpdateCreditsTheBestAndDebitsTheQuietMovesBeforeIt) {
  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const Move before = text("a2a3");
  const Move best = text("e2e4");
  const Move tried[] = {before, best};
  history_update(*board, 0, 7, 4, best, tried, 2, true);
  EXPECT_EQ(order_tables[0].killers[7][0], best);
  EXPECT_EQ(order_tables[0].history[history_index(*board, best)], 16);
  EXPECT_EQ(order_tables[0].history_hit[history_index(*board, best)], 2);
  EXPECT_EQ(order_tables[0].history_tried[history_index(*board, best)], 2);
  EXPECT_EQ(order_tables[0].history_hit[history_index(*board, before)], 1);
  EXPECT_EQ(order_tables[0].history_tried[history_index(*board, before)], 2);
  // Without a fail-high only the killer and the credit change.
  const Move other = text("d2d4");
  history_update(*board, 0, 7, 3, other, tried, 0, false);
  EXPECT_EQ(order_tables[0].killers[7][0], other);
  EXPECT_EQ(order_tables[0].killers[7][1], best);
  EXPECT_EQ(order_tables[0].history[history_index(*board, other)], 9);
  EXPECT_EQ(order_tables[0].history_tried[history_index(*board, other)], 1);
  // The same killer again does not push the second one out.
  history_update(*board, 0, 7, 3, other, tried, 0, false);
  EXPECT_EQ(order_tables[0].killers[7][1], best);
}

}  // namespace

// The sort must give exactly the order of a stable sort by value, highest
// first: ties in list order, negative values below positive ones, the
// extremes of the value range in place, and the moves travelling with them.
TEST(MoveListSort, MatchesAStableSortByValue) {
  const std::vector<std::vector<std::int16_t>> cases = {
      {},
      {7},
      {1, 2, 3, 4, 5},
      {5, 4, 3, 2, 1},
      {3, 3, 3, 3},
      {-1, 0, 1, -1, 0, 1},
      {-32768, 32767, 0, -32768, 32767, -1},
      {-24000, -23990, -24000, 4, 2, -28000, 32766, 4, -23990},
  };
  for (const auto& values : cases) {
    MoveList list;
    list.size = static_cast<std::int32_t>(values.size());
    std::vector<std::pair<std::int16_t, Move>> expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Rising moves: a sort that also compared the moves would swap ties.
      const Move move = static_cast<Move>(0x100 + 3 * i);
      list.moves[i] = move;
      list.values[i] = values[i];
      expected.emplace_back(values[i], move);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    move_list_sort(list);
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(list.values[i], expected[i].first) << "entry " << i;
      EXPECT_EQ(list.moves[i], expected[i].second) << "entry " << i;
    }
  }
}

// The picker's capture generator must hand out exactly the order of a stable
// sort of the plain generators' list (captures and promotions, then en
// passant) by capture value, highest first. Positions from play, the perft
// positions and set-ups with promotions, en passant and many attackers of
// one victim, each with every position one legal move on.
TEST(CapturesByValue, MatchTheStableSortOfThePlainList) {
  option_table_init();
  tables_init();
  std::vector<std::string> fens = read_fens(std::string(VORN_TEST_DATA) + "/eval_positions.fen", false);
  for (const std::string& fen : read_fens(std::string(VORN_TEST_DATA) + "/perft.txt", true)) fens.push_back(fen);
  for (const char* fen : {
           "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
           "1r2k1r1/P1P3P1/8/3pP3/8/8/1p4p1/R3K2R w - d6 0 2",
           "1r2k1r1/P1P3P1/8/8/3pP3/8/1p4p1/R3K2R b - e3 0 2",
           "4k3/8/2n1n3/Q2q4/1NP1PN2/8/5n2/3RK3 w - - 0 1",
           "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
           // 70 captures and capture-promotions: more than a packed count holds.
           "rrrrrrr1/PPPPPPP1/1r1r1r1r/QQQQQQQQ/1r1r1r1r/8/7k/K7 w - - 0 1",
       })
    fens.push_back(fen);
  auto expected_order = [](const Board& board) {
    MoveList plain;
    plain.size = 0;
    gen_captures_promotions(plain, board);
    if (board.ep_target != 0) gen_en_passant(plain, board, board.ep_target);
    std::vector<Move> moves(plain.moves, plain.moves + plain.size);
    std::stable_sort(moves.begin(), moves.end(), [&](Move a, Move b) {
      return capture_value(board, a) > capture_value(board, b);
    });
    return moves;
  };
  auto by_value = [](const Board& board) {
    MoveList list;
    list.size = 99;  // cleared by the generator
    gen_captures_by_value(list, board);
    return std::vector<Move>(list.moves, list.moves + list.size);
  };
  auto board = std::make_unique<Board>();
  for (const std::string& fen : fens) {
    board_from_fen(*board, fen.c_str());
    ASSERT_EQ(by_value(*board), expected_order(*board)) << fen;
    MoveList legal;
    gen_all_legal(legal, *board);
    for (int i = 0; i < legal.size; ++i) {
      UndoRecord undo;
      board_make_move(*board, legal.moves[i], undo);
      ASSERT_EQ(by_value(*board), expected_order(*board)) << fen << " after move " << i;
      board_unmake_move(*board, legal.moves[i], undo);
    }
  }
}
