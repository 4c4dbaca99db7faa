// The go command as a GUI sees it, through the real binary over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bookless_engine.h"
#include "support/engine_process.h"
#include "support/uci_text.h"

namespace {

using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

using Engine = BooklessEngine;

// Nothing starting with "bestmove" for the given time.
bool quiet_for(EngineProcess& process, int ms, std::vector<std::string>& seen) {
  return process.wait_for("bestmove", ms, &seen).empty();
}

TEST(GoProtocol, DepthFiveReportsEveryIterationInOrder) {
  Engine engine;
  std::vector<std::string> seen;
  engine.process.send("go depth 5");
  std::string best = engine.process.wait_for("bestmove", 30000, &seen);
  ASSERT_FALSE(best.empty());

  std::vector<std::string> words = words_of(best);
  ASSERT_TRUE(words.size() == 2 || (words.size() == 4 && words[2] == "ponder")) << best;
  EXPECT_TRUE(START_MOVES.count(words[1])) << best;

  // info depth d, its multipv lines, its summary; then time, hashfull, bestmove.
  int announced = 0, summarised = 0, multipv_lines = 0;
  for (const std::string& line : seen) {
    std::vector<std::string> w = words_of(line);
    if (starts_with(line, "info depth ")) {
      int depth = std::stoi(w[2]);
      if (w.size() == 3) {
        EXPECT_EQ(depth, announced + 1) << line;
        EXPECT_EQ(summarised, announced) << line;
        announced = depth;
      } else {
        ASSERT_GE(w.size(), 11u) << line;
        EXPECT_EQ(w[3], "seldepth");
        EXPECT_EQ(w[5], "time");
        EXPECT_EQ(w[7], "nodes");
        EXPECT_EQ(w[9], "nps");
        EXPECT_EQ(depth, announced) << line;
        summarised = depth;
      }
    } else if (starts_with(line, "info multipv ")) {
      ++multipv_lines;
      EXPECT_EQ(std::stoi(field(line, "depth")), announced) << line;
      EXPECT_EQ(field(line, "multipv"), "1");
      EXPECT_FALSE(field(line, "pv").empty()) << line;
      EXPECT_TRUE(field(line, "score") == "cp" || field(line, "score") == "mate") << line;
    }
  }
  EXPECT_EQ(announced, 5);
  EXPECT_EQ(summarised, 5);
  EXPECT_GE(multipv_lines, 5);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(starts_with(seen[seen.size() - 3], "info time ")) << seen[seen.size() - 3];
  EXPECT_NE(seen[seen.size() - 3].find(" cpuload "), std::string::npos);
  EXPECT_TRUE(starts_with(seen[seen.size() - 2], "info hashfull ")) << seen[seen.size() - 2];
  // The first move of the last principal variation is the move played.
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    if (starts_with(*it, "info multipv ")) {
      EXPECT_EQ(field(*it, "pv"), words[1]);
      break;
    }
  }
}

TEST(GoProtocol, MoveTimeIsKept) {
  Engine engine;
  auto start = Clock::now();
  engine.process.send("go movetime 1000");
  std::string best = engine.process.wait_for("bestmove", 5000);
  long long took = elapsed_ms(start);
  ASSERT_FALSE(best.empty());
  EXPECT_TRUE(START_MOVES.count(words_of(best)[1])) << best;
  EXPECT_LE(took, 1500);
}

TEST(GoProtocol, LowClockStillAnswersAtOnce) {
  // A tenth of a second left: the engine must not lose on time.
  Engine engine;
  auto start = Clock::now();
  engine.process.send("position startpos moves e2e4 e7e5");
  engine.process.send("go wtime 100 btime 100 winc 0 binc 0");
  std::string best = engine.process.wait_for("bestmove", 5000);
  EXPECT_FALSE(best.empty());
  EXPECT_LE(elapsed_ms(start), 300);
}

