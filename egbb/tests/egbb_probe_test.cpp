// The library alone, opened as the engine opens it, against Gaviota's own
// probe.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "egbb_library.h"

namespace fs = std::filesystem;

namespace {

constexpr int NO_ANSWER = 99999;

std::string square_name(int square) {
  return {static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
}

// Legal-looking three-men positions from every installed table, both sides
// to move, either colour holding the extra man. Some leave the side not to
// move in check, which Gaviota forbids.
std::vector<std::string> sample_positions(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> any_square(0, 63);
  const std::string men = "QRBNP";
  std::vector<std::string> positions;
  while (static_cast<int>(positions.size()) < count) {
    int white_king = any_square(random), black_king = any_square(random),
        square = any_square(random);
    char man = men[random() % men.size()];
    bool white_man = random() % 2 == 0;
    bool adjacent = std::abs(white_king % 8 - black_king % 8) <= 1 &&
                    std::abs(white_king / 8 - black_king / 8) <= 1;
    if (adjacent || square == white_king || square == black_king) continue;
    if (man == 'P' && (square < 8 || square >= 56)) continue;
    std::string text = random() % 2 ? "w" : "b";
    text += " K" + square_name(white_king) + " k" + square_name(black_king) + " ";
    text += white_man ? man : static_cast<char>(man - 'A' + 'a');
    text += square_name(square);
    positions.push_back(text);
  }
  return positions;
}

class EgbbProbe : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(egbb_load(EGBB_READY_DIR)); }
};

struct KnownCase {
  const char* position;
  int value;  // for the side to move
  const char* why;
};

TEST_F(EgbbProbe, KnownPositionsAnswerWithTheirMateDistance) {
  const KnownCase cases[] = {
      {"w Kg1 ka2 Qh1", 30000 - 11, "KQK, white mates in 6"},
      {"b Ke1 kg2 Qh1", 0, "KQK, but black takes the queen"},
      {"w Kb6 ka8 Qh7", 30000 - 1, "Qb7 mates at once"},
      {"b Kb6 ka8 Qb7", -30000, "black is mated"},
      {"b Kb6 ka8 Qc7", 0, "stalemate"},
      {"w Kb6 ka8 Qb7", NO_ANSWER, "black is in check with white to move"},
      {"b Ka2 kg1 qh1", 30000 - 11, "the KQK win with the colours swapped"},
      {"w Ka2 kg1 qh1", -(30000 - 14), "and the loser to move"},
      {"w Ke1 ke8 Pe2", 30000 - 43, "KPK, the king is in time"},
      {"b Ke1 ke8 Pe2", 0, "KPK, black takes the opposition"},
      {"w Ke1 ke8 Be2", 0, "a bishop cannot mate"},
      {"b Ke1 ke8 nd4", 0, "nor can a knight"},
  };
  for (const KnownCase& known : cases)
    EXPECT_EQ(egbb_probe(known.position), known.value) << known.position << ": " << known.why;
}

TEST_F(EgbbProbe, SampleOfEveryTableMatchesGaviota) {
  std::vector<std::string> positions = sample_positions(3000, 8);
  std::vector<int> expected = gaviota_answers(positions);
  int wins = 0, losses = 0, draws = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    ASSERT_EQ(egbb_probe(positions[i]), expected[i]) << positions[i];
    wins += expected[i] > 0 && expected[i] != NO_ANSWER;
    losses += expected[i] < 0;
    draws += expected[i] == 0;
  }
  // The sample reaches every kind of answer.
  EXPECT_GT(wins, 100);
  EXPECT_GT(losses, 100);
  EXPECT_GT(draws, 100);
}

TEST_F(EgbbProbe, TablesNotInstalledGiveNoAnswer) {
  const char* positions[] = {
      "w Ke1 ke8 Qd1 Ra1",        // KQRK
      "b Ke1 ke8 Rh1 rh8",        // KRKR
      "w Ke1 ke8 Pe2 pe7",        // KPKP
      "w Ke1 ke8 Qd1 Ra1 Bc1",    // KQRBK
      "b Ke1 ke8 Pa2 Pb2 pg7",    // KPPKP
  };
  for (const char* position : positions) EXPECT_EQ(egbb_probe(position), NO_ANSWER) << position;
}

