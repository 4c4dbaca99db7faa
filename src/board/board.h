#pragma once

struct Board {};
extern Board game_board;
void board_from_fen(Board& board, const char* fen);
