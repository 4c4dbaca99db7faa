/*
 * Holds the one zero-initialised piece-square table that other code fills.
 */
#include "board/pst_table.h"

std::int16_t pst_table[12][64][2];
