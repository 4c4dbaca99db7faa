// Table files that are damaged, cut short or foreign: refused, with one
// message, while the other sets keep answering; never a wrong answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/index.h"
#include "tablebase/probe.h"
#include "tablebase/table_file.h"

namespace fs = std::filesystem;

namespace {

// Cache size for the two folders the damage tests open, the intact and the damaged one; the thread
// test picks its own sizes.
constexpr std::size_t CACHE_BYTES = std::size_t{64} << 20;
constexpr bool SANITIZED = VORN_SANITIZED;  // fewer positions under the sanitizers
const char* const SETS[] = {"KRvKN.vtb", "KRvK.vtb", "KNvK.vtb"};

// Shared by all tests of the process, so SetUp clears it. expect_no_wrong_answer does not, so its
// limit of one message covers all calls since the last reset.
std::atomic<int> refusals{0};
void count_refusal(const char*) { ++refusals; }

std::vector<char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take the bytes raw, without skipping whitespace; the empty braces make
  // the end iterator.
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Positions of a set, both sides to move, spread over the whole table.
std::vector<TableMen> positions_of(const char* set, std::uint64_t step) {
  // A larger step gives fewer positions: with step 97 the numbers 0, 97, 194 and so on are tried,
  // each with white and with black to move.
  const TableIndex index = table_index(*material_parse(set));
  std::vector<TableMen> positions;
  for (std::uint64_t number = 0; number < index.size; number += step)
    for (int side = 0; side < 2; ++side) {
      TableMen men;
      men.side = side;
      // Some numbers stand for no position and are skipped. The side is set again afterwards, so
      // it holds whatever position_at wrote into men.
      if (!position_at(index, number, men)) continue;
      men.side = side;
      if (!side_not_to_move_in_check(men)) positions.push_back(men);
    }
  return positions;
}

std::vector<TableMen> rook_knight_positions() { return positions_of("KRvKN", 97); }

class DamagedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder;
    // what an earlier process with the same id left is removed first.
    folder = fs::temp_directory_path() / ("vorn_damaged_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The tests damage these copies, while the intact folder reads the originals as the reference.
    for (const char* name : SETS) fs::copy_file(fs::path(VORN_READY_TABLES) / name, folder / name);
    folder_open(intact, VORN_READY_TABLES, CACHE_BYTES);
    refusals = 0;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Opens the folder after `damage` changed the KRvKN file, then checks
  // every answer against the intact tables: equal, or none.
  void expect_no_wrong_answer(const std::vector<char>& damaged, bool refused_at_open) {
    write_file(folder / "KRvKN.vtb", damaged);
    TableFolder tables;
    folder_open(tables, folder.string(), CACHE_BYTES);
    // Set only after folder_open, so the counter sees refusals made while probing; those made at
    // opening are checked through refused_at_open.
    tables.on_refused = count_refusal;
    EXPECT_EQ(tables.refused_at_open.size(), refused_at_open ? 1u : 0u);
    int answered = 0, missing = 0;
    // The second round asks for the same positions again, when damage has already been met:
    // answers must still be right and no second message may come.
    for (int round = 0; round < 2; ++round)
      for (const TableMen& men : rook_knight_positions()) {
        const ProbeAnswer answer = folder_probe(tables, men);
        // A missing answer is allowed here, a wrong one is not.
        if (!answer.found) {
          ++missing;
          continue;
        }
        ++answered;
        const ProbeAnswer truth = folder_probe(intact, men);
        ASSERT_TRUE(truth.found);
        ASSERT_EQ(answer.result, truth.result);
      }
    // Some position must go unanswered, or the damage was never noticed.
    EXPECT_GT(missing, 0);
    // The other sets keep answering.
    TableMen rook;
    rook.count = 3;
    rook.side = 0;
    rook.square = {0, 63, 17};  // Ka1, kh8, Rb3
    rook.colour = {0, 1, 0};
    rook.kind = {TB_KING, TB_KING, TB_ROOK};
    const ProbeAnswer answer = folder_probe(tables, rook);
    EXPECT_TRUE(answer.found);
    EXPECT_GT(answer.result.outcome, 0);
    EXPECT_LE(refusals.load(), 1) << "one message a set, not one a probe";
    (void)answered;
  }

  fs::path folder;
  TableFolder intact;
};

TEST_F(DamagedTables, CutShortIsRefusedAtOnce) {
  std::vector<char> bytes = read_file(folder / "KRvKN.vtb");
  // From an empty file to one that lacks only its last byte; even that must be noticed at opening.
  for (std::size_t keep : {std::size_t{0}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
    std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
    expect_no_wrong_answer(cut, true);
  }
}

TEST_F(DamagedTables, ForeignOrOfAnotherVersionIsRefused) {
  std::vector<char> bytes = read_file(folder / "KRvKN.vtb");
  // The fixed seed gives the same noise on every run.
  std::mt19937 random(3);
  std::vector<char> noise(bytes.size());
  for (char& c : noise) c = static_cast<char>(random());
  expect_no_wrong_answer(noise, true);
  std::vector<char> other_version = bytes;
  other_version[8] = static_cast<char>(other_version[8] + 1);
  expect_no_wrong_answer(other_version, true);
  // Another set's file under this name.
  expect_no_wrong_answer(read_file(folder / "KRvK.vtb"), true);
}

TEST_F(DamagedTables, AChangedByteAnywhereNeverGivesAWrongAnswer) {
  const std::vector<char> bytes = read_file(folder / "KRvKN.vtb");
  TableFile file;
  std::string error;
  // Opened only to learn where the blocks begin. The side's data points into bytes, so the
  // subtraction below gives an offset in the file.
  ASSERT_TRUE(table_file_open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), file, error));
  const std::size_t data = static_cast<std::size_t>(file.side[0].data - reinterpret_cast<const std::uint8_t*>(bytes.data()));
  // In the header, a model, the block table, the first, a middle and the last block.
  for (std::size_t at : {std::size_t{20}, std::size_t{190}, data - 5, data + 10, bytes.size() / 2,
                         bytes.size() - 3}) {
    std::vector<char> damaged = bytes;
    // Flipping one bit always changes the byte, whatever it held.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    // Damage before the data, as at data - 5, must be refused at opening; damage inside it, as at
    // data + 10, shows only when its block is read.
    const bool in_data = at >= data;
    // Without this reset, the messages of two damaged blocks would add up to 2 and break the limit
    // of one.
    refusals = 0;
    expect_no_wrong_answer(damaged, !in_data);
    if (in_data) {
      EXPECT_EQ(refusals.load(), 1) << "byte " << at;
    }
  }
}

