/*
 * Checks how moves are packed into numbers, written as text, read back and replayed from a list.
 * Reading a text takes the special flags from the board but doesn't establish that the move is
 * legal; the replay does, and stops at the first text that fails, keeping what was played before.
 * Most replays are judged by comparing the position key with that of a board set up from a FEN.
 */
#include <gtest/gtest.h>

#include <string>

#include "board_support.h"

TEST(BoardMove, EncodingAndText) {
  // A move is from * 64 + to, with squares numbered from a1 = 0. Cells 0x58 and 0x78 become 12 and
  // 28, and 12 * 64 + 28 = 796.
  EXPECT_EQ(move_make(0x54 + 4, 0x74 + 4), 796);  // e2e4
  EXPECT_EQ(text_of(796), "e2e4");
  EXPECT_EQ(text_of(48444), "e7e8q");
  EXPECT_EQ(48444, 52 * 64 + 60 + MOVE_PROMOTE_QUEEN);
  EXPECT_EQ(text_of(52 * 64 + 60 + MOVE_PROMOTE_KNIGHT), "e7e8n");
  EXPECT_EQ(text_of(52 * 64 + 60 + MOVE_PROMOTE_ROOK), "e7e8r");
  EXPECT_EQ(text_of(52 * 64 + 60 + MOVE_PROMOTE_BISHOP), "e7e8b");
  EXPECT_EQ(text_of(16646), "e1g1");
  EXPECT_TRUE(move_is_castle(16646));
  EXPECT_EQ(text_of(PASS_MOVE), "null");
  EXPECT_EQ(text_of(NO_MOVE), "a1a1");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // Six bytes are required whatever the move, enough for a promotion and its terminator. Although
  // "e2e4" would fit in five, the call refuses and leaves the buffer untouched.
  EXPECT_FALSE(move_to_text(796, small, sizeof small));
  EXPECT_EQ(std::string(small, 5), "xxxxx");
  char exact[6];
  EXPECT_TRUE(move_to_text(48444, exact, sizeof exact));
  EXPECT_STREQ(exact, "e7e8q");
  // The promoted man's colour comes from the rank of the to-square.
  EXPECT_EQ(move_promoted_piece(static_cast<Move>(11 * 64 + 3 + MOVE_PROMOTE_QUEEN)), BLACK_QUEEN);
  EXPECT_EQ(move_promoted_piece(static_cast<Move>(51 * 64 + 59 + MOVE_PROMOTE_KNIGHT)), WHITE_KNIGHT);
}

