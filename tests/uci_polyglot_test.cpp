// Whole games through Debian's polyglot adapter: the test is the xboard GUI,
// polyglot turns its commands into UCI for the real engine, and the test
// plays the other side with random legal moves until the game ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board_support.h"
#include "support/engine_process.h"
#include "support/polyglot_adapter.h"

namespace {

namespace fs = std::filesystem;

constexpr int REPLY_MS = 60000;  // one engine move, generous for sanitizer builds
constexpr int MOVE_LIMIT = 200;  // plies; a game still running then ends there

// The game as the GUI keeps it: the board, and every position key seen for
// the repetition rule.
class Game {
 public:
  Game() : board_(board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")) {
    seen_[board_->position_key] = 1;
  }

  // Plays the move when it is legal in the position; false otherwise.
  bool play(const std::string& text) {
    const Move move = legal_move(*board_, text);
    if (move == NO_MOVE) return false;
    UndoRecord undo;
    board_make_move(*board_, move, undo);
    ++seen_[board_->position_key];
    ++plies_;
    return true;
  }

  std::vector<std::string> legal_moves() {
    MoveList list;
    gen_all_legal(list, *board_);
    return texts_of(list);
  }

  // Why the game is over, or "" while it goes on.
  std::string end() {
    if (legal_moves().empty()) {
      CheckerSet checkers;
      board_collect_checkers(checkers, *board_);
      return checkers.count > 0 ? "checkmate" : "stalemate";
    }
    if (board_->halfmove_clock >= 100) return "fifty moves";
    if (seen_[board_->position_key] >= 3) return "threefold repetition";
    if (board_->total_count == 2) return "bare kings";
    if (plies_ >= MOVE_LIMIT) return "move limit";
    return "";
  }

  int plies() const { return plies_; }

 private:
  std::unique_ptr<Board> board_;
  std::map<std::uint64_t, int> seen_;
  int plies_ = 0;
};

class PolyglotGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-polyglot-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    ini_ = (dir_ / "vorn.ini").string();
    log_ = (dir_ / "polyglot.log").string();
    write_polyglot_ini(dir_, ini_, log_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string log_text() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  std::string ini_, log_;
};

// One game from "new" to its end; the engine plays White when engine_white
// (xboard's "go"), else Black (the engine answers the first usermove).
// Returns how the game ended.
std::string play_game(EngineProcess& adapter, bool engine_white, std::uint32_t seed,
                      std::vector<std::string>& lines) {
  adapter.send("new");
  adapter.send("level 0 0:02 0");
  adapter.send("post");
  Game game;
  std::mt19937 random(seed);
  bool engine_to_move = engine_white;
  auto tell_clocks = [&] {
    adapter.send("time 200");
    adapter.send("otim 200");
  };
  if (engine_white) {
    tell_clocks();
    adapter.send("go");
  }
  std::string end;
  while (end.empty()) {
    if (engine_to_move) {
      const size_t from = lines.size();
      const std::string reply = adapter.wait_for("move ", REPLY_MS, &lines);
      for (size_t i = from; i < lines.size(); ++i) EXPECT_FALSE(reports_a_fault(lines[i])) << lines[i];
      EXPECT_FALSE(reply.empty()) << "no engine move at ply " << game.plies() << "\n"
                                  << adapter.stderr_text();
      if (reply.empty()) return "no reply";
      const std::string move = reply.substr(5);
      EXPECT_TRUE(game.play(move)) << "illegal engine move " << move << " at ply " << game.plies();
      if (::testing::Test::HasFailure()) return "a fault";
    } else {
      const std::vector<std::string> legal = game.legal_moves();
      const std::string answer = legal[random() % legal.size()];
      game.play(answer);
      tell_clocks();
      adapter.send("usermove " + answer);
    }
    engine_to_move = !engine_to_move;
    end = game.end();
  }
  // The GUI tells the adapter the result, as xboard does.
  const bool white_mated = end == "checkmate" && game.plies() % 2 == 0;
  const std::string result = end == "checkmate" ? (white_mated ? "0-1" : "1-0")
                             : end == "move limit" ? "*"
                                                   : "1/2-1/2";
  adapter.send("result " + result + " {" + end + "}");
  return end + " after " + std::to_string(game.plies()) + " plies";
}

TEST_F(PolyglotGame, TheEngineFinishesGamesWithOnlyLegalMoves) {
  const std::string polyglot = find_polyglot();
  ASSERT_FALSE(polyglot.empty()) << "polyglot not found: install Debian's polyglot package "
                                    "(apt-get install polyglot)";
  // Started in the temporary folder: polyglot opens a log in its working
  // folder before it reads the ini.
  EngineProcess adapter("/bin/sh", polyglot_in_folder(polyglot, dir_, ini_));
  std::vector<std::string> lines;
  adapter.send("xboard");
  adapter.send("protover 2");
  ASSERT_EQ(adapter.wait_for("feature done=1", REPLY_MS, &lines), "feature done=1")
      << "polyglot did not start the engine";
  adapter.send("accepted usermove");

  // Two games in one session, the engine once with each colour.
  const std::string first = play_game(adapter, true, 20261223, lines);
  RecordProperty("engine_white", first);
  ASSERT_FALSE(HasFailure()) << first;
  const std::string second = play_game(adapter, false, 7, lines);
  RecordProperty("engine_black", second);
  ASSERT_FALSE(HasFailure()) << second;

  adapter.send("quit");
  for (const std::string& line : adapter.read_all(REPLY_MS)) EXPECT_FALSE(reports_a_fault(line)) << line;
  EXPECT_EQ(adapter.wait_exit(REPLY_MS), 0);

  // The adapter's log holds the engine's side of the talk as well, and how
  // the engine ended.
  const std::string log = log_text();
  std::istringstream lines_of_log(log);
  for (std::string line; std::getline(lines_of_log, line);) {
    if (line.find("Engine->Adapter") == std::string::npos && line.find("POLYGLOT") == std::string::npos)
      continue;
    EXPECT_FALSE(reports_a_fault(line)) << line;
  }
  EXPECT_NE(log.find("Child exited with status 0"), std::string::npos);
}

}  // namespace
