#include "board/board.h"

Board game_board;
void board_from_fen(Board&, const char*) {}
