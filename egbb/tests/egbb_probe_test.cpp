// The library alone, opened as the engine opens it, answering from the
// engine's own tables of the ready folder.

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

// Lies outside -30000 to 30000, so it cannot be mistaken for a draw or a mate distance.
constexpr int NO_ANSWER = 99999;

class EgbbProbe : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, because other tests in the process leave the library on
  // another folder. A failed load skips the test body.
  void SetUp() override { ASSERT_TRUE(egbb_load(EGBB_READY_DIR)); }
};

struct KnownCase {
  const char* position;
  // A win is 30000 less the plies to mate, a loss the negation. Mate in 6 takes 2 * 6 - 1 = 11
  // plies, so 29989; a side already mated has 0 plies left and gets -30000.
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

// All three positions have five men. The expected text follows from the five kinds of man besides
// the king: 5 sets of three men, then 15 pairs on one side and 15 with one man each, which makes
// 30 of four men.
TEST_F(EgbbProbe, SetsTheFolderDoesNotHoldGiveNoAnswer) {
  // The ready folder holds the sets of up to four men.
  const char* positions[] = {
      "w Ke1 ke8 Qd1 Ra1 Bc1",  // KQRBvK
      "b Ke1 ke8 Pa2 Pb2 pg7",  // KPPvKP
      "w Ke1 ke8 Rh1 Ra1 rh8",  // KRRvKR
  };
  for (const char* position : positions) EXPECT_EQ(egbb_probe(position), NO_ANSWER) << position;
  const std::string text = egbb_describe();
  EXPECT_NE(text.find("35 sets: 5 of 3 men, 30 of 4 men, 0 of 5 men"), std::string::npos) << text;
}

TEST_F(EgbbProbe, ArgumentsThatAreNoPositionGiveNoAnswer) {
  // Valid base: white Kg1, black Ka2, white queen h1, white to move.
  struct Garbage {
    // In the order of the probe call: side, white king, black king, then three pairs of code and
    // square.
    std::array<int, 9> args;
    const char* why;
  };
  // Most rows spoil one value of the base. The pawn rows move the black king to a6 (40), away from
  // the white king, so that the pawn's rank is what is wrong. Codes 1, 7 and 13 lie just outside
  // the ranges 2 to 6 and 8 to 12.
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
  // Called directly, since the text form cannot express a side of 2 or a negative code.
  const ProbeEgbb probe = egbb_library().probe;
  for (const Garbage& g : cases) {
    const auto& a = g.args;
    EXPECT_EQ(probe(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), NO_ANSWER) << g.why;
  }
  // An empty slot's square is meaningless, whatever it holds; the men may
  // come in any slot.
  EXPECT_EQ(probe(0, 6, 8, 2, 7, 0, 999, 0, -5), 30000 - 11);
  // The queen stands in the third slot, behind two empty ones.
  EXPECT_EQ(probe(0, 6, 8, 0, 0, 0, 0, 2, 7), 30000 - 11);
}

TEST(EgbbLoad, FolderWithoutTablesAnswersNothingUntilReloaded) {
  EXPECT_FALSE(egbb_load("c:/egbb/"));
  EXPECT_NE(egbb_describe().find("no tables in c:/egbb/"), std::string::npos) << egbb_describe();
  // The failed load must also drop tables that an earlier test left loaded, or this would still
  // give 29989.
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), NO_ANSWER);
  // Goes past egbb_load, whose string argument cannot carry a null pointer.
  EXPECT_FALSE(egbb_library().load(nullptr, 1 << 20, 1));
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), NO_ANSWER);
  EXPECT_TRUE(egbb_load(EGBB_READY_DIR));
  EXPECT_TRUE(egbb_load(EGBB_READY_DIR, 0));  // a second start replaces the first; no cache given
  EXPECT_EQ(egbb_probe("w Kg1 ka2 Qh1"), 30000 - 11);
}

TEST(EgbbLoad, OnlyTheTablesInTheFolderAnswer) {
  const FolderAnswers answers = egbb_answers_from(
      "egbb_one_table", {(fs::path(EGBB_READY_DIR) / "KQvK.vtb").string()}, {"w Kg1 ka2 Qh1", "w Kg1 ka2 Rh1"});
  EXPECT_TRUE(answers.loaded);
  EXPECT_EQ(answers.values[0], 30000 - 11);
  // The ready folder has the rook set too, so an answer here would come from outside the folder of
  // links.
  EXPECT_EQ(answers.values[1], NO_ANSWER);
  EXPECT_NE(answers.text.find("1 sets: 1 of 3 men"), std::string::npos) << answers.text;
}

