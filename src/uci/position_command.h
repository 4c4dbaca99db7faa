#pragma once

// "position [startpos | fen <FEN>] [moves <m1> <m2> ...]": sets the global board.
void parse_position_command(char* line);
