// Chess960 through the real binary: the option, castling in the position
// command and in the engine's answers, a game played back move by move, and
// the book left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

}  // namespace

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
