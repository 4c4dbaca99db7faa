/*
 * Turns a chess position into a number and back as a mixed-radix value: the king pair is one
 * digit, and each group of like men is another, ranked as a combination of squares. table_index
 * lays out the groups, digit sizes and strides that everything else reads, so it has to run first.
 * index_of picks the board symmetry, then hands the transformed squares to number_as_placed;
 * position_at undoes that arithmetic and refuses numbers that are not a position's own. Both
 * settle a choice between diagonal images through default_order_of, so they agree whatever order
 * the digits are kept in. moved_numbering, king_moved_numbering and position_walking are shortcuts
 * that must give the same results as the full routes.
 */
#include "tablebase/index.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int PAWN_SQUARES = 48;

// Pascal's triangle, value[n][k] being the ways to choose k of n squares. Entries with k > n are
// 0, which ranking relies on: the lowest man of a group on renumbered square 0 adds C(0,1) = 0.
struct Binomials {
  std::array<std::array<std::uint64_t, TB_MAX_MEN + 1>, 65> value{};
};

constexpr Binomials binomials() {
  Binomials table;
  for (int n = 0; n <= 64; ++n) {
    table.value[n][0] = 1;
    for (int k = 1; k <= TB_MAX_MEN; ++k)
      table.value[n][k] = n == 0 ? 0 : table.value[n - 1][k - 1] + table.value[n - 1][k];
  }
  return table;
}

constexpr Binomials BINOMIAL = binomials();

