#pragma once

#include "base/thread_spacing.h"

struct Board;
struct RootState;

// The search's switches and margins, read from the options at the start of
// every search. Each thread keeps its own copy so that no thread can see a
// mixture of two searches' settings and nothing is written while another
// thread reads. Read at every node: a record of its own cache lines.
struct alignas(THREAD_RECORD_ALIGN) SearchParams {
  bool null_move = true;              // "NullMove Pruning" not "Never"
  bool null_fail_high_only = false;   // "NullMove Pruning" neither "Always" nor "Never"
  int null_reduction = 3;             // "NullMove Reduction"
  bool verification = true;           // "Verification Search" not "Never"
  bool verification_endgame_only = false;
  int verification_reduction = 5;     // "Verification Reduction"
  bool history_reduction = true;      // "History Pruning": switches the reductions
  int history_threshold = 11469;      // "History Threshold" as a fraction of 16384
  bool extended_history = false;      // "Vorn Extended History Pruning" (no rule uses it)
  int extended_history_threshold = 6554;
  bool futility = true;               // "Futility Pruning"
  int futility_margin = 100;          // depth 1
  int extended_futility_margin = 200; // depths 2 to 5, plus 100 at odd depths
  bool delta = true;                  // "Delta Pruning"
  int delta_margin = 50;              // "Delta Margin"
  int quiescence_check_plies = 1;     // "Quiescence Check Plies"
  // The Syzygy tables: positions of up to this many men are probed (0:
  // none), at this depth or more, under the fifty-move rule or not.
  int syzygy_men = 0;                 // "SyzygyProbeLimit" and the largest set found
  int syzygy_probe_depth = 1;         // "SyzygyProbeDepth"
  bool syzygy_fifty_move_rule = true; // "Syzygy50MoveRule"
  // Positions of up to this many men ask the endgame knowledge: five, or
  // the Syzygy men when more.
  int table_men = 5;
};

inline constexpr int PARAMS_THREADS = 16;
extern SearchParams search_params[PARAMS_THREADS];

// Reads the options into the thread's parameters.
void search_params_read(int thread);

// First order of the thread's root list: a fixed order by from-square,
// to-square and promotion, then the ordering values of the move picker with
// the table move of the root first (killers of height 0, histories as they
// are). The board is the root position.
void root_order(RootState& root, Board& board, int thread);
