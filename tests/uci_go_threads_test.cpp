// Several search threads in one process: totals, stopping and parking.
// Each case runs in a child process so the initialised engine and its
// workers do not outlive it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/board.h"
#include "board/tables.h"
#include "book/book.h"
#include "search/root.h"
#include "search/threads.h"
#include "uci/go_command.h"
#include "uci/loop.h"
#include "base/options.h"

namespace {

void start_engine(const char* threads) {
  option_table_init();
  tables_init();
  book_reset();
  option_store("OwnBook", "false");
  option_store("Hash", "4");
  option_store("Number of Threads", threads);
  engine_init();
  engine_ready = true;
  board_from_fen(game_board, START_POSITION_FEN);
}

// Runs one go line with its output captured; the nodes of its final
// "info time" line.
std::int64_t go_and_read_nodes(const char* command, std::string& output) {
  char line[128];
  std::snprintf(line, sizeof line, "%s", command);
  ::testing::internal::CaptureStdout();
  parse_go(line);
  output = ::testing::internal::GetCapturedStdout();
  std::size_t at = output.rfind("info time ");
  if (at == std::string::npos) return -1;
  long long nodes = -1;
  std::sscanf(output.c_str() + at, "info time %*f nodes %lld", &nodes);
  return nodes;
}

// Checks after a search, once the workers have parked: every thread
// searched, and the reported total is the threads' counts when thread 0
// stopped, no more than their final sum and above thread 0's own.
void check_threads(std::int64_t reported) {
  workers_wait_parked();
  std::int64_t sum = 0;
  int idle = 0, unparked = 0;
  for (int t = 0; t < thread_count; ++t) {
    std::int64_t nodes = search_threads[t].nodes.load();
    sum += nodes;
    if (nodes == 0) ++idle;
    if (t > 0 && !thread_controls[t].parked.load()) ++unparked;
  }
  const bool total_fits = reported <= sum && (thread_count == 1 || reported > search_threads[0].nodes.load());
  std::fprintf(stderr, "threads %d idle %d unparked %d total fits %d\n", thread_count, idle,
               unparked, static_cast<int>(total_fits));
}

TEST(ThreadedSearchDeathTest, EveryThreadCountsInTheTotals) {
  EXPECT_EXIT(
      {
        start_engine("4");
        std::string output;
        check_threads(go_and_read_nodes("go depth 8", output));
        std::fprintf(stderr, "bestmove %d\n", output.find("\nbestmove ") != std::string::npos);
        // A new count rebuilds the workers; the next search uses all of them.
        // Deep enough that on a busy machine the workers, woken after thread
        // 0 starts, have searched before it finishes.
        threads_change_count(16);
        check_threads(go_and_read_nodes("go depth 10", output));
        threads_change_count(0);
        check_threads(go_and_read_nodes("go depth 5", output));
        workers_shutdown();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^threads 4 idle 0 unparked 0 total fits 1\n"
      "bestmove 1\n"
      "threads 16 idle 0 unparked 0 total fits 1\n"
      "threads 1 idle 0 unparked 0 total fits 1\n$");
}

TEST(ThreadedSearchDeathTest, StopReportsAtOnceAndTheWorkersParkAfterwards) {
  EXPECT_EXIT(
      {
        start_engine("6");
        // A second thread plays the GUI's "stop" once the search is well under way.
        std::thread gui([] {
          while (search_threads[0].nodes.load() < 200000) std::this_thread::yield();
          search_request_stop();
        });
        std::string output;
        std::int64_t nodes = go_and_read_nodes("go depth 60", output);
        gui.join();
        check_threads(nodes);
        std::fprintf(stderr, "bestmove %d\n", output.find("\nbestmove ") != std::string::npos);
        workers_shutdown();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^threads 6 idle 0 unparked 0 total fits 1\nbestmove 1\n$");
}

}  // namespace
