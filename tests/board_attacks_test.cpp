#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/attacks.h"
#include "board_support.h"

namespace {

CheckerSet checkers_of(const Board& board) {
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  return checkers;
}

bool legal_text(Board& board, const std::string& text) { return legal_move(board, text) != NO_MOVE; }

}  // namespace

TEST(BoardAttacks, CheckersPawnsFirstWithTheirSteps) {
  // Pawn and rook: the pawn comes first, the rook's step points from the king to it.
  auto pawn_and_rook = board_of("4k3/8/8/8/8/8/3p4/r3K3 w - - 0 1");
  CheckerSet checkers = checkers_of(*pawn_and_rook);
  EXPECT_EQ(checkers.count, 2);
  EXPECT_EQ(checkers.checker_square[0], 0x57);  // d2
  EXPECT_EQ(checkers.checker_step[0], 0);
  EXPECT_EQ(checkers.checker_square[1], SQ_A1);
  EXPECT_EQ(checkers.checker_step[1], -1);
  EXPECT_EQ(checkers.checker_square[2], 0);
  EXPECT_EQ(checkers.checker_step[2], 0);

  auto knight_and_bishop = board_of("4k3/8/3N4/8/B7/8/8/6K1 b - - 0 1");
  checkers = checkers_of(*knight_and_bishop);
  EXPECT_EQ(checkers.count, 2);
  EXPECT_EQ(checkers.checker_square[0], 0x74);  // Ba4 comes before the knight in the list
  EXPECT_EQ(checkers.checker_step[0], -17);
  EXPECT_EQ(checkers.checker_square[1], 0x97);  // Nd6
  EXPECT_EQ(checkers.checker_step[1], 0);

  EXPECT_EQ(checkers_of(*board_of(START_POSITION_FEN)).count, 0);
  // A blocked slider is no checker.
  EXPECT_EQ(checkers_of(*board_of("4k3/8/8/8/8/8/4P3/r3K3 w - - 0 1")).count, 1);
  EXPECT_EQ(checkers_of(*board_of("4k3/8/8/8/8/8/8/rN2K3 w - - 0 1")).count, 0);
}

