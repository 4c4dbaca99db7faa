#pragma once

// The numbering of a material set's positions, shared by the generator and
// the prober. For each side to move a set's positions are numbered 0 ..
// size - 1: the two kings as one of 462 pairs (no pawns: the board's eight
// symmetries put the white king in the triangle a1-d1-d4) or 1806 pairs
// (pawns: the mirror image puts the white king on files a-d), then each
// group of like men as a combination of squares: pawns on the 48 pawn
// squares, other men on the squares the men before them leave free. The
// last group varies fastest.
//
// Some numbers stand for no position (a pawn on a king's square) or for the
// diagonal image of a position that has a smaller number (both kings on the
// a1-h8 diagonal); position_at refuses those.

#include <array>
#include <bit>
#include <cstdint>

#include "tablebase/material.h"
#include "tablebase/position.h"

struct IndexGroup {
  std::uint8_t colour = 0;
  std::uint8_t kind = 0;
  std::uint8_t count = 0;  // like men
  std::uint8_t first = 0;  // their first slot
};

// A number is a mixed-radix number of its dimensions: dimension 0 the king
// pair, 1 to group_count the groups. Tables may order the dimensions as
// they compress best; the default has the king pair outermost and the last
// group innermost.
inline constexpr int TB_MAX_DIMENSIONS = TB_MAX_MEN - 1;

struct TableIndex {
  Material material;
  bool pawns = false;
  int men = 0;  // kings included
  int group_count = 0;
  std::array<IndexGroup, TB_MAX_MEN - 2> groups{};
  // The man of each slot: 0 white king, 1 black king, then the groups.
  std::array<std::uint8_t, TB_MAX_MEN> colour{};
  std::array<std::uint8_t, TB_MAX_MEN> kind{};
  int dimensions = 0;  // 1 + group_count
  std::array<std::uint64_t, TB_MAX_DIMENSIONS> dimension_size{};
  std::array<std::uint64_t, TB_MAX_DIMENSIONS> stride{};
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};  // dimensions, outermost first
  std::uint64_t size = 0;  // positions for one side to move
};

inline constexpr int KING_PAIRS_PAWNLESS = 462;
inline constexpr int KING_PAIRS_PAWNS = 1806;

TableIndex table_index(const Material& material);

// The same numbering with the dimensions in another order (outermost
// first); false when `order` is not an order of the index's dimensions.
bool set_dimension_order(TableIndex& index, const std::uint8_t* order);

// A number's rank in each dimension, and back.
void number_ranks(const TableIndex& index, std::uint64_t number, std::uint64_t* rank);
std::uint64_t ranks_number(const TableIndex& index, const std::uint64_t* rank);

// The men of the set in slot order, on no squares yet, with the side to move.
TableMen table_men(const TableIndex& index, int side);

// The number of a legal position whose men stand in slot order (any
// symmetry of the board: it is brought to the numbered form).
std::uint64_t index_of(const TableIndex& index, const TableMen& men);

// Whether a position in numbered form stays in it when any man but a king
// moves: the symmetry that numbers it is set by the kings alone (with
// pawns always, without them unless both kings stand on the a1-h8
// diagonal, where the other men choose between a position and its image).
bool kings_set_symmetry(const TableIndex& index, const TableMen& numbered);

// The number of a position already in numbered form (see
// kings_set_symmetry), without looking for a symmetry.
std::uint64_t index_as_placed(const TableIndex& index, const TableMen& numbered);

// The numbers of the positions one man other than a king of a numbered
// position reaches by moving, the symmetry kept (kings_set_symmetry): found
// once for the position and the man, then a few operations a square.
struct MovedNumbering {
  std::uint64_t base = 0;  // the number with the man's own terms taken out
  std::uint64_t stride = 0;
  SquareSet skipped = 0;  // the squares the man's own rank passes over
  int offset = 0;
  int later = 0;  // the men after it whose ranks count it
  std::array<std::uint8_t, TB_MAX_MEN> later_square{};
  std::array<std::uint64_t, TB_MAX_MEN> later_stride{};
};