TEST(GoProtocol, InfiniteWaitsForStop) {
  Engine engine;
  std::vector<std::string> seen;
  engine.process.send("go infinite");
  EXPECT_TRUE(quiet_for(engine.process, 600, seen));
  auto start = Clock::now();
  engine.process.send("stop");
  std::string best = engine.process.wait_for("bestmove", 2000, &seen);
  ASSERT_FALSE(best.empty());
  EXPECT_LE(elapsed_ms(start), 500);
  EXPECT_TRUE(START_MOVES.count(words_of(best)[1])) << best;
  // The report comes once: a second stop answers nothing.
  engine.process.send("stop");
  engine.process.send("isready");
  seen.clear();
  EXPECT_EQ(engine.process.wait_for("readyok", 2000, &seen), "readyok");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(GoProtocol, PonderhitTurnsThePonderSearchIntoATimedOne) {
  Engine engine;
  std::vector<std::string> seen;
  engine.process.send("position startpos moves e2e4");
  // Black: 3 s left gives a soft limit of about 0.06 s and a hard one of 0.925 s.
  engine.process.send("go ponder wtime 3000 btime 3000");
  EXPECT_TRUE(quiet_for(engine.process, 1200, seen));
  auto start = Clock::now();
  engine.process.send("ponderhit");
  std::string best = engine.process.wait_for("bestmove", 3000, &seen);
  ASSERT_FALSE(best.empty());
  EXPECT_LE(elapsed_ms(start), 500);
}

TEST(GoProtocol, IsreadyDuringASearchDoesNotStopIt) {
  Engine engine;
  std::vector<std::string> seen;
  engine.process.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  engine.process.send("isready");
  EXPECT_EQ(engine.process.wait_for("readyok", 2000, &seen), "readyok");
  // Commands that need an idle engine are dropped meanwhile.
  engine.process.send("position startpos moves e2e4");
  engine.process.send("go depth 1");
  EXPECT_TRUE(quiet_for(engine.process, 400, seen));
  for (const std::string& line : seen) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
  engine.process.send("stop");
  std::string best = engine.process.wait_for("bestmove", 2000);
  ASSERT_FALSE(best.empty());
  // Still the start position: a white move.
  EXPECT_TRUE(START_MOVES.count(words_of(best)[1])) << best;
}

TEST(GoProtocol, QuitDuringASearchExitsWithoutABestmove) {
  Engine engine({"setoption name Number of Threads value 3"});
  engine.process.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine.process.send("quit");
  EXPECT_EQ(engine.process.wait_exit(3000), 0);
  for (const std::string& line : engine.process.read_all(1000))
    EXPECT_FALSE(starts_with(line, "bestmove")) << line;
}

TEST(GoProtocol, ThreeLinesPerDepthInValueOrder) {
  Engine engine({"setoption name MultiPV value 3"});
  std::vector<std::string> seen;
  engine.process.send("go depth 5");
  ASSERT_FALSE(engine.process.wait_for("bestmove", 30000, &seen).empty());

  // The display is printed whole: lines 1, 2, 3 in a row, best first.
  std::set<int> complete_depths;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!starts_with(seen[i], "info multipv 1 ")) continue;
    ASSERT_LT(i + 2, seen.size());
    ASSERT_TRUE(starts_with(seen[i + 1], "info multipv 2 ")) << seen[i + 1];
    ASSERT_TRUE(starts_with(seen[i + 2], "info multipv 3 ")) << seen[i + 2];
    int value[3], depth[3];
    std::set<std::string> first_moves;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(field(seen[i + k], "score"), "cp") << seen[i + k];
      value[k] = std::stoi(words_of(seen[i + k])[9]);
      depth[k] = std::stoi(field(seen[i + k], "depth"));
      first_moves.insert(field(seen[i + k], "pv"));
    }
    // Lines of the previous depth stay shown until their turn comes; the
    // lines of one depth are in value order with three different moves.
    if (depth[0] == depth[1] && depth[1] == depth[2]) {
      EXPECT_GE(value[0], value[1]) << seen[i];
      EXPECT_GE(value[1], value[2]) << seen[i];
      EXPECT_EQ(first_moves.size(), 3u) << seen[i];
      complete_depths.insert(depth[0]);
    }
    EXPECT_GE(depth[0], depth[1]) << seen[i];
    EXPECT_GE(depth[0], depth[2]) << seen[i];
  }
  for (int d = 1; d <= 5; ++d) EXPECT_TRUE(complete_depths.count(d)) << d;
}