TEST_F(EgbbProbe, ArgumentsThatAreNoPositionGiveNoAnswer) {
  // Valid base: white Kg1, black Ka2, white queen h1, white to move.
  struct Garbage {
    std::array<int, 9> args;
    const char* why;
  };
  const Garbage cases[] = {
      {{2, 6, 8, 2, 7, 0, 0, 0, 0}, "side 2"},
      {{-1, 6, 8, 2, 7, 0, 0, 0, 0}, "side -1"},
      {{0, 64, 8, 2, 7, 0, 0, 0, 0}, "white king off the board"},
      {{0, 6, -1, 2, 7, 0, 0, 0, 0}, "black king off the board"},
      {{0, 6, 8, 2, 64, 0, 0, 0, 0}, "queen off the board"},
      {{0, 6, 8, 2, -100000, 0, 0, 0, 0}, "queen far off the board"},
      {{0, 6, 8, 1, 7, 0, 0, 0, 0}, "code 1"},
      {{0, 6, 8, 7, 7, 0, 0, 0, 0}, "code 7"},
      {{0, 6, 8, 13, 7, 0, 0, 0, 0}, "code 13"},
      {{0, 6, 8, -2, 7, 0, 0, 0, 0}, "negative code"},
      {{0, 6, 8, 2, 7, 3, 7, 0, 0}, "two men on h1"},
      {{0, 6, 8, 2, 6, 0, 0, 0, 0}, "queen on the king's square"},
      {{0, 6, 6, 2, 7, 0, 0, 0, 0}, "both kings on g1"},
      {{0, 6, 15, 2, 7, 0, 0, 0, 0}, "kings side by side"},
      {{0, 6, 40, 6, 3, 0, 0, 0, 0}, "white pawn on the first rank"},
      {{0, 6, 40, 12, 60, 0, 0, 0, 0}, "black pawn on the last rank"},
      {{0, 6, 40, 6, 60, 0, 0, 0, 0}, "white pawn on the last rank"},
  };
  const ProbeEgbb probe = egbb_library().probe;
  for (const Garbage& g : cases) {
    const auto& a = g.args;
    EXPECT_EQ(probe(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), NO_ANSWER) << g.why;
  }
  // An empty slot's square is meaningless, whatever it holds; the men may
  // come in any slot.
  EXPECT_EQ(probe(0, 6, 8, 2, 7, 0, 999, 0, -5), 30000 - 11);
  EXPECT_EQ(probe(0, 6, 8, 0, 0, 0, 0, 2, 7), 30000 - 11);
}

TEST(EgbbLoad, FolderWithoutTablesAnswersNothingUntilReloaded) {
  EXPECT_FALSE(egbb_load("c:/egbb/"));
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), NO_ANSWER);
  EXPECT_FALSE(egbb_library().load(nullptr, 1 << 20, 1));
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), NO_ANSWER);
  EXPECT_TRUE(egbb_load(EGBB_READY_DIR));
  EXPECT_TRUE(egbb_load(EGBB_READY_DIR, 0));  // a second start replaces the first; no cache given
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), 30000 - 11);
}

TEST(EgbbLoad, OnlyTheTablesInTheFolderAnswer) {
  fs::path folder = fs::temp_directory_path() / ("egbb_one_table_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::create_symlink(fs::path(EGBB_INSTALLED_TABLES) / "kqk.gtb.cp4", folder / "kqk.gtb.cp4");
  bool loaded = egbb_load(folder.string() + "/");
  int queen = egbb_probe("w Kg1 ka2 Qh1");
  int rook = egbb_probe("w Kg1 ka2 Rh1");
  fs::remove_all(folder);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(queen, 30000 - 11);
  EXPECT_EQ(rook, NO_ANSWER);
}

TEST(EgbbLoad, EveryCompressionSchemeAndTheInstalledTreeGiveTheSameAnswers) {
  fs::path tree = fs::path(EGBB_INSTALLED_TABLES).parent_path();
  std::vector<std::string> positions = sample_positions(300, 5);
  std::vector<int> expected = gaviota_answers(positions);
  std::vector<fs::path> folders = {tree};
  for (const char* scheme : {"gtb1", "gtb2", "gtb3", "gtb4"})
    if (fs::is_directory(tree / scheme)) folders.push_back(tree / scheme);
  if (folders.size() == 1) GTEST_SKIP() << "no scheme folders under " << tree;
  for (const fs::path& folder : folders) {
    ASSERT_TRUE(egbb_load(folder.string())) << folder;  // without a closing slash, too
    for (std::size_t i = 0; i < positions.size(); ++i)
      ASSERT_EQ(egbb_probe(positions[i]), expected[i]) << folder << ": " << positions[i];
  }
}

TEST(EgbbThreads, SixteenThreadsProbingAtOnceGetGaviotasAnswers) {
  // Unserialised, Gaviota's probe gives a few hundred wrong answers in a run
  // like this one.
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR));
  std::vector<std::string> positions = sample_positions(4000, 16);
  std::vector<int> expected = gaviota_answers(positions);
  std::vector<ProbeArgs> args;
  for (const std::string& position : positions) args.push_back(probe_args(position));
  constexpr int THREADS = 16;
  std::array<int, THREADS> mismatches{};
  std::array<std::string, THREADS> first_mismatch;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < args.size(); ++i) {
          std::size_t k = (i * 7 + static_cast<std::size_t>(t) * 251) % args.size();
          int value = egbb_probe(args[k]);
          if (value != expected[k] && mismatches[t]++ == 0)
            first_mismatch[t] = positions[k] + " gave " + std::to_string(value);
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t << ": " << first_mismatch[t];
}

TEST(EgbbExports, OnlyTheTwoEntryPointsAreVisible) {
  std::string command = "nm -D --defined-only " + std::string(EGBB_LIBRARY) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    std::size_t space = text.find_last_of(' ');
    names.push_back(text.substr(space + 1, text.find_last_not_of("\r\n") - space));
  }
  if (pclose(pipe) != 0 && names.empty()) GTEST_SKIP() << "nm not available";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"load_egbb_5men", "probe_egbb_5men"}));
}

}  // namespace
