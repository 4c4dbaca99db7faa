/*
 * Answers who attacks what, which moves are legal and which quiet moves could have led here, for a
 * handful of men kept in slot arrays. Forward generation first works out what checks and pins
 * allow each man, so its moves are legal without being played out; only en passant is tried on a
 * scratch copy. Backward generation applies the same attack sets to the position before the move.
 * Slot numbers in a list belong to the position it was made from: the quiet play and undo keep
 * them, while a capture closes the gap and shifts them.
 */
#include "tablebase/position.h"

namespace {

// Tests one man against one square. A slider needs the right kind of line to the target and no man
// strictly between; whatever stands on the target itself does not matter.
bool man_attacks(const TableMen& men, int slot, SquareSet occupied, int target) {
  const int from = men.square[slot];
  switch (men.kind[slot]) {
    case TB_KING:
      return (KING_ATTACKS[from] & square_bit(target)) != 0;
    case TB_KNIGHT:
      return (KNIGHT_ATTACKS[from] & square_bit(target)) != 0;
    case TB_PAWN:
      return (pawn_attacks(men.colour[slot], from) & square_bit(target)) != 0;
    case TB_ROOK:
      return LINES.kind[from][target] == LINE_STRAIGHT && (LINES.between[from][target] & occupied) == 0;
    case TB_BISHOP:
      return LINES.kind[from][target] == LINE_DIAGONAL && (LINES.between[from][target] & occupied) == 0;
    case TB_QUEEN:
      return LINES.kind[from][target] != 0 && (LINES.between[from][target] & occupied) == 0;
    default:
      return false;  // a man taken off
  }
}

// One side's men as square sets by the way they attack.
struct ColourMen {
  SquareSet king = 0, knights = 0, pawns = 0, straight = 0, diagonal = 0;
};

// A queen goes into both line sets, so two slider lookups cover all three sliding kinds. A removed
// man falls to the default and adds nothing.
inline void colour_men_add(ColourMen& sets, int kind, SquareSet bit) {
  switch (kind) {
    case TB_KING: sets.king |= bit; break;
    case TB_KNIGHT: sets.knights |= bit; break;
    case TB_PAWN: sets.pawns |= bit; break;
    case TB_ROOK: sets.straight |= bit; break;
    case TB_BISHOP: sets.diagonal |= bit; break;
    case TB_QUEEN: sets.straight |= bit; sets.diagonal |= bit; break;
    default: break;
  }
}

inline ColourMen colour_men(const TableMen& men, int colour) {
  ColourMen sets;
  for (int slot = 0; slot < men.count; ++slot)
    if (men.colour[slot] == colour) colour_men_add(sets, men.kind[slot], square_bit(men.square[slot]));
  return sets;
}

// The men of `sets` (of colour `colour`) that attack the square.
inline SquareSet attackers_of(const ColourMen& sets, int colour, SquareSet occupied, int square) {
  // Looks outwards from the square, since knight, king and line attacks hold both ways. Pawn
  // attacks do not: the squares from which a pawn of this colour hits the square are those a pawn
  // of the other colour would hit from it, hence 1 - colour.
  SquareSet found = (KNIGHT_ATTACKS[square] & sets.knights) | (KING_ATTACKS[square] & sets.king) |
                    (pawn_attacks(1 - colour, square) & sets.pawns);
  if (sets.straight) found |= straight_reach(square, occupied) & sets.straight;
  if (sets.diagonal) found |= diagonal_reach(square, occupied) & sets.diagonal;
  return found;
}

// A removed man keeps its old square number, so the kind must be checked too. Gives -1 for an
// empty square.
int slot_on(const TableMen& men, int square) {
  for (int slot = 0; slot < men.count; ++slot)
    if (men.square[slot] == square && men.kind[slot] != TB_REMOVED) return slot;
  return -1;
}

// The scratch position after a move, the taken man marked removed.
TableMen scratch_after(const TableMen& men, const TableMove& move) {
  // Unlike play_move this keeps every slot in place and ignores a promotion, which is enough for
  // testing the mover's own king.
  TableMen after = men;
  if (move.captured >= 0) after.kind[move.captured] = TB_REMOVED;
  after.square[move.slot] = move.to;
  after.side = 1 - men.side;
  return after;
}

// Whether the side that just moved left its own king attacked.
bool mover_in_check(const TableMen& after) {
  // The side has already been switched in the scratch position, so the mover is the other one.
  const int mover = 1 - after.side;
  return square_attacked(after, after.occupied(), after.king_square(mover), after.side);
}

// The squares a non-pawn man reaches from `from` over the occupied squares
// (its targets: empty squares and the first man on each line).
SquareSet piece_reach(int kind, int from, SquareSet occupied) {
  switch (kind) {
    case TB_KING:
      return KING_ATTACKS[from];
    case TB_KNIGHT:
      return KNIGHT_ATTACKS[from];
    case TB_ROOK:
      return straight_reach(from, occupied);
    case TB_BISHOP:
      return diagonal_reach(from, occupied);
    case TB_QUEEN:
      return straight_reach(from, occupied) | diagonal_reach(from, occupied);
    default:
      return 0;
  }
}

// A slider pins only along a line it can move on: a rook on a diagonal with the king does not
// count.
bool is_slider_on(int kind, std::uint8_t line) {
  if (line == LINE_STRAIGHT) return kind == TB_ROOK || kind == TB_QUEEN;
  if (line == LINE_DIAGONAL) return kind == TB_BISHOP || kind == TB_QUEEN;
  return false;
}

// What limits the moves of the side to move: the men giving check, and for
// each own man the line it may not leave (pinned to its king) or none.
struct MoveLimits {
  int checkers = 0;
  SquareSet evasion = ~SquareSet{0};  // with one checker: capture it or block
  std::array<SquareSet, TB_MAX_MEN> allowed{};  // per slot
};

// Sorts each enemy man into one that gives check, one that would if a single man stepped aside, or
// one that limits nothing.
MoveLimits move_limits(const TableMen& men, SquareSet occupied, int king) {
  MoveLimits limits;
  // Starting from full masks lets the generator intersect them without asking whether a man is
  // pinned.
  limits.allowed.fill(~SquareSet{0});
  const int side = men.side;
  for (int slot = 0; slot < men.count; ++slot) {
    if (men.colour[slot] == side || men.kind[slot] == TB_REMOVED) continue;
    const int from = men.square[slot];
    if (man_attacks(men, slot, occupied, king)) {
      ++limits.checkers;
      // For example, a rook on 60 checking a king on 4 gives 12, 20, 28, 36, 44 and 52 to block
      // on, and 60 to capture on.
      limits.evasion = square_bit(from) | LINES.between[from][king];
      continue;
    }
    const std::uint8_t line = LINES.kind[from][king];
    if (!is_slider_on(men.kind[slot], line)) continue;
    const SquareSet between = LINES.between[from][king] & occupied;
    // No man between would have been a check above, and with two or more either may leave while
    // the rest still shield the king.
    if (std::popcount(between) != 1) continue;
    const int pinned = slot_on(men, std::countr_zero(between));
    // A man of the slider's own colour is not pinned. A pinned man may still move along the line,
    // up to and including the capture of the pinner. It stands in one direction from its king, so
    // a second pinner cannot overwrite its entry.
    if (men.colour[pinned] == side)
      limits.allowed[pinned] = LINES.between[from][king] | square_bit(from);
  }
  // No single move of another man answers two checks, so the empty mask leaves moves to the king
  // alone.
  if (limits.checkers > 1) limits.evasion = 0;
  return limits;
}

void add_pawn_move(TableMoveList& list, int slot, int to, int captured, bool double_push) {
  const int rank = square_rank(to);
  TableMove move{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(to),
                 static_cast<std::int8_t>(captured), TB_KING, double_push};
  // A pawn only moves forward, so either end rank means promotion whatever its colour. The loop
  // relies on the promotion kinds lying in sequence from TB_QUEEN to TB_KNIGHT.
  if (rank == 0 || rank == 7) {
    for (int kind = TB_QUEEN; kind <= TB_KNIGHT; ++kind) {
      move.promotion = static_cast<std::uint8_t>(kind);
      list.moves[list.count++] = move;
    }
    return;
  }
  list.moves[list.count++] = move;
}

}  // namespace

