/*
 * Runs the tool's book command on small book files built for each test and compares its exit code
 * and printed lines. An entry is a key, a move and a weight. The tool prints the key of the
 * position, then a line for each entry under that key, whose share is its weight over the sum of
 * the weights listed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/book_file.h"
#include "support/engine_process.h"

namespace {

namespace fs = std::filesystem;



class BookToolTest : public ::testing::Test {
 protected:
  // The random suffix keeps test processes that run at the same time out of each other's
  // directory.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-book-tool-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(BookToolTest, ListsThePositionsEntriesInFileOrder) {
  const fs::path path = dir_ / "book.bin";
  // The entries at START_KEY - 1 and + 1 must stay out of the list and out of the sum: the weights
  // are 2 + 1 + 0 + 1 = 4, so e2e4 gets 2 / 4 = 50%.
  write_book(path, {{START_KEY - 1, book_move(sq("a2"), sq("a3")), 9},
                    {START_KEY, book_move(sq("e2"), sq("e4")), 2},
                    {START_KEY, book_move(sq("d2"), sq("d4")), 1},
                    {START_KEY, book_move(sq("e2"), sq("e5")), 0},
                    {START_KEY, book_move(sq("g1"), sq("f3")), 1},
                    {START_KEY + 1, book_move(sq("h2"), sq("h3")), 9}});
  const RunResult result = run_program(VORN_TOOL_BINARY, {"book", path.string()}, "");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "key 463b96181691fc9c\n"
            "e2e4 weight 2 share 50.00%\n"
            "d2d4 weight 1 share 25.00%\n"
            "e2e5 weight 0 share 0.00% (not legal here)\n"
            "g1f3 weight 1 share 25.00%\n");
}

TEST_F(BookToolTest, CastlingAndPromotionPrintAsTheEnginePlaysThem) {
  const std::string fen = "r3k2r/pP6/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // First ask the tool for the key of the position, from an empty book.
  const fs::path path = dir_ / "book.bin";
  write_book(path, {});
  const RunResult probe = run_program(VORN_TOOL_BINARY, {"book", path.string(), fen}, "");
  ASSERT_EQ(probe.exit_code, 0) << probe.err;
  // Checked before the parse, since stoull throws on text that is not a number; the 16 hex digits
  // start right after the four characters of the prefix.
  ASSERT_EQ(probe.out.rfind("key ", 0), 0u);
  const std::uint64_t key = std::stoull(probe.out.substr(4, 16), nullptr, 16);

  // The book stores castling as the king moving onto its own rook, e1h1, which must print as e1g1.
  write_book(path, {{key, book_move(sq("e1"), sq("h1")), 1},
                    {key, book_move(sq("e1"), sq("a1")), 1},
                    {key, book_move(sq("b7"), sq("a8"), 2), 1},
                    {key, book_move(sq("b7"), sq("b8"), 1), 1}});
  const RunResult result = run_program(VORN_TOOL_BINARY, {"book", path.string(), fen}, "");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, probe.out +
                            "e1g1 weight 1 share 25.00%\n"
                            "e1c1 weight 1 share 25.00%\n"
                            "b7a8b weight 1 share 25.00%\n"
                            "b7b8n weight 1 share 25.00%\n");
}

TEST_F(BookToolTest, MissingFileIsAnError) {
  const RunResult result =
      run_program(VORN_TOOL_BINARY, {"book", (dir_ / "missing.bin").string()}, "");
  // Exit code 1 stands for a file that cannot be opened, 2 for a command line without its file
  // argument.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("cannot open"), std::string::npos);
  const RunResult usage = run_program(VORN_TOOL_BINARY, {"book"}, "");
  EXPECT_EQ(usage.exit_code, 2);
}

}  // namespace