// Also true when both squares are the same, so this one test keeps the kings apart and off each
// other's square.
constexpr bool kings_touch(int a, int b) {
  const int df = square_file(a) - square_file(b), dr = square_rank(a) - square_rank(b);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

constexpr bool on_diagonal(int square) { return square_file(square) == square_rank(square); }
constexpr bool above_diagonal(int square) { return square_rank(square) > square_file(square); }
constexpr bool in_triangle(int square) {
  return square_file(square) <= 3 && square_rank(square) <= square_file(square);
}

// The king pairs in numbered form, both ways.
struct KingPairs {
  std::array<std::array<std::int16_t, 64>, 64> number{};
  std::array<std::array<std::uint8_t, 2>, KING_PAIRS_PAWNS> squares{};
  int count = 0;
};

// Numbers the pairs by white square, then black square, and leaves -1 where a pair has no number.
// Without pawns, a white king on the diagonal is unmoved by the diagonal reflection, so black
// squares above the diagonal are left out: their mirror images below it already have numbers.
constexpr KingPairs king_pairs(bool pawns) {
  KingPairs pairs;
  for (auto& row : pairs.number) row.fill(-1);
  for (int white = 0; white < 64; ++white) {
    if (pawns ? square_file(white) > 3 : !in_triangle(white)) continue;
    for (int black = 0; black < 64; ++black) {
      if (kings_touch(white, black)) continue;
      if (!pawns && on_diagonal(white) && above_diagonal(black)) continue;
      pairs.number[white][black] = static_cast<std::int16_t>(pairs.count);
      pairs.squares[pairs.count] = {static_cast<std::uint8_t>(white), static_cast<std::uint8_t>(black)};
      ++pairs.count;
    }
  }
  return pairs;
}

constexpr KingPairs PAIRS_PAWNLESS = king_pairs(false);
constexpr KingPairs PAIRS_PAWNS = king_pairs(true);
// Tables outside this code size themselves by these constants, and the squares array is filled up
// to count, so a change to the pair rules has to change the constants too.
static_assert(PAIRS_PAWNLESS.count == KING_PAIRS_PAWNLESS);
static_assert(PAIRS_PAWNS.count == KING_PAIRS_PAWNS);

const KingPairs& pairs_of(const TableIndex& index) {
  return index.pawns ? PAIRS_PAWNS : PAIRS_PAWNLESS;
}

// Sorts up to three squares in place.
inline void sort_small(int* value, int count) {
  auto order = [](int& a, int& b) {
    if (a > b) std::swap(a, b);
  };
  if (count >= 2) order(value[0], value[1]);
  if (count == 3) {
    order(value[1], value[2]);
    order(value[0], value[1]);
  }
}


// The number of the men's squares as they stand (no symmetry applied);
// squares must be in numbered form for the kings.
std::uint64_t number_as_placed(const TableIndex& index, const std::uint8_t* square) {
  std::uint64_t number =
      static_cast<std::uint64_t>(pairs_of(index).number[square[0]][square[1]]) * index.stride[0];
  // The squares each kind of group cannot use: every earlier man for
  // pieces, the earlier pawns for pawns.
  SquareSet earlier = square_bit(square[0]) | square_bit(square[1]);
  SquareSet earlier_pawns = 0;
  for (int g = 0; g < index.group_count; ++g) {
    const IndexGroup& group = index.groups[g];
    const bool pawn = group.kind == TB_PAWN;
    const SquareSet skipped = pawn ? earlier_pawns : earlier;
    int renumbered[TB_MAX_MEN - 2];
    for (int i = 0; i < group.count; ++i) {
      const int own = square[group.first + i];
      // Pawns start from square 8, so 8 comes off first. The popcount then takes off one for each
      // unusable square below the man.
      renumbered[i] = own - (pawn ? 8 : 0) - std::popcount(skipped & (square_bit(own) - 1));
    }
    // Added only after the whole group is renumbered, since like men do not skip each other; the
    // binomial sum already accounts for their being distinct.
    for (int i = 0; i < group.count; ++i) {
      earlier |= square_bit(square[group.first + i]);
      if (pawn) earlier_pawns |= square_bit(square[group.first + i]);
    }
    // The binomial sum needs ascending order. Sorting also makes the number the same whichever of
    // two like men holds which slot.
    sort_small(renumbered, group.count);
    std::uint64_t rank = 0;
    for (int i = 0; i < group.count; ++i) rank += BINOMIAL.value[renumbered[i]][i + 1];
    number += rank * index.stride[g + 1];
  }
  return number;
}

// The transform that brings the kings into numbered form; for pawnless
// positions with both kings on the diagonal, both candidates.
int base_transform(const TableIndex& index, const TableMen& men, bool& two_candidates) {
  two_candidates = false;
  const int white = men.square[0];
  if (index.pawns) return square_file(white) > 3 ? 1 : 0;
  int transform = 0;
  if (square_file(white) > 3) transform |= 1;
  if (square_rank(white) > 3) transform |= 2;
  if (above_diagonal(transform_square(transform, white))) transform |= TRANSFORM_DIAGONAL;
  if (on_diagonal(transform_square(transform, white))) {
    const int black = transform_square(transform, men.square[1]);
    // The white king is on the diagonal and stays put under the flip, so the black king decides.
    // If it is on the diagonal too, the kings cannot decide, and the caller has to compare the
    // numbers of both images.
    if (above_diagonal(black)) transform ^= TRANSFORM_DIAGONAL;
    else if (on_diagonal(black)) two_candidates = true;
  }
  return transform;
}

std::uint64_t number_under(const TableIndex& index, const TableMen& men, int transform) {
  std::array<std::uint8_t, TB_MAX_MEN> square{};
  for (int slot = 0; slot < index.men; ++slot)
    square[slot] = static_cast<std::uint8_t>(transform_square(transform, men.square[slot]));
  return number_as_placed(index, square.data());
}

// Of a position and its diagonal image, the one numbered is the one whose
// number is smaller in the default order (king pair outermost), whatever
// order a table keeps its numbers in.
TableIndex default_order_of(const TableIndex& index) {
  TableIndex plain = index;
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};
  for (int d = 0; d < index.dimensions; ++d) order[d] = static_cast<std::uint8_t>(d);
  set_dimension_order(plain, order.data());
  return plain;
}

}  // namespace

TableIndex table_index(const Material& material) {
  TableIndex index;
  index.material = material;
  index.pawns = material.has_pawns();
  index.men = material.men();
  index.colour[0] = 0;
  index.colour[1] = 1;
  index.kind[0] = index.kind[1] = TB_KING;
  int slot = 2;
  // Appends one group and gives its men consecutive slots. Empty kinds add no group, so
  // group_count and dimensions depend on the material.
  auto add_group = [&](int colour, int kind) {
    const int count = material.count[colour][kind];
    if (count == 0) return;
    IndexGroup& group = index.groups[index.group_count++];
    group.colour = static_cast<std::uint8_t>(colour);
    group.kind = static_cast<std::uint8_t>(kind);
    group.count = static_cast<std::uint8_t>(count);
    group.first = static_cast<std::uint8_t>(slot);
    for (int i = 0; i < count; ++i, ++slot) {
      index.colour[slot] = static_cast<std::uint8_t>(colour);
      index.kind[slot] = static_cast<std::uint8_t>(kind);
    }
  };
  // Pawns of both colours must come before the pieces: a pawn's rank skips only earlier pawns,
  // while a piece's rank skips every man in an earlier slot.
  add_group(0, TB_PAWN);
  add_group(1, TB_PAWN);
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = TB_QUEEN; kind <= TB_KNIGHT; ++kind) add_group(colour, kind);
  // Sizes: pawns choose among the pawn squares the earlier pawns leave,
  // pieces among the squares every earlier man leaves.
  index.dimensions = 1 + index.group_count;
  index.dimension_size[0] = static_cast<std::uint64_t>(pairs_of(index).count);
  int pawns_before = 0;
  for (int g = 0; g < index.group_count; ++g) {
    const IndexGroup& group = index.groups[g];
    // group.first equals the number of men placed before the group. For a king and rook against a
    // king the rook has 64 - 2 = 62 squares, giving 462 * 62 = 28644 numbers. Pawns do not leave
    // out the kings' squares, which is why some numbers with pawns stand for no position.
    const int free = group.kind == TB_PAWN ? PAWN_SQUARES - pawns_before : 64 - group.first;
    index.dimension_size[g + 1] = BINOMIAL.value[free][group.count];
    if (group.kind == TB_PAWN) pawns_before += group.count;
  }
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};
  for (int d = 0; d < index.dimensions; ++d) order[d] = static_cast<std::uint8_t>(d);
  set_dimension_order(index, order.data());
  return index;
}

