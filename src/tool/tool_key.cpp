/*
 * Prints the position, pawn and material hash keys of a FEN as 16 hex digits each, after setting
 * up the option and board tables.
 */
#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/tables.h"
#include "tool/subcommands.h"
#include "base/options.h"

// vorn-tool key FEN: the three hash keys of the position.
int tool_key(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vorn-tool key FEN\n");
    return 2;
  }
  // An unquoted FEN arrives as several arguments; they are joined again with single blanks.
  std::string fen;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) fen += ' ';
    fen += argv[i];
  }
  option_table_init();
  tables_init();
  static Board board;
  board_from_fen(board, fen.c_str());
  std::printf("position_key 0x%016llX\n", static_cast<unsigned long long>(board.position_key));
  std::printf("pawn_hash_key 0x%016llX\n", static_cast<unsigned long long>(board.pawn_hash_key));
  std::printf("material_hash_key 0x%016llX\n", static_cast<unsigned long long>(board.material_hash_key));
  return 0;
}
