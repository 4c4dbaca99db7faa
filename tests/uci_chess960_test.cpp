// Chess960 through the real binary: the option, castling in the position
// command and in the engine's answers, games played back move by move over
// pipes and through the polyglot adapter, and the book left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "support/book_file.h"
#include "support/engine_process.h"
#include "support/polyglot_adapter.h"

namespace {

constexpr int TIMEOUT_MS = 60000;

std::unique_ptr<Board> chess960_board(const std::string& fen) {
  static const bool ready = [] {
    tables_init();
    return true;
  }();
  (void)ready;
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen.c_str(), true);
  return board;
}

// The legal move with this text in Chess960 notation; NO_MOVE when none.
Move legal_move(Board& board, const std::string& text) {
  MoveList list;
  gen_all_legal(list, board);
  for (std::int32_t i = 0; i < list.size; ++i) {
    char buffer[8];
    move_to_text(board, list.moves[i], buffer, sizeof buffer);
    if (text == buffer) return list.moves[i];
  }
  return NO_MOVE;
}

// Plays the texts; false at the first one that is not legal.
bool play_legal(Board& board, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const Move move = legal_move(board, text);
    if (move == NO_MOVE) return false;
    UndoRecord undo;
    board_make_move(board, move, undo);
  }
  return true;
}

std::vector<std::string> words_after(const std::string& line, const std::string& key) {
  std::vector<std::string> words;
  const std::size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return words;
  std::istringstream in(line.substr(at + key.size() + 2));
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

void start_chess960(EngineProcess& engine) {
  engine.send("setoption name UCI_Chess960 value true");
  engine.send("ucinewgame");
  engine.send("isready");
  ASSERT_EQ(engine.wait_for("readyok", TIMEOUT_MS), "readyok");
}

// Runs the go command; the bestmove text (empty on timeout), every line seen
// and the ponder move, if any.
std::string go(EngineProcess& engine, const std::string& command, std::vector<std::string>& seen,
               std::string* ponder = nullptr) {
  seen.clear();
  engine.send(command);
  const std::string line = engine.wait_for("bestmove", TIMEOUT_MS, &seen);
  std::istringstream in(line);
  std::string word, move, keyword, reply;
  in >> word >> move >> keyword >> reply;
  if (ponder) *ponder = keyword == "ponder" ? reply : "";
  return move;
}

// Every pv the engine printed plays legally from the position.
void expect_legal_pvs(const std::string& fen, const std::vector<std::string>& played,
                      const std::vector<std::string>& seen) {
  for (const std::string& line : seen) {
    const std::vector<std::string> pv = words_after(line, "pv");
    if (pv.empty()) continue;
    auto board = chess960_board(fen);
    ASSERT_TRUE(play_legal(*board, played));
    EXPECT_TRUE(play_legal(*board, pv)) << line;
  }
}

namespace fs = std::filesystem;

// An xboard move text as polyglot writes it for Chess960: castling as O-O or
// O-O-O (with a check sign perhaps), everything else in coordinates.
Move xboard_move(Board& board, std::string text) {
  while (!text.empty() && (text.back() == '+' || text.back() == '#')) text.pop_back();
  if (text != "O-O" && text != "O-O-O") return legal_move(board, text);
  MoveList list;
  gen_all_legal(list, board);
  const std::int32_t file = text == "O-O" ? cell_file(SQ_G1) : cell_file(SQ_C1);
  for (std::int32_t i = 0; i < list.size; ++i)
    if (move_is_castle(list.moves[i]) && cell_file(move_to(list.moves[i])) == file) return list.moves[i];
  return NO_MOVE;
}

// The same move as the GUI sends it.
std::string xboard_text(const Board& board, Move move) {
  if (move_is_castle(move)) return cell_file(move_to(move)) == cell_file(SQ_G1) ? "O-O" : "O-O-O";
  char buffer[8];
  move_to_text(board, move, buffer, sizeof buffer);
  return buffer;
}

class Chess960Polyglot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-polyglot-960-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    ini_ = (dir_ / "vorn.ini").string();
    log_ = (dir_ / "polyglot.log").string();
    write_polyglot_ini(dir_, ini_, log_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts a Chess960 game from the position with the engine to move.
  void start(EngineProcess& adapter, const std::string& fen, std::vector<std::string>& lines) {
    adapter.send("xboard");
    adapter.send("protover 2");
    ASSERT_EQ(adapter.wait_for("feature done=1", TIMEOUT_MS, &lines), "feature done=1")
        << "polyglot did not start the engine";
    adapter.send("accepted usermove");
    adapter.send("new");
    adapter.send("variant fischerandom");
    adapter.send("setboard " + fen);
    adapter.send("sd 3");
    adapter.send("go");
  }

  // The adapter's log: the option was set and nothing went wrong.
  void check_log() {
    std::ifstream in(log_);
    bool option_set = false;
    for (std::string line; std::getline(in, line);) {
      option_set |= line.find("Adapter->Engine: setoption name UCI_Chess960 value true") != std::string::npos;
      if (line.find("Engine->Adapter") == std::string::npos && line.find("POLYGLOT") == std::string::npos)
        continue;
      EXPECT_FALSE(reports_a_fault(line)) << line;
    }
    EXPECT_TRUE(option_set);
  }

  fs::path dir_;
  std::string ini_, log_;
};

}  // namespace

