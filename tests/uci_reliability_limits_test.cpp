// Values from outside beyond the sizes the engine was built for: a table size
// above the option's range, a book with more weight under one position than
// 32 bits hold. The engine answers; the sanitizer build reports nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "support/engine_process.h"

namespace {

TEST(ReliabilityLimits, HashFarAboveItsRangeStillSearches) {
  for (const char* value : {"65536"}) {
    SCOPED_TRACE(value);
    const RunResult result = run_program(
        VORN_BINARY, {},
        std::string("setoption name Hash value ") + value + "\nisready\ngo depth 2\nisready\n", 60000);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nbestmove "), std::string::npos);
    EXPECT_NE(result.out.find("readyok"), std::string::npos);
  }
}

void put_big_endian(std::FILE* file, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

// 32 769 entries of weight 65535 under the start position: their sum passes
// 2^31. Every entry proposes e2e4, so that is the move the book must give.
TEST(ReliabilityLimits, BookWeightsSummingPastThirtyTwoBitsGiveTheBookMove) {
  char name[] = "/tmp/vorn-heavy-book-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::FILE* file = fdopen(fd, "wb");
  constexpr std::uint64_t START_KEY = 0x463B96181691FC9Cull;
  constexpr std::uint16_t E2E4 = 12 * 64 + 28;
  for (int i = 0; i < 32769; ++i) {
    put_big_endian(file, START_KEY, 8);
    put_big_endian(file, E2E4, 2);
    put_big_endian(file, 65535, 2);
    put_big_endian(file, 0, 4);
  }
  std::fclose(file);
  const RunResult result = run_program(VORN_BINARY, {},
                                       std::string("setoption name OwnBook value true\n"
                                                   "setoption name BookFile value ") +
                                           name + "\nposition startpos\ngo wtime 1000 btime 1000\nisready\n",
                                       60000);
  std::remove(name);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("bestmove e2e4\n"), std::string::npos) << result.out;
}

}  // namespace