// The move played and its ponder move are the first two moves of the last
// "info multipv 1" line, at every MultiPV. The positions are ones where a
// later line ends an iteration above the line searched first.
TEST(GoProtocol, TheMovePlayedIsTheBestLineShown) {
  const struct {
    const char* position;
    const char* multipv;
    const char* threads;
    const char* go;
  } cases[] = {
      {"startpos", "3", "1", "go depth 10"},
      {"startpos", "2", "1", "go depth 9"},
      {"fen r3r3/5pk1/p2q1n1p/bp1p1Qp1/2pP4/P3P1N1/1P3PPP/R1B2RK1 w - - 1 24", "3", "1", "go depth 9"},
      {"fen 8/1k1K1p2/5P2/1p3P2/p7/P4b2/1P1B4/8 w - - 56 73", "5", "1", "go depth 10"},
      {"startpos moves e2e4 c7c5", "3", "3", "go depth 8"},
      // Stopped at once: the report may come before the first iteration was shown.
      {"startpos moves d2d4", "5", "1", "go infinite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.position) + ", MultiPV " + c.multipv + ", threads " + c.threads);
    Engine engine({std::string("setoption name MultiPV value ") + c.multipv,
                   std::string("setoption name Number of Threads value ") + c.threads});
    std::vector<std::string> seen;
    engine.process.send(std::string("position ") + c.position);
    engine.process.send(c.go);
    if (std::string(c.go) == "go infinite") engine.process.send("stop");
    const std::string best = engine.process.wait_for("bestmove", 60000, &seen);
    ASSERT_FALSE(best.empty());
    auto shown = std::find_if(seen.rbegin(), seen.rend(),
                              [](const std::string& line) { return starts_with(line, "info multipv 1 "); });
    ASSERT_NE(shown, seen.rend());
    const std::string pv = shown->substr(shown->find(" pv ") + 4);
    const std::vector<std::string> line = words_of(pv);
    const std::vector<std::string> played = words_of(best);
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[1], line[0]) << *shown;
    if (line.size() >= 2) {
      ASSERT_EQ(played.size(), 4u) << best;
      EXPECT_EQ(played[3], line[1]) << *shown;
    } else {
      EXPECT_EQ(played.size(), 2u) << best;
    }
  }
}

TEST(GoProtocol, SeveralThreadsSearchAndStop) {
  for (const char* threads : {"4", "16"}) {
    Engine engine({std::string("setoption name Number of Threads value ") + threads});
    std::vector<std::string> seen;
    engine.process.send("go depth 6");
    std::string best = engine.process.wait_for("bestmove", 30000, &seen);
    ASSERT_FALSE(best.empty()) << threads;
    EXPECT_TRUE(START_MOVES.count(words_of(best)[1])) << best;

    engine.process.send("position startpos moves d2d4");
    engine.process.send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.process.send("stop");
    best = engine.process.wait_for("bestmove", 3000);
    ASSERT_FALSE(best.empty()) << threads;
    engine.process.send("quit");
    EXPECT_EQ(engine.process.wait_exit(3000), 0);
  }
}

TEST(GoProtocol, CommandsRightBehindAStopFindTheWorkersParked) {
  // "bestmove" goes out while the workers may still be on their way to
  // park; a command sent in the same breath as "stop" must still meet idle
  // workers, and no line of the stopped search may follow its "bestmove".
  struct Case {
    const char* name;
    std::vector<std::string> after_stop;
    const char* answer;  // how the first line after "bestmove" starts
  };
  const Case cases[] = {
      {"a new search", {"position startpos moves e2e4 e7e5", "go depth 4"}, "info "},
      {"a new table size", {"setoption name Hash value 32", "isready"}, "readyok"},
      {"a new game", {"ucinewgame", "position startpos", "isready"}, "readyok"},
      {"another thread count", {"setoption name Number of Threads value 3", "isready"}, "readyok"},
  };
  Engine engine({"setoption name Number of Threads value 16"});
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      engine.process.send("setoption name Number of Threads value 16");
      engine.process.send("position startpos moves d2d4");
      engine.process.send("go infinite");
      std::this_thread::sleep_for(std::chrono::milliseconds(50 + 40 * round));
      engine.process.send("stop");
      for (const std::string& line : c.after_stop) engine.process.send(line);
      ASSERT_FALSE(engine.process.wait_for("bestmove", 10000).empty());
      std::string next;
      ASSERT_TRUE(engine.process.read_line(next, 30000));
      if (std::string(c.answer) == "readyok") {
        EXPECT_EQ(next, "readyok");
        continue;
      }
      // The new search's first line: its depth 1 from thread 0 or a worker.
      EXPECT_TRUE(starts_with(next, "info depth 1") || starts_with(next, "info multipv 1 depth 1 "))
          << next;
      ASSERT_FALSE(engine.process.wait_for("bestmove", 30000).empty());
    }
  }
  // And "quit" right behind "stop" ends the process cleanly.
  engine.process.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  engine.process.send("stop");
  engine.process.send("quit");
  EXPECT_EQ(engine.process.wait_exit(10000), 0);
  EXPECT_EQ(engine.process.stderr_text(), "");
}

