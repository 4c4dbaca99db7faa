#pragma once

// Iterative deepening and the root search, and the multi-PV display that
// every thread publishes its principal variations to.

#include <cstdint>

#include "base/thread_spacing.h"
#include "board/board.h"
#include "search/threads.h"

inline constexpr int MAX_ROOT_MOVES = 256;
inline constexpr int MULTIPV_LINES = 10;
inline constexpr int MAX_PV_MOVES = 256;

// One thread's root list and iteration flags. Moves are in the board's
// 16-bit move encoding. Written by its thread during the root search, so it
// shares no cache line with another thread's state.
struct alignas(THREAD_RECORD_ALIGN) RootState {
  std::int32_t count = 0;
  std::uint16_t moves[MAX_ROOT_MOVES] = {};
  std::int16_t values[MAX_ROOT_MOVES] = {};  // last root search's values, for the order
  std::int32_t search_depth = 0;
  std::int32_t current_move = 0;
  std::int32_t current_index = 0;
  std::int32_t best_previous = 0;  // line 0's value at the end of the previous iteration
  bool bad_iteration = false;
  bool bad_previous = false;
  bool pv_changed = false;
  bool easy_move = false;
  bool stop_soon = false;
};

// Bound of a published line.
inline constexpr std::int32_t PV_BOUND_UPPER = 1;
inline constexpr std::int32_t PV_BOUND_LOWER = 2;
inline constexpr std::int32_t PV_BOUND_EXACT = 3;

// Cache-line aligned: a thread writes its lines while others read theirs.
struct alignas(THREAD_RECORD_ALIGN) PvLine {
  std::int32_t move = 0;   // first move of the line
  std::int32_t value = 0;
  std::int32_t bound = 0;  // PV_BOUND_*
  std::int32_t depth = 0;  // iteration that produced it
  std::uint16_t moves[MAX_PV_MOVES] = {};  // starts with move, ends with 0
};

inline constexpr int PV_TEXT_BYTES = 512;

struct PvDisplayLine {
  std::int32_t mate = 0;  // moves to mate, negative when mated, 0 otherwise
  std::int32_t depth = 0;
  std::int32_t seldepth = 0;
  std::int32_t value = 0;
  double time = 0.0;  // milliseconds
  std::int64_t nodes = 0;
  char pv[PV_TEXT_BYTES] = {};
  std::int32_t line_index = 0;  // the multi-PV line it came from
  std::int32_t bound = 0;       // PV_BOUND_*
  std::uint16_t move = 0;       // the line's first two moves, 0 when absent
  std::uint16_t reply = 0;
};

// The first two moves of a line the GUI was shown.
struct PlayedLine {
  std::uint16_t move = 0;
  std::uint16_t reply = 0;
};

struct PvDisplay {
  PvDisplayLine lines[MULTIPV_LINES];
  // The last "info multipv 1" line printed: the move the final report plays,
  // so that the GUI's best line is the move played.
  PlayedLine played;
  // The search is decided: a worker still on its way to park publishes
  // nothing more, so no line follows the final report.
  bool closed = false;
};

// The root list built by "go" (only count, moves and values are used);
// every thread copies it at the start of its search.
extern RootState game_root;

extern RootState root_states[MAX_THREADS];
extern PvLine pv_lines[MAX_THREADS][MULTIPV_LINES];

// Guarded by the display lock.
extern PvDisplay pv_display;

// Clears the ten display lines and the played line, and opens the display
// to every thread (every "go").
void pv_display_clear();

// From now on the display takes no line from any thread's search_report_pv.
void pv_display_close();

// The first two moves of the last "info multipv 1" line printed. A search
// stopped before its first multi-PV iteration was shown prints the display
// as it stands first. Both moves 0 when no line was ever published.
PlayedLine pv_display_played_line();

// Shows the thread's line `line_index` as the display's first line (the
// move played, when it is not the best line): the display is printed again
// with that line first, any other line with its move dropped and the rest
// after it in their order. Nothing is printed when the last first line
// shown already starts with its move.
void pv_display_lead_with(int thread, int line_index);

// One whole search of thread t; returns when its iterations end or its
// search is aborted.
void search_driver(int thread);

// The root search of the thread's current multi-PV line at depth d; returns
// the line's best value.
int search_root(RootState& root, Board& board, int depth, bool full_window, int thread);

// Publishes the thread's current PvLine and prints the display.
void search_report_pv(int thread);

// Text of a principal variation: coordinate moves separated by blanks, the
// null move as "null", cut so that the text fits in `size` bytes.
void pv_to_text(const std::uint16_t* moves, char* text, int size);
