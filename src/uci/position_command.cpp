#include "uci/position_command.h"

#include <cstring>

#include "board/board.h"
#include "board/move.h"
#include "base/options.h"

void parse_position_command(char* line) {
  // A GUI sets the castling rules before it sends the position.
  const bool chess960 = option_bool("UCI_Chess960");
  char* fen = std::strstr(line, "fen ");
  char* moves = std::strstr(line, "moves ");
  if (fen != nullptr) {
    // The FEN text ends at the blank before "moves ".
    if (moves != nullptr && moves > line) moves[-1] = '\0';
    board_from_fen(game_board, fen + 4, chess960);
  } else {
    board_from_fen(game_board, START_POSITION_FEN, chess960);
  }
  // The replay stops at the first move that cannot be read or is not legal.
  if (moves != nullptr) board_play_move_texts(game_board, moves + 6);
}
