// Chess960 castling: the castling field of the FEN, generation, make and
// unmake, keys and the king-takes-rook notation. Standard chess stays as it is
// unless the board is set up in Chess960 mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "board/keys.h"
#include "board_support.h"
#include "support/engine_process.h"

namespace {

// Enough to take most positions of the fixture to depth 5.
constexpr std::uint64_t LEAF_BUDGET = 10000000;

std::unique_ptr<Board> chess960_board(const char* fen) {
  board_tables_ready();
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen, true);
  return board;
}

std::string text_on(const Board& board, Move move) {
  char buffer[8];
  move_to_text(board, move, buffer, sizeof buffer);
  return buffer;
}

std::vector<std::string> legal_texts(Board& board) {
  MoveList list;
  gen_all_legal(list, board);
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < list.size; ++i) texts.push_back(text_on(board, list.moves[i]));
  return texts;
}

std::vector<std::string> castle_texts(Board& board) {
  MoveList list;
  gen_all_legal(list, board);
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < list.size; ++i)
    if (move_is_castle(list.moves[i])) texts.push_back(text_on(board, list.moves[i]));
  return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::int32_t cell(const char* name) { return 0x44 + 16 * (name[1] - '1') + (name[0] - 'a'); }

// The bytes make and unmake must restore: everything up to the key history,
// and the history entries in use.
std::size_t restored_bytes(const Board& board) {
  return offsetof(Board, key_history) + sizeof(std::uint64_t) * static_cast<std::size_t>(board.history_size);
}

// Plays every legal move to the depth: after each make the keys agree with
// a fresh computation and with the key foretold before the move, after each
// unmake the board is byte for byte the one before, and every move's text
// reads back as the same move. The square sets agree with the cells after
// each make (a king may land where its rook stood).
void walk(Board& board, std::int32_t depth, std::int32_t& castles) {
  MoveList list;
  gen_all_legal(list, board);
  auto before = std::make_unique<Board>();
  std::memcpy(before.get(), &board, sizeof board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    const std::string text = text_on(board, move);
    ASSERT_EQ(move_from_text(board, text.c_str()), move) << text;
    castles += move_is_castle(move);
    UndoRecord undo;
    const std::uint64_t predicted = board_key_after(board, move);
    board_make_move(board, move, undo);
    ASSERT_EQ(board.position_key, board_compute_key(board)) << text;
    ASSERT_EQ(predicted, board.position_key) << "key_after " << text;
    ASSERT_EQ(board.pawn_hash_key, board_compute_pawn_key(board)) << text;
    ASSERT_EQ(board.material_hash_key, board_compute_material_key(board)) << text;
    ASSERT_TRUE(square_sets_agree(board)) << text;
    for (std::int32_t colour = 0; colour < 2; ++colour)
      for (const std::int32_t* s = board.piece_list[colour]; *s; ++s)
        ASSERT_EQ(board.piece_list[colour][board.list_index[*s]], *s) << text;
    if (depth > 1) walk(board, depth - 1, castles);
    board_unmake_move(board, move, undo);
    ASSERT_EQ(std::memcmp(before.get(), &board, restored_bytes(board)), 0) << text;
  }
}

}  // namespace

TEST(BoardChess960, CountsOfTheFixturePositions) {
  const std::vector<PerftCase> cases = perft_cases("chess960_perft.txt");
  ASSERT_GE(cases.size(), 8u);
  for (const PerftCase& item : cases) {
    auto board = chess960_board(item.fen.c_str());
    std::int32_t depth = 4;
    while (depth < static_cast<std::int32_t>(item.counts.size()) && item.counts[depth] <= LEAF_BUDGET) ++depth;
    EXPECT_EQ(board_perft(*board, depth), item.counts[depth - 1]) << item.fen << " depth " << depth;
  }
}

TEST(BoardChess960, MakeUnmakeKeysAndTextsAgreeThroughEveryCastlingCase) {
  std::int32_t castles = 0;
  for (const PerftCase& item : perft_cases("chess960_perft.txt")) {
    auto board = chess960_board(item.fen.c_str());
    walk(*board, 3, castles);
  }
  EXPECT_GT(castles, 0);
}

