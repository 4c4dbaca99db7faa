// The moves that could have led to a position, against the moves forward:
// every man of the side that moved, put back on every empty square, in a
// position where the side now to move was not in check, and the move from
// there listed by the move generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "tablebase/index.h"
#include "tablebase/position.h"

namespace {

using Unmove = std::tuple<int, int, bool>;  // slot, origin, double push

std::vector<Unmove> unmoves_of(const TableMen& men) {
  TableUnmoveList list;
  generate_unmoves(men, list);
  std::vector<Unmove> found;
  for (int i = 0; i < list.count; ++i)
    found.emplace_back(list.moves[i].slot, list.moves[i].from, list.moves[i].double_push);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<Unmove> unmoves_by_moving_forward(const TableMen& men) {
  std::vector<Unmove> found;
  const int mover = 1 - men.side;
  for (int slot = 0; slot < men.count; ++slot) {
    if (men.colour[slot] != mover) continue;
    for (int from = 0; from < 64; ++from) {
      if (men.occupied() & square_bit(from)) continue;
      if (men.kind[static_cast<std::size_t>(slot)] == TB_PAWN && (square_rank(from) == 0 || square_rank(from) == 7))
        continue;
      TableMen before = men;
      before.square[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(from);
      before.side = mover;
      if (side_not_to_move_in_check(before)) continue;
      TableMoveList moves;
      generate_moves(before, moves);
      for (int i = 0; i < moves.count; ++i) {
        const TableMove& move = moves.moves[i];
        if (move.slot == slot && move.to == men.square[static_cast<std::size_t>(slot)] && !move_leaves(move))
          found.emplace_back(slot, from, move.double_push);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Unmoves, AreTheMovesForwardThatLeadHere) {
  // Sliders that check and pin on their lines, a knight, pawns of both
  // colours with their double pushes, and like men.
  const char* sets[] = {"KQBvKR", "KRNvKB", "KBPvKN", "KPvKP", "KRRvKQ", "KPPvKB"};
  for (const char* name : sets) {
    const TableIndex index = table_index(*material_parse(name));
    int checked = 0;
    for (std::uint64_t number = 0; number < index.size; number += 7919) {
      for (int side = 0; side < 2; ++side) {
        TableMen men;
        men.side = side;
        if (!position_at(index, number, men)) continue;
        men.side = side;
        if (side_not_to_move_in_check(men)) continue;
        ASSERT_EQ(unmoves_of(men), unmoves_by_moving_forward(men)) << name << " number " << number << " side " << side;
        ++checked;
      }
    }
    EXPECT_GT(checked, 100) << name;
  }
}

}  // namespace
