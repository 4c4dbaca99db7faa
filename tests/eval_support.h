#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "base/options.h"

// Shared set-up of the evaluation tests: default options, static tables,
// one thread's pawn and material tables.
inline void eval_test_defaults() {
  static bool tables_ready = false;
  option_table_init();
  if (!tables_ready) {
    tables_init();
    tables_ready = true;
  }
  eval_init(1);
}

// Applies an option and refreshes the weights the way setoption does.
inline void eval_test_set(const char* name, const char* value) {
  option_store(name, value);
  pawn_setup();
  material_setup();
  pst_build();
  eval_weights_read();
}

inline std::unique_ptr<Board> board_of(const std::string& fen) {
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen.c_str());
  return board;
}

inline int full_eval(const Board& board) { return eval_position(board, -30000, 30000, 0); }

inline EvalTrace trace_of(const std::string& fen) {
  EvalTrace trace;
  eval_trace(*board_of(fen), 0, trace);
  return trace;
}

// The colour-flipped mirror of a FEN: ranks mirrored, colours, castling
// rights and side to move swapped.
inline std::string mirror_fen(const std::string& fen) {
  std::string fields[6];
  int count = 0;
  for (std::size_t i = 0; i < fen.size() && count < 6;) {
    while (i < fen.size() && fen[i] == ' ') ++i;
    std::size_t j = i;
    while (j < fen.size() && fen[j] != ' ') ++j;
    if (j > i) fields[count++] = fen.substr(i, j - i);
    i = j;
  }
  std::string ranks[8];
  int r = 0;
  for (char c : fields[0]) {
    if (c == '/') {
      ++r;
      continue;
    }
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    ranks[r] += c;
  }
  std::string placement;
  for (int i = 7; i >= 0; --i) placement += ranks[i] + (i > 0 ? "/" : "");
  const std::string side = fields[1] == "w" ? "b" : "w";
  std::string castling;
  for (char c : std::string("KQkq"))
    if (fields[2].find(c == 'K' ? 'k' : c == 'Q' ? 'q' : c == 'k' ? 'K' : 'Q') != std::string::npos) castling += c;
  if (castling.empty()) castling = "-";
  std::string ep = fields[3];
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  std::string result = placement + " " + side + " " + castling + " " + ep;
  if (count > 4) result += " " + fields[4];
  if (count > 5) result += " " + fields[5];
  return result;
}

// The FENs of a file, skipping blank and # lines; perft_format drops the
// counts after the first ";".
inline std::vector<std::string> read_fens(const std::string& path, bool perft_format) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> fens;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (perft_format) line = line.substr(0, line.find(';'));
    fens.push_back(line);
  }
  return fens;
}