SquareSet TableMen::occupied() const {
  SquareSet set = 0;
  for (int slot = 0; slot < count; ++slot)
    if (kind[slot] != TB_REMOVED) set |= square_bit(square[slot]);
  return set;
}

// The fallback 0 is also a real square, so the answer has meaning only when that side's king is on
// the board.
int TableMen::king_square(int of_colour) const {
  for (int slot = 0; slot < count; ++slot)
    if (kind[slot] == TB_KING && colour[slot] == of_colour) return square[slot];
  return 0;
}

// Gathers the attackers' sets anew at each call; the generators, which test many squares, keep a
// ColourMen and ask attackers_of directly.
bool square_attacked(const TableMen& men, SquareSet occupied, int square, int by_colour) {
  ColourMen sets;
  for (int slot = 0; slot < men.count; ++slot)
    if (men.colour[slot] == by_colour && men.kind[slot] != TB_REMOVED)
      colour_men_add(sets, men.kind[slot], square_bit(men.square[slot]));
  return attackers_of(sets, by_colour, occupied, square) != 0;
}

bool side_not_to_move_in_check(const TableMen& men) {
  const int other = 1 - men.side;
  return square_attacked(men, men.occupied(), men.king_square(other), men.side);
}

bool side_to_move_in_check(const TableMen& men) {
  return square_attacked(men, men.occupied(), men.king_square(men.side), 1 - men.side);
}

