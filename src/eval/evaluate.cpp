/*
 * Builds a running opening and endgame pair from White's side, term by term, then blends it by
 * phase, scales it by the draw multiplier of the side ahead, clamps it and turns it to the side to
 * move. Two lazy checks along the way can end the work once the score is far outside the window. A
 * per-thread memo records which stages were reached, so a later call on the same position may need
 * no evaluation. The tracing variant takes no lazy exit and leaves the memo alone. The per-thread
 * tables must be allocated before the first evaluation.
 */
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/king_safety.h"
#include "eval/material.h"
#include "eval/memo.h"
#include "eval/passed_pawns.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/pst.h"
#include "eval/squares.h"
#include "base/options.h"

namespace {

// Must stay within 16 bits, since the memo stores its scores as std::int16_t.
constexpr std::int32_t SCORE_CLAMP = 29744;

// Records a term as the difference it made to the running pair.
struct TermMark {
  std::int32_t op, eg;
};

// The blend so far for the side to move, without the draw multipliers. It is
// held to the clamp all the same: beyond it the search would read a mate.
std::int32_t lazy_score(std::int32_t op, std::int32_t eg, std::int32_t phase, int side) {
  const std::int32_t s = std::clamp(eval_blend(op, eg, phase), -SCORE_CLAMP, SCORE_CLAMP);
  return side == BLACK ? -s : s;
}

// Both bounds are inclusive: with alpha 0, beta 1 and margin 300, a score of 301 or of -300 is
// already outside.
bool outside_window(std::int32_t s, int alpha, int beta, std::int32_t margin) {
  return beta <= s - margin || alpha >= s + margin;
}

// The score the slot already settles for this window, if any.
bool memo_answers(const EvalMemo& memo, int alpha, int beta, std::int32_t& score) {
  // Tested first because a fixed slot may never have had its lazy scores written.
  if (memo.known & MEMO_FIXED) {
    score = memo.full;
    return true;
  }
  // A slot in use has its first lazy score.
  if (outside_window(memo.first, alpha, beta, eval_weights.lazy_margin)) {
    score = memo.first;
    return true;
  }
  // The stages are tried in the order evaluate reaches them, so a hit gives the score a fresh
  // evaluation with this window would return.
  if ((memo.known & MEMO_SECOND) &&
      outside_window(memo.second, alpha, beta, eval_weights.lazy_mobility_margin)) {
    score = memo.second;
    return true;
  }
  if (memo.known & MEMO_FULL) {
    score = memo.full;
    return true;
  }
  return false;
}

template <bool Trace>
std::int32_t evaluate(const Board& board, int alpha, int beta, int thread_index, EvalTrace* trace) {
  const int side = board.side_to_move;
  // The trace always works everything out and leaves the memo alone.
  EvalMemo scratch;
  EvalMemo& memo = Trace ? scratch : memo_slot(thread_index, board.position_key);
  if constexpr (!Trace) {
    std::int32_t known_score;
    if (memo.key == board.position_key && memo.known != 0 &&
        memo_answers(memo, alpha, beta, known_score))
      return known_score;
  }
  memo.key = board.position_key;
  // Drops the flags of whatever the slot held before; each stage below sets its flag only after
  // storing its score.
  memo.known = 0;

  MaterialEntry material;
  material_probe(board, thread_index, material);
  std::int32_t op = material.opening + board.pst_opening;
  std::int32_t eg = material.endgame + board.pst_endgame;
  // A local copy, so that lowering the multipliers for this position leaves the material entry as
  // it was.
  std::int32_t factor[2] = {material.draw_factor[WHITE], material.draw_factor[BLACK]};
  const std::int32_t phase = material.phase;

  PawnEntry pawns;
  pawn_probe(board, thread_index, pawns);
  op += pawns.opening;
  eg += pawns.endgame;

  if (draw_factors_may_drop(material)) eval_draw_factors(board, material, pawns, factor);
  if constexpr (Trace) {
    trace->material[0] = material.opening;
    trace->material[1] = material.endgame;
    trace->piece_square[0] = board.pst_opening;
    trace->piece_square[1] = board.pst_endgame;
    trace->pawns[0] = pawns.opening;
    trace->pawns[1] = pawns.endgame;
    trace->phase = phase;
    trace->draw_factor[0] = factor[WHITE];
    trace->draw_factor[1] = factor[BLACK];
    trace->recogniser_id = material.recogniser_id;
  }
  // With both multipliers at zero no later term can change the result, so 0 is stored as fixed and
  // answers every window.
  if (factor[WHITE] == 0 && factor[BLACK] == 0) {
    memo.full = 0;
    memo.known = MEMO_FIXED;
    return 0;
  }

  const std::int32_t tempo_op = side == WHITE ? 20 : -20;
  const std::int32_t tempo_eg = side == WHITE ? 10 : -10;
  op += tempo_op;
  eg += tempo_eg;

  TermMark mark{op, eg};
  eval_fixed_patterns(board, op, eg);
  if constexpr (Trace) {
    trace->side_to_move[0] = tempo_op;
    trace->side_to_move[1] = tempo_eg;
    trace->patterns[0] = op - mark.op;
    trace->patterns[1] = eg - mark.eg;
  }

  // Far outside the window the costlier terms cannot bring the score back.
  const bool lazy = !Trace && eval_weights.lazy_eval && board.piece_count[WHITE] > 3 && board.piece_count[BLACK] > 3;
  // Where this is false no lazy score is stored, and the final score goes into the memo as fixed.
  if (lazy) {
    const std::int32_t s = lazy_score(op, eg, phase, side);
    memo.first = static_cast<std::int16_t>(s);
    memo.known = MEMO_FIRST;
    if (outside_window(s, alpha, beta, eval_weights.lazy_margin)) return s;
  }

  mark = {op, eg};
  eval_king_safety(board, material, op, eg);
  if constexpr (Trace) {
    trace->king_safety[0] = op - mark.op;
    trace->king_safety[1] = eg - mark.eg;
  }

  // Most positions have no passed pawn; their term is then zero.
  if ((pawns.passed_files[WHITE] | pawns.passed_files[BLACK]) != 0) {
    PassedPawnScore passed;
    // At phase 0 the blend reads no endgame score; the trace shows it all.
    eval_passed_pawns(board, pawns, passed, Trace || phase != 0);
    const std::int32_t passed_op =
        scale_by_weight(passed.opening[WHITE] - passed.opening[BLACK], eval_weights.passed);
    const std::int32_t passed_eg =
        scale_by_weight(passed.endgame[WHITE] - passed.endgame[BLACK], eval_weights.passed);
    op += passed_op;
    eg += passed_eg;
    if constexpr (Trace) {
      trace->passed_pawns[0] = passed_op;
      trace->passed_pawns[1] = passed_eg;
    }
  }

  if (lazy) {
    const std::int32_t s = lazy_score(op, eg, phase, side);
    memo.second = static_cast<std::int16_t>(s);
    memo.known |= MEMO_SECOND;
    if (outside_window(s, alpha, beta, eval_weights.lazy_mobility_margin)) return s;
  }

  mark = {op, eg};
  eval_piece_activity(board, material, pawns, op, eg);
  if constexpr (Trace) {
    trace->piece_activity[0] = op - mark.op;
    trace->piece_activity[1] = eg - mark.eg;
  }

  // For example, opening 40 and endgame 80 at phase 64 give (10240 - 2560 + 5120) / 256 = 50.
  std::int32_t s = eval_blend(op, eg, phase);
  // Bishops of opposite colours: even a clear material edge often draws.
  if ((material.flags & MATERIAL_FLAG_BISHOPS_ONLY) &&
      square_colour(board.piece_list[WHITE][1]) != square_colour(board.piece_list[BLACK][1])) {
    // Only a full multiplier of 16 is halved; one already lowered keeps its value, even if it is
    // above 8.
    for (std::int32_t& f : factor)
      if (f == 16) f = 8;
  }
  if constexpr (Trace) {
    trace->draw_factor[0] = factor[WHITE];
    trace->draw_factor[1] = factor[BLACK];
  }
  // A positive score means White is ahead, so White's multiplier applies: 150 with 8 becomes 75.
  // This has to come before the sign is turned for Black.
  if (s > 0)
    s = s * factor[WHITE] / 16;
  else if (s < 0)
    s = s * factor[BLACK] / 16;
  s = std::clamp(s, -SCORE_CLAMP, SCORE_CLAMP);
  if (side == BLACK) s = -s;
  memo.full = static_cast<std::int16_t>(s);
  // Keeps the flags of the lazy stages beside the full score, so a later call with another window
  // can still stop at the earlier stage.
  memo.known = lazy ? memo.known | MEMO_FULL : MEMO_FIXED;
  return s;
}

// The entry count must be a power of two, because the mask is the count less one: 16384 entries
// give 16383, which keeps the low 14 bits of a key. Entries already held are not released here, so
// the caller frees them first.
template <typename Entry>
void table_allocate(EntryTable<Entry>& table, std::uint32_t entry_count) {
  table = EntryTable<Entry>{};
  table.entries = static_cast<Entry*>(my_malloc(entry_count * sizeof(Entry)));
  table.entry_count = entry_count;
  table.mask = entry_count - 1;
  entry_table_wipe(table);
}

// The reset leaves a null pointer behind, which std::free accepts, so freeing the same table twice
// in a row does nothing more.
template <typename Entry>
void table_free(EntryTable<Entry>& table) {
  std::free(table.entries);
  table = EntryTable<Entry>{};
}

}  // namespace

