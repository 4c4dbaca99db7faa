/*
 * Tests the opening book from raw bytes up to the chosen move. Each test writes a small book file
 * into its own temporary folder, opens it, and asks for entries, for the first index of a key, or
 * for a move to play in a position. The open book, the options and the random generator are global
 * state, so the fixture resets or closes the book around each test and tests that alter options
 * restore them. Entries must be written in ascending key order, since the lookup is a binary
 * search. The last tests run fatal read errors in a child process and match the message and exit
 * code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"
#include "book/book.h"
#include "base/options.h"
#include "base/random.h"
#include "support/book_file.h"

namespace {

namespace fs = std::filesystem;



class BookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tables_init();
    option_table_init();
  }
  void SetUp() override {
    std::random_device seed;
    // A random folder name keeps test processes running at the same time from overwriting each
    // other's book.bin.
    dir_ = fs::temp_directory_path() / ("vorn-book-" + std::to_string(seed()));
    fs::create_directories(dir_);
    book_reset();
    board_ = std::make_unique<Board>();
  }
  void TearDown() override {
    // The book is closed before its folder is deleted. The guard is needed because some tests end
    // with no book open.
    if (book_is_open()) book_close();
    fs::remove_all(dir_);
  }
  // Writes to the same file name on each call, so a test that opens a second book closes the first
  // one beforehand. The tail is appended raw to imitate a file cut off in the middle of an entry.
  std::string open_book(const std::vector<RawEntry>& entries, const std::string& tail = "") {
    const fs::path path = dir_ / "book.bin";
    write_book(path, entries, tail);
    book_open(path.c_str());
    return path.string();
  }
  // Returns the fixture's one board, so a later call changes the position behind a reference
  // obtained earlier.
  Board& board(const char* fen) {
    board_from_fen(*board_, fen);
    return *board_;
  }

  fs::path dir_;
  std::unique_ptr<Board> board_;
};

TEST_F(BookTest, ReadsFieldsBigEndian) {
  // Twelve different byte values in a row make a swapped byte or a shifted field show up in the
  // checks below.
  open_book({{0x0102030405060708ULL, 0x090A, 0x0B0C}});
  ASSERT_TRUE(book_is_open());
  BookEntry entry{};
  read_entry(entry, 0);
  EXPECT_EQ(entry.key, 0x0102030405060708ULL);
  EXPECT_EQ(entry.move, 0x090A);
  EXPECT_EQ(entry.weight, 0x0B0C);
  // RawEntry has no learn fields; write_book() supplies these two values itself.
  EXPECT_EQ(entry.learn_high, 0xBEEF);
  EXPECT_EQ(entry.learn_low, 0xCAFE);
}

TEST_F(BookTest, OneEntryIsFoundOnlyByItsOwnKey) {
  open_book({{START_KEY, book_move(sq("e2"), sq("e4")), 1}});
  EXPECT_EQ(book_entry_count(), 1);
  EXPECT_EQ(book_find_first(START_KEY), 0);
  // A key that is not in the book gives the entry count, here 1, which is one past the last valid
  // index.
  EXPECT_EQ(book_find_first(START_KEY - 1), 1);
  EXPECT_EQ(book_find_first(START_KEY + 1), 1);
  // An engine move is from * 64 + to with a1 = 0. e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28,
  // giving 796.
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), 12 * 64 + 28);  // e2e4
  EXPECT_EQ(book_pick_move(board("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), NO_MOVE);
}

TEST_F(BookTest, BinarySearchFindsTheFirstOfEachRun) {
  // Keys above 2^63 check that the comparison is unsigned.
  const std::vector<std::uint64_t> keys = {3, 3, 7, 9, 9, 9, 0x8000000000000000ULL, ~0ULL, ~0ULL};
  std::vector<RawEntry> entries;
  for (std::uint64_t key : keys) entries.push_back({key, 1, 1});
  open_book(entries);
  // Nine entries, so 9 is the answer for an absent key. The absent keys lie below the first entry,
  // in gaps between runs, and just under the last run.
  const std::int32_t none = static_cast<std::int32_t>(keys.size());
  const struct {
    std::uint64_t key;
    std::int32_t first;
  } cases[] = {{3, 0}, {7, 2}, {9, 3}, {0x8000000000000000ULL, 6}, {~0ULL, 7},
               {0, none}, {5, none}, {8, none}, {10, none}, {~0ULL - 1, none}};
  for (const auto& c : cases) EXPECT_EQ(book_find_first(c.key), c.first) << c.key;
}

TEST_F(BookTest, TrailingPartialEntryIsNeverRead) {
  open_book({{1, 1, 1}, {5, 1, 1}, {START_KEY, book_move(sq("d2"), sq("d4")), 1}}, "partial");
  // An entry takes 16 bytes: 8 for the key and 2 for each of the four other fields. 3 * 16 + 7 =
  // 55 bytes hold three whole entries, and the remaining 7 bytes are ignored.
  EXPECT_EQ(book_entry_count(), 3);
  EXPECT_EQ(book_find_first(START_KEY), 2);
  // A key above the others drives the search to the end, where reading the partial entry would be
  // fatal.
  EXPECT_EQ(book_find_first(~0ULL), 3);
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), 11 * 64 + 27);  // d2d4
}

TEST_F(BookTest, WeightsOneAndThreeAreDrawnOneToThree) {
  // A fresh seed on each run, so the tolerance below has to allow for chance.
  random_seed(std::random_device{}());
  open_book({{START_KEY, book_move(sq("d2"), sq("d4")), 1},
             {START_KEY, book_move(sq("e2"), sq("e4")), 3}});
  const Board& start = board(START_POSITION_FEN);
  constexpr int PICKS = 20000;
  int e4 = 0;
  for (int i = 0; i < PICKS; ++i) {
    const Move move = book_pick_move(start);
    // 796 is e2e4 and 731 is d2d4.
    ASSERT_TRUE(move == 796 || move == 731) << move;
    e4 += move == 796;
  }
  // Binomial(20000, 3/4): mean 15000, deviation 61.2; 310 is beyond five
  // deviations, which chance exceeds less than once in a million runs.
  EXPECT_NEAR(e4, 15000, 310);
}

TEST_F(BookTest, RandomBelowStaysInRangeAndReachesBothEnds) {
  random_seed(std::random_device{}());
  bool seen_low = false, seen_high = false;
  for (int i = 0; i < 2000; ++i) {
    // The bound is exclusive: 4 allows 0 to 3. Missing one end in 2000 draws has a chance of 0.75
    // to the power 2000, which is practically nil.
    const std::int64_t r = random_below(4);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 4);
    seen_low |= r == 0;
    seen_high |= r == 3;
  }
  EXPECT_TRUE(seen_low && seen_high);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(random_below(1), 0);
}

TEST_F(BookTest, WeightTotalsBeyondThirtyTwoBitsStillPick) {
  // 32,800 entries of the heaviest weight add up past 2^31.
  std::vector<RawEntry> entries(32800, {START_KEY, book_move(sq("e2"), sq("e4")), 65535});
  // 32,800 * 65,535 = 2,149,548,000, while a signed 32-bit total ends at 2,147,483,647 and would
  // turn negative.
  open_book(entries);
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), 796);
}

TEST_F(BookTest, AllWeightsZeroGiveNoMove) {
  open_book({{START_KEY, book_move(sq("e2"), sq("e4")), 0},
             {START_KEY, book_move(sq("d2"), sq("d4")), 0}});
  // The key is found, but with a total weight of 0 there is nothing to draw from, so the result is
  // the same as for an absent key.
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);
}

TEST_F(BookTest, AWeightZeroEntryIsNeverChosen) {
  open_book({{START_KEY, book_move(sq("e2"), sq("e4")), 0},
             {START_KEY, book_move(sq("d2"), sq("d4")), 5},
             {START_KEY, book_move(sq("c2"), sq("c4")), 0}});
  // The weighted entry stands between two zero ones, so a draw that is off by one at either end
  // would pick a neighbour. The repeats give both ends a chance to come up.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(book_pick_move(board(START_POSITION_FEN)), 731);
}

TEST_F(BookTest, KeyCollisionWithAnIllegalMoveGivesNoMove) {
  open_book({{START_KEY, book_move(sq("e2"), sq("e5")), 10}});
  // The key and weight match, but the move is still checked against the position; a pawn cannot go
  // from e2 to e5.
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);
}

TEST_F(BookTest, CastlingAndPromotionEntriesArePlayed) {
  const char* castling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  const char* promotion = "8/P6k/8/8/8/8/8/K7 w - - 0 1";
  // The book writes castling as the king moving to its own rook's square, e1h1, where the engine
  // has e1g1 with flag 0x4000. Promotion digit 4 becomes 0xB000.
  for (const auto& [fen, entry_move, expected] :
       {std::tuple{castling, book_move(sq("e1"), sq("h1")), 4 * 64 + 6 + 0x4000},
        std::tuple{promotion, book_move(sq("a7"), sq("a8"), 4), 48 * 64 + 56 + 0xB000}}) {
    Board& position = board(fen);
    // Using the position's own key guarantees that the entry is found, so the test depends on the
    // move conversion alone.
    open_book({{position.position_key, entry_move, 1}});
    EXPECT_EQ(book_pick_move(position), expected) << fen;
    // The next round writes book.bin again.
    book_close();
  }
}

// The book's spelling of each move against the engine's move, or none when
// the spelling stands for no legal move of the position.
TEST_F(BookTest, BookSpellingMatchesTheEngineMove) {
  const char* castling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  const char* castling_black = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
  const char* no_rights = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1";
  // The rights still include the queen side, but the knight on b1 stands in the way, so only
  // king-side castling converts.
  const char* queen_side_blocked = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/RN2K2R w KQkq - 0 1";
  // The same e1h1 spelling with a rook on e1 must remain an ordinary move: castling depends on the
  // piece, not on the squares.
  const char* rook_on_e1 = "3k4/8/8/8/8/8/8/K3R3 w - - 0 1";
  const char* white_pawn = "8/P6k/8/8/8/8/8/K7 w - - 0 1";
  const char* black_pawn = "k7/8/8/8/8/8/p6K/8 b - - 0 1";
  const char* en_passant = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
  // Flags are added to from * 64 + to: 0x4000 for castling, 0x8000 to 0xB000 for promotion digits
  // 1 to 4, and 0xC000 for en passant. Squares and digit use the low 15 bits of a book move, so
  // the last case, with bit 15 set, must be refused although g1f3 itself is legal.
  const struct {
    const char* fen;
    std::uint16_t book;
    Move engine;
  } cases[] = {
      {castling, book_move(sq("e1"), sq("h1")), 4 * 64 + 6 + 0x4000},     // e1g1
      {castling, book_move(sq("e1"), sq("a1")), 4 * 64 + 2 + 0x4000},     // e1c1
      {castling, book_move(sq("e1"), sq("f1")), 4 * 64 + 5},              // plain king step
      {castling, book_move(sq("e1"), sq("g1")), NO_MOVE},                 // not the book's castling
      {castling_black, book_move(sq("e8"), sq("h8")), 60 * 64 + 62 + 0x4000},
      {castling_black, book_move(sq("e8"), sq("a8")), 60 * 64 + 58 + 0x4000},
      {no_rights, book_move(sq("e1"), sq("h1")), NO_MOVE},
      {queen_side_blocked, book_move(sq("e1"), sq("a1")), NO_MOVE},
      {queen_side_blocked, book_move(sq("e1"), sq("h1")), 4 * 64 + 6 + 0x4000},
      {rook_on_e1, book_move(sq("e1"), sq("h1")), 4 * 64 + 7},            // the rook's own move
      {white_pawn, book_move(sq("a7"), sq("a8"), 4), 48 * 64 + 56 + 0xB000},
      {white_pawn, book_move(sq("a7"), sq("a8"), 3), 48 * 64 + 56 + 0xA000},
      {white_pawn, book_move(sq("a7"), sq("a8"), 2), 48 * 64 + 56 + 0x9000},
      {white_pawn, book_move(sq("a7"), sq("a8"), 1), 48 * 64 + 56 + 0x8000},
      {white_pawn, book_move(sq("a7"), sq("a8")), NO_MOVE},               // promotion without piece
      {white_pawn, book_move(sq("a7"), sq("a8"), 5), NO_MOVE},
      {white_pawn, book_move(sq("a1"), sq("a2"), 4), NO_MOVE},            // piece on a king step
      {black_pawn, book_move(sq("a2"), sq("a1"), 3), 8 * 64 + 0 + 0xA000},
      {en_passant, book_move(sq("e5"), sq("d6")), 36 * 64 + 43 + 0xC000},
      {START_POSITION_FEN, book_move(sq("g1"), sq("f3")), 6 * 64 + 21},
      {START_POSITION_FEN, book_move(sq("g1"), sq("f3")) | 0x8000, NO_MOVE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(book_move_in_position(board(c.fen), c.book), c.engine) << c.fen << " " << c.book;
}

TEST_F(BookTest, ReloadFollowsOwnBookAndTheFileName) {
  const std::string path = open_book({{START_KEY, book_move(sq("e2"), sq("e4")), 1}});
  // Closed first, so that the book found open below can only come from book_reload(). The file
  // stays on disk.
  book_close();
  option_store("BookFile", path.c_str());
  option_store("OwnBook", "true");
  book_reload();
  EXPECT_TRUE(book_is_open());
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), 796);

  option_store("OwnBook", "false");
  // Turning the option off must also close a book that is already open.
  book_reload();
  EXPECT_FALSE(book_is_open());
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);

  // A missing file: no book and not a word on either stream.
  option_store("OwnBook", "true");
  // OwnBook is on again, so it is the missing file that keeps the book closed here, not the
  // switch.
  option_store("BookFile", (dir_ / "missing.bin").c_str());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  book_reload();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(book_is_open());
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);
  // Options outlive the test and are set up only once per suite, so the defaults are put back
  // here.
  option_table_init();
}

TEST_F(BookTest, AFolderIsNoBook) {
  // On Linux fopen() can open a folder for reading, so a successful open alone does not prove
  // there is a usable file.
  book_open(dir_.c_str());
  EXPECT_FALSE(book_is_open());
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);
}

TEST_F(BookTest, EmptyFileGivesNoMove) {
  open_book({});
  // Unlike a folder, an empty file counts as an open book, just one with no entries.
  EXPECT_TRUE(book_is_open());
  EXPECT_EQ(book_entry_count(), 0);
  EXPECT_EQ(book_pick_move(board(START_POSITION_FEN)), NO_MOVE);
}

using BookDeathTest = BookTest;

TEST_F(BookDeathTest, ReadingPastTheEndIsFatal) {
  open_book({{1, 1, 1}}, "short");
  BookEntry entry;
  // Entry 1 starts at byte 16 and only the 5 bytes of the tail follow, so the end comes inside the
  // key. EXPECT_EXIT runs the call in a child process, which leaves this process and its open book
  // alive.
  EXPECT_EXIT(read_entry(entry, 1), ::testing::ExitedWithCode(1),
              "^read_integer\\(\\): fgetc\\(\\): EOF reached\n$");
}

TEST_F(BookDeathTest, SeekBeforeTheStartIsFatal) {
  open_book({{1, 1, 1}});
  BookEntry entry;
  // Index -1 means a seek to byte -16, which fseek() rejects with EINVAL. The anchored pattern
  // also requires that nothing else is printed.
  EXPECT_EXIT(read_entry(entry, -1), ::testing::ExitedWithCode(1),
              "^read_entry\\(\\): fseek\\(\\): Invalid argument\n$");
}

TEST_F(BookDeathTest, ReadErrorIsFatalWithTheSystemText) {
  // A stream open for writing only cannot be read.
  std::FILE* file = std::fopen((dir_ / "write-only.bin").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // fgetc() returns EOF both at the end of a file and on an error, so read_integer() has to tell
  // them apart to print the system's text here instead of "EOF reached".
  EXPECT_EXIT(read_integer(file, 2), ::testing::ExitedWithCode(1),
              "^read_integer\\(\\): fgetc\\(\\): Bad file descriptor\n$");
  std::fclose(file);
}

}  // namespace