// The order is checked in full before anything is written, so a false return leaves the index
// unchanged.
bool set_dimension_order(TableIndex& index, const std::uint8_t* order) {
  std::array<bool, TB_MAX_DIMENSIONS> seen{};
  for (int i = 0; i < index.dimensions; ++i) {
    if (order[i] >= index.dimensions || seen[order[i]]) return false;
    seen[order[i]] = true;
  }
  std::uint64_t stride = 1;
  // Strides grow from the innermost dimension outwards. With sizes 462 and 62, the default order
  // gives strides 62 and 1; the order 1, 0 gives stride 1 to the king pair and 462 to the group.
  // The size is the same either way.
  for (int i = index.dimensions - 1; i >= 0; --i) {
    index.order[i] = order[i];
    index.stride[order[i]] = stride;
    stride *= index.dimension_size[order[i]];
  }
  index.size = stride;
  return true;
}

// The modulo removes what the dimensions further out contribute. With sizes 462 and 62 in default
// order, number 100 splits into king pair 1 and group rank 38.
void number_ranks(const TableIndex& index, std::uint64_t number, std::uint64_t* rank) {
  for (int d = 0; d < index.dimensions; ++d)
    rank[d] = number / index.stride[d] % index.dimension_size[d];
}

std::uint64_t ranks_number(const TableIndex& index, const std::uint64_t* rank) {
  std::uint64_t number = 0;
  for (int d = 0; d < index.dimensions; ++d) number += rank[d] * index.stride[d];
  return number;
}

TableMen table_men(const TableIndex& index, int side) {
  TableMen men;
  men.count = index.men;
  men.side = side;
  men.colour = index.colour;
  men.kind = index.kind;
  return men;
}

std::uint64_t index_of(const TableIndex& index, const TableMen& men) {
  bool two_candidates = false;
  int transform = base_transform(index, men, two_candidates);
  if (two_candidates) {
    const TableIndex plain = default_order_of(index);
    // On equal numbers the position is its own image and either transform will do. The comparison
    // uses the plain order, but the number returned below is in the index's own order.
    if (number_under(plain, men, transform ^ TRANSFORM_DIAGONAL) < number_under(plain, men, transform))
      transform ^= TRANSFORM_DIAGONAL;
  }
  return number_under(index, men, transform);
}

bool kings_set_symmetry(const TableIndex& index, const TableMen& numbered) {
  return index.pawns || !on_diagonal(numbered.square[0]) || !on_diagonal(numbered.square[1]);
}

std::uint64_t index_as_placed(const TableIndex& index, const TableMen& numbered) {
  return number_as_placed(index, numbered.square.data());
}

namespace {

// The men of the groups from `first_group` on (pawns only with `pawns`)
// whose ranks count a man on `at`: each is noted with its stride, and the
// base gains a stride for each that stands above it.
template <typename Numbering>
void note_later_men(const TableIndex& index, const TableMen& numbered, int at, int first_group, bool pawns,
                    Numbering& numbering) {
  numbering.later = 0;
  for (int g = first_group; g < index.group_count; ++g) {
    const IndexGroup& group = index.groups[g];
    if (!pawns && group.kind == TB_PAWN) continue;
    const int square = numbered.square[group.first];
    const std::uint64_t stride = index.stride[g + 1];
    if (at < square) numbering.base += stride;
    numbering.later_square[static_cast<std::size_t>(numbering.later)] = static_cast<std::uint8_t>(square);
    numbering.later_stride[static_cast<std::size_t>(numbering.later)] = stride;
    ++numbering.later;
  }
}

}  // namespace

