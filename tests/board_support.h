#pragma once

// Shared helpers of the board tests: a board set from a FEN, moves by text,
// and the perft positions of tests/data/perft.txt.

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"

inline void board_tables_ready() {
  static const bool done = [] {
    tables_init();
    return true;
  }();
  (void)done;
}

// Boards are large (the key history); keep them off the stack.
inline std::unique_ptr<Board> board_of(const char* fen) {
  board_tables_ready();
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen);
  return board;
}

// Whether the colour, pawn and kind square sets hold exactly the men of the cells.
inline bool square_sets_agree(const Board& board) {
  std::uint64_t men[2] = {}, pawns[2] = {}, kinds[6] = {};
  for (std::int32_t index = 0; index < 64; ++index) {
    const std::int32_t code = board.squares[square_from_index[index]];
    if (code == SQUARE_EMPTY) continue;
    const std::int32_t colour = piece_colour(code);
    men[colour] |= std::uint64_t{1} << index;
    if (code & FLAG_PAWN) pawns[colour] |= std::uint64_t{1} << index;
    kinds[piece_kind6[code]] |= std::uint64_t{1} << index;
  }
  for (std::int32_t kind = 0; kind < 6; ++kind)
    if (board.kinds[kind] != kinds[kind]) return false;
  return board.men[WHITE] == men[WHITE] && board.men[BLACK] == men[BLACK] &&
         (board.men[WHITE] & board.kinds[KIND_PAWN]) == pawns[WHITE] && (board.men[BLACK] & board.kinds[KIND_PAWN]) == pawns[BLACK];
}

inline std::string text_of(Move move) {
  char buffer[8];
  move_to_text(move, buffer, sizeof buffer);
  return buffer;
}

inline std::vector<std::string> texts_of(const MoveList& list) {
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < list.size; ++i) texts.push_back(text_of(list.moves[i]));
  return texts;
}

inline std::multiset<Move> set_of(const MoveList& list) {
  return std::multiset<Move>(list.moves, list.moves + list.size);
}

// The legal move with this text; NO_MOVE when there is none.
inline Move legal_move(Board& board, const std::string& text) {
  MoveList list;
  gen_all_legal(list, board);
  for (std::int32_t i = 0; i < list.size; ++i)
    if (text_of(list.moves[i]) == text) return list.moves[i];
  return NO_MOVE;
}

// Plays blank-separated legal moves, the undo records dropped.
inline void play(Board& board, const std::string& moves) {
  std::istringstream in(moves);
  std::string text;
  while (in >> text) {
    UndoRecord undo;
    board_make_move(board, legal_move(board, text), undo);
  }
}

struct PerftCase {
  std::string fen;
  std::vector<std::uint64_t> counts;  // counts[d - 1] is the count of depth d
};

// The cases of a fixture in tests/data, perft.txt by default.
inline std::vector<PerftCase> perft_cases(const std::string& file = "perft.txt") {
  std::vector<PerftCase> cases;
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    PerftCase item;
    std::getline(fields, item.fen, ';');
    std::string field;
    while (std::getline(fields, field, ';')) item.counts.push_back(std::stoull(field.substr(field.find(' ') + 1)));
    cases.push_back(item);
  }
  return cases;
}
