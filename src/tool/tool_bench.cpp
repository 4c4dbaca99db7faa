/*
 * Runs a fixed-depth search over a list of positions and prints the nodes searched for each, then
 * the total and the speed. tool_bench reads its arguments, positions_of fills the list from the
 * built-in FENs or a file, and the engine is then set up once. The search takes its input from
 * globals (game_board, search_limits, trans_table), so these are filled or cleared again before
 * each search_start. The node count is read back from the first search thread once the workers
 * have parked.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "board/board.h"
#include "board/tables.h"
#include "platform/clock.h"
#include "platform/streams.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tool/subcommands.h"
#include "uci/go_command.h"
#include "base/options.h"

namespace {

// Openings, middlegames, endgames, positions in check and promotions.
constexpr const char* BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkbnr/ppp2ppp/4p3/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 1 9",
    "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13",
    "2kr3r/pp1q1ppp/2n1pn2/3p4/3P4/2PBPN2/P1Q2PPP/R4RK1 w - - 0 14",
    "r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 0 8",
    "r2qr1k1/1b1nbppp/p2p1n2/1pp1p3/4P3/2PP1N1P/PPBN1PP1/R1BQR1K1 w - - 0 12",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 25",
    "3r2k1/p4ppp/1p6/2b5/2P1n3/1P3N1P/P4PP1/3R2K1 b - - 0 22",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "4k3/8/8/3PK3/8/r7/8/4R3 b - - 0 1",
    "8/8/8/8/4k3/8/2r5/Q3K3 w - - 0 1",
    "8/pp3k2/2p5/3p4/3P4/2P5/PP3K2/8 w - - 0 1",
    "8/3k4/8/2b5/8/4B1P1/3K4/8 w - - 0 1",
    "8/8/4k3/8/2n5/8/3K4/7R w - - 0 1",
    "8/6pk/8/8/8/8/5QPK/1q6 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "r1bqkb1r/pppp1Bpp/2n2n2/4p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 0 4",
    "4k3/8/8/8/8/8/4q3/4K2R w K - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "3r4/4P3/8/8/8/8/1k6/4K3 w - - 0 1",
    "8/1P4k1/8/8/8/8/6pK/8 b - - 0 1",
    "8/P7/8/8/8/8/7p/K6k w - - 0 1",
};

// Returns 2, the exit code for bad arguments, so a caller can write `return usage()`.
int usage() {
  std::fprintf(stderr,
               "usage: vorn-tool bench [DEPTH] [--fens FILE] [--bitbases FOLDER]\n"
               "DEPTH from 1 to 63 (12); FILE: one FEN a line instead of the bench positions;\n"
               "FOLDER: the endgame library there is probed (\"Bitbases Path\", ending in a separator).\n");
  return 2;
}

// The bench positions, or those of a file (one FEN a line, blank lines skipped).
bool positions_of(const char* file, std::vector<std::string>& positions) {
  // A null name means that --fens was not given.
  if (!file) {
    positions.assign(std::begin(BENCH_POSITIONS), std::end(BENCH_POSITIONS));
    return true;
  }
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "vorn-tool bench: cannot read %s\n", file);
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    // A file with CRLF line ends leaves a '\r' on each line. It is dropped before the blank test,
    // so a line holding just "\r" counts as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) positions.push_back(line);
  }
  // An empty list is a failure, so the bench does not go on to report zero nodes.
  if (positions.empty()) std::fprintf(stderr, "vorn-tool bench: no position in %s\n", file);
  return !positions.empty();
}

}  // namespace

int tool_bench(int argc, char** argv) {
  int depth = 12;
  const char* fens = nullptr;
  const char* bitbases = nullptr;
  for (int i = 0; i < argc; ++i) {
    // Both options take the next argument as their value. The third character tells them apart:
    // 'f' in --fens, 'b' in --bitbases.
    if (std::strcmp(argv[i], "--fens") == 0 || std::strcmp(argv[i], "--bitbases") == 0) {
      if (i + 1 >= argc) return usage();
      (argv[i][2] == 'f' ? fens : bitbases) = argv[i + 1];
      ++i;
      continue;
    }
    char* end = nullptr;
    const long value = std::strtol(argv[i], &end, 10);
    // The whole word must be a number: "12x" stops at 'x', and "" leaves end at the start. A
    // number too large for a long comes back as LONG_MAX or LONG_MIN and fails the range test.
    if (end == argv[i] || *end != '\0' || value < 1 || value > 63) {
      std::fprintf(stderr, "vorn-tool bench: DEPTH must be a number from 1 to 63\n");
      return 2;
    }
    depth = static_cast<int>(value);
  }
  std::vector<std::string> positions;
  // The list is read before the engine is set up, so an unreadable file ends the run early.
  if (!positions_of(fens, positions)) return 1;

  // The option table must exist before values are stored in it, and the values are stored before
  // engine_init. One thread lets the count of search_threads[0] stand for the whole search.
  option_table_init();
  tables_init();
  option_store("Hash", "16");
  option_store("Number of Threads", "1");
  option_store("OwnBook", "false");
  engine_init();
  if (bitbases) {
    // The engine's default cache, as a GUI that sets no option gets.
    bitbase_load_and_report(bitbases, std::uint32_t{16} << 20);
    // Without this stop, a run asked to probe a library would go on without it and give node
    // counts for a different setup.
    if (!bitbase_loaded.load()) return 1;
  }

  // The search's own report lines are of no use here: they go to the null
  // device, and the bench lines to a second stream on the real output.
  std::FILE* out = standard_output_divert();
  std::int64_t total_nodes = 0;
  double total_seconds = 0.0;
  int index = 0;
  for (const std::string& fen : positions) {
    ++index;
    board_from_fen(game_board, fen.c_str());
    // The table, limits and thread state left by the position before are cleared, so that its
    // results do not carry over into this count.
    tt_clear(trans_table);
    search_limits_clear();
    search_thread_reset(0);
    // Set after search_limits_clear, which would otherwise wipe the depth.
    search_limits.has_depth_limit = true;
    search_limits.max_depth = depth;
    const double start = clock_wall_seconds();
    search_start();
    // The node count may be read once the workers are parked; the wait also belongs to the
    // measured time.
    workers_wait_parked();
    total_seconds += clock_wall_seconds() - start;
    const std::int64_t nodes = search_threads[0].nodes.load();
    total_nodes += nodes;
    std::fprintf(out, "position %2d nodes %12" PRId64 "  %s\n", index, nodes, fen.c_str());
    std::fflush(out);
  }
  // Guards the division when the clock shows no time passed, as with very short searches.
  const double nps = total_seconds > 0.0 ? static_cast<double>(total_nodes) / total_seconds : 0.0;
  std::fprintf(out, "bench nodes %" PRId64 " nps %.0f\n", total_nodes, nps);
  std::fflush(out);
  return 0;
}