namespace {

// The moves of generate_moves; with COUNT_QUIET only counted, not listed,
// where they neither leave the set nor are a double push, and the count
// returned.
template <bool COUNT_QUIET>
int moves_of(const TableMen& men, TableMoveList& list, unsigned kinds) {
  list.count = 0;
  int quiet = 0;
  const int side = men.side;
  const SquareSet occupied = men.occupied();
  SquareSet own = 0;
  int king_slot = 0;
  for (int slot = 0; slot < men.count; ++slot)
    if (men.colour[slot] == side) {
      own |= square_bit(men.square[slot]);
      if (men.kind[slot] == TB_KING) king_slot = slot;
    }
  const int king = men.square[king_slot];
  const MoveLimits limits = move_limits(men, occupied, king);

  // The king: every target tested with the king off its square, so that a
  // slider's line through it counts.
  {
    const ColourMen enemy = colour_men(men, 1 - side);
    SquareSet targets = KING_ATTACKS[king] & ~own;
    // Captures need MOVES_LEAVING and plain steps need MOVES_KING_STEPS; with neither, the two
    // masks leave no target.
    if (!(kinds & MOVES_LEAVING)) targets &= ~occupied;
    if (!(kinds & MOVES_KING_STEPS)) targets &= occupied;
    while (targets) {
      const int to = std::countr_zero(targets);
      targets &= targets - 1;
      // With a rook on 0 and the king on 3, a step to 4 would look shielded by the king itself;
      // with 3 cleared the rook reaches 4 and the step is refused.
      const SquareSet after = (occupied & ~square_bit(king)) | square_bit(to);
      // A man taken on `to` attacks nothing any more.
      if (attackers_of(enemy, 1 - side, after, to) & ~square_bit(to)) continue;
      const int captured = (occupied & square_bit(to)) ? slot_on(men, to) : -1;
      if (COUNT_QUIET && captured < 0) {
        ++quiet;
        continue;
      }
      list.moves[list.count++] = TableMove{static_cast<std::uint8_t>(king_slot),
                                           static_cast<std::uint8_t>(to),
                                           static_cast<std::int8_t>(captured), TB_KING, false};
    }
  }
  // In double check the king moves gathered so far are the full answer.
  if (limits.checkers > 1) return quiet;

  for (int slot = 0; slot < men.count; ++slot) {
    if (men.colour[slot] != side || slot == king_slot) continue;
    const int from = men.square[slot];
    // Both masks must hold at once, so a pinned man cannot answer a check that comes along another
    // line.
    const SquareSet allowed = limits.allowed[slot] & limits.evasion;
    if (men.kind[slot] == TB_PAWN) {
      const int forward = side == 0 ? 8 : -8;
      const int start_rank = side == 0 ? 1 : 6;
      // Pawns are expected off both end ranks, which keeps this square on the board.
      const int one = from + forward;
      const bool promotes = square_rank(one) == 0 || square_rank(one) == 7;
      // A man directly ahead stops both the single and the double step, so the double step is
      // nested here. Its kind is right as well: a pawn on its start rank does not promote with one
      // step.
      if ((occupied & square_bit(one)) == 0 && (kinds & (promotes ? MOVES_LEAVING : MOVES_PAWN_PUSHES))) {
        // The two steps are tested apart, because the double may block a check where the single
        // does not: with a rook on 24 checking a king on 31, a pawn on 12 may not go to 20 but may
        // go to 28.
        if (allowed & square_bit(one)) {
          if (COUNT_QUIET && !promotes) ++quiet;
          else add_pawn_move(list, slot, one, -1, false);
        }
        const int two = one + forward;
        // The start rank must be tested first: a white pawn on 52 has 60 ahead, and two steps
        // would give 68, off the board.
        if (square_rank(from) == start_rank && (occupied & square_bit(two)) == 0 &&
            (allowed & square_bit(two)))
          add_pawn_move(list, slot, two, -1, true);
      }
      if (!(kinds & MOVES_LEAVING)) continue;
      // Diagonal moves need an enemy man on the target, as en passant is generated separately.
      SquareSet targets = pawn_attacks(side, from) & occupied & ~own & allowed;
      while (targets) {
        const int to = std::countr_zero(targets);
        targets &= targets - 1;
        add_pawn_move(list, slot, to, slot_on(men, to), false);
      }
      continue;
    }
    SquareSet targets = piece_reach(men.kind[slot], from, occupied) & ~own & allowed;
    // Without MOVES_OTHER only captures remain, or nothing when those are not wanted either.
    if (!(kinds & MOVES_OTHER)) targets &= (kinds & MOVES_LEAVING) ? occupied : 0;
    if (COUNT_QUIET) {
      // Quiet targets are already legal here, so counting bits replaces listing them, and only
      // captures go on to the loop.
      quiet += std::popcount(targets & ~occupied);
      targets &= occupied;
    }
    while (targets) {
      const int to = std::countr_zero(targets);
      targets &= targets - 1;
      const int captured = (occupied & square_bit(to)) ? slot_on(men, to) : -1;
      list.moves[list.count++] = TableMove{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(to),
                                           static_cast<std::int8_t>(captured), TB_KING, false};
    }
  }
  return quiet;
}

}  // namespace

