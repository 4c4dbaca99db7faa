#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// Quiescence search: captures, queen promotions and, while the effective depth
// is at least check_limit, quiet checks; all evasions in check; stand pat
// otherwise. qdepth is 0 at the entry from the main search and falls by one
// a ply; check_limit is handed unchanged to every child (1 - Q at null-window
// callers, -Q at PV callers, Q being "Quiescence Check Plies"). not_in_check
// tells that the move leading here is known to give no check.
int search_quiescence(Board& board, int alpha, int beta, int qdepth, int height, Move* pv,
                      int thread, int check_limit, bool not_in_check = false);