TEST(BoardAttacks, SquaresAttackedAndPins) {
  auto board = board_of("k7/8/8/8/n7/8/8/R3K3 b - - 0 1");
  EXPECT_TRUE(square_is_pinned(*board, 0x74, BLACK));  // knight a4
  MoveList list;
  gen_all_legal(list, *board);
  for (const std::string& text : texts_of(list)) EXPECT_EQ(text.substr(0, 2), "a8") << text;
  EXPECT_FALSE(legal_text(*board, "a4b6"));
  EXPECT_FALSE(legal_text(*board, "a4c3"));

  auto bishop = board_of("6k1/8/8/8/3b4/8/8/B3K3 b - - 0 1");
  EXPECT_FALSE(square_is_pinned(*bishop, 0x77, BLACK));  // the king is not behind it
  auto pinned = board_of("k7/1b6/8/8/8/8/8/4K2B b - - 0 1");
  EXPECT_TRUE(square_is_pinned(*pinned, 0xA5, BLACK));
  EXPECT_TRUE(legal_text(*pinned, "b7c6"));
  EXPECT_TRUE(legal_text(*pinned, "b7g2"));
  EXPECT_TRUE(legal_text(*pinned, "b7h1"));
  EXPECT_FALSE(legal_text(*pinned, "b7a6"));
  EXPECT_FALSE(legal_text(*pinned, "b7c8"));
  // A man of its own colour behind is no pinner; an enemy knight neither.
  EXPECT_FALSE(square_is_pinned(*board_of("k7/1b6/8/8/8/8/6b1/4K2B b - - 0 1"), 0xA5, BLACK));
  EXPECT_FALSE(square_is_pinned(*board_of("k7/1b6/2N5/8/8/8/8/4K3 b - - 0 1"), 0xA5, BLACK));

  // The king may not step onto the file of a rook even when not in check.
  auto rook = board_of("3r3k/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_FALSE(legal_text(*rook, "e1d1"));
  EXPECT_FALSE(legal_text(*rook, "e1d2"));
  EXPECT_TRUE(legal_text(*rook, "e1f1"));
  EXPECT_TRUE(legal_text(*rook, "e1f2"));
  EXPECT_TRUE(square_attacked_by(*rook, 0x47, BLACK));
  EXPECT_FALSE(square_attacked_by(*rook, 0x49, BLACK));
  EXPECT_TRUE(square_attacked_by(*rook, 0x57, WHITE));  // d2, next to the white king

  // En passant that opens the fifth rank to a rook is illegal.
  auto rank = board_of("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
  EXPECT_EQ(rank->ep_target, 0x97);
  EXPECT_FALSE(legal_text(*rank, "e5d6"));
  auto open = board_of("8/8/8/K2pP3/8/8/8/7k w - d6 0 1");
  EXPECT_TRUE(legal_text(*open, "e5d6"));
}

TEST(BoardAttacks, PlayabilityOfAnySixteenBitValue) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
      "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1",
  };
  for (const char* fen : fens) {
    auto board = board_of(fen);
    MoveList list;
    gen_pseudo_moves(list, *board);
    const std::multiset<Move> pseudo = set_of(list);
    for (std::uint32_t value = 0; value < 65536; ++value) {
      const Move move = static_cast<Move>(value);
      // An ordinary move carries no promotion field.
      if (move_kind(move) == MOVE_KIND_NORMAL && move_promotion(move) != 0) continue;
      ASSERT_EQ(move_is_playable(move, *board), pseudo.count(move) == 1) << fen << " " << text_of(move)
                                                                           << " " << value;
    }
  }
  auto board = board_of("4k3/4P3/8/8/8/8/1p6/4K3 w - - 0 1");
  EXPECT_FALSE(move_is_playable(move_make(0xA8, 0xB8), *board));                      // e7e8 plain
  EXPECT_FALSE(move_is_playable(move_make(0xA8, 0xB8, MOVE_PROMOTE_QUEEN), *board));  // e8 taken by the king
  auto empty = board_of("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(move_is_playable(move_make(0xA8, 0xB8, MOVE_PROMOTE_QUEEN), *empty));
  EXPECT_FALSE(move_is_playable(move_make(0xA8, 0xB8), *empty));
  auto blocked = board_of("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
  EXPECT_FALSE(move_is_playable(move_make(0x58, 0x78), *blocked));  // e2e4 through a man
  EXPECT_FALSE(move_is_playable(NO_MOVE, *blocked));
  EXPECT_FALSE(move_is_playable(PASS_MOVE, *blocked));
}

TEST(BoardAttacks, MateStalemateAndCorneredKings) {
  EXPECT_TRUE(board_side_mated(*board_of("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")));
  EXPECT_FALSE(board_side_mated(*board_of("R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1")));
  // Stalemate is no mate.
  EXPECT_FALSE(board_side_mated(*board_of("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")));
  // The fool's mate with colours exchanged; then a check the king answers by taking.
  EXPECT_TRUE(board_side_mated(*board_of("rnbqkbnr/ppppp2p/5p2/6pQ/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 1")));
  EXPECT_FALSE(board_side_mated(*board_of("4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1")));

  EXPECT_TRUE(king_cornered(*board_of("k7/2Q5/8/8/8/8/8/6K1 b - - 0 1"), BLACK));
  EXPECT_FALSE(king_cornered(*board_of("k7/8/8/8/8/8/8/1R4K1 b - - 0 1"), BLACK));   // a7 is free
  EXPECT_FALSE(king_cornered(*board_of("k7/2Q5/8/8/8/8/p7/6K1 b - - 0 1"), BLACK));  // has a pawn
  EXPECT_FALSE(king_cornered(*board_of("1k6/2Q5/8/8/8/8/8/6K1 b - - 0 1"), BLACK));  // not a corner
  // Own men are skipped; only the other neighbours count.
  EXPECT_TRUE(king_cornered(*board_of("kn6/8/1Q6/8/8/8/8/6K1 b - - 0 1"), BLACK));
}

namespace {

// Every man of the side to move and every pseudo-legal move of a side not in
// check, through the tree below the board: the pinned men found from the king
// agree with the test of each man, and the legality test with them with the
// one without.
void expect_pins_agree(Board& board, int depth) {
  const int me = board.side_to_move;
  if (checkers_of(board).count == 0) {
    const std::uint64_t pinned = board_pinned_men(board);
    for (int index = 0; index < 64; ++index) {
      const int cell = square_from_index[index];
      if (!(board.squares[cell] & colour_bit(me)) || cell == board.piece_list[me][0]) {
        EXPECT_EQ((pinned >> index) & 1, 0u) << index;
        continue;
      }
      EXPECT_EQ(((pinned >> index) & 1) != 0, square_is_pinned(board, cell, me)) << index;
    }
    MoveList list;
    gen_pseudo_moves(list, board);
    for (int i = 0; i < list.size; ++i)
      EXPECT_EQ(move_keeps_king_safe(list.moves[i], board, pinned), move_keeps_king_safe(list.moves[i], board))
          << text_of(list.moves[i]);
  }
  if (depth == 0) return;
  MoveList list;
  gen_all_legal(list, board);
  for (int i = 0; i < list.size; ++i) {
    UndoRecord undo;
    board_make_move(board, list.moves[i], undo);
    expect_pins_agree(board, depth - 1);
    board_unmake_move(board, list.moves[i], undo);
  }
}

}  // namespace

TEST(BoardAttacks, PinnedMenFoundFromTheKing) {
  // A file pin and a rank pin; a bishop on the rank, a queen and a knight off
  // the king's lines pin nothing.
  auto two = board_of("4k3/4r3/8/8/4B3/3N4/2Q5/b3K1Nr w - - 0 1");
  EXPECT_EQ(board_pinned_men(*two), (std::uint64_t{1} << 28) | (std::uint64_t{1} << 6));  // e4, g1
  auto none = board_of("k7/1b6/8/8/8/8/6b1/4K2B b - - 0 1");  // the man behind is black
  EXPECT_EQ(board_pinned_men(*none), 0u);
  for (const char* fen : {"4k3/4r3/8/8/4B3/3N4/2Q5/b3K1Nr w - - 0 1", "k7/1b6/8/8/8/8/8/4K2B b - - 0 1",
                          "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "4k3/8/8/q7/8/2P5/8/4K3 w - - 0 1"}) {
    auto item = board_of(fen);
    expect_pins_agree(*item, 2);
  }
  for (const PerftCase& item : perft_cases()) {
    auto start = board_of(item.fen.c_str());
    expect_pins_agree(*start, 2);
  }
}