void generate_moves(const TableMen& men, TableMoveList& list, unsigned kinds) { moves_of<false>(men, list, kinds); }

// The returned count plus list.count is the number of legal moves, each promotion kind counting as
// one.
int generate_moves_counting_quiet(const TableMen& men, TableMoveList& list) {
  return moves_of<true>(men, list, MOVES_ALL);
}

// Must not be given a capture: the taken man would stay in its slot, on the same square as the
// mover.
TableMen play_quiet(const TableMen& men, const TableMove& move) {
  TableMen after = men;
  after.square[move.slot] = move.to;
  after.side = 1 - men.side;
  return after;
}

TableMen play_move(const TableMen& men, const TableMove& move) {
  TableMen after;
  after.side = 1 - men.side;
  for (int slot = 0; slot < men.count; ++slot) {
    // A quiet move has captured -1, which matches no slot. With slot 1 taken out of four, slots 2
    // and 3 become 1 and 2.
    if (slot == move.captured) continue;
    const int to = after.count++;
    after.square[to] = slot == move.slot ? move.to : men.square[slot];
    after.colour[to] = men.colour[slot];
    after.kind[to] = slot == move.slot && move.promotion != TB_KING ? move.promotion : men.kind[slot];
  }
  return after;
}

void generate_en_passant(const TableMen& men, int pawn_square, TableMoveList& list) {
  list.count = 0;
  const int victim = slot_on(men, pawn_square);
  if (victim < 0) return;
  // The square the pawn passed over. After a black push from 52 to 36 it is 44, which white pawns
  // on 35 and 37 attack.
  const int behind = pawn_square + (men.side == 0 ? 8 : -8);
  for (int slot = 0; slot < men.count; ++slot) {
    if (men.colour[slot] != men.side || men.kind[slot] != TB_PAWN) continue;
    if ((pawn_attacks(men.side, men.square[slot]) & square_bit(behind)) == 0) continue;
    // Two men leave their squares: the full test.
    const TableMove move{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(behind),
                         static_cast<std::int8_t>(victim), TB_KING, false};
    // With king, both pawns and an enemy rook on one rank, two men stand between, so the pin rule
    // of move_limits would miss that the capture opens the rank.
    if (mover_in_check(scratch_after(men, move))) continue;
    list.moves[list.count++] = move;
  }
}

