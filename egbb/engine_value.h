#pragma once

// The library's answers in the engine's terms: mate scores where the
// tables know the distance to mate, values of the win band (above 3000 and
// below 29744) for other wins, 0 for draws.

#include "tablebase/probe.h"

inline constexpr int ENGINE_NO_ANSWER = 99999;

// The value for the side to move of a position the tables answered.
int engine_value(const TableMen& men, const ProbeAnswer& answer);

// For wins without a stored distance: how far the winning side has come
// (its king near the other, the other king driven to the edge, its pawns
// advanced), 0 to under 1000, so that among won positions the search plays
// towards the mate or the next conversion.
int win_progress(const TableMen& men, int winner);
