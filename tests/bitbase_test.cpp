// Loading and probing the endgame library, through dlopen of a stand-in
// library that records what it was given.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "board/board.h"
#include "board/tables.h"
#include "base/options.h"

namespace {

struct FakeLibrary {
  void* handle = dlopen((std::string(VORN_FAKE_EGBB_DIR) + "egbbdll.dll").c_str(), RTLD_NOW);
  ~FakeLibrary() {
    if (handle) dlclose(handle);
  }
  template <typename F>
  F get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

class Bitbase : public ::testing::Test {
 protected:
  void SetUp() override {
    option_table_init();
    tables_init();
    ASSERT_TRUE(bitbase_load(VORN_FAKE_EGBB_DIR, 32u << 20));
    ASSERT_NE(fake.handle, nullptr);
  }
  std::vector<int> probe_args(const char* fen, std::int32_t& value) {
    Board board;
    board_from_fen(board, fen);
    bitbase_probe(board, value);
    const int* args = fake.get<const int* (*)()>("fake_last_args")();
    return std::vector<int>(args, args + 9);
  }
  FakeLibrary fake;
};

TEST_F(Bitbase, LoadHandsOverFolderCacheAndFlag) {
  int cache = 0, flag = 0;
  std::string folder = fake.get<const char* (*)(int*, int*)>("fake_loaded")(&cache, &flag);
  EXPECT_EQ(folder, VORN_FAKE_EGBB_DIR);
  EXPECT_EQ(cache, 32 << 20);
  EXPECT_EQ(flag, 1);
}

TEST_F(Bitbase, ProbePassesMenInListOrder) {
  fake.get<void (*)(int)>("fake_set_answer")(0);
  std::int32_t value = -1;
  // Black to move; white rook e4 and pawn b2, black knight c6. Squares a1 = 0 .. h8 = 63.
  std::vector<int> args = probe_args("8/8/2n5/8/4R3/8/1P6/K6k b - - 0 1", value);
  EXPECT_EQ(args, (std::vector<int>{1, 0, 7, 3, 28, 6, 9, 11, 42}));
  EXPECT_EQ(value, 0);

  // Pieces before pawns for each colour, white first, empty slots 0 and 0.
  args = probe_args("8/8/8/8/8/2Q5/1p6/K6k w - - 0 1", value);
  EXPECT_EQ(args, (std::vector<int>{0, 0, 7, 2, 18, 12, 9, 0, 0}));
}

TEST_F(Bitbase, NoAnswerAndAnswers) {
  auto set_answer = fake.get<void (*)(int)>("fake_set_answer");
  Board board;
  board_from_fen(board, "8/8/8/8/8/8/k7/6KQ w - - 0 1");
  std::int32_t value = 0;
  set_answer(99999);
  EXPECT_FALSE(bitbase_probe(board, value));
  EXPECT_EQ(value, BITBASE_NO_ANSWER);
  set_answer(29990);
  EXPECT_TRUE(bitbase_probe(board, value));
  EXPECT_EQ(value, 29990);
}

// A search asks about the same positions many times: the answer is kept,
// but only as long as the library that gave it is the one loaded.
TEST_F(Bitbase, AnswersAreKeptUntilALibraryIsLoaded) {
  auto set_answer = fake.get<void (*)(int)>("fake_set_answer");
  Board board;
  board_from_fen(board, "8/8/8/8/8/8/k7/6KQ w - - 0 1");
  std::int32_t value = 0;
  set_answer(-1234);
  ASSERT_TRUE(bitbase_probe(board, value));
  set_answer(29990);
  ASSERT_TRUE(bitbase_probe(board, value));
  EXPECT_EQ(value, -1234);
  Board other;
  board_from_fen(other, "8/8/8/8/8/8/k7/6KQ b - - 0 1");  // the other side to move
  ASSERT_TRUE(bitbase_probe(other, value));
  EXPECT_EQ(value, 29990);

  ASSERT_TRUE(bitbase_load(VORN_FAKE_EGBB_DIR, 32u << 20));
  set_answer(0);
  ASSERT_TRUE(bitbase_probe(board, value));
  EXPECT_EQ(value, 0);
}

// King and pawn against king, each legal placement with each side to move
// that may, until `count` positions were handed to visit.
template <typename Visit>
void each_pawn_ending(int count, Visit visit) {
  for (int white_king = 0; white_king < 64; ++white_king)
    for (int black_king = 0; black_king < 64; ++black_king)
      for (int pawn = 8; pawn < 56; ++pawn) {
        const int file_gap = std::abs(white_king % 8 - black_king % 8), rank_gap = std::abs(white_king / 8 - black_king / 8);
        if ((file_gap <= 1 && rank_gap <= 1) || pawn == white_king || pawn == black_king) continue;
        // With white to move, the black king may not stand in the pawn's check.
        const bool check = (pawn % 8 > 0 && black_king == pawn + 7) || (pawn % 8 < 7 && black_king == pawn + 9);
        std::string placement;
        for (int rank = 7; rank >= 0; --rank) {
          int empty = 0;
          for (int file = 0; file < 8; ++file) {
            const int square = rank * 8 + file;
            const char man = square == white_king ? 'K' : square == black_king ? 'k' : square == pawn ? 'P' : 0;
            if (man == 0) {
              ++empty;
              continue;
            }
            if (empty > 0) placement += static_cast<char>('0' + empty);
            empty = 0;
            placement += man;
          }
          if (empty > 0) placement += static_cast<char>('0' + empty);
          if (rank > 0) placement += '/';
        }
        for (const char* side : {" w - - 0 1", " b - - 0 1"}) {
          if (check && side[1] == 'w') continue;
          if (count-- == 0) return;
          Board board;
          board_from_fen(board, (placement + side).c_str());
          visit(board);
        }
      }
}

// A search of a five-men ending asks about a few hundred thousand
// positions: nearly all their answers are at hand when asked again.
TEST_F(Bitbase, ManyAnswersAreKept) {
  auto set_answer = fake.get<void (*)(int)>("fake_set_answer");
  constexpr int ASKED = 150000;
  std::int32_t value = 0;
  set_answer(-1234);
  int answered = 0;
  each_pawn_ending(ASKED, [&](const Board& board) { answered += bitbase_probe(board, value); });
  ASSERT_EQ(answered, ASKED);
  set_answer(29990);
  int kept = 0;
  each_pawn_ending(ASKED, [&](const Board& board) { kept += bitbase_probe(board, value) && value == -1234; });
  EXPECT_GE(kept, ASKED * 99 / 100);
}

TEST_F(Bitbase, PositionsWithAnEnPassantCaptureOrCastlingRightsAreNotAsked) {
  auto set_answer = fake.get<void (*)(int)>("fake_set_answer");
  set_answer(0);
  std::int32_t value = -1;
  const std::vector<int> before = probe_args("8/8/8/8/8/8/k7/6KQ w - - 0 1", value);
  for (const char* fen : {"8/8/8/3pP3/8/8/k7/6K1 w - d6 0 1",  // exd6 e.p. is possible
                          "4k3/8/8/8/8/8/8/4K2R w K - 0 1"}) {
    const std::vector<int> after = probe_args(fen, value);
    EXPECT_EQ(after, before) << fen << ": the library was asked";
    EXPECT_EQ(value, BITBASE_NO_ANSWER) << fen;
  }
  // Without the capture or the right, the same men are asked about.
  EXPECT_NE(probe_args("8/8/8/3pP3/8/8/k7/6K1 w - - 0 1", value), before);
}

TEST(BitbaseLoad, MissingOrIncompleteLibraryIsNotLoaded) {
  EXPECT_FALSE(bitbase_load("/no/such/folder/", 16u << 20));
  EXPECT_FALSE(bitbase_load(VORN_BROKEN_EGBB_DIR, 16u << 20));  // one entry point only
  EXPECT_FALSE(bitbase_load(std::string(300, 'a').c_str(), 16u << 20));  // name too long
  EXPECT_TRUE(bitbase_load(VORN_FAKE_EGBB_DIR, 16u << 20));
  // A failed reload releases the library loaded before: nothing is probed.
  EXPECT_FALSE(bitbase_load(VORN_BROKEN_EGBB_DIR, 16u << 20));
  option_table_init();
  tables_init();
  Board board;
  board_from_fen(board, "8/8/8/8/8/8/k7/6KQ w - - 0 1");
  std::int32_t value = 0;
  EXPECT_FALSE(bitbase_probe(board, value));
}

TEST(BitbaseScore, WinBandAndMateBandMoveWithTheHeight) {
  struct Case {
    int value, ply, expected;
  } cases[] = {
      {0, 10, 0},          {3000, 5, 3000},     {-3000, 5, -3000},   {3001, 2, 2921},
      {-3001, 2, -2921},   {29743, 1, 29703},   {29745, 3, 29742},   {29990, 7, 29983},
      {-29990, 7, -29983}, {29744, 9, 29744},   {-29744, 9, -29744},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bitbase_score_to_search(c.value, c.ply), c.expected) << c.value << " at " << c.ply;
}

}  // namespace
