#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "tool/subcommands.h"
#include "base/options.h"

// vorn-tool perft [--chess960] DEPTH [FEN]: the leaf count below each legal
// root move, in generation order, then the total. The FEN may come as one
// argument or as several joined by blanks. With --chess960 the position
// follows the Chess960 castling rules and castling prints as the king taking
// its rook. The time goes to standard error.
int tool_perft(int argc, char** argv) {
  const bool chess960 = argc >= 1 && std::strcmp(argv[0], "--chess960") == 0;
  if (chess960) {
    --argc;
    ++argv;
  }
  if (argc < 1) {
    std::fprintf(stderr, "usage: vorn-tool perft [--chess960] DEPTH [FEN]\n");
    return 2;
  }
  char* end = nullptr;
  const long depth = std::strtol(argv[0], &end, 10);
  if (end == argv[0] || *end != '\0' || depth < 1 || depth > 20) {
    std::fprintf(stderr, "vorn-tool perft: bad depth \"%s\"\n", argv[0]);
    return 2;
  }
  std::string fen;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) fen += ' ';
    fen += argv[i];
  }
  if (fen.empty()) fen = START_POSITION_FEN;

  option_table_init();
  tables_init();
  static Board board;
  board_from_fen(board, fen.c_str(), chess960);

  const auto start = std::chrono::steady_clock::now();
  MoveList list;
  gen_all_legal(list, board);
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < list.size; ++i) {
    UndoRecord undo;
    board_make_move(board, list.moves[i], undo);
    const std::uint64_t nodes = board_perft(board, static_cast<std::int32_t>(depth) - 1);
    board_unmake_move(board, list.moves[i], undo);
    char text[8];
    move_to_text(board, list.moves[i], text, sizeof text);
    std::printf("%s: %llu\n", text, static_cast<unsigned long long>(nodes));
    total += nodes;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("nodes %llu\n", static_cast<unsigned long long>(total));
  std::fprintf(stderr, "time %.3f s, %.0f leaves per second\n", seconds,
               seconds > 0 ? static_cast<double>(total) / seconds : 0.0);
  return 0;
}
