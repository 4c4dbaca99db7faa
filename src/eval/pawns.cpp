#include "eval/pawns.h"

#include <cstring>

#include "board/board.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/passed_pawns.h"
#include "eval/pst.h"
#include "eval/squares.h"

PawnTable pawn_tables[EVAL_THREAD_LIMIT];
std::int32_t passed_rank_factor[16];

void pawn_setup() {
  const std::int32_t before = eval_weights.pawn_structure;
  eval_weights.pawn_structure = eval_option_percent("Pawn Structure");
  // Cached entries hold scores of the old weight.
  if (before != eval_weights.pawn_structure)
    for (PawnTable& table : pawn_tables) entry_table_wipe(table);
  for (std::int32_t& factor : passed_rank_factor) factor = 0;
  passed_rank_factor[7] = 26;    // fourth rank
  passed_rank_factor[8] = 77;    // fifth
  passed_rank_factor[9] = 154;   // sixth
  passed_rank_factor[10] = 256;  // seventh
}

namespace {

// One colour's pawns. The colour is a constant, so are its rank order and
// the two colours' rows of the file masks.
template <int X>
void pawn_side(const Board& board, PawnEntry& entry, int& op, int& eg) {
  constexpr int Y = X ^ 1;
  const std::int32_t* mine = board.pawn_ranks[X];
  const std::int32_t* theirs = board.pawn_ranks[Y];
  int files = 0;  // file set of X's pawns

  for (const std::int32_t* p = board.pawn_list[X]; *p != 0; ++p) {
    const int square = *p;
    const int f = cell_file(square);
    const int rr = relative_rank_coord(square, X);  // 5 = own second rank
    files |= coord_bit[f];

    // Rank masks in X's rank order. Files beside a and h hold no pawns.
    const int own = mine[f - 1] | mine[f + 1];
    const int opp_left = bits_reverse[theirs[f - 1]];
    const int opp_right = bits_reverse[theirs[f + 1]];
    const int opp = opp_left | opp_right;
    const int file = mine[f] | bits_reverse[theirs[f]];

    if (rr == 5) entry.flags[X] |= PAWN_FLAG_ON_SECOND_RANK;

    const bool doubled = (mine[f] & coord_bits_below[rr]) != 0;
    const bool isolated = own == 0;
    bool backward = false;
    if (!isolated && (own & coord_bits_upto[rr]) == 0) {
      if (own & coord_bits_next1[rr])
        backward = (file & coord_bits_next1[rr]) != 0 || (opp & coord_bits_next2[rr]) != 0;
      else if (rr == 5 && (own & coord_bit[rr + 2]))
        backward = (file & coord_bits_next2[rr]) != 0 || (opp & coord_bits_next3[rr]) != 0;
      else
        backward = true;
    }
    const bool open = (file & coord_bits_above[rr]) == 0;
    bool candidate = false;
    if (open) {
      if ((opp & coord_bits_above[rr]) == 0) {
        entry.passed_files[X] |= coord_bit[f];
      } else {
        // Helpers against sentries, pawn by pawn, over the whole front and
        // on the squares next to the advance.
        const int helpers = bits_count[mine[f - 1] & coord_bits_upto[rr]] + bits_count[mine[f + 1] & coord_bits_upto[rr]];
        const int sentries = bits_count[opp_left & coord_bits_above[rr]] + bits_count[opp_right & coord_bits_above[rr]];
        const int near_helpers = bits_count[mine[f - 1] & coord_bit[rr - 1]] + bits_count[mine[f + 1] & coord_bit[rr - 1]];
        const int near_sentries = bits_count[opp_left & coord_bit[rr + 1]] + bits_count[opp_right & coord_bit[rr + 1]];
        candidate = helpers - sentries >= 0 && near_helpers - near_sentries >= 0;
      }
    }

    if (doubled) {
      op -= 10;
      eg -= 20;
    }
    if (isolated) {
      op -= open ? 20 : 10;
      eg -= 20;
    }
    if (backward) {
      op -= open ? 16 : 8;
      eg -= 10;
    }
    if (candidate) {
      const int r = passed_rank_factor[rr];
      op += 5 + (50 * r + 128) / 256;
      eg += 10 + (100 * r + 128) / 256;
    }
  }

  // A lone pawn file no enemy pawn can meet from the side.
  if (bits_count[files] == 1) {
    const int f = bits_lowest[files];
    const int rearmost = bits_lowest[mine[f]];
    const int opp = bits_reverse[theirs[f - 1] | theirs[f + 1]];
    if ((opp & coord_bits_above[rearmost]) == 0)
      entry.lone_file_square[X] = static_cast<std::uint8_t>(make_cell(f, bits_highest[mine[f]] ^ rank_flip[X]));
  }
}

}  // namespace

void pawn_compute(const Board& board, PawnEntry& entry) {
  entry = PawnEntry{};
  int op[2] = {0, 0};
  int eg[2] = {0, 0};
  pawn_side<WHITE>(board, entry, op[WHITE], eg[WHITE]);
  pawn_side<BLACK>(board, entry, op[BLACK], eg[BLACK]);
  entry.opening = saturate16(scale_by_weight(op[WHITE] - op[BLACK], eval_weights.pawn_structure));
  entry.endgame = saturate16(scale_by_weight(eg[WHITE] - eg[BLACK], eval_weights.pawn_structure));
}

void pawn_probe(const Board& board, int thread_index, PawnEntry& entry) {
  entry_table_probe(pawn_tables[thread_index], board.pawn_hash_key, entry,
                    [&](PawnEntry& fresh) { pawn_compute(board, fresh); });
}
