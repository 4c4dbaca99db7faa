// vorn-tool tables: making sets (the same bytes with any number of threads,
// and after a run killed in the middle of a set), its messages on bad
// requests, and the answers of "probe" and "stats".
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

// Five minutes. run_program applies it twice, once to reading the output and once to waiting for
// the exit.
constexpr int TIMEOUT_MS = 300000;

// A file that cannot be opened reads as empty, which is why expect_same_as_ready checks first that
// the new file exists.
std::vector<char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Runs the tool's "tables" command on a scratch folder of its own and compares what it makes with
// the finished sets in VORN_READY_TABLES. The process id in the folder's name keeps test processes
// running side by side apart, and SetUp clears whatever an earlier process with the same id left
// behind.
class TablesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vorn_tables_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  RunResult tables(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"tables"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(VORN_TOOL_BINARY, all, "", TIMEOUT_MS);
  }
  // Compares the named files byte for byte with the ready ones, then checks that no ".part" file
  // remains anywhere in the folder. A missing file ends this helper only; the calling test is
  // marked as failed but goes on.
  void expect_same_as_ready(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      ASSERT_TRUE(fs::exists(folder / file)) << file;
      EXPECT_EQ(read_file(folder / file), read_file(fs::path(VORN_READY_TABLES) / file)) << file;
    }
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
  fs::path folder;
};

TEST_F(TablesTool, OneThreadAndThreeMakeTheSameBytesAsMany) {
  // Under the sanitizers a smaller set.
  const std::string set = VORN_SANITIZED ? "KPvK" : "KRvKN";
  const RunResult run = tables({"generate", "--threads", "1", "--dir", folder.string(), set});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The set and the sets its captures and promotions lead to.
  if (VORN_SANITIZED) expect_same_as_ready({"KPvK.vtb", "KQvK.vtb", "KRvK.vtb", "KBvK.vtb", "KNvK.vtb"});
  else expect_same_as_ready({"KRvKN.vtb", "KRvK.vtb", "KNvK.vtb"});
  EXPECT_NE(run.err.find(set), std::string::npos);
  // Only the set itself is removed. The smaller sets it leads to stay in the folder, so this run
  // starts with those present.
  fs::remove(folder / (set + ".vtb"));
  const RunResult threads = tables({"generate", "--threads", "3", "--dir", folder.string(), set});
  ASSERT_EQ(threads.exit_code, 0) << threads.err;
  expect_same_as_ready({set + ".vtb"});
  // A further run finds everything made.
  const RunResult again = tables({"generate", "--dir", folder.string(), set});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.err.find("every set asked for is in"), std::string::npos) << again.err;
}