int eval_position(const Board& board, int alpha, int beta, int thread_index) {
  return evaluate<false>(board, alpha, beta, thread_index, nullptr);
}

// The pawn slot is picked by the low bits of the pawn key, the same indexing that
// entry_table_probe uses.
void eval_prefetch(const Board& board, int thread_index) {
  __builtin_prefetch(&memo_slot(thread_index, board.position_key));
  const PawnTable& pawns = pawn_tables[thread_index];
  __builtin_prefetch(&pawns.entries[static_cast<std::uint32_t>(board.pawn_hash_key) & pawns.mask]);
}

// The record is cleared first because some terms may never be written: passed pawns stay zero when
// there are none, and the terms after the draw test stay zero when both multipliers are zero.
void eval_trace(const Board& board, int thread_index, EvalTrace& trace) {
  trace = EvalTrace{};
  trace.score = evaluate<true>(board, -30000, 30000, thread_index, &trace);
}

// Everything is freed before the new count is applied, so cached entries and their figures do not
// survive a resize. The count is held to the range 1 to 16: 0 gives one thread's tables, 40 gives
// sixteen.
void eval_tables_allocate(int thread_count) {
  eval_tables_free();
  const int count = std::clamp(thread_count, 1, EVAL_THREAD_LIMIT);
  for (int t = 0; t < count; ++t) {
    table_allocate(pawn_tables[t], PAWN_TABLE_ENTRIES);
    table_allocate(material_tables[t], MATERIAL_TABLE_ENTRIES);
  }
  memo_tables_allocate(count);
}

// Goes through every possible thread, not just those in use, so the count given at allocation need
// not be remembered.
void eval_tables_free() {
  for (int t = 0; t < EVAL_THREAD_LIMIT; ++t) {
    table_free(pawn_tables[t]);
    table_free(material_tables[t]);
  }
  memo_tables_free();
}

void eval_piece_tables_init() {
  king_ring_rays_init();
}

void eval_init(int thread_count) {
  pawn_setup();
  material_setup();
  eval_tables_allocate(thread_count);
  eval_piece_tables_init();
  pst_build();
  eval_weights_read();
}
