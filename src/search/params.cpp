/*
 * Turns the engine's options into per-thread search parameters and puts the root moves in their
 * starting order. The parameters are a snapshot, so a changed option takes effect for a thread
 * only after search_params_read runs again for it. The root order comes from two sorts, first by a
 * fixed key and then by the picker's scores with the table move.
 */
#include "search/params.h"

#include "board/board.h"
#include "board/movegen.h"
#include "search/picker.h"
#include "search/root.h"
#include "search/tt.h"
#include "syzygy/syzygy.h"
#include "base/options.h"

#include <algorithm>

SearchParams search_params[PARAMS_THREADS];

namespace {

// A success ratio in percent as a fraction of 16384.
int threshold_figure(int percent) { return (percent * 16384 + 50) / 100; }

}  // namespace

void search_params_read(int thread) {
  SearchParams& params = search_params[thread];
  const char* null_mode = option_get("NullMove Pruning");
  params.null_move = !string_equal_nocase(null_mode, "Never");
  // Three states come from two flags: "Never" clears both, "Always" sets only null_move, and any
  // other text sets both.
  params.null_fail_high_only = params.null_move && !string_equal_nocase(null_mode, "Always");
  params.null_reduction = option_int("NullMove Reduction");
  const char* verify_mode = option_get("Verification Search");
  params.verification = !string_equal_nocase(verify_mode, "Never");
  params.verification_endgame_only =
      params.verification && !string_equal_nocase(verify_mode, "Always");
  params.verification_reduction = option_int("Verification Reduction");
  params.history_reduction = option_bool("History Pruning");
  // A setting of 60 gives (983040 + 50) / 100 = 9830, the ratio in 16384ths.
  params.history_threshold = threshold_figure(option_int("History Threshold"));
  params.extended_history = option_bool("Vorn Extended History Pruning");
  params.extended_history_threshold = threshold_figure(option_int("Vorn History Threshold"));
  params.futility = option_bool("Futility Pruning");
  params.futility_margin = option_int("Futility Margin");
  params.extended_futility_margin = option_int("Extended Futility Margin");
  params.delta = option_bool("Delta Pruning");
  params.delta_margin = option_int("Delta Margin");
  params.quiescence_check_plies = option_int("Quiescence Check Plies");
  // Capped by the tables present at this moment, so they must be loaded before this call.
  params.syzygy_men = std::min(option_int("SyzygyProbeLimit"), syzygy_largest());
  params.syzygy_probe_depth = option_int("SyzygyProbeDepth");
  params.syzygy_fifty_move_rule = option_bool("Syzygy50MoveRule");
  // Never below 5: with syzygy_men 0 it is 5, with 6 it is 6.
  params.table_men = std::max(5, params.syzygy_men);
}

void root_order(RootState& root, Board& board, int thread) {
  MoveList list;
  list.size = root.count;
  for (int i = 0; i < root.count; ++i) {
    list.moves[i] = root.moves[i];
    // A fixed order by from-square, to-square and promotion piece, whatever
    // order the list was generated in.
    list.values[i] =
        static_cast<std::int16_t>(-(4 * (root.moves[i] & 0xFFF) + move_promotion(root.moves[i])));
  }
  // Gives the scoring below the same input order for the same set of moves.
  move_list_sort(list);

  TransHit hit;
  // A probe that misses passes NO_MOVE, so no move is favoured as the table move.
  const Move tt_move = tt_probe(trans_table, board.position_key, hit) ? hit.move : NO_MOVE;
  // A lone move needs no ranking and keeps its fixed key as its value.
  if (list.size >= 2) {
    picker_score_all(list, board, 0, tt_move, thread);
    move_list_sort(list);
  }
  // Moves and values are copied back together, so each value stays at the index of its move.
  for (int i = 0; i < root.count; ++i) {
    root.moves[i] = list.moves[i];
    root.values[i] = list.values[i];
  }
}