// False where the man or one of a later group shares its group with
// another man (index_as_placed then numbers each position).
bool moved_numbering(const TableIndex& index, const TableMen& numbered, std::uint64_t number, int slot,
                     MovedNumbering& numbering);

// The number of the position with the man on `square` (an empty one).
inline std::uint64_t moved_number(const MovedNumbering& numbering, int square) {
  const SquareSet below = (SquareSet{1} << square) - 1;
  std::uint64_t number =
      numbering.base + static_cast<std::uint64_t>(square - numbering.offset - std::popcount(numbering.skipped & below)) *
                           numbering.stride;
  for (int i = 0; i < numbering.later; ++i)
    if (square < numbering.later_square[static_cast<std::size_t>(i)])
      number -= numbering.later_stride[static_cast<std::size_t>(i)];
  return number;
}

// The numbers of the positions a king of a numbered position reaches by
// stepping, where the kings alone keep the numbered form: the king pair's
// number and, by one, the rank of each piece it passes (pawns do not
// count the kings), found once for the position and the king.
struct KingMovedNumbering {
  std::uint64_t base = 0;  // the number with the king's own terms taken out
  std::uint64_t pair_stride = 0;
  const std::int16_t* pair = nullptr;  // the pair's number by the king's square, -1 none
  int pair_step = 1;
  bool pawnless = false;
  int other_king = 0;  // the square of the king that stays
  int later = 0;  // the pieces whose ranks count the king
  std::array<std::uint8_t, TB_MAX_MEN> later_square{};
  std::array<std::uint64_t, TB_MAX_MEN> later_stride{};
};

// False where a group of like pieces counts the kings (index_of then
// numbers each position).
bool king_moved_numbering(const TableIndex& index, const TableMen& numbered, std::uint64_t number, int slot,
                          KingMovedNumbering& numbering);

// The number of the position with the king on `square` (an empty one,
// not next to the other king); false where that position takes another
// symmetry of the board (the pair not in numbered form, or both kings on
// the a1-h8 diagonal without pawns).
inline bool king_moved_number(const KingMovedNumbering& numbering, int square, std::uint64_t& number) {
  const int pair = numbering.pair[square * numbering.pair_step];
  if (pair < 0) return false;
  if (numbering.pawnless && square_file(square) == square_rank(square) &&
      square_file(numbering.other_king) == square_rank(numbering.other_king))
    return false;
  number = numbering.base + static_cast<std::uint64_t>(pair) * numbering.pair_stride;
  for (int i = 0; i < numbering.later; ++i)
    if (square < numbering.later_square[static_cast<std::size_t>(i)])
      number -= numbering.later_stride[static_cast<std::size_t>(i)];
  return true;
}

// The position with that number in its numbered form, men in slot order;
// false for numbers that stand for no position of their own.
bool position_at(const TableIndex& index, std::uint64_t number, TableMen& men);

// position_at for numbers taken in order, one after another: where only the
// last man, a single piece, moves on (the default order), the next number
// is its next free square rather than a whole decoding.
struct NumberWalk {
  std::uint64_t number = ~std::uint64_t{0};  // the number `men` holds
  bool stepping = false;  // the next number may step the last man
  SquareSet earlier = 0;  // the squares the last man passes over
};
bool position_walking(const TableIndex& index, std::uint64_t number, TableMen& men, NumberWalk& walk);

// Whether a numbered position is its own diagonal image (only possible
// without pawns, with both kings on the a1-h8 diagonal).
bool is_own_diagonal_image(const TableIndex& index, const TableMen& men);

// Men of any order with any material of the set: reordered into slots.
// False when the men are not this set's.
bool men_to_slots(const TableIndex& index, const TableMen& any, TableMen& slotted);