void generate_unmoves(const TableMen& men, TableUnmoveList& list) {
  list.count = 0;
  const int mover = 1 - men.side;
  const SquareSet occupied = men.occupied();
  const int defender_king = men.king_square(men.side);
  for (int slot = 0; slot < men.count; ++slot) {
    if (men.colour[slot] != mover) continue;
    const int at = men.square[slot];
    const int kind = men.kind[slot];
    // The movers with this man taken back off its square.
    ColourMen others;
    for (int other = 0; other < men.count; ++other)
      if (other != slot && men.colour[other] == mover)
        colour_men_add(others, men.kind[other], square_bit(men.square[other]));
    // Used for pawns, which have at most two origins; each is tested by rebuilding the mover's
    // attacks as they stood before the move.
    auto add = [&](int from, bool double_push) {
      // Before the move the side now to move was not in check.
      ColourMen before = others;
      colour_men_add(before, kind, square_bit(from));
      const SquareSet occupied_before = (occupied & ~square_bit(at)) | square_bit(from);
      if (attackers_of(before, mover, occupied_before, defender_king)) return;
      list.moves[list.count++] = TableUnmove{static_cast<std::uint8_t>(slot),
                                             static_cast<std::uint8_t>(from), double_push};
    };
    if (kind == TB_PAWN) {
      const int back = mover == 0 ? -8 : 8;
      const int rank = mover == 0 ? square_rank(at) : 7 - square_rank(at);  // from the mover's side
      // A pawn on its own start rank has not moved yet, so it has nothing to take back.
      if (rank < 2) continue;
      const int one = at + back;
      // This square is the origin of a single step and is passed over by a double one, so a man on
      // it rules out both.
      if (occupied & square_bit(one)) continue;
      add(one, false);
      // A white pawn on 28 may have come from 20, or from 12 if both squares are empty.
      if (rank == 3 && (occupied & square_bit(one + back)) == 0) add(one + back, true);
      continue;
    }
    // A piece: the origins that leave the side now to move in check are
    // found for all of them at once, with the man off the board. Another
    // man's check that no square blocks, two checks, or the man's own from
    // its origin: the origin is out.
    const SquareSet without = occupied & ~square_bit(at);
    if ((KNIGHT_ATTACKS[defender_king] & others.knights) | (KING_ATTACKS[defender_king] & others.king) |
        (pawn_attacks(1 - mover, defender_king) & others.pawns))
      continue;
    SquareSet checking = 0;
    if (others.straight) checking |= straight_reach(defender_king, without) & others.straight;
    if (others.diagonal) checking |= diagonal_reach(defender_king, without) & others.diagonal;
    // Clearing the lowest bit leaves something only if there are two or more line checks, and one
    // man on its origin cannot block two lines.
    if (checking & (checking - 1)) continue;
    // Attacks of a piece hold both ways, so its reach from the defending king gives the origins
    // from which it would already have given check.
    SquareSet origins = piece_reach(kind, at, occupied) & ~occupied & ~piece_reach(kind, defender_king, without);
    // The remaining check must have been uncovered by this move, so the man came from between.
    // With the king on 4, a rook on 60 and a bishop now on 19, only 12 and 28 remain as origins.
    if (checking) origins &= LINES.between[defender_king][std::countr_zero(checking)];
    while (origins) {
      const int from = std::countr_zero(origins);
      origins &= origins - 1;
      list.moves[list.count++] = TableUnmove{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(from), false};
    }
  }
}

// Exact reverse of play_quiet: slots, kinds and colours stay as they are.
TableMen undo_quiet(const TableMen& men, const TableUnmove& unmove) {
  TableMen before = men;
  before.square[unmove.slot] = unmove.from;
  before.side = 1 - men.side;
  return before;
}

// Kings are left out of the counts, so two bare kings give all zeros.
Material material_of(const TableMen& men) {
  Material material;
  for (int slot = 0; slot < men.count; ++slot)
    if (men.kind[slot] != TB_KING && men.kind[slot] != TB_REMOVED)
      ++material.count[men.colour[slot]][men.kind[slot]];
  return material;
}

TableMen colours_exchanged(const TableMen& men) {
  TableMen twin = men;
  twin.side = 1 - men.side;
  for (int slot = 0; slot < men.count; ++slot) {
    twin.colour[slot] = static_cast<std::uint8_t>(1 - men.colour[slot]);
    // Flips the rank and keeps the file: 12 becomes 52, and a second exchange brings it back.
    twin.square[slot] = static_cast<std::uint8_t>(men.square[slot] ^ 56);
  }
  return twin;
}

// One pass for each group keeps the generator's order within it. For a quiet move, a capture, a
// quiet move and a promotion the places are 1, 3, 0, 2 with leaving 2; without steps just 1, 3.
TriedOrder tried_order(const TableMoveList& moves, bool with_steps) {
  TriedOrder order;
  for (int pass = 0; pass < (with_steps ? 2 : 1); ++pass) {
    for (int i = 0; i < moves.count; ++i)
      if (move_leaves(moves.moves[i]) == (pass == 0))
        order.place[static_cast<std::size_t>(order.count++)] = static_cast<std::uint8_t>(i);
    if (pass == 0) order.leaving = order.count;
  }
  return order;
}
