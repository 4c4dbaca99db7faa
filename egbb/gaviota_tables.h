#pragma once

// Debian's Gaviota tablebases, for the positions the engine's own tables do
// not hold, where a user has them.

#include "tablebase/position.h"

// Starts the Gaviota tables found in the folder (or the folders directly
// inside it) with the given cache; false when there are none.
bool gaviota_start(const char* folder, int cache_bytes);
void gaviota_stop();
int gaviota_file_count();

// Distance to mate for the side to move as the engine's value (30000 -
// plies a win, its negation a loss, 0 a draw), 99999 when the tables do not
// hold the position.
int gaviota_probe(const TableMen& men);
