/*
 * Checks move generation and make/unmake by counting leaf positions against the reference counts,
 * first by calling board_perft() directly and then by running the command-line tool as a separate
 * process. The tool tests compare whole output text, so move order, line format and exit codes are
 * part of what they hold fixed. The key test takes its expected text from a board set up in this
 * process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_support.h"
#include "support/engine_process.h"

namespace {

// Deep enough to cover every kind of move, shallow enough to stay fast.
constexpr std::uint64_t LEAF_BUDGET = 5000000;

}  // namespace

TEST(BoardPerft, CountsOfTheReferencePositions) {
  const std::vector<PerftCase> cases = perft_cases();
  ASSERT_GE(cases.size(), 7u);
  for (const PerftCase& item : cases) {
    auto board = board_of(item.fen.c_str());
    // The counts are zero-based, so counts[depth] belongs to depth + 1 and the loop steps on only
    // while the next depth fits the budget. With counts 20, 400, 8902, 197281, 4865609, 119060324
    // it stops at depth 5. Depth 1 runs whatever its count, so a case needs at least one.
    std::int32_t depth = 1;
    while (depth < static_cast<std::int32_t>(item.counts.size()) && item.counts[depth] <= LEAF_BUDGET) ++depth;
    EXPECT_EQ(board_perft(*board, depth), item.counts[depth - 1]) << item.fen << " depth " << depth;
  }
}

TEST(BoardPerft, ToolPrintsEachRootMoveThenTheTotal) {
  const RunResult start = run_program(VORN_TOOL_BINARY, {"perft", "2"}, "");
  ASSERT_EQ(start.exit_code, 0) << start.err;
  std::vector<std::string> lines;
  std::string line;
  // A line is stored only at its newline, so output lacking the final newline would give 20 lines
  // instead of 21.
  for (char c : start.out) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "b1a3: 20");
  EXPECT_EQ(lines[4], "a2a3: 20");
  EXPECT_EQ(lines[19], "h2h4: 20");
  EXPECT_EQ(lines[20], "nodes 400");

  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const RunResult joined = run_program(VORN_TOOL_BINARY, {"perft", "2", fen}, "");
  // The same FEN spread over six arguments must give the same output as one quoted argument.
  const RunResult split = run_program(
      VORN_TOOL_BINARY,
      {"perft", "2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", "-", "0", "1"}, "");
  EXPECT_EQ(joined.exit_code, 0);
  EXPECT_NE(joined.out.find("\nnodes 2039\n"), std::string::npos) << joined.out;
  EXPECT_EQ(joined.out, split.out);

  const RunResult bad = run_program(VORN_TOOL_BINARY, {"perft", "2", "8/8/8 w - -"}, "");
  EXPECT_EQ(bad.exit_code, 1);
  // Position 5 is the zero-based offset of the space that follows the third rank, where five ranks
  // are still due.
  EXPECT_EQ(bad.err, "board_from_fen(): bad FEN (pos=5)\n");
}

TEST(BoardPerft, KeyToolPrintsTheThreeKeys) {
  const RunResult start = run_program(
      VORN_TOOL_BINARY, {"key", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"}, "");
  ASSERT_EQ(start.exit_code, 0) << start.err;
  auto board = board_of(START_POSITION_FEN);
  char expected[200];
  std::snprintf(expected, sizeof expected, "position_key 0x%016llX\npawn_hash_key 0x%016llX\nmaterial_hash_key 0x%016llX\n",
                static_cast<unsigned long long>(board->position_key),
                static_cast<unsigned long long>(board->pawn_hash_key),
                static_cast<unsigned long long>(board->material_hash_key));
  EXPECT_EQ(start.out, expected);
  // A fixed value as well, since the comparison above would still pass if tool and board shared
  // the same wrong key.
  EXPECT_EQ(start.out.substr(0, 31), "position_key 0x463B96181691FC9C");
  const RunResult quoted = run_program(VORN_TOOL_BINARY, {"key", START_POSITION_FEN}, "");
  EXPECT_EQ(quoted.out, start.out);
}