bool moved_numbering(const TableIndex& index, const TableMen& numbered, std::uint64_t number, int slot,
                     MovedNumbering& numbering) {
  int group_of_slot = -1;
  for (int g = 0; g < index.group_count; ++g) {
    const IndexGroup& group = index.groups[g];
    if (slot >= group.first && slot < group.first + group.count) group_of_slot = g;
    // Checked from the man's own group onwards. Earlier groups may hold several men because their
    // ranks do not count this man, but a later group of several would change by differences of
    // binomials, not by one stride.
    if (group_of_slot >= 0 && group.count != 1) return false;
  }
  // The kings' slots belong to no group, so they end here; king_moved_numbering handles them.
  if (group_of_slot < 0) return false;
  const IndexGroup& own = index.groups[group_of_slot];
  const bool pawn = own.kind == TB_PAWN;
  // What the man's rank skips: every earlier man for a piece, the earlier
  // pawns for a pawn.
  SquareSet skipped = pawn ? 0 : square_bit(numbered.square[0]) | square_bit(numbered.square[1]);
  for (int g = 0; g < group_of_slot; ++g) {
    const IndexGroup& group = index.groups[g];
    if (pawn && group.kind != TB_PAWN) continue;
    for (int i = 0; i < group.count; ++i) skipped |= square_bit(numbered.square[group.first + i]);
  }
  const int at = numbered.square[slot];
  numbering.skipped = skipped;
  numbering.offset = pawn ? 8 : 0;
  numbering.stride = index.stride[group_of_slot + 1];
  const SquareSet below_at = square_bit(at) - 1;
  // Takes out the man's own rank at its present square. The number passed in must be that of this
  // very placement under the same index, or every number derived from the base is off.
  numbering.base = number - static_cast<std::uint64_t>(at - numbering.offset - std::popcount(skipped & below_at)) *
                                numbering.stride;
  // A later man's rank counts the man where it skips it: pieces skip every
  // man before them, pawns the pawns.
  note_later_men(index, numbered, at, group_of_slot + 1, pawn, numbering);
  return true;
}

bool king_moved_numbering(const TableIndex& index, const TableMen& numbered, std::uint64_t number, int slot,
                          KingMovedNumbering& numbering) {
  // Groups of several pawns are allowed because pawn ranks do not count the kings.
  for (int g = 0; g < index.group_count; ++g)
    if (index.groups[g].count != 1 && index.groups[g].kind != TB_PAWN) return false;
  const KingPairs& pairs = pairs_of(index);
  const int at = numbered.square[slot];
  const int other = numbered.square[1 - slot];
  numbering.pawnless = !index.pawns;
  numbering.other_king = other;
  numbering.pair_stride = index.stride[0];
  // Row or column of the pair table, the other king where it stands.
  numbering.pair = slot == 0 ? &pairs.number[0][other] : &pairs.number[other][0];
  numbering.pair_step = slot == 0 ? 64 : 1;
  numbering.base = number - static_cast<std::uint64_t>(pairs.number[slot == 0 ? at : other][slot == 0 ? other : at]) *
                                numbering.pair_stride;
  note_later_men(index, numbered, at, 0, false, numbering);
  return true;
}

