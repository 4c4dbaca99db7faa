#pragma once

#include <cstdint>

// The arguments of one "go" line; absent values are -1.
struct GoArguments {
  double wtime = -1, btime = -1, winc = -1, binc = -1;  // seconds
  std::int32_t movestogo = -1;
  double movetime = -1;  // seconds
  std::int32_t depth = -1;
  std::int32_t mate = -1;
  bool infinite = false;
  bool ponder = false;
};

// Splits the line in place and reads its keywords; a keyword without its
// value is fatal.
GoArguments go_read_arguments(char* line);

// The depth and time limits of search_limits from the arguments, the side
// to move and the "Search Depth", "Search Time" and "Ponder" options.
void go_set_limits(const GoArguments& args, bool white_to_move);

// "go ...": computes the limits and runs the whole search on this thread,
// then sends the final report unless it is held for "stop" or "ponderhit".
void parse_go(char* line);

// Runs one search of the game position with the current limits; returns
// when every thread has stopped.
void search_start();

// The final "info" lines and "bestmove" of the search that has just ended.
void search_report_best();
