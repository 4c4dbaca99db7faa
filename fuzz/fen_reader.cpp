// Fuzz target: the FEN reader on arbitrary text, in standard and in Chess960
// mode.
//
// A text is either rejected with one of the two set-up messages, or it gives
// a consistent position in which every legal move can be made and taken back
// without trace, each reached position agreeing with a rebuild from scratch.

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "fatal_trap.h"
#include "base/options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  option_table_init();
  tables_init();
  return 0;
}

namespace {

void check_text(const std::string& fen, bool chess960) {
  static Board board;
  if (auto fatal = run_trapping_fatal([&] { board_from_fen(board, fen.c_str(), chess960); })) {
    if (!is_fen_rejection(*fatal, fen.c_str()))
      fuzz_fail("unexpected message for FEN \"%s\": %s", fen.c_str(), fatal->c_str());
    return;
  }
  check_board_consistent(board, "set-up");

  static Board before;
  before = board;
  static MoveList moves;
  if (auto fatal = run_trapping_fatal([&] { gen_all_legal(moves, board); }))
    fuzz_fail("move generation ended the process: %s", fatal->c_str());
  if (const char* field = board_difference(board, before))
    fuzz_fail("move generation changed the board: %s", field);
  for (std::int32_t i = 0; i < moves.size; ++i) {
    const Move move = moves.moves[i];
    UndoRecord undo;
    board_make_move(board, move, undo);
    check_board_consistent(board, ("after " + move_text(move)).c_str());
    board_unmake_move(board, move, undo);
    if (const char* field = board_difference(board, before))
      fuzz_fail("make and unmake of %s do not restore the board: %s", move_text(move).c_str(), field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader sees a C string: the text ends at the first zero byte.
  const std::string fen(reinterpret_cast<const char*>(data), size);
  check_text(fen, false);
  check_text(fen, true);
  return 0;
}
