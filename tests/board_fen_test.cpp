/*
 * Checks how FEN texts become a Board. Accepted texts go through board_of, and the resulting
 * lists, counts, masks, rights and keys are compared with values written out by hand. Rejected
 * texts go through set_from inside a death test, because a bad text ends the process instead of
 * returning an error. Cells form a 16 by 16 grid with the board in its middle: the high hex digit
 * is the rank and the low one the file, both counted from 4, so a1 is 0x44.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/keys.h"
#include "board_support.h"

namespace {

// The lists end with a zero. Cell 0 lies off the board, so the terminator cannot be mistaken for a
// man's square.
std::vector<std::int32_t> list_of(const std::int32_t* list) {
  std::vector<std::int32_t> cells;
  for (; *list; ++list) cells.push_back(*list);
  return cells;
}

void set_from(const char* fen) {
  board_tables_ready();
  static Board board;
  board_from_fen(board, fen);
}

}  // namespace

TEST(BoardFen, StartPositionListsCountsAndMasks) {
  auto board = board_of(START_POSITION_FEN);
  // Comparing vectors checks the order as well: king, queen, rooks, bishops, knights, and within a
  // pair the man nearer the a-file first.
  EXPECT_EQ(list_of(board->piece_list[WHITE]),
            (std::vector<std::int32_t>{SQ_E1, SQ_D1, SQ_A1, SQ_H1, SQ_C1, SQ_F1, SQ_B1, SQ_G1}));
  EXPECT_EQ(list_of(board->piece_list[BLACK]),
            (std::vector<std::int32_t>{SQ_E8, SQ_D8, SQ_A8, SQ_H8, SQ_C8, SQ_F8, SQ_B8, SQ_G8}));
  std::vector<std::int32_t> white_pawns, black_pawns;
  for (std::int32_t file = 0; file < 8; ++file) {
    white_pawns.push_back(0x54 + file);
    black_pawns.push_back(0xA4 + file);
  }
  EXPECT_EQ(list_of(board->pawn_list[WHITE]), white_pawns);
  EXPECT_EQ(list_of(board->pawn_list[BLACK]), black_pawns);
  for (std::int32_t colour = 0; colour < 2; ++colour) {
    // The king adds nothing to this sum, so it covers seven pieces and eight pawns.
    EXPECT_EQ(board->material_sum[colour], 4100);
    EXPECT_EQ(board->piece_count[colour], 8);
    EXPECT_EQ(board->pawn_count[colour], 8);
    EXPECT_EQ(board->kind_count[colour], 8);
    // A file holds one bit per rank, counted from the owner's side, so a pawn on its own second
    // rank sets bit 1, value 2, for either colour. Column 3 lies beside the a-file and stays zero.
    for (std::int32_t file = 4; file <= 11; ++file) EXPECT_EQ(board->pawn_ranks[colour][file], 2);
    EXPECT_EQ(board->pawn_ranks[colour][3], 0);
  }
  EXPECT_EQ(board->total_count, 32);
  EXPECT_EQ(board->kind_count[10], 1);
  EXPECT_EQ(board->kind_count[12], 0);
  EXPECT_EQ(board->side_to_move, WHITE);
  EXPECT_EQ(board->castle_rights, 15);
  EXPECT_EQ(board->ep_target, 0);
  EXPECT_EQ(board->history_size, 0);
  for (std::int32_t cell = 0; cell < 256; ++cell) {
    const std::int32_t index = board->list_index[cell];
    // A negative index marks a cell without a listed man; elsewhere the index must lead back to
    // the same cell.
    if (index < 0) continue;
    const std::int32_t code = board->squares[cell];
    const std::int32_t* list = (code & FLAG_PAWN) ? board->pawn_list[piece_colour(code)]
                                                  : board->piece_list[piece_colour(code)];
    EXPECT_EQ(list[index], cell);
  }
  EXPECT_EQ(board->squares[0], SQUARE_OFF);
  EXPECT_EQ(board->squares[0x43], SQUARE_OFF);
  EXPECT_EQ(board->squares[0x64], SQUARE_EMPTY);
}

TEST(BoardFen, FieldsAndTheirQuietCorrections) {
  // Two bare kings.
  EXPECT_EQ(board_of("K7/8/8/8/8/8/8/7k w - - 0 1")->total_count, 2);
  // Castling letters whose men are not at home are ignored.
  EXPECT_EQ(board_of("r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1")->castle_rights, 14);
  // The 14 above shows that white's king side is bit 1, so 9 here puts black's queen side at 8.
  EXPECT_EQ(board_of("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1")->castle_rights, 9);
  // The en-passant square is kept only with a capturer beside the pawn.
  EXPECT_EQ(board_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1")->ep_target, 0x97);
  // The d-file is 3 + 4 = 7 and the third rank 2 + 4 = 6, hence 0x67; d6 above is 0x97 in the same
  // way.
  EXPECT_EQ(board_of("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1")->ep_target, 0x67);
  auto dropped = board_of("4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(dropped->ep_target, 0);
  // A dropped square must leave no trace in the key, or one position would hash differently
  // depending on how its FEN was written.
  EXPECT_EQ(dropped->position_key, board_of("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1")->position_key);
  EXPECT_EQ(board_of("4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 1")->ep_target, 0);  // no double-stepped pawn
  // The counters are optional; only the first is read.
  EXPECT_EQ(board_of("4k3/8/8/8/8/8/8/4K3 w - -")->halfmove_clock, 0);
  EXPECT_EQ(board_of("4k3/8/8/8/8/8/8/4K3 w - - x 1")->halfmove_clock, 0);
  auto clocked = board_of("4k3/8/8/8/8/8/8/4K3 w - - 37 90");
  EXPECT_EQ(clocked->halfmove_clock, 37);
  // The history gets one entry for each ply on the clock. A FEN does not tell what those earlier
  // positions were, so their keys are zero.
  EXPECT_EQ(clocked->history_size, 37);
  for (std::int32_t i = 0; i < 37; ++i) EXPECT_EQ(clocked->key_history[i], 0u);
  EXPECT_EQ(board_of("4k3/8/8/8/8/8/8/4K3 b - - 5")->side_to_move, BLACK);
  // Sixteen men of one colour are allowed.
  EXPECT_EQ(board_of("k7/pp6/8/8/8/QQQQQQQ1/PPPPPPPP/2K5 b - - 0 1")->piece_count[WHITE], 8);
  // Double check is accepted.
  EXPECT_EQ(board_of("4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1")->side_to_move, BLACK);
}

TEST(BoardFen, AnyClockKeepsTheHistoryInBounds) {
  // Twenty nines exceed 64 bits. The exact clock is left open here; it need only stay above 100.
  auto board = board_of("4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1");
  EXPECT_GT(board->halfmove_clock, 100);
  EXPECT_LE(board->history_size, 100);
  auto large = board_of("4k3/8/8/8/8/8/8/4K3 w - - 5000 1");
  EXPECT_EQ(large->halfmove_clock, 5000);
  // The clock keeps its full value while the history stops at 100 entries, so the two may differ.
  EXPECT_EQ(large->history_size, 100);
}

TEST(BoardFen, TenBishopsAreReportedOncePerColourPass) {
  testing::internal::CaptureStdout();
  auto board = board_of("k7/8/8/8/8/8/BBBBBBBB/KBB5 b - - 0 1");
  // The complaint does not stop the reading: the board is still built, with all ten bishops
  // counted. Since the whole output is compared, further printing by board_of would fail the test.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "illegal position!\nillegal position!\n");
  EXPECT_EQ(board->kind_count[4], 10);
}

// A rejected text and the zero-based offset at which reading must stop.
struct FenError {
  const char* fen;
  std::int32_t pos;  // -1: an impossible position
};

class BoardFenDeath : public testing::TestWithParam<FenError> {};

TEST_P(BoardFenDeath, EndsWithThePositionOfTheFault) {
  const FenError& error = GetParam();
  // Two functions can end the process: board_from_fen for text it cannot read, and board_init_list
  // for a readable text whose position is impossible, where no offset is reported.
  const std::string message =
      error.pos < 0 ? "^board_init_list\\(\\): illegal position\n$"
                    : "^board_from_fen\\(\\): bad FEN \\(pos=" + std::to_string(error.pos) + "\\)\n$";
  // The call runs in a child process, so its exit leaves the test runner alive. The pattern is
  // matched against stderr and anchored at both ends.
  EXPECT_EXIT(set_from(error.fen), testing::ExitedWithCode(1), message);
}

// The offset names the first character that does not fit. In the first text the placement fills 0
// to 16, the blank is 17 and the x is 18. A text that ends too early reports its length, as 5 for
// 8/8/8. In the en-passant field the file letter is judged before the rank digit, so i6 stops at
// 26 but e3 at 27.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardFenDeath,
    testing::Values(
        FenError{"8/8/8/8/8/8/8/K6k x - -", 18},              // side to move
        FenError{"PPPPPPPPP/8/8/8/8/8/8/K6k w - -", 8},       // ninth square of a rank
        FenError{"8P/8/8/8/8/8/8/K6k w - -", 1},
        FenError{"9/8/8/8/8/8/8/K6k w - -", 0},               // 9 is no digit of a rank
        FenError{"63/8/8/8/8/8/8/K6k w - -", 1},              // beyond the h-file
        FenError{"8/8/8", 5},                                 // text ends in the placement
        FenError{"", 0},
        FenError{"8/8/8/8/8/8/8/K6k", 17},                    // no side to move
        FenError{"8/8/8/8/8/8/8/K6k w", 19},
        FenError{"8/8/8/8/8/8/8/K6k w -", 21},
        FenError{"8/8/8/8/8/8/8/K6k w - ", 22},               // no en-passant field
        FenError{"8/8/8/8/8/8/8/K6kw - -", 17},
        FenError{"8/8/8/8/8/8/8/K6k w KQqk -", 23},           // castling letters out of order
        FenError{"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", 27},     // white to move needs rank 6
        FenError{"4k3/8/8/8/4P3/8/8/4K3 b - e6 0 1", 27},
        FenError{"4k3/8/8/8/4P3/8/8/4K3 w - i6 0 1", 26},
        FenError{"8/8/8/8/8/8/8/K6X w - -", 16},              // not a piece letter
        FenError{"K7/8/8/8/8/8/8/8 w - - 0 1", -1},           // no black king
        FenError{"K6K/8/8/8/8/8/8/7k w - - 0 1", -1},         // two white kings
        FenError{"P6k/8/8/8/8/8/8/K7 w - - 0 1", -1},         // pawn on the eighth rank
        FenError{"7k/8/8/8/8/8/8/P6K w - - 0 1", -1},         // pawn on the first rank
        FenError{"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", -1},  // nine pawns
        FenError{"k7/pp6/8/8/8/QQQQQQQ1/PPPPPPPP/2K4Q b - - 0 1", -1},  // seventeen men
        FenError{"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", -1},      // the side not to move in check
        FenError{"4k3/8/3N4/8/B7/8/8/4R1K1 b - - 0 1", -1}));  // three checkers
