// The Syzygy probe of the search and the ranks of root moves, on the test
// folder's files, held against the engine's own tables of up to four men.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"
#include "syzygy/syzygy.h"
#include "tablebase/fen.h"
#include "tablebase/probe.h"

namespace {

// These tests open the Syzygy tables, which are held as one state for the whole process, and ask
// them for verdicts, a description and root ranks. Random positions are written as FEN text, and
// that text is read both into the Board for the Syzygy probe and into the TableMen for the
// engine's own tables, so both sides judge the same position. The fixture opens the folder before
// each of its tests and opens an empty path after it; the last test opens its own paths. The
// generators have fixed seeds, so a failure comes back on the next run.
constexpr std::size_t CACHE_BYTES = std::size_t{64} << 20;

// Win, draw or loss as the engine's own tables give it (they know no
// fifty-move rule).
int plain_outcome(SyzygyVerdict verdict) {
  // Only the sign counts, so a cursed win compares as a plain win and a blessed loss as a plain
  // loss. This needs the enum to number losses below 0, the draw 0 and wins above 0.
  const int v = static_cast<int>(verdict);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// A random legal position of the set named, as a FEN text.
std::string random_position(const std::string& set, std::mt19937_64& random) {
  // Draws whole positions until one is accepted: placing the men only avoids shared squares and
  // pawns on the end ranks, and men_from_fen turns down the rest. A set with no legal position
  // would loop for ever.
  for (;;) {
    TableMen men;
    int colour = 0;
    std::uint64_t used = 0;
    for (char c : set) {
      if (c == 'v') {
        // The men before the v get colour 0, those after it colour 1: KRvKP gives K and R to 0, K
        // and P to 1.
        colour = 1;
        continue;
      }
      static constexpr char LETTERS[] = "QRBNPK";
      // The place in LETTERS is the kind number, Q 0 up to K 5, so the order of the letters must
      // match the TB_ constants. A letter not in it would give -1.
      const int kind = static_cast<int>(std::string(LETTERS).find(c));
      int square;
      do square = static_cast<int>(random() % 64);
      while (((used >> square) & 1) != 0 || (kind == TB_PAWN && (square < 8 || square >= 56)));
      // One bit a square marks it as taken for the men still to be placed.
      used |= std::uint64_t{1} << square;
      men.square[men.count] = static_cast<std::uint8_t>(square);
      men.colour[men.count] = static_cast<std::uint8_t>(colour);
      men.kind[men.count] = static_cast<std::uint8_t>(kind);
      ++men.count;
    }
    men.side = static_cast<int>(random() % 2);
    const std::string fen = men_to_fen(men);
    TableMen checked;
    std::string error;
    if (men_from_fen(fen, checked, error)) return fen;
  }
}

// Tests on this fixture are skipped, not failed, where the folder is absent.
class SyzygyFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(VORN_SYZYGY_TEST_DIR)) GTEST_SKIP() << "no " << VORN_SYZYGY_TEST_DIR;
    syzygy_open(VORN_SYZYGY_TEST_DIR);
  }
  void TearDown() override { syzygy_open(""); }
};

TEST_F(SyzygyFolder, FindsEverySet) {
  EXPECT_EQ(syzygy_largest(), 5);
  char text[512];
  syzygy_describe(text, sizeof text);
  EXPECT_STREQ(text, ("Syzygy tables: 37 sets of up to 5 men in " + std::string(VORN_SYZYGY_TEST_DIR)).c_str());
}

TEST_F(SyzygyFolder, VerdictsAgreeWithTheEngineTables) {
  TableFolder own;
  folder_open(own, VORN_READY_TABLES, CACHE_BYTES);
  ASSERT_GE(folder_set_count(own), 35);
  std::mt19937_64 random(2027);
  const char* sets[] = {"KQvK", "KRvK", "KPvK", "KQvKR", "KRvKP", "KPvKP", "KBNvK", "KNvKP", "KRPvK", "KQvKQ"};
  for (const char* set : sets) {
    for (int i = 0; i < 300; ++i) {
      const std::string fen = random_position(set, random);
      Board board;
      board_from_fen(board, fen.c_str());
      SyzygyVerdict verdict;
      // Fatal, because without an answer the verdict below would be read unset.
      ASSERT_TRUE(syzygy_probe_verdict(board, verdict)) << fen;
      TableMen men;
      std::string error;
      ASSERT_TRUE(men_from_fen(fen, men, error)) << error;
      const ProbeAnswer answer = folder_probe(own, men);
      ASSERT_TRUE(answer.found) << fen;
      EXPECT_EQ(plain_outcome(verdict), answer.result.outcome) << fen;
    }
  }
}