TEST(BoardChess960, CastlingPlacesKingAndRookOnTheirFiles) {
  struct Case {
    const char* fen;
    const char* castle;
    const char* king_to;
    const char* rook_to;
    std::int32_t rights_after;
  };
  const Case cases[] = {
      // King already on its target square: only the rook moves.
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1", "g1", "f1", 12},
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1a1", "c1", "d1", 12},
      // The rook stands on the king's target square.
      {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1", "g1", "f1", 12},
      {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1b1", "c1", "d1", 12},
      // King and rook change places.
      {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w GEge - 0 1", "f1g1", "g1", "f1", 12},
      {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 b GEge - 0 1", "f8e8", "c8", "d8", 3},
      // The king crosses the rook's target, the rook crosses the king's square.
      {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8h8", "g8", "f8", 3},
      {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8a8", "c8", "d8", 3},
      // A rook that is not the outermost one.
      {"r2k3r/pp3ppp/8/2b5/5B2/8/PP3PPP/R2KR2R w EAha - 0 1", "d1e1", "g1", "f1", 12},
  };
  for (const Case& item : cases) {
    auto board = chess960_board(item.fen);
    const Move move = move_from_text(*board, item.castle);
    ASSERT_TRUE(move_is_castle(move)) << item.fen << " " << item.castle;
    ASSERT_TRUE(contains(legal_texts(*board), item.castle)) << item.fen << " " << item.castle;
    const std::int32_t me = board->side_to_move;
    const std::int32_t king_code = me == WHITE ? WHITE_KING : BLACK_KING;
    const std::int32_t rook_code = me == WHITE ? WHITE_ROOK : BLACK_ROOK;
    UndoRecord undo;
    board_make_move(*board, move, undo);
    EXPECT_EQ(board->squares[cell(item.king_to)], king_code) << item.castle;
    EXPECT_EQ(board->squares[cell(item.rook_to)], rook_code) << item.castle;
    EXPECT_EQ(board->piece_list[me][0], cell(item.king_to)) << item.castle;
    EXPECT_EQ(board->castle_rights, item.rights_after) << item.castle;
    board_unmake_move(*board, move, undo);
    auto fresh = chess960_board(item.fen);
    EXPECT_EQ(std::memcmp(fresh.get(), board.get(), restored_bytes(*board)), 0) << item.castle;
  }
}

TEST(BoardChess960, CastlingIsRefusedWhenBlockedAttackedOrLost) {
  struct Case {
    const char* fen;
    const char* castle;
  };
  const Case cases[] = {
      // A knight between the king and its target.
      {"rbk2nnr/pppppppp/8/8/8/8/PPPPPPPP/RBK2NNR w HAha - 0 1", "c1h1"},
      // A bishop on the rook's path.
      {"rbk2nnr/pppppppp/8/8/8/8/PPPPPPPP/RBK2NNR w HAha - 0 1", "c1a1"},
      // The king would cross e1, which the rook on e8 attacks.
      {"4r1k1/pp4pp/8/8/8/8/PP4PP/1K5R w H - 0 1", "b1h1"},
      // Only the castling rook shields the king's target from the rook on a1.
      {"k7/8/8/8/8/8/8/rR3K2 w B - 0 1", "f1b1"},
      // In check.
      {"r5kr/pppppppp/8/2b5/8/8/PPPPP1PP/R5KR w HAha - 0 1", "g1h1"},
  };
  for (const Case& item : cases) {
    auto board = chess960_board(item.fen);
    EXPECT_FALSE(contains(legal_texts(*board), item.castle)) << item.fen << " " << item.castle;
  }

  // A rook captured on its home square takes its right away, the other stays.
  auto board = chess960_board("1r4kr/p5pp/8/8/8/8/P4nPP/1R4KR b HBhb - 0 1");
  play(*board, "f2h1");
  EXPECT_EQ(board->castle_rights, CASTLE_WHITE_QUEEN | CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  EXPECT_EQ(castle_texts(*board), std::vector<std::string>{"g1b1"});
  EXPECT_EQ(board->position_key, board_compute_key(*board));
  // A rook move loses only its own right; a king move loses both.
  board = chess960_board("1r4kr/p5pp/8/8/8/8/P4nPP/1R4KR b HBhb - 0 1");
  play(*board, "b8c8");
  EXPECT_EQ(board->castle_rights, CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN | CASTLE_BLACK_KING);
  play(*board, "g1f1");
  EXPECT_EQ(board->castle_rights, CASTLE_BLACK_KING);
  EXPECT_EQ(castle_texts(*board), std::vector<std::string>{"g8h8"});
}

TEST(BoardChess960, CastlingFieldNamesTheRooks) {
  struct Case {
    const char* fen;
    std::int32_t rights;
    std::vector<const char*> rooks;  // by bit number, for the rights held
  };
  const Case cases[] = {
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", 15, {"h1", "a1", "h8", "a8"}},
      // X-FEN: KQkq name the outermost rooks, in any order of letters.
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w kqKQ - 0 1", 15, {"h1", "a1", "h8", "a8"}},
      // Two rooks on the king side: K is the outer one, a file letter the inner.
      {"3k4/8/8/8/8/8/8/R2KR2R w K - 0 1", 1, {"h1"}},
      {"3k4/8/8/8/8/8/8/R2KR2R w EA - 0 1", 3, {"e1", "a1"}},
      // A second rook for a right already given is ignored.
      {"3k4/8/8/8/8/8/8/R2KR2R w EH - 0 1", 1, {"e1"}},
      // Black letters name black rooks on rank 8.
      {"1r1k2r1/8/8/8/8/8/8/3K4 w gb - 0 1", 12, {"", "", "g8", "b8"}},
      // Ignored: a king off its back rank, a file without a rook of that
      // colour, a rook of the other colour, the king's own file.
      {"4k3/8/8/8/8/8/3K4/R6R w HA - 0 1", 0, {}},
      {"4k3/8/8/8/8/8/8/R3K3 w HA - 0 1", 2, {"", "a1"}},
      {"4k3/8/8/8/8/8/8/r3K2R w AHE - 0 1", 1, {"h1"}},
      {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0, {}},
  };
  for (const Case& item : cases) {
    auto board = chess960_board(item.fen);
    EXPECT_EQ(board->castle_rights, item.rights) << item.fen;
    for (std::size_t bit = 0; bit < item.rooks.size(); ++bit) {
      if (item.rooks[bit][0] == '\0') continue;
      EXPECT_EQ(board->castle_rook[bit], cell(item.rooks[bit])) << item.fen << " bit " << bit;
    }
  }
}

TEST(BoardChess960, StandardChessKeepsItsKeysAndTexts) {
  // The same rights give the same key in either mode.
  auto standard = board_of(START_POSITION_FEN);
  auto chess960 = chess960_board(START_POSITION_FEN);
  EXPECT_EQ(standard->position_key, 0x463B96181691FC9CULL);
  EXPECT_EQ(chess960->position_key, standard->position_key);
  EXPECT_EQ(chess960->castle_rights, 15);

  // Standard castling: the king's two-square move; in Chess960 mode the king
  // takes its rook and the two-square step is no castling.
  const char* open = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  auto board = board_of(open);
  std::vector<std::string> texts = legal_texts(*board);
  EXPECT_TRUE(contains(texts, "e1g1"));
  EXPECT_TRUE(contains(texts, "e1c1"));
  EXPECT_FALSE(contains(texts, "e1h1"));
  EXPECT_FALSE(move_is_castle(move_from_text(*board, "e1h1")));

  board = chess960_board(open);
  texts = legal_texts(*board);
  EXPECT_TRUE(contains(texts, "e1h1"));
  EXPECT_TRUE(contains(texts, "e1a1"));
  EXPECT_FALSE(contains(texts, "e1g1"));
  EXPECT_FALSE(move_is_castle(move_from_text(*board, "e1g1")));
  const Move castle = move_from_text(*board, "e1h1");
  EXPECT_EQ(castle, move_from_text(*board_of(open), "e1g1"));
}

TEST(BoardChess960, ToolCountsWithTheFlag) {
  const std::string fen = "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1";
  const RunResult run = run_program(VORN_TOOL_BINARY, {"perft", "--chess960", "2", fen}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\ng1h1: 24\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ng1a1: 24\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nnodes 576\n"), std::string::npos) << run.out;

  // Without the flag the file letters are no castling field.
  const RunResult standard = run_program(VORN_TOOL_BINARY, {"perft", "2", fen}, "");
  EXPECT_EQ(standard.exit_code, 1);
  EXPECT_EQ(standard.err, "board_from_fen(): bad FEN (pos=" + std::to_string(fen.find("HAha")) + ")\n");

  // Other characters are errors at their position.
  const std::string bad = "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAxa - 0 1";
  const RunResult wrong = run_program(VORN_TOOL_BINARY, {"perft", "--chess960", "1", bad}, "");
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.err, "board_from_fen(): bad FEN (pos=" + std::to_string(bad.find('x')) + ")\n");
}
