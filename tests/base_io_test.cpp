/*
 * Pins down how my_file_read_line cuts, splits and ends lines, using temporary files as input, and
 * how fatal_error ends the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/io.h"

namespace {

std::FILE* stream_of(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // Switching one stream from writing to reading needs a repositioning call, and the text must be
  // read from its start.
  std::rewind(file);
  return file;
}

TEST(ReadLine, CutsTheNewlineAndKeepsBlanks) {
  std::FILE* in = stream_of("  go depth 3  \nisready\r\nlast");
  char buffer[64];
  ASSERT_TRUE(my_file_read_line(buffer, sizeof buffer, in));
  EXPECT_STREQ(buffer, "  go depth 3  ");
  ASSERT_TRUE(my_file_read_line(buffer, sizeof buffer, in));
  EXPECT_STREQ(buffer, "isready");  // a carriage return before the newline is not part of the line
  ASSERT_TRUE(my_file_read_line(buffer, sizeof buffer, in));
  // Input that ends without a newline still yields its last line; only the next call returns
  // false.
  EXPECT_STREQ(buffer, "last");
  EXPECT_FALSE(my_file_read_line(buffer, sizeof buffer, in));
  std::fclose(in);
}

TEST(ReadLine, LongLinesComeInPieces) {
  std::FILE* in = stream_of("abcdefghij\n");
  // Room for four characters and the terminator, so ten letters come as 4 + 4 + 2, and the newline
  // adds no empty piece.
  char buffer[5];
  std::string pieces;
  while (my_file_read_line(buffer, sizeof buffer, in)) pieces += std::string(buffer) + "|";
  EXPECT_EQ(pieces, "abcd|efgh|ij|");
  std::fclose(in);
}

TEST(FatalErrorDeathTest, WritesToStandardErrorAndExitsWithOne) {
  EXPECT_EXIT(fatal_error("board_from_fen(): bad FEN (pos=%d)\n", 18),
              ::testing::ExitedWithCode(1), "board_from_fen\\(\\): bad FEN \\(pos=18\\)");
}

}  // namespace