// Only men.side is read from the caller; the rest is rebuilt. On false, men may be partly filled
// and must not be used.
bool position_at(const TableIndex& index, std::uint64_t number, TableMen& men) {
  men = table_men(index, men.side);
  std::uint64_t rank_of[TB_MAX_DIMENSIONS];
  number_ranks(index, number, rank_of);
  const auto& pair = pairs_of(index).squares[rank_of[0]];
  men.square[0] = pair[0];
  men.square[1] = pair[1];
  const SquareSet kings = square_bit(pair[0]) | square_bit(pair[1]);
  SquareSet earlier = kings;
  SquareSet earlier_pawns = 0;
  for (int g = 0; g < index.group_count; ++g) {
    const IndexGroup& group = index.groups[g];
    std::uint64_t rank = rank_of[g + 1];
    const bool pawn = group.kind == TB_PAWN;
    // The combination, largest member first.
    int renumbered[TB_MAX_MEN - 2];
    int top = pawn ? 47 : 63;
    // Finds the largest top with C(top, i + 1) not above the rank, takes it off and goes on with
    // the next smaller member. Rank 24 for two men gives 7, since C(7,2) = 21 and C(8,2) = 28, and
    // then the remaining 3. The lowest member is the remaining rank itself, as C(n,1) = n.
    for (int i = group.count - 1; i >= 0; --i) {
      if (i == 0) {
        top = static_cast<int>(rank);
      } else {
        while (BINOMIAL.value[top][i + 1] > rank) --top;
      }
      renumbered[i] = top;
      rank -= BINOMIAL.value[top][i + 1];
      --top;
    }
    // Back to squares: the renumbered value counts the squares the group
    // may use, from the bottom.
    const SquareSet skipped = pawn ? earlier_pawns : earlier;
    SquareSet added = 0;
    for (int i = 0; i < group.count; ++i) {
      int square = renumbered[i] + (pawn ? 8 : 0);
      // Goes through the unusable squares from the lowest up, moving the man up one for each at or
      // below it. Renumbered 18 with kings on 0 and 10 becomes 19, then 20. Once one lies above,
      // the rest do too.
      for (SquareSet below = skipped; below; below &= below - 1) {
        if (std::countr_zero(below) <= square) ++square;
        else break;
      }
      if (pawn && (kings & square_bit(square))) return false;  // a pawn on a king's square
      added |= square_bit(square);
      men.square[group.first + i] = static_cast<std::uint8_t>(square);
    }
    earlier |= added;
    if (pawn) earlier_pawns |= added;
  }
  if (!index.pawns && on_diagonal(men.square[0]) && on_diagonal(men.square[1])) {
    const TableIndex plain = default_order_of(index);
    // Keeps the smaller of the two images, as index_of does. Equal numbers mean the position is
    // its own image, and it is accepted.
    if (number_under(plain, men, TRANSFORM_DIAGONAL) < number_under(plain, men, 0)) return false;
  }
  return true;
}

// The same men and walk must be passed from call to call, unchanged in between, since a step
// starts from the squares already in men. Any number that is not the next one falls back to a full
// decoding.
bool position_walking(const TableIndex& index, std::uint64_t number, TableMen& men, NumberWalk& walk) {
  const int last = index.men - 1;
  const int dimension = index.dimensions - 1;
  // A multiple of the last dimension's size means the last man starts over and an outer digit
  // changes, so that number is decoded in full. Otherwise a free square above the man is sure to
  // exist.
  if (walk.stepping && number == walk.number + 1 && number % index.dimension_size[dimension] != 0) {
    const SquareSet passed = (square_bit(men.square[last]) << 1) - 1;
    // Masks everything up to and including the man's square, then takes the lowest free square
    // left. With kings on 0 and 10, a rook on 9 steps to 11.
    men.square[last] = static_cast<std::uint8_t>(std::countr_zero(~(walk.earlier | passed)));
    walk.number = number;
    return true;
  }
  const bool found = position_at(index, number, men);
  walk.number = number;
  // The image test of two kings on the diagonal looks at every man.
  walk.stepping = found && index.group_count > 0 && index.order[dimension] == dimension &&
                  index.groups[index.group_count - 1].count == 1 && index.kind[last] != TB_PAWN &&
                  (index.pawns || !on_diagonal(men.square[0]) || !on_diagonal(men.square[1]));
  walk.earlier = 0;
  for (int slot = 0; slot < last; ++slot) walk.earlier |= square_bit(men.square[slot]);
  return found;
}

bool is_own_diagonal_image(const TableIndex& index, const TableMen& men) {
  if (index.pawns || !on_diagonal(men.square[0]) || !on_diagonal(men.square[1])) return false;
  // The comparison holds even when the reflection swaps two like men, because the number does not
  // depend on their order within the group.
  return number_under(index, men, TRANSFORM_DIAGONAL) == number_under(index, men, 0);
}

// Each slot takes the first unused man of its colour and kind; like men are interchangeable. As
// the counts are equal and no man is used twice, filling every slot proves the material matches.
// The two arguments must be different objects, since slotted is overwritten before the squares are
// read from any.
bool men_to_slots(const TableIndex& index, const TableMen& any, TableMen& slotted) {
  if (any.count != index.men) return false;
  slotted = table_men(index, any.side);
  std::array<bool, TB_MAX_MEN> used{};
  for (int slot = 0; slot < index.men; ++slot) {
    int found = -1;
    for (int i = 0; i < any.count && found < 0; ++i)
      if (!used[i] && any.colour[i] == index.colour[slot] && any.kind[i] == index.kind[slot]) found = i;
    if (found < 0) return false;
    used[found] = true;
    slotted.square[slot] = any.square[found];
  }
  return true;
}
