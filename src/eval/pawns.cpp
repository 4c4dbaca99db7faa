#include "eval/pawns.h"

#include <array>
#include <bit>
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

// The rank masks a pawn on a rank coordinate asks about, side by side so
// that one row serves the whole pawn. Bit c - 4 stands for coordinate c.
struct RankMasks {
  std::uint8_t below, upto, above;  // ranks behind it, up to it, in front of it
  std::uint8_t next1, next2, next3; // the one, two, three ranks in front
  std::uint8_t behind, ahead;       // the rank just behind it, just in front
};

constexpr std::array<RankMasks, 16> RANK_MASKS = [] {
  std::array<RankMasks, 16> table{};
  const auto mask = [](auto keep) {
    int bits = 0;
    for (int c = 4; c <= 11; ++c)
      if (keep(c)) bits |= 1 << (c - 4);
    return static_cast<std::uint8_t>(bits);
  };
  for (int x = 4; x <= 11; ++x)
    table[x] = {mask([x](int c) { return c < x; }),
                mask([x](int c) { return c <= x; }),
                mask([x](int c) { return c > x; }),
                mask([x](int c) { return c == x + 1; }),
                mask([x](int c) { return c > x && c <= x + 2; }),
                mask([x](int c) { return c > x && c <= x + 3; }),
                mask([x](int c) { return c == x - 1; }),
                mask([x](int c) { return c == x + 1; })};
  return table;
}();

// One colour's pawns. The colour is a constant, so are its rank order and
// the two colours' rows of the file masks.
template <int X>
void pawn_side(const Board& board, PawnEntry& entry, int& op, int& eg) {
  constexpr int Y = X ^ 1;
  const std::int32_t* mine = board.pawn_ranks[X];
  const std::int32_t* theirs = board.pawn_ranks[Y];
  int files = 0;  // file set of X's pawns
  // Kept apart from the entry until the end: a store through a byte may
  // change anything, so the board would be read again after each.
  int flags = 0;
  int passed = 0;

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

    if (rr == 5) flags |= PAWN_FLAG_ON_SECOND_RANK;

    const RankMasks& masks = RANK_MASKS[rr];
    const bool doubled = (mine[f] & masks.below) != 0;
    const bool isolated = own == 0;
    bool backward = false;
    if (!isolated && (own & masks.upto) == 0) {
      if (own & masks.next1)
        backward = (file & masks.next1) != 0 || (opp & masks.next2) != 0;
      else if (rr == 5 && (own & coord_bit[rr + 2]))
        backward = (file & masks.next2) != 0 || (opp & masks.next3) != 0;
      else
        backward = true;
    }
    const bool open = (file & masks.above) == 0;
    bool candidate = false;
    if (open) {
      if ((opp & masks.above) == 0) {
        passed |= coord_bit[f];
      } else {
        // Helpers against sentries, pawn by pawn, over the whole front and
        // on the squares next to the advance.
        const auto both = [](int left, int right, int mask) {
          return std::popcount(static_cast<unsigned>(left & mask)) + std::popcount(static_cast<unsigned>(right & mask));
        };
        const int helpers = both(mine[f - 1], mine[f + 1], masks.upto);
        const int sentries = both(opp_left, opp_right, masks.above);
        const int near_helpers = both(mine[f - 1], mine[f + 1], masks.behind);
        const int near_sentries = both(opp_left, opp_right, masks.ahead);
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

  entry.flags[X] = static_cast<std::uint8_t>(flags);
  entry.passed_files[X] = static_cast<std::uint8_t>(passed);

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