// The smallest cache the option allows, and one far smaller, which the
// threads fill many times over while they read it.
class TableFolderThreads : public ::testing::TestWithParam<std::size_t> {};

// Both folders read the same files and differ only in cache size, so a difference in answers comes
// from the small cache or the threads sharing it.
TEST_P(TableFolderThreads, SixteenThreadsOnASmallCacheGetTheTruth) {
  TableFolder small, intact;
  folder_open(small, VORN_READY_TABLES, GetParam());
  folder_open(intact, VORN_READY_TABLES, std::size_t{256} << 20);
  // More blocks than the cache holds, so that threads replace each other's.
  std::vector<TableMen> positions;
  for (const char* set : {"KRvKN", "KQvKR", "KPvKP", "KRPvK", "KBvKP"}) {
    const std::vector<TableMen> some = positions_of(set, SANITIZED ? 10007 : 1009);
    positions.insert(positions.end(), some.begin(), some.end());
  }
  std::vector<ProbeAnswer> truth;
  // Worked out before the threads start; from then on positions and truth are only read, so they
  // need no lock.
  for (const TableMen& men : positions) truth.push_back(folder_probe(intact, men));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < positions.size(); ++i) {
        // Each thread starts 977 positions after the one before and moves on by 13: thread 0 takes
        // 0, 13, 26, thread 1 takes 977, 990, 1003, wrapping at the end. They thus ask for
        // different blocks at the same time.
        const std::size_t k = (i * 13 + static_cast<std::size_t>(t) * 977) % positions.size();
        const ProbeAnswer answer = folder_probe(small, positions[k]);
        // Unlike in the damage tests, a missing answer counts as wrong, since these files are
        // whole.
        if (!answer.found || !(answer.result == truth[k].result)) ++wrong;
      }
    });
  // All threads must end before the count is read and before the folders they use are destroyed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(CacheSizes, TableFolderThreads,
                         ::testing::Values(std::size_t{16} << 20, std::size_t{256} << 10),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Shifting by 10 turns bytes into KiB, so the cases are named 16384KiB
                           // and 256KiB.
                           return std::to_string(info.param >> 10) + "KiB";
                         });

}  // namespace
