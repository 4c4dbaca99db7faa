#pragma once

// The user's Syzygy endgame tables, probed through Debian's Fathom: the
// folders, the files found and the files left out, the win/draw/loss probe
// of the search and the root moves ranked by distance to zeroing.

#include <cstddef>
#include <cstdint>

struct Board;

// Opens the tables of the folders in paths (separated by ':' on POSIX
// systems, ';' on Windows; "" or "<empty>" for none), replacing those opened
// before. Every file is checked against its header first; a file that fails
// is left out, and so is every set whose probes could reach it.
void syzygy_open(const char* paths);

// One line on the tables in use: how many sets, their largest number of
// men and the files left out; or why there are none.
void syzygy_describe(char* text, std::size_t size);

// The most men of a set that answers (0 with no tables).
int syzygy_largest();

// Win, draw or loss for the side to move, with the fifty-move rule: a
// cursed win is a win the rule turns into a draw, a blessed loss the same
// for the loser.
enum class SyzygyVerdict : std::int8_t { LOSS = -2, BLESSED_LOSS = -1, DRAW = 0, CURSED_WIN = 1, WIN = 2 };

// The verdict of a position of at most syzygy_largest() men, no castling
// rights and a halfmove clock of 0 (the tables' own counter); false when no
// set answers. Many threads may probe at once.
bool syzygy_probe_verdict(const Board& board, SyzygyVerdict& verdict);

// The legal moves of a root position ranked by the tables: a higher rank is
// better for the side to move. With the fifty-move rule and the position's
// own halfmove clock, wins that the rule lets stand rank above those it
// turns into draws. From the distances to zeroing where every set needed has
// them, else from the win/draw/loss files. count is 0 when the tables do
// not answer. Only one thread at a time, between searches.
struct SyzygyRootRanks {
  int count = 0;
  std::uint16_t moves[256];  // the engine's move encoding
  std::int32_t ranks[256];
  bool from_distances = false;
};
void syzygy_rank_root(const Board& board, bool fifty_move_rule, SyzygyRootRanks& ranks);
