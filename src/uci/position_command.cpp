#include "uci/position_command.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "board/move.h"
#include "base/io.h"
#include "base/options.h"

namespace {

// A longer text is cut in the message; no move is half as long.
constexpr int REFUSED_TEXT_SHOWN = 64;

// The move of the list where the replay stopped, if any, is named to the GUI:
// the engine now stands where the moves before it lead, not where the GUI's
// game is, and nothing else would tell.
void report_refused_move(const char* list, std::int32_t played) {
  const char* p = list;
  for (std::int32_t place = 0;; ++place) {
    while (*p == ' ') ++p;
    if (*p == '\0') return;
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    if (place == played) {
      const int length = static_cast<int>(std::min<std::ptrdiff_t>(end - p, REFUSED_TEXT_SHOWN));
      uci_send("info string move %d of the list (%.*s) is not a legal move in the position reached;"
               " the moves before it stand, it and the rest are ignored",
               place + 1, length, p);
      return;
    }
    p = end;
  }
}

}  // namespace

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
  if (moves != nullptr) {
    const char* list = moves + 6;
    report_refused_move(list, board_play_move_texts(game_board, list));
  }
}
