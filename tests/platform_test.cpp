#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/thread.h"

namespace {

TEST(WakeSignal, APostBeforeTheWaitIsNotLost) {
  WakeSignal signal;
  wake_signal_post(signal);
  wake_signal_wait(signal);  // returns at once: the wake-up was kept
  EXPECT_FALSE(signal.pending);
}

std::atomic<int> rounds_done{0};
WakeSignal go_signal;
WakeSignal done_signal;

void worker(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wake_signal_wait(go_signal);
    rounds_done.fetch_add(1);
    wake_signal_post(done_signal);
  }
}

TEST(WakeSignal, WorkerFollowsEveryResume) {
  constexpr int ROUNDS = 2000;
  WorkerThread thread;
  thread_start(thread, worker, ROUNDS);
  for (int i = 0; i < ROUNDS; ++i) {
    wake_signal_post(go_signal);
    wake_signal_wait(done_signal);
  }
  thread_join(thread);
  EXPECT_EQ(rounds_done.load(), ROUNDS);
}

#if defined(__linux__)
// Under taskset or a container's limit the process has fewer cores than the
// machine: the count follows the affinity, one core and two alike.
TEST(UsableCores, FollowTheAffinity) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_core_count(), CPU_COUNT(&all));
  std::vector<int> allowed;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &all)) allowed.push_back(core);
  for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    if (allowed.size() < count) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(usable_core_count(), static_cast<int>(count));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

TEST(Clock, WallAndProcessorClocksAdvance) {
  double wall = clock_wall_seconds();
  double cpu = clock_cpu_seconds();
  volatile double sink = 0;
  for (int i = 0; i < 20000000; ++i) sink = sink + i;
  EXPECT_GE(clock_wall_seconds(), wall);
  EXPECT_GE(clock_cpu_seconds(), cpu);
  EXPECT_GT(clock_cpu_seconds(), 0.0);
}

#ifdef __linux__
// Kibibytes of mapped files the process holds in memory.
long resident_file_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (status && std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "RssFile:", 8) == 0) kib = std::atol(line + 8);
  if (status) std::fclose(status);
  return kib;
}

// A long run of the table generator maps many files: the pages it read
// are given back between sets, and the files still read the same.
TEST(MappedFile, ForgottenPagesLeaveTheProcessAndReadTheSame) {
  const std::string path = (std::filesystem::temp_directory_path() / ("vorn-map-" + std::to_string(getpid()))).string();
  constexpr std::size_t BYTES = std::size_t{8} << 20;
  std::vector<std::uint8_t> bytes(BYTES);
  for (std::size_t i = 0; i < BYTES; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, BYTES, out), BYTES);
  std::fclose(out);
  MappedFile file;
  ASSERT_TRUE(file_map(path.c_str(), file));
  ASSERT_EQ(file.size, BYTES);
  ASSERT_EQ(std::memcmp(file.data, bytes.data(), BYTES), 0);
  const long read_whole = resident_file_kib();
  file_forget_pages(file);
  EXPECT_LT(resident_file_kib(), read_whole - 6 * 1024);
  EXPECT_EQ(std::memcmp(file.data, bytes.data(), BYTES), 0);
  file_unmap(file);
  std::filesystem::remove(path);
}
#endif

// Standard input replaced by a pipe in a child process, as a GUI connects it.
TEST(StdinHasInputDeathTest, AnswersForAPipe) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) _exit(10);
        dup2(fds[0], 0);
        if (stdin_has_input()) _exit(11);  // nothing written yet
        if (write(fds[1], "isready\n", 8) != 8) _exit(12);
        if (!stdin_has_input()) _exit(13);
        char line[32];
        if (!std::fgets(line, sizeof line, stdin)) _exit(14);
        // Two lines in one write: the stream's buffer holds the second after
        // the first is read, with nothing left in the pipe.
        if (write(fds[1], "stop\nquit\n", 10) != 10) _exit(16);
        if (!std::fgets(line, sizeof line, stdin)) _exit(17);
        if (!stdin_has_input()) _exit(18);
        if (!std::fgets(line, sizeof line, stdin)) _exit(19);
        close(fds[1]);
        if (!stdin_has_input()) _exit(15);  // end of input counts as ready
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