TEST_F(TablesTool, AKilledRunResumesToTheSameFiles) {
  {
    // One thread, so that the set takes longer and the kill has a better chance of landing in the
    // middle of it.
    EngineProcess run(VORN_TOOL_BINARY,
                      {"tables", "generate", "--threads", "1", "--dir", folder.string(), "KQvKR"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    // stderr_text returns everything written so far, so the words are found even when they arrive
    // in two pieces. The deadline keeps a run that never prints them from hanging the test.
    while (run.stderr_text().find("KQvKR generating") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.kill_now();
  }
  EXPECT_FALSE(fs::exists(folder / "KQvKR.vtb")) << "killed before the set was done";
  const RunResult resumed = tables({"generate", "--dir", folder.string(), "KQvKR"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  // The sets for the captures must be right as well, whether the killed run or the resumed one
  // made them. The check for ".part" files also covers anything the kill left half written.
  expect_same_as_ready({"KQvKR.vtb", "KQvK.vtb", "KRvK.vtb"});
}

// Exit code 2 goes with a request the tool cannot make sense of, such as an unknown set, command
// or thread count. Code 1 goes with a well-formed one it cannot carry out, such as a missing
// folder or table. The one row with code 0 shows that a word after the six FEN fields is accepted;
// its empty message matches any error text.
TEST_F(TablesTool, BadRequestsSayWhyAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  } cases[] = {
      {{"generate", "--dir", (folder / "absent").string(), "3"}, 1, "is not a folder"},
      {{"generate", "--dir", folder.string(), "--memory", "16", "KQvKR"}, 1, "more than --memory"},
      {{"generate", "--dir", folder.string(), "KQvKX"}, 2, "neither a set"},
      {{"generate", "--dir", folder.string(), "6"}, 2, "neither a set"},
      {{"generate", "--threads", "0", "3"}, 2, "usage"},
      {{"probe", "--dir", folder.string(), "8/8/8/8/8/8/1Q6/K6k w - - 0 1"}, 1, "no table"},
      {{"probe", "--dir", VORN_READY_TABLES, "8/8/8/8/8/8/8/K6k w KQ - 0 1"}, 1, "castling"},
      {{"probe", "--dir", VORN_READY_TABLES, "8/8/8/3pP3/8/8/8/K6k w - d6 0 1"}, 1, "en-passant"},
      {{"probe", "--dir", VORN_READY_TABLES, "8/8/8/8/8/8/8/K6k w - - 0 1 extra"}, 0, ""},
      {{"stats", "--dir", folder.string(), "KQvK"}, 1, "no KQvK"},
      {{"bench", "--dir", folder.string(), "KQvK"}, 1, "no KQvK"},
      {{"frobnicate"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    const RunResult run = tables(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << ": " << run.err;
  }
  // The folder "absent" would lie inside this one, so this also shows that it was not created. The
  // request refused for its memory limit has not left even a smaller set behind.
  EXPECT_TRUE(fs::is_empty(folder));
}

// The expected answers cover one placement with either side to move, a stalemate (the king on h8
// is not attacked but has no move), two bare kings, and a position that is already mate, which
// counts as mate in 0. The output must match as a whole, not just contain the words.
TEST_F(TablesTool, ProbeAndStatsAnswer) {
  struct Case {
    const char* fen;
    const char* answer;
  } cases[] = {
      {"8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", "win, mate in 10\n"},
      {"8/8/8/5k2/8/8/1Q6/K7 b - - 0 1", "loss, mate in 10\n"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "draw\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "draw\n"},
      {"1k6/1Q6/1K6/8/8/8/8/8 b - - 0 1", "loss, mate in 0\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = tables({"probe", "--dir", VORN_READY_TABLES, c.fen});
    EXPECT_EQ(run.exit_code, 0) << c.fen << ": " << run.err;
    EXPECT_EQ(run.out, c.answer) << c.fen;
  }
  const RunResult stats = tables({"stats", "--dir", VORN_READY_TABLES, "KBNvK"});
  ASSERT_EQ(stats.exit_code, 0) << stats.err;
  // The counts add up: 1352913 wins and 6665 draws make 1359578 positions.
  EXPECT_NE(stats.out.find("white to move: 1359578 positions, 1352913 wins, 6665 draws, 0 losses"),
            std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("longest mate: 33 moves (138 positions)"), std::string::npos) << stats.out;
  // The probe rate, spread over the set and again on a few positions.
  const RunResult bench = tables({"bench", "--threads", "2", "--dir", VORN_READY_TABLES, "KRvKN"});
  ASSERT_EQ(bench.exit_code, 0) << bench.err;
  // The text is matched only up to the colon, since the rate after it differs from run to run.
  EXPECT_NE(bench.out.find("KRvKN, 2 threads, 16 MiB cache, 200000 positions spread over the set: "),
            std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("KRvKN, 2 threads, 16 MiB cache, 2000 positions probed again: "), std::string::npos)
      << bench.out;
}

// The search bench over a file of positions, with and without the tables:
// exact answers make the same depth a much smaller tree.
TEST_F(TablesTool, BenchSearchesAFileOfPositionsWithTheTables) {
  const fs::path fens = folder / "endings.fen";
  // The blank line between the two positions must not count as a position: the checks below want a
  // position 2 and no position 3. The temporary stream closes at the end of this statement, so the
  // file is complete before the tool reads it.
  std::ofstream(fens) << "8/8/8/5k2/8/8/1Q6/K7 w - - 0 1\n\n8/8/3k4/8/8/8/8/R3K3 b - - 0 1\n";
  // Takes the number after "bench nodes " (12 characters), or -1 when the output has no such line.
  const auto total = [](const std::string& out) {
    const std::size_t at = out.find("bench nodes ");
    return at == std::string::npos ? -1 : std::stoll(out.substr(at + 12));
  };
  const RunResult plain = run_program(VORN_TOOL_BINARY, {"bench", "9", "--fens", fens.string()}, "", TIMEOUT_MS);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_NE(plain.out.find("position  2 nodes"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("position  3 nodes"), std::string::npos) << plain.out;
  const std::string library = std::string(VORN_READY_TABLES) + "/";
  const RunResult probed =
      run_program(VORN_TOOL_BINARY, {"bench", "9", "--fens", fens.string(), "--bitbases", library}, "", TIMEOUT_MS);
  ASSERT_EQ(probed.exit_code, 0) << probed.err;
  // Needed before the next check, which a missing total of -1 would otherwise pass.
  EXPECT_GT(total(probed.out), 0) << probed.out;
  // The tables must cut the nodes to less than a quarter: 1000 against 4001 passes, 1000 against
  // 4000 does not.
  EXPECT_LT(total(probed.out) * 4, total(plain.out)) << plain.out << probed.out;
  const RunResult missing =
      run_program(VORN_TOOL_BINARY, {"bench", "9", "--fens", (folder / "absent.fen").string()}, "", TIMEOUT_MS);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
