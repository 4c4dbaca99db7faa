#include "search/table_root.h"

#include <algorithm>

#include "base/options.h"
#include "board/board.h"
#include "search/root.h"
#include "syzygy/syzygy.h"

namespace {

enum class RootResult { NOT_RANKED, WIN, CURSED_WIN, DRAW, BLESSED_LOSS, LOSS };
RootResult root_result = RootResult::NOT_RANKED;

// The border between the wins the fifty-move rule lets stand and those it
// turns into draws, in the ranks of the tables.
constexpr int RULE_WIN_RANK = 900;
constexpr int WIN_BAND = 3000;
constexpr int TABLE_WIN = 20000;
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

}  // namespace

void table_root_keep_best(const Board& board, RootState& root) {
  root_result = RootResult::NOT_RANKED;
  const int men = std::min(option_int("SyzygyProbeLimit"), syzygy_largest());
  if (root.count == 0 || board.total_count > men || board.castle_rights != 0) return;
  static SyzygyRootRanks ranks;  // about 1.5 KiB; one thread at a time
  const bool fifty_move_rule = option_bool("Syzygy50MoveRule");
  syzygy_rank_root(board, fifty_move_rule, ranks);
  if (ranks.count == 0) return;

  int rank_of[MAX_ROOT_MOVES];
  int best = -1000000;
  for (int i = 0; i < root.count; ++i) {
    rank_of[i] = -1000000;
    for (int k = 0; k < ranks.count; ++k)
      if (same_move(root.moves[i], ranks.moves[k])) rank_of[i] = ranks.ranks[k];
    // A move the tables did not rank: they do not answer this root.
    if (rank_of[i] == -1000000) return;
    best = std::max(best, rank_of[i]);
  }
  int kept = 0;
  for (int i = 0; i < root.count; ++i) {
    if (rank_of[i] != best) continue;
    root.moves[kept] = root.moves[i];
    root.values[kept] = root.values[i];
    ++kept;
  }
  root.count = kept;
  root_result = result_of(best, fifty_move_rule);
}

int table_root_shown_value(int value) {
  switch (root_result) {
    case RootResult::NOT_RANKED: return value;
    case RootResult::WIN: return value > WIN_BAND ? value : TABLE_WIN + std::clamp(value, -SHOWN_SPREAD, SHOWN_SPREAD);
    case RootResult::LOSS: return value < -WIN_BAND ? value : -TABLE_WIN + std::clamp(value, -SHOWN_SPREAD, SHOWN_SPREAD);
    case RootResult::CURSED_WIN: return std::clamp(value, 1, CURSED_SHOWN_MOST);
    case RootResult::BLESSED_LOSS: return std::clamp(value, -CURSED_SHOWN_MOST, -1);
    case RootResult::DRAW: break;
  }
  return 0;
}
