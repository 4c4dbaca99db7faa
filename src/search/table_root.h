#pragma once

struct Board;
struct RootState;

// Keeps the root moves that hold the best result the Syzygy tables allow
// (under the fifty-move rule when "Syzygy50MoveRule" is on, with the root's
// own halfmove clock), so that a won position is played to the win and a
// drawn one held whatever the search thinks; the search then chooses among
// them. The list is left whole where the tables do not answer.
void table_root_keep_best(const Board& board, RootState& root);

// The value shown for a root line of the last root table_root_keep_best
// ranked: the search's own value where it lies in the band of the tables'
// result (a mate it found, a win it proved), else one that does: a win or
// loss in the win band, a draw 0, and a win or loss that the fifty-move rule
// turns into a draw within a pawn of 0, towards the side that would win.
// The search's value itself where the tables did not rank the root.
int table_root_shown_value(int value);
