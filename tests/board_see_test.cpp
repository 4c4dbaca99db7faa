/*
 * Tests the static exchange evaluation in two layers. A table of hand-worked positions fixes what
 * see_exchange() returns, and see_at_least() is then required to give the same answer as comparing
 * that value with a threshold, over many positions reached by playing moves. The second layer
 * relies on the first: a wrong exchange value would be taken as the truth there. Values are
 * counted from the side making the move, with pawn 100, knight and bishop 325, rook 500, queen
 * 1000 and king 10000.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "board/see.h"
#include "board_support.h"

namespace {

struct SeeCase {
  const char* fen;
  const char* move;
  std::int32_t value;
  const char* why;
};

// The move as generated (flags included), or as plain squares when the
// position does not allow it.
Move move_of(Board& board, const char* text) {
  // A king capture of a defended pawn is illegal, so e2d3 in that case comes back as NO_MOVE and
  // takes the plain-squares path. Promotions and en passant need the generated move, because their
  // flags change the result.
  const Move legal = legal_move(board, text);
  return legal != NO_MOVE ? legal : move_from_text(board, text);
}

}  // namespace

TEST(BoardSee, ExchangeValues) {
  // Either side may stop when going on would cost it more. In the g5d8 case the queen wins 325; if
  // the rook took back, the pawn would retake and promote, giving 325 - 1000 + 500 + 900 = 725, so
  // Black declines and the value stays 325. Leaving out the 900 would make it -175.
  const SeeCase cases[] = {
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325, "pawn takes an undefended knight"},
      {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900, "queen takes a pawn defended by a pawn"},
      {"4k3/8/4p3/8/8/8/8/1N2K3 w - - 0 1", "b1c3", 0, "quiet move to a safe square"},
      {"4k3/8/8/3p4/8/8/8/1N2K3 w - - 0 1", "b1c3", 0, "the pawn does not reach c3"},
      {"4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "b1c3", -325, "knight onto a square a pawn attacks"},
      {"4k3/8/8/8/2p5/3p4/4K3/8 w - - 0 1", "e2d3", 100 - 10000, "king takes a defended pawn"},
      {"4k3/8/8/8/8/3p4/4K3/8 w - - 0 1", "e2d3", 100, "king takes an undefended pawn"},
      {"4r1k1/8/4p3/8/8/8/4R3/4R1K1 w - - 0 1", "e2e6", 100, "the rook behind the rook joins in"},
      {"4r1k1/8/4p3/8/8/8/4R3/6K1 w - - 0 1", "e2e6", -400, "without the second rook"},
      {"4r1k1/8/4p3/8/8/8/4R3/4Q1K1 w - - 0 1", "e2e6", 100, "a queen behind the rook joins in"},
      {"k2n3r/2P5/8/6Q1/8/8/8/K7 w - - 0 1", "g5d8", 325, "the pawn recaptures on the eighth rank as a queen"},
      {"7r/P7/8/8/8/8/8/K6k w - - 0 1", "a7a8q", 900 - 1000, "promotion onto a square a rook attacks"},
      {"7r/P7/8/7k/8/8/8/K6B w - - 0 1", "a7a8q", 900 - 500, "promotion; the bishop takes back the rook"},
      {"8/Pk6/8/8/8/8/8/K7 w - - 0 1", "a7a8q", -100, "promotion taken by the king"},
      {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8q", 900, "promotion onto a safe square"},
      {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8n", 225, "under-promotion onto a safe square"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, "en passant"},
      {"3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "en passant; a rook takes back"},
      {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100, "en passant opens the file to the rook behind"},
      {"4k3/8/5n2/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, "pawn for pawn, the knight takes back"},
      {"4k3/8/5n2/3r4/4PN2/8/8/4K3 w - - 0 1", "e4d5", 500, "pawn takes a rook, the knights trade"},
      {"4k3/8/5n2/3n4/5N2/8/8/4K3 w - - 0 1", "f4d5", 0, "knight for knight"},
      {"6k1/1B6/2b5/3p4/8/8/8/3R2K1 w - - 0 1", "d1d5", 100 - 500 + 325, "the bishop that takes uncovers one that takes back"},
      {"6k1/8/2b5/3p4/8/8/8/3R2K1 w - - 0 1", "d1d5", 100 - 500, "nothing takes back the rook"},
  };
  for (const SeeCase& c : cases) {
    auto board = board_of(c.fen);
    EXPECT_EQ(see_exchange(*board, move_of(*board, c.move)), c.value) << c.why << ": " << c.fen << " " << c.move;
  }
}

TEST(BoardSee, LeavesTheBoardUnchanged) {
  auto board = board_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  // The copy lives on the heap because a Board is large. Comparing it byte by byte also catches a
  // piece list or key that was not put back, which a look at the squares alone would miss.
  const auto before = std::make_unique<Board>(*board);
  MoveList list;
  gen_pseudo_moves(list, *board);
  for (std::int32_t i = 0; i < list.size; ++i) see_exchange(*board, list.moves[i]);
  EXPECT_EQ(std::memcmp(board.get(), before.get(), sizeof(Board)), 0);
}

namespace {

// Every pseudo-legal move of the position and of the positions one and two
// moves on, tried against see_at_least at thresholds around its exchange
// value and around the piece values.
void expect_threshold_agrees(Board& board, int plies, const std::string& where) {
  static constexpr std::int32_t fixed[] = {-10001, -10000, -9900, -1001, -1000, -901, -900, -600, -500,
                                           -401,   -400,   -326,  -325,  -226,  -225, -101, -100, -99,
                                           -1,     0,      1,     99,    100,   101,  225,  325,  326,
                                           400,    500,    800,   900,   901,   1000, 1700, 9900};
  MoveList list;
  gen_pseudo_moves(list, board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    const std::int32_t value = see_exchange(board, move);
    // These three thresholds straddle the exact turning point: at value and value - 1 the answer
    // must be true, at value + 1 false.
    for (std::int32_t t : {value - 1, value, value + 1})
      ASSERT_EQ(see_at_least(board, move, t), value >= t) << where << " " << text_of(move) << " at " << t;
    for (std::int32_t t : fixed)
      ASSERT_EQ(see_at_least(board, move, t), value >= t) << where << " " << text_of(move) << " at " << t;
  }
  if (plies == 0) return;
  // The list is refilled here with legal moves only. Illegal moves are worth testing as exchanges
  // above, but playing one would leave a king en prise in the positions below.
  gen_all_legal(list, board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    UndoRecord undo;
    board_make_move(board, list.moves[i], undo);
    // The path grows by one move per level, so a failure message names the FEN and the moves
    // leading to the failing position.
    expect_threshold_agrees(board, plies - 1, where + " " + text_of(list.moves[i]));
    board_unmake_move(board, list.moves[i], undo);
    // A failed ASSERT leaves only the function it stands in, so each level must look for the
    // failure itself. The check follows the unmake, so the board is restored on the way out.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

TEST(BoardSee, ThresholdTestAgreesWithTheExchangeValue) {
  std::vector<std::string> fens;
  for (const PerftCase& c : perft_cases()) fens.push_back(c.fen);
  // Promotions on both sides, en passant, x-rays through the mover, kings in the fight.
  fens.push_back("k2n3r/2P5/8/6Q1/8/8/8/K7 w - - 0 1");
  // The captured pawn leaves d5, not d6, and so opens the d-file for the rook on d1.
  fens.push_back("3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1");
  fens.push_back("4r1k1/8/4p3/8/8/8/4R3/4Q1K1 w - - 0 1");
  fens.push_back("r1b1k2r/1P3ppp/2n1pq2/3pP3/1b1P1B2/2N2N2/p4PPP/R2QKB1R w KQkq d6 0 1");
  fens.push_back("4k3/2p1q3/1b1r4/2PpP3/3KN3/2Q5/8/8 b - - 0 1");
  // The bishop on c6 hides the one on b7 until it captures on d5, so attackers have to be looked
  // for again during the exchange.
  fens.push_back("6k1/1B6/2b5/3p4/8/8/8/3R2K1 w - - 0 1");
  for (const std::string& fen : fens) {
    auto board = board_of(fen.c_str());
    expect_threshold_agrees(*board, 2, fen);
    if (HasFatalFailure()) return;
  }
}
