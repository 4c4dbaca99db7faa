// The numbering of table positions: every number of a set stands for one
// position or for none, every image of a position under the board's
// symmetries gets its number, and the sets are listed in an order their
// captures and promotions allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tablebase/index.h"
#include "tablebase/material.h"

namespace {

Material set_of(const char* name) {
  const auto material = material_parse(name);
  EXPECT_TRUE(material.has_value()) << name;
  return *material;
}

TableMen transformed(const TableMen& men, int transform) {
  TableMen image = men;
  for (int slot = 0; slot < men.count; ++slot)
    image.square[slot] = static_cast<std::uint8_t>(transform_square(transform, men.square[slot]));
  return image;
}

// Every number round trip, under the default order and a reversed one, and
// the images of every position numbered alike.
void check_numbering(const char* name, std::uint64_t step = 1) {
  const TableIndex index = table_index(set_of(name));
  TableIndex reversed = index;
  std::array<std::uint8_t, TB_MAX_DIMENSIONS> order{};
  for (int d = 0; d < index.dimensions; ++d) order[d] = static_cast<std::uint8_t>(index.dimensions - 1 - d);
  ASSERT_TRUE(set_dimension_order(reversed, order.data()));
  ASSERT_EQ(reversed.size, index.size);
  std::uint64_t positions = 0;
  const int transforms = index.pawns ? 2 : 8;
  std::uint64_t tried = 0;
  for (std::uint64_t number = 0; number < index.size; number += step) {
    ++tried;
    TableMen men;
    if (!position_at(index, number, men)) continue;
    ++positions;
    ASSERT_EQ(index_of(index, men), number) << name << " " << number;
    std::uint64_t rank[TB_MAX_DIMENSIONS];
    number_ranks(index, number, rank);
    ASSERT_EQ(index_of(reversed, men), ranks_number(reversed, rank)) << name << " " << number;
    for (int t = 1; t < transforms; ++t)
      ASSERT_EQ(index_of(index, transformed(men, t)), number) << name << " " << number << " transform " << t;
  }
  // No more than a few numbers a set stand for nothing.
  EXPECT_GT(positions, tried * 9 / 10) << name;
}

TEST(TableIndex, EveryNumberIsOnePositionAndItsImages) {
  // Under the sanitizers a sample of the larger sets.
  const std::uint64_t step = VORN_SANITIZED ? 13 : 1;
  for (const char* name : {"KQvK", "KPvK"}) check_numbering(name);
  for (const char* name : {"KBBvK", "KRvKN", "KPvKP", "KPPvK"}) check_numbering(name, step);
  check_numbering("KNNNvK", 101 * step);
  check_numbering("KRPvKB", 1009 * step);
}

// A man moved to every empty square it may stand on, kings and symmetry
// kept: the number found from the position's own agrees with the full
// numbering of the new squares. Only a man of a group or before a group of
// like men is refused.
void check_moved_numbers(const char* name, std::uint64_t step) {
  const TableIndex index = table_index(set_of(name));
  int checked = 0;
  for (std::uint64_t number = 0; number < index.size; number += step) {
    TableMen men;
    if (!position_at(index, number, men) || !kings_set_symmetry(index, men)) continue;
    for (int slot = 2; slot < index.men; ++slot) {
      bool single_from_here = true;
      for (int g = 0; g < index.group_count; ++g)
        if (index.groups[g].first + index.groups[g].count > slot && index.groups[g].count > 1) single_from_here = false;
      MovedNumbering numbering;
      const bool found = moved_numbering(index, men, number, slot, numbering);
      ASSERT_EQ(found, single_from_here) << name << " slot " << slot;
      if (!found) continue;
      const bool pawn = index.kind[slot] == TB_PAWN;
      for (int square = pawn ? 8 : 0; square < (pawn ? 56 : 64); ++square) {
        if (men.occupied() & square_bit(square)) continue;
        TableMen moved = men;
        moved.square[slot] = static_cast<std::uint8_t>(square);
        if (!kings_set_symmetry(index, moved)) continue;
        ASSERT_EQ(moved_number(numbering, square), index_as_placed(index, moved))
            << name << " " << number << " slot " << slot << " to " << square;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000) << name;
}

TEST(TableIndex, AManMovedIsNumberedFromThePositionsNumber) {
  struct Case {
    const char* name;
    std::uint64_t step;
  };
  // With pawns and without, like men before a single man and after one.
  for (const Case& c : {Case{"KRvK", 7}, Case{"KPvKR", 101}, Case{"KRPvKR", 1000003}, Case{"KBNvKQ", 100003},
                        Case{"KPvKP", 31}, Case{"KRRvKR", 100003}, Case{"KPPvKP", 100003}})
    check_moved_numbers(c.name, c.step);
}

// A king moved to every empty square not next to the other king: where
// the number is found from the position's own, it is the full numbering of
// the new squares, and it is found wherever the kings alone keep the
// numbered form.
void check_king_moved_numbers(const char* name, std::uint64_t step) {
  const TableIndex index = table_index(set_of(name));
  int checked = 0;
  for (std::uint64_t number = 0; number < index.size; number += step) {
    TableMen men;
    if (!position_at(index, number, men)) continue;
    for (int slot = 0; slot < 2; ++slot) {
      KingMovedNumbering numbering;
      ASSERT_TRUE(king_moved_numbering(index, men, number, slot, numbering)) << name;
      for (int square = 0; square < 64; ++square) {
        if ((men.occupied() & square_bit(square)) || (KING_ATTACKS[men.square[1 - slot]] & square_bit(square))) continue;
        TableMen moved = men;
        moved.square[slot] = static_cast<std::uint8_t>(square);
        const bool in_form = index_of(index, moved) == index_as_placed(index, moved) &&
                             (index.pawns || square_file(moved.square[0]) != square_rank(moved.square[0]) ||
                              square_file(moved.square[1]) != square_rank(moved.square[1]));
        std::uint64_t found = 0;
        const bool by_numbering = king_moved_number(numbering, square, found);
        if (by_numbering) {
          EXPECT_EQ(found, index_of(index, moved)) << name << " " << number << " king " << slot << " to " << square;
        }
        ASSERT_EQ(by_numbering, in_form) << name << " " << number << " king " << slot << " to " << square;
        if (by_numbering) ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000) << name;
}

TEST(TableIndex, AKingMovedIsNumberedFromThePositionsNumber) {
  // Without pawns (the kings' triangle and diagonal), with pawns, which do
  // not count the kings, and like pawns.
  check_king_moved_numbers("KQvK", 3);
  check_king_moved_numbers("KQBvKR", 1000003);
  check_king_moved_numbers("KRPvKR", 1000003);
  check_king_moved_numbers("KPPvKP", 100003);
  check_king_moved_numbers("KBPvKN", 1000003);
}

// Numbers taken one after another, with a jump now and then: the walk
// finds each position as position_at does.
TEST(TableIndex, AWalkOverTheNumbersFindsEachPosition) {
  for (const char* name : {"KQvK", "KQBvKR", "KRPvKR", "KRRvKR", "KPvKP", "KBvKP"}) {
    const TableIndex index = table_index(set_of(name));
    NumberWalk walk;
    TableMen walked;
    std::uint64_t stepped = 0;
    for (std::uint64_t start = 0; start < index.size; start += index.size / 7 + 12345) {
      for (std::uint64_t number = start; number < std::min(index.size, start + 20000); ++number) {
        TableMen men;
        const bool found = position_at(index, number, men);
        const bool was_stepping = walk.stepping && number == walk.number + 1;
        ASSERT_EQ(position_walking(index, number, walked, walk), found) << name << " " << number;
        if (found) {
          ASSERT_EQ(walked.square, men.square) << name << " " << number;
        }
        if (was_stepping) ++stepped;
      }
    }
    // The sets whose last man is a single piece step through most numbers.
    if (index.kind[index.men - 1] != TB_PAWN) {
      EXPECT_GT(stepped, 10000u) << name;
    }
  }
}

TEST(TableIndex, SizesFollowTheKingPairsAndLikeMen) {
  EXPECT_EQ(table_index(set_of("KQvK")).size, 462u * 62);
  EXPECT_EQ(table_index(set_of("KPvK")).size, 1806u * 48);
  EXPECT_EQ(table_index(set_of("KBBvK")).size, 462u * (62 * 61 / 2));
  EXPECT_EQ(table_index(set_of("KPPvKP")).size, 1806u * (48 * 47 / 2) * 46);
  EXPECT_EQ(table_index(set_of("KRPvKR")).size, 1806u * 48 * 61 * 60);
}

TEST(TableMaterial, NamesTwinsAndTheOrderOfMaking) {
  EXPECT_EQ(material_name(set_of("krbvkr")), "KRBvKR");
  EXPECT_EQ(material_name(set_of("KBRvKR")), "KRBvKR");
  EXPECT_EQ(material_name(material_canonical(set_of("KRvKQ"))), "KQvKR");
  EXPECT_EQ(material_name(material_canonical(set_of("KPvKQN"))), "KQNvKP");
  EXPECT_TRUE(material_is_canonical(set_of("KRvKR")));
  for (const char* bad : {"", "KQ", "QvK", "KQvKX", "KQQQQvK", "KQRvKBN", "KvKvK"})
    EXPECT_FALSE(material_parse(bad).has_value()) << bad;

  const std::vector<Material> sets = material_sets(5);
  EXPECT_EQ(sets.size(), 145u);
  EXPECT_EQ(material_sets(4).size(), 35u);
  EXPECT_EQ(material_sets(3).size(), 5u);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    EXPECT_TRUE(material_is_canonical(sets[i]));
    for (const Material& next : material_successors(sets[i])) {
      const auto at = std::find(sets.begin(), sets.end(), next);
      ASSERT_NE(at, sets.end()) << material_name(next);
      EXPECT_LT(at - sets.begin(), static_cast<long>(i))
          << material_name(next) << " must come before " << material_name(sets[i]);
    }
  }
  const auto successors = material_successors(set_of("KPvKP"));
  for (const char* name : {"KPvK", "KQvKP", "KRvKP", "KBvKP", "KNvKP"})
    EXPECT_NE(std::find(successors.begin(), successors.end(), set_of(name)), successors.end()) << name;
}

}  // namespace
