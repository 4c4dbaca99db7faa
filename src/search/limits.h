#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int MAX_SEARCHMOVES = 256;

// The whole input of a search besides the position and the root list:
// written by "go" before any worker is resumed, and by "ponderhit" (infinite)
// on the command thread while thread 0 searches. Workers read only
// multipv_max (for the display) and threads_quit.
struct SearchLimits {
  bool infinite = false;  // "infinite" or "ponder": no limit ends the search
  bool has_depth_limit = false;
  std::int32_t max_depth = 0;
  std::int32_t multipv_max = 0;  // index of the last line: "MultiPV" - 1
  std::atomic<bool> threads_quit{false};  // workers leave their loop
  bool has_time_limit = false;
  double time_limit_soft = 0.0;  // seconds
  double time_limit_hard = 0.0;  // seconds
  // "go nodes N": the search ends once the nodes of all threads reach N.
  bool has_node_limit = false;
  std::int64_t max_nodes = 0;
  // "go searchmoves ...": the moves the root may play (legal or not, as
  // read); none when the count is 0.
  std::int32_t searchmove_count = 0;
  std::uint16_t searchmoves[MAX_SEARCHMOVES] = {};
};

extern SearchLimits search_limits;

// Both time limits 0, the flags false, max_depth 0, no node limit and no
// root restriction (threads_quit untouched).
void search_limits_clear();
