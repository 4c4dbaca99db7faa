#include "search/table_root.h"

#include <algorithm>

#include "base/options.h"
#include "bitbase/bitbase.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "search/root.h"
#include "search/search.h"
#include "syzygy/syzygy.h"

namespace {

enum class RootResult { NOT_RANKED, WIN, CURSED_WIN, DRAW, BLESSED_LOSS, LOSS };
RootResult root_result = RootResult::NOT_RANKED;

// The border between the wins the fifty-move rule lets stand and those it
// turns into draws, in the ranks of the tables.
constexpr int RULE_WIN_RANK = 900;
constexpr int SHOWN_SPREAD = 999;
constexpr int CURSED_SHOWN_MOST = 49;

RootResult result_of(int best_rank, bool fifty_move_rule) {
  if (best_rank == 0) return RootResult::DRAW;
  if (!fifty_move_rule) return best_rank > 0 ? RootResult::WIN : RootResult::LOSS;
  if (best_rank >= RULE_WIN_RANK) return RootResult::WIN;
  if (best_rank > 0) return RootResult::CURSED_WIN;
  return best_rank > -RULE_WIN_RANK ? RootResult::BLESSED_LOSS : RootResult::LOSS;
}

// The tables' move and the engine's differ only in the kind bits of an
// en-passant capture.
bool same_move(std::uint16_t a, std::uint16_t b) {
  constexpr std::uint16_t SQUARES = 0x0FFF;
  const bool a_promotes = (a >> 14) == 2, b_promotes = (b >> 14) == 2;
  if ((a & SQUARES) != (b & SQUARES) || a_promotes != b_promotes) return false;
  return !a_promotes || a == b;
}

constexpr int UNRANKED = -1000000;

// The ranks of the root moves by Syzygy; false where it does not rank them all.
bool syzygy_ranks(const Board& board, const RootState& root, bool fifty_move_rule, int* rank_of) {
  const int men = std::min(option_int("SyzygyProbeLimit"), syzygy_largest());
  if (board.total_count > men) return false;
  static SyzygyRootRanks ranks;  // about 1.5 KiB; one thread at a time
  syzygy_rank_root(board, fifty_move_rule, ranks);
  if (ranks.count == 0) return false;
  for (int i = 0; i < root.count; ++i) {
    rank_of[i] = UNRANKED;
    for (int k = 0; k < ranks.count; ++k)
      if (same_move(root.moves[i], ranks.moves[k])) rank_of[i] = ranks.ranks[k];
    if (rank_of[i] == UNRANKED) return false;
  }
  return true;
}

// The ranks of the engine's own tables, which know no fifty-move rule.
constexpr int OWN_WIN = 2, OWN_REPEATED_WIN = 1, OWN_DRAW = 0, OWN_REPEATED_LOSS = -1, OWN_LOSS = -2;

// The same by the engine's own tables: each move's result from the
// position it leads to. A position seen before is not yet a draw (it takes
// a third time), but ranks below the results that do not repeat; the
// hundredth reversible ply is a draw. False where the tables do not answer
// a move.
bool own_table_ranks(const Board& root_board, const RootState& root, int* rank_of) {
  if (!bitbase_loaded.load(std::memory_order_relaxed) || root_board.total_count > 5) return false;
  Board board = root_board;
  for (int i = 0; i < root.count; ++i) {
    const Move move = root.moves[i];
    UndoRecord undo;
    board_make_move(board, move, undo);
    std::int32_t answer = 0;
    bool known = true;
    if (board_side_mated(board)) {
      rank_of[i] = OWN_WIN;
    } else if (board.halfmove_clock >= 100) {
      rank_of[i] = OWN_DRAW;
    } else if ((known = bitbase_probe(board, answer))) {
      const bool repeated = board_draw_by_rule(board);
      rank_of[i] = answer < 0 ? (repeated ? OWN_REPEATED_WIN : OWN_WIN)
                   : answer > 0 ? (repeated ? OWN_REPEATED_LOSS : OWN_LOSS)
                                : OWN_DRAW;
    }
    board_unmake_move(board, move, undo);
    if (!known) return false;
  }
  return true;
}

}  // namespace

void table_root_keep_best(const Board& board, RootState& root) {
  root_result = RootResult::NOT_RANKED;
  if (root.count == 0 || board.castle_rights != 0) return;
  const bool fifty_move_rule = option_bool("Syzygy50MoveRule");
  int rank_of[MAX_ROOT_MOVES];
  const bool by_syzygy = syzygy_ranks(board, root, fifty_move_rule, rank_of);
  if (!by_syzygy && !own_table_ranks(board, root, rank_of)) return;

  int best = UNRANKED;
  for (int i = 0; i < root.count; ++i) best = std::max(best, rank_of[i]);
  int kept = 0;
  for (int i = 0; i < root.count; ++i) {
    if (rank_of[i] != best) continue;
    root.moves[kept] = root.moves[i];
    root.values[kept] = root.values[i];
    ++kept;
  }
  root.count = kept;
  root_result = by_syzygy                     ? result_of(best, fifty_move_rule)
                : best >= OWN_REPEATED_WIN    ? RootResult::WIN
                : best == OWN_DRAW            ? RootResult::DRAW
                                              : RootResult::LOSS;
}

int table_root_shown_value(int value) {
  switch (root_result) {
    case RootResult::NOT_RANKED: return value;
    case RootResult::WIN: return value > VALUE_WIN_BAND ? value : VALUE_TABLE_WIN + std::clamp(value, -SHOWN_SPREAD, SHOWN_SPREAD);
    case RootResult::LOSS: return value < -VALUE_WIN_BAND ? value : -VALUE_TABLE_WIN + std::clamp(value, -SHOWN_SPREAD, SHOWN_SPREAD);
    case RootResult::CURSED_WIN: return std::clamp(value, 1, CURSED_SHOWN_MOST);
    case RootResult::BLESSED_LOSS: return std::clamp(value, -CURSED_SHOWN_MOST, -1);
    case RootResult::DRAW: break;
  }
  return 0;
}