// Positions of many sets of three and four men that the tables answer,
// more blocks than the smallest cache holds.
std::vector<ProbeArgs> answered_positions(std::size_t count, std::uint32_t seed) {
  // Draws random arguments and keeps those the library answers, so overlapping men or touching
  // kings need no check here. Tables must be loaded first, or the loop finds nothing to keep and
  // does not end. The fixed seed gives the same draws on every run; a position may occur twice.
  std::vector<ProbeArgs> args;
  std::mt19937 random(seed);
  const int codes[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
  while (args.size() < count) {
    ProbeArgs a;
    a.side = static_cast<int>(random() % 2);
    a.white_king = static_cast<int>(random() % 64);
    a.black_king = static_cast<int>(random() % 64);
    // One or two men besides the kings, for sets of three or four men.
    const int men = 1 + static_cast<int>(random() % 2);
    for (int i = 0; i < men; ++i) {
      a.codes[i] = codes[random() % 10];
      a.squares[i] = static_cast<int>(random() % 64);
    }
    if (egbb_probe(a) != NO_ANSWER) args.push_back(a);
  }
  return args;
}

TEST(EgbbMemory, AnAnswerAskedAgainIsTheSameInWhateverOrder) {
  // The library remembers its answers by the question: a question taken for
  // another would give that one's answer. Asked forwards and then, after a
  // fresh start, backwards, each question must keep its answer.
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR, 16 << 20));
  const std::vector<ProbeArgs> args = answered_positions(VORN_SANITIZED ? 1000 : 10000, 24);
  // Choosing the questions has already probed them, so the library starts again before the forward
  // pass.
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR, 16 << 20));
  std::vector<int> forwards;
  for (const ProbeArgs& a : args) forwards.push_back(egbb_probe(a));
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR, 16 << 20));
  int differing = 0;
  // The test comes before the decrement, so the unsigned index stops cleanly: with three questions
  // k runs 2, 1, 0.
  for (std::size_t k = args.size(); k-- > 0;) differing += egbb_probe(args[k]) != forwards[k];
  // No restart here: these questions were all asked in the backward pass, so remembered answers
  // are checked as well.
  for (std::size_t k = 0; k < args.size(); ++k) differing += egbb_probe(args[k]) != forwards[k];
  EXPECT_EQ(differing, 0);
}

TEST(EgbbThreads, SixteenThreadsOnTheSmallestCacheAgreeWithOneThread) {
  ASSERT_TRUE(egbb_load(EGBB_READY_DIR, 16 << 20));
  const std::vector<ProbeArgs> args = answered_positions(VORN_SANITIZED ? 2000 : 20000, 16);
  std::vector<int> expected;
  // The reference answers are complete before a thread starts; the threads then only read them.
  for (const ProbeArgs& a : args) expected.push_back(egbb_probe(a));
  constexpr int THREADS = 16;
  // Each thread counts in its own element, so no lock is needed, and the counts are read after the
  // joins.
  std::array<int, THREADS> mismatches{};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < args.size(); ++i) {
        // Thread 0 asks 0, 7, 14 and so on while thread 1 starts at 251, so the threads want
        // different positions at the same time. As 7 shares no factor with 2000 or 20000, each
        // thread still visits every position once.
        const std::size_t k = (i * 7 + static_cast<std::size_t>(t) * 251) % args.size();
        if (egbb_probe(args[k]) != expected[k]) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(EgbbExports, OnlyTheEntryPointsAreVisible) {
  std::string command = "nm -D --defined-only " + std::string(EGBB_LIBRARY) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    std::size_t space = text.find_last_of(' ');
    // The name follows the last blank, and the length leaves out the line end: in "0 T ab" the
    // blank is at 3 and the last letter at 5, which gives 2 characters.
    names.push_back(text.substr(space + 1, text.find_last_not_of("\r\n") - space));
  }
  // A failing command that listed nothing counts as a missing nm and skips the test; if names did
  // arrive, they are still compared.
  if (pclose(pipe) != 0 && names.empty()) GTEST_SKIP() << "nm not available";
  std::sort(names.begin(), names.end());
  // The whole list is compared, so one extra visible symbol fails the test just as a missing one
  // does.
  EXPECT_EQ(names, (std::vector<std::string>{"describe_egbb_5men", "load_egbb_5men", "probe_egbb_5men"}));
}

}  // namespace