TEST_F(Chess960Polyglot, EngineCastlesThroughTheAdapter) {
  const std::string polyglot = find_polyglot();
  ASSERT_FALSE(polyglot.empty()) << "polyglot not found: install Debian's polyglot package";
  EngineProcess adapter("/bin/sh", polyglot_in_folder(polyglot, dir_, ini_));
  std::vector<std::string> lines;
  start(adapter, "4rkr1/4p1p1/8/8/8/1B6/6PP/6KR w H - 0 1", lines);
  const std::string reply = adapter.wait_for("move ", TIMEOUT_MS, &lines);
  EXPECT_EQ(reply, "move O-O#");
  adapter.send("quit");
  EXPECT_EQ(adapter.wait_exit(TIMEOUT_MS), 0);
  check_log();
}

TEST_F(Chess960Polyglot, GameWithOnlyLegalMoves) {
  const std::string polyglot = find_polyglot();
  ASSERT_FALSE(polyglot.empty()) << "polyglot not found: install Debian's polyglot package";
  // Bishops, knights and queens are off the back rank: both sides may castle
  // at once, either way.
  const std::string fen = "rk2r3/pppbnppp/3pqn2/4p3/4P3/3PQN2/PPPBNPPP/RK2R3 w EAea - 0 1";
  EngineProcess adapter("/bin/sh", polyglot_in_folder(polyglot, dir_, ini_));
  std::vector<std::string> lines;
  start(adapter, fen, lines);

  auto board = chess960_board(fen);
  std::map<std::uint64_t, int> seen{{board->position_key, 1}};
  std::mt19937 random(20261223);
  int plies = 0, castles = 0;
  auto play = [&](Move move) {
    castles += move_is_castle(move);
    UndoRecord undo;
    board_make_move(*board, move, undo);
    ++plies;
    return ++seen[board->position_key] >= 3 || board->halfmove_clock >= 100;
  };
  auto over = [&] {
    MoveList list;
    gen_all_legal(list, *board);
    return list.size == 0 || board->total_count == 2 || plies >= 160;
  };
  bool drawn = false;
  while (!drawn && !over()) {
    const std::size_t from = lines.size();
    const std::string reply = adapter.wait_for("move ", TIMEOUT_MS, &lines);
    for (std::size_t i = from; i < lines.size(); ++i) EXPECT_FALSE(reports_a_fault(lines[i])) << lines[i];
    ASSERT_FALSE(reply.empty()) << "no engine move at ply " << plies;
    const Move move = xboard_move(*board, reply.substr(5));
    ASSERT_NE(move, NO_MOVE) << "illegal engine move " << reply << " at ply " << plies;
    drawn = play(move);
    if (drawn || over()) break;

    // The GUI's side castles whenever it may, and plays at random otherwise.
    MoveList list;
    gen_all_legal(list, *board);
    Move answer = list.moves[random() % static_cast<unsigned>(list.size)];
    for (std::int32_t i = 0; i < list.size; ++i)
      if (move_is_castle(list.moves[i])) answer = list.moves[i];
    const std::string text = xboard_text(*board, answer);
    drawn = play(answer);
    adapter.send("usermove " + text);
  }
  EXPECT_GE(plies, 10);
  EXPECT_GE(castles, 1);
  adapter.send("quit");
  for (const std::string& line : adapter.read_all(TIMEOUT_MS)) EXPECT_FALSE(reports_a_fault(line)) << line;
  EXPECT_EQ(adapter.wait_exit(TIMEOUT_MS), 0);
  check_log();
}