TEST_F(SyzygyFolder, AsksOnlyWhereTheTablesHoldTheAnswer) {
  struct Case {
    const char* fen;
    bool answers;
  };
  const Case cases[] = {
      {"8/8/8/8/8/3k4/8/K1Q5 w - - 0 1", true},
      {"8/8/8/8/8/3k4/8/K1Q5 w - - 1 1", false},             // the counter is not the tables' 0
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", false},             // castling rights
      {"8/8/8/7k/8/2KRR3/2PPP3/8 w - - 0 1", false},        // more men than any set
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},           // en passant: the tables try it
  };
  for (const Case& c : cases) {
    Board board;
    board_from_fen(board, c.fen);
    SyzygyVerdict verdict;
    EXPECT_EQ(syzygy_probe_verdict(board, verdict), c.answers) << c.fen;
  }
}

TEST_F(SyzygyFolder, CursedWinsAndBlessedLossesAreKeptApart) {
  // KBBvKN: many wins take longer than the fifty-move rule allows.
  std::mt19937_64 random(50);
  int cursed = 0, blessed = 0;
  for (int i = 0; i < 3000; ++i) {
    Board board;
    board_from_fen(board, random_position("KBBvKN", random).c_str());
    SyzygyVerdict verdict;
    ASSERT_TRUE(syzygy_probe_verdict(board, verdict));
    // The comparison adds 1 or 0, so each counter ends as a number of positions out of 3000.
    cursed += verdict == SyzygyVerdict::CURSED_WIN;
    blessed += verdict == SyzygyVerdict::BLESSED_LOSS;
  }
  EXPECT_GT(cursed, 30);
  EXPECT_GT(blessed, 30);
}

TEST_F(SyzygyFolder, RootRanksPutTheWinningMovesFirst) {
  // KQvK: every move wins but those that put the queen beside the black
  // king unguarded, which draw; the ranks must say so.
  Board board;
  board_from_fen(board, "8/8/8/8/8/3k4/8/K1Q5 w - - 0 1");
  SyzygyRootRanks ranks;
  syzygy_rank_root(board, true, ranks);
  ASSERT_GT(ranks.count, 0);
  EXPECT_TRUE(ranks.from_distances);
  int best = -1000000;
  for (int i = 0; i < ranks.count; ++i) best = std::max(best, ranks.ranks[i]);
  for (int i = 0; i < ranks.count; ++i) {
    char text[8];
    move_to_text(static_cast<Move>(ranks.moves[i]), text, sizeof text);
    const std::string move = text;
    // The king on a1 guards no square next to d3, so a queen put there is taken and bare kings
    // remain.
    const bool hangs = move == "c1c2" || move == "c1d2" || move == "c1c3" || move == "c1e3" || move == "c1c4" ||
                       move == "c1e2";
    if (hangs) {
      EXPECT_EQ(ranks.ranks[i], 0) << text;  // a draw
    }
  }
  // Draws rank 0, so a best rank above 0 shows that some move is ranked as a win.
  EXPECT_GT(best, 0);
}

TEST(SyzygyFolders, MissingAndEmptyFoldersAnswerNothing) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "vorn-syzygy-empty";
  std::filesystem::create_directories(empty);
  struct Case {
    std::string paths;
    // Null where the text depends on the temporary folder's path and is put together in the loop.
    const char* description;
  };
  const Case cases[] = {
      {"", "no Syzygy tables: SyzygyPath is empty"},
      {"<empty>", "no Syzygy tables: SyzygyPath is empty"},
      {"/no/such/folder", "no Syzygy tables: folder not found; not found: /no/such/folder"},
      {empty.string(), nullptr},
  };
  for (const Case& c : cases) {
    // Each case opens over the one before, so nothing may remain of the earlier path.
    syzygy_open(c.paths.c_str());
    EXPECT_EQ(syzygy_largest(), 0) << c.paths;
    char text[512];
    syzygy_describe(text, sizeof text);
    if (c.description)
      EXPECT_STREQ(text, c.description);
    else
      EXPECT_STREQ(text, ("no Syzygy tables: no usable table files in " + c.paths).c_str());
    Board board;
    // The same position is answered when the test folder is open, so a refusal here comes from
    // having no tables.
    board_from_fen(board, "8/8/8/8/8/3k4/8/K1Q5 w - - 0 1");
    SyzygyVerdict verdict;
    EXPECT_FALSE(syzygy_probe_verdict(board, verdict));
  }
  // Reached even after a failed check, as the loop uses only EXPECT macros, which do not leave the
  // test.
  std::filesystem::remove_all(empty);
}

}  // namespace