TEST(GoProtocol, EverySpeedShownIsTheNodesOverTheTimeOfItsLine) {
  // With several threads the speed must count every thread's nodes as they
  // are now, in the once-a-second lines, the depth summaries and the final
  // report alike. The line's own figures are compared, so load is no matter;
  // the tolerance covers the rounding of the time to milliseconds.
  Engine engine({"setoption name Number of Threads value 4"});
  std::vector<std::string> seen;
  engine.process.send("go movetime 3000");
  ASSERT_FALSE(engine.process.wait_for("bestmove", 30000, &seen).empty());
  int time_lines = 0, depth_lines = 0;
  for (const std::string& line : seen) {
    const std::string nps = field(line, "nps");
    if (nps.empty()) continue;
    (starts_with(line, "info time ") ? time_lines : depth_lines) += 1;
    const double time = std::stod(field(line, "time"));
    if (time < 10) continue;
    const double rate = std::stod(field(line, "nodes")) * 1000.0 / time;
    EXPECT_NEAR(std::stod(nps), rate, 0.2 * rate) << line;
  }
  // A progress line after a second and the final one; every iteration's summary.
  EXPECT_GE(time_lines, 2);
  EXPECT_GE(depth_lines, 5);
}

TEST(GoProtocol, NoLegalMoveAnswersTheNullMove) {
  // Checkmate, and stalemate held by "infinite" until "stop".
  Engine engine;
  engine.process.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  engine.process.send("go depth 3");
  EXPECT_EQ(engine.process.wait_for("bestmove", 3000), "bestmove 0000");
  std::vector<std::string> seen;
  engine.process.send("position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1");
  engine.process.send("go infinite");
  EXPECT_TRUE(quiet_for(engine.process, 300, seen));
  engine.process.send("stop");
  EXPECT_EQ(engine.process.wait_for("bestmove", 2000), "bestmove 0000");
}

TEST(GoProtocol, NoLegalMoveSaysMateOrStalemateBeforeTheNullMove) {
  constexpr const char* MATED = "info depth 0 score mate 0";
  constexpr const char* STALEMATE = "info depth 0 score cp 0";
  struct Root {
    const char* position;
    const char* score;
  };
  const Root roots[] = {
      {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", MATED},
      {"position fen 6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", MATED},
      {"position startpos moves f2f3 e7e5 g2g4 d8h4", MATED},
      {"position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1", STALEMATE},
      {"position fen k7/P7/1K6/8/8/8/8/8 b - - 0 1", STALEMATE},
      {"position fen 7k/8/8/8/8/1q6/8/K7 w - - 0 1", STALEMATE},
  };
  struct Search {
    const char* go;
    const char* release;  // what sends the held report; empty when not held
  };
  const Search searches[] = {
      {"go depth 3", ""},
      {"go wtime 5000 btime 5000 winc 100 binc 100", ""},
      {"go infinite", "stop"},
      {"go ponder wtime 5000 btime 5000", "stop"},
      {"go ponder wtime 5000 btime 5000", "ponderhit"},
  };
  const char* settings[] = {"setoption name MultiPV value 1", "setoption name MultiPV value 3",
                            "setoption name UCI_LimitStrength value true"};
  for (const char* setting : settings) {
    Engine engine({setting});
    for (const Root& root : roots) {
      for (const Search& search : searches) {
        SCOPED_TRACE(std::string(setting) + " / " + root.position + " / " + search.go);
        engine.process.send(root.position);
        engine.process.send(search.go);
        std::vector<std::string> seen;
        if (search.release[0] != '\0') {
          // The score comes at once; the null move waits for the release.
          EXPECT_EQ(engine.process.wait_for("info depth 0 ", 5000, &seen), root.score);
          engine.process.send("isready");
          ASSERT_EQ(engine.process.wait_for("readyok", 5000, &seen), "readyok");
          engine.process.send(search.release);
        }
        ASSERT_EQ(engine.process.wait_for("bestmove", 5000, &seen), "bestmove 0000");
        std::vector<std::string> scores;
        for (const std::string& line : seen)
          if (line.find(" score ") != std::string::npos) scores.push_back(line);
        EXPECT_EQ(scores, std::vector<std::string>{root.score});
      }
    }
  }
}

TEST(GoProtocol, SingleReplyIsSearchedToDepthFour) {
  Engine engine;
  std::vector<std::string> seen;
  // Black in check from the queen with one way out.
  engine.process.send("position fen k7/8/1KQ5/8/8/8/8/8 b - - 0 1");
  engine.process.send("go depth 12");
  std::string best = engine.process.wait_for("bestmove", 10000, &seen);
  EXPECT_EQ(words_of(best)[1], "a8b8") << best;
  int deepest = 0;
  for (const std::string& line : seen)
    if (starts_with(line, "info depth ")) deepest = std::max(deepest, std::stoi(words_of(line)[2]));
  EXPECT_EQ(deepest, 4);
}

}  // namespace