TEST(UciChess960, DeepSearchAnswersALegalMove) {
  const std::string fen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
  EngineProcess engine(VORN_BINARY);
  start_chess960(engine);
  engine.send("position fen " + fen);
  std::vector<std::string> seen;
  const std::string best = go(engine, "go depth 8", seen);
  auto board = chess960_board(fen);
  EXPECT_NE(legal_move(*board, best), NO_MOVE) << best;
  expect_legal_pvs(fen, {}, seen);
}

TEST(UciChess960, CastlingInTheAnswerIsKingTakesRook) {
  // The king stays on g1 and the rook comes to f1 with mate; nothing else
  // reaches the f-file.
  const std::string fen = "4rkr1/4p1p1/8/8/8/1B6/6PP/6KR w H - 0 1";
  EngineProcess engine(VORN_BINARY);
  start_chess960(engine);
  engine.send("position fen " + fen);
  std::vector<std::string> seen;
  EXPECT_EQ(go(engine, "go depth 4", seen), "g1h1");
  const bool mate_line = std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
    return line.find(" score mate 1 ") != std::string::npos && line.size() > 8 &&
           line.substr(line.size() - 8) == " pv g1h1";
  });
  EXPECT_TRUE(mate_line);
}

TEST(UciChess960, CastlingInThePositionCommandIsKingTakesRook) {
  // White's a-pawn, black castles short with the king staying on g8, white
  // castles long: black is to move only if all three were played.
  const std::string fen = "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1";
  const std::vector<std::string> moves = {"a2a3", "g8h8", "g1a1"};
  EngineProcess engine(VORN_BINARY);
  start_chess960(engine);
  engine.send("position fen " + fen + " moves a2a3 g8h8 g1a1");
  std::vector<std::string> seen;
  const std::string best = go(engine, "go depth 3", seen);
  auto board = chess960_board(fen);
  ASSERT_TRUE(play_legal(*board, moves));
  EXPECT_EQ(board->side_to_move, BLACK);
  EXPECT_NE(legal_move(*board, best), NO_MOVE) << best;
  expect_legal_pvs(fen, moves, seen);

  // The king's two-square step is no castling here: the replay stops there
  // and white is still to move.
  engine.send("position fen " + fen + " moves a2a3 a7a6 g1e1");
  const std::string white = go(engine, "go depth 1", seen);
  auto after = chess960_board(fen);
  ASSERT_TRUE(play_legal(*after, {"a2a3", "a7a6"}));
  EXPECT_NE(legal_move(*after, white), NO_MOVE) << white;
}

TEST(UciChess960, GameFromAStartPositionStaysLegal) {
  const std::string fen = "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1";
  EngineProcess engine(VORN_BINARY);
  start_chess960(engine);
  std::vector<std::string> played;
  auto board = chess960_board(fen);
  for (int ply = 0; ply < 40; ++ply) {
    std::string command = "position fen " + fen;
    if (!played.empty()) command += " moves";
    for (const std::string& move : played) command += " " + move;
    engine.send(command);
    std::vector<std::string> seen;
    std::string ponder;
    const std::string best = go(engine, "go depth 4", seen, &ponder);
    ASSERT_FALSE(best.empty()) << "no answer at ply " << ply;
    if (best == "0000") break;
    expect_legal_pvs(fen, played, seen);
    const Move move = legal_move(*board, best);
    ASSERT_NE(move, NO_MOVE) << best << " at ply " << ply;
    UndoRecord undo;
    board_make_move(*board, move, undo);
    if (!ponder.empty()) {
      EXPECT_NE(legal_move(*board, ponder), NO_MOVE) << ponder << " at ply " << ply;
    }
    played.push_back(best);
  }
  EXPECT_GE(played.size(), 20u);
}

TEST(UciChess960, TheBookIsNotUsed) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn-uci-960-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string book = (dir / "book.bin").string();
  write_book(book, {{START_KEY, book_move(sq("a2"), sq("a3")), 1}});

  std::vector<std::string> seen;
  {
    // Standard chess answers from the book without a search.
    EngineProcess engine(VORN_BINARY);
    engine.send("setoption name BookFile value " + book);
    engine.send("position startpos");
    EXPECT_EQ(go(engine, "go depth 3", seen), "a2a3");
  }
  EngineProcess engine(VORN_BINARY);
  engine.send("setoption name BookFile value " + book);
  start_chess960(engine);
  engine.send("position startpos");
  go(engine, "go depth 3", seen);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const std::string& line) { return line.rfind("info multipv 1 depth 3 ", 0) == 0; }))
      << "no search in Chess960 mode";
  fs::remove_all(dir);
}