TEST(BoardMove, ReadingMoveTexts) {
  auto board = board_of("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
  EXPECT_EQ(move_from_text(*board, "e1g1"), 16646);
  EXPECT_EQ(move_from_text(*board, "e1c1"), 4 * 64 + 2 + MOVE_FLAG_CASTLE);
  EXPECT_EQ(move_from_text(*board, "e1h1"), 4 * 64 + 7);  // a king move onto the rook: ordinary
  EXPECT_EQ(move_from_text(*board, "e5d6"), 36 * 64 + 43 + MOVE_FLAG_EN_PASSANT);
  EXPECT_EQ(move_from_text(*board, "b7b8q"), 49 * 64 + 57 + MOVE_PROMOTE_QUEEN);
  EXPECT_EQ(move_from_text(*board, "b7b8n moves"), 49 * 64 + 57 + MOVE_PROMOTE_KNIGHT);
  EXPECT_EQ(move_from_text(*board, "b7a8r"), 49 * 64 + 56 + MOVE_PROMOTE_ROOK);
  // Without a letter the text still reads as a plain move, although no such move is legal; the
  // replay is what rejects it.
  EXPECT_EQ(move_from_text(*board, "b7b8 "), 49 * 64 + 57);
  EXPECT_EQ(move_from_text(*board, "b7b8Q"), NO_MOVE);
  EXPECT_EQ(move_from_text(*board, "b7b8x"), NO_MOVE);
  EXPECT_EQ(move_from_text(*board, "i2e4"), NO_MOVE);
  EXPECT_EQ(move_from_text(*board, "e9e4"), NO_MOVE);
  // Texts that end too early, down to the empty one, yield NO_MOVE.
  EXPECT_EQ(move_from_text(*board, "e2e"), NO_MOVE);
  EXPECT_EQ(move_from_text(*board, "e"), NO_MOVE);
  EXPECT_EQ(move_from_text(*board, ""), NO_MOVE);
}

TEST(BoardMove, ReplayStopsAtTheFirstMoveThatDoesNotFit) {
  struct Case {
    const char* moves;
    // Number of moves made before the replay stopped
    std::int32_t played;
    const char* fen;  // position reached
  };
  // Two rows reach the position after e2e4 e7e5, one FEN naming e6 and the other no target. Their
  // keys must agree, as no white pawn can capture there.
  const Case cases[] = {
      {"", 0, START_POSITION_FEN},
      {"   ", 0, START_POSITION_FEN},
      {"e2e4 e7e5", 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
      {"  e2e4    e7e5   ", 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
      {"e2e4 e7", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"e2e4 e7e5 zz g1f3", 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"e2e4 e2e4 e7e5", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"a1a1", 0, START_POSITION_FEN},
      {"e1g1", 0, START_POSITION_FEN},
      {"e2e4e7e5", 0, START_POSITION_FEN},
      {"g1f3 g8f6 f3g1 f6g8x e2e4", 3,
       "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2"},
  };
  for (const Case& c : cases) {
    auto board = board_of(START_POSITION_FEN);
    EXPECT_EQ(board_play_move_texts(*board, c.moves), c.played) << c.moves;
    EXPECT_EQ(board->position_key, board_of(c.fen)->position_key) << c.moves;
  }

  auto promotion = board_of("4k3/1P6/8/8/8/8/8/4K2R w K - 0 1");
  // Nothing is played, so the same board serves for the next replay.
  EXPECT_EQ(board_play_move_texts(*promotion, "b7b8 e1g1"), 0);  // a promotion needs its letter
  EXPECT_EQ(board_play_move_texts(*promotion, "e1g1 e8d7 b7b8n d7c7 b8a6"), 5);
  EXPECT_EQ(promotion->position_key, board_of("8/2k5/N7/8/8/8/8/5RK1 b - - 2 3")->position_key);
  // A promotion with more behind it is no move: the replay stops before it.
  auto overlong = board_of("4k3/1P6/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(board_play_move_texts(*overlong, "e1g1 e8d7 b7b8nq d7c7"), 2);
  EXPECT_EQ(overlong->position_key, board_of("8/1P1k4/8/8/8/8/8/5RK1 w - - 2 2")->position_key);
}

TEST(BoardMove, ReplayOfAVeryLongGameKeepsTheHistoryInBounds) {
  std::string moves;
  for (std::int32_t i = 0; i < 3000; ++i) moves += "g1f3 g8f6 f3g1 f6g8 ";
  auto board = board_of(START_POSITION_FEN);
  EXPECT_EQ(board_play_move_texts(*board, moves.c_str()), 12000);
  // Twelve thousand plies exceed what is kept: older keys are dropped, and at least 1024 slots
  // remain free for moves made later.
  EXPECT_LE(board->history_size, KEY_HISTORY_CAPACITY - 1024);
  EXPECT_EQ(board->halfmove_clock, 12000);
  EXPECT_EQ(board->position_key, board_of(START_POSITION_FEN)->position_key);
  // The recent history is intact: the position of four plies back is this one.
  EXPECT_EQ(board->key_history[board->history_size - 4], board->position_key);
  // The newest entry is the position before the last move, with the knight still on f6, not the
  // current one.
  EXPECT_NE(board->key_history[board->history_size - 1], board->position_key);
}
