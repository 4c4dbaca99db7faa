#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/limits.h"

inline constexpr int MOVE_TEXT_BYTES = 6;  // "e7e8q" and its terminator

// The arguments of one "go" line; absent values are -1.
struct GoArguments {
  double wtime = -1, btime = -1, winc = -1, binc = -1;  // seconds
  std::int32_t movestogo = -1;
  double movetime = -1;  // seconds
  std::int32_t depth = -1;
  std::int32_t mate = -1;
  std::int64_t nodes = 0;  // 0: no node limit
  bool infinite = false;
  bool ponder = false;
  // The words after "searchmoves" up to the next keyword that can be move
  // texts (four or five characters), as written.
  std::int32_t searchmove_count = 0;
  char searchmoves[MAX_SEARCHMOVES][MOVE_TEXT_BYTES] = {};
};

// Splits the line in place and reads its keywords; a keyword without its
// value is fatal. "searchmoves" takes the words that follow it until the
// next keyword.
GoArguments go_read_arguments(char* line);

// The node limit and the root restriction of search_limits from the
// arguments; move texts are read against the board (legality is left to
// the root list).
void go_set_node_and_move_limits(const GoArguments& args, const Board& board);

// The depth and time limits of search_limits from the arguments, the side
// to move and the "Search Depth", "Search Time" and "Ponder" options.
void go_set_limits(const GoArguments& args, bool white_to_move);

// "go ...": computes the limits and runs the whole search on this thread,
// then sends the final report unless it is held for "stop" or "ponderhit".
void parse_go(char* line);

// Runs one search of the game position with the current limits; returns
// when thread 0 has stopped and the display is closed. The workers are told
// to stop and may still be on their way to park (workers_wait_parked).
void search_start();

// The final "info" lines and "bestmove" of the search that has just ended.
void search_report_best();
