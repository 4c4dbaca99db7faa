#include "board/movegen.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "board/attack_walk.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/make_move.h"
#include "board/square_sets.h"
#include "board/tables.h"

namespace {

// Appends through list.size, so it must not be mixed with a raw output cursor until that cursor
// has been written back to list.size.
void add(MoveList& list, std::int32_t from, std::int32_t to, Move flags = 0) {
  list.moves[list.size++] = move_make(from, to, flags);
}

// A pawn move onto the back rank becomes the four promotions.
void add_pawn_move(MoveList& list, std::int32_t from, std::int32_t to) {
  // The table is indexed by square alone and serves both colours, since a pawn can never move onto
  // its own back rank.
  if (square_on_back_rank[to]) {
    const Move base = move_make(from, to);
    list.moves[list.size++] = base + MOVE_PROMOTE_QUEEN;
    list.moves[list.size++] = base + MOVE_PROMOTE_KNIGHT;
    list.moves[list.size++] = base + MOVE_PROMOTE_ROOK;
    list.moves[list.size++] = base + MOVE_PROMOTE_BISHOP;
  } else {
    add(list, from, to);
  }
}

// The generators below write through a cursor of their own: stores into the
// list then cannot alias the board's cells, so these stay in registers.
// A move's from-part is computed once per man.
inline Move from_bits(std::int32_t from) { return static_cast<Move>(square_to_index[from] * 64); }
// A move is the from-index times 64 plus the to-index, with flags added on top: from index 12 to
// index 28 gives 12 * 64 + 28 = 796. The from-part leaves the low six bits zero, so a plain
// addition fills them.
inline Move with_to(Move from_part, std::int32_t to) {
  return static_cast<Move>(from_part + square_to_index[to]);
}

// A kind's steps as template arguments, taken from the step tables, so that
// each walk is unrolled with its displacement built in.
template <std::int32_t... S>
struct Steps {};

// Expands a table into a type: a table of four steps a, b, c, d becomes Steps<a, b, c, d>. The
// order of the pack is the table's order, and the move order of the walks below follows from it.
template <const auto& Table, std::size_t... I>
constexpr Steps<Table[I]...> steps_of(std::index_sequence<I...>) {
  return {};
}

// Only the return type of steps_of is used, so nothing runs. The length comes from Table.size(),
// unlike the piece_steps lists used elsewhere, which are walked until a zero step.
template <const auto& Table>
using StepsOf = decltype(steps_of<Table>(std::make_index_sequence<Table.size()>{}));

using KingSteps = StepsOf<king_steps>;  // a queen's too
using RookSteps = StepsOf<rook_steps>;
using BishopSteps = StepsOf<bishop_steps>;
using KnightSteps = StepsOf<knight_steps>;

// Hands a man other than the king to slide (queen, rook, bishop) or to leap
// (knight) with its kind's steps.
template <typename Slide, typename Leap>
inline void by_kind(std::int32_t code, Slide slide, Leap leap) {
  // A queen carries both line flags and so matches FLAG_SLIDER as a whole, while a rook or bishop
  // matches just its own half. Whatever has neither lands in the default and leaps like a knight,
  // which is why callers must deal with the king themselves.
  switch (code & (FLAG_SLIDER | FLAG_KNIGHT)) {
    case FLAG_SLIDER: slide(KingSteps{}); break;
    case FLAG_ORTHOGONAL: slide(RookSteps{}); break;
    case FLAG_DIAGONAL: slide(BishopSteps{}); break;
    default: leap(KnightSteps{}); break;
  }
}

// Writes four moves and advances the caller's cursor by four. The order queen, knight, rook,
// bishop matches add_pawn_move.
inline void put_promotions(Move*& out, Move move) {
  out[0] = move + MOVE_PROMOTE_QUEEN;
  out[1] = move + MOVE_PROMOTE_KNIGHT;
  out[2] = move + MOVE_PROMOTE_ROOK;
  out[3] = move + MOVE_PROMOTE_BISHOP;
  out += 4;
}

// The cursor counterpart of add_pawn_move: it takes a ready from-part and advances out by one
// move, or by four on the back rank.
inline void put_pawn_move(Move*& out, Move from_part, std::int32_t to) {
  if (square_on_back_rank[to])
    put_promotions(out, with_to(from_part, to));
  else
    *out++ = with_to(from_part, to);
}

// Rank coordinate seen from the colour's side: 5 is its second rank, 7 its
// fourth, 10 its seventh.
std::int32_t own_rank(std::int32_t cell, std::int32_t colour) { return cell_rank(cell) ^ rank_flip[colour]; }

// Example of the flip: a pawn of the other colour about to promote stands on board coordinate 5,
// and 5 ^ 15 = 10, so one comparison serves both colours.
bool on_seventh(std::int32_t cell, std::int32_t colour) { return own_rank(cell, colour) == 10; }
bool on_second(std::int32_t cell, std::int32_t colour) { return own_rank(cell, colour) == 5; }

// After an en-passant capture by the pawn on from, whether an enemy slider
// reaches the king through one of the two squares the pawns leave.
bool en_passant_exposes_king(const Board& board, std::int32_t from, std::int32_t target) {
  const std::int32_t me = board.side_to_move, opp = me ^ 1;
  const std::int32_t king = board.piece_list[me][0];
  // Flipping bit 16 moves one rank towards the pawn that made the double step, for either side.
  // Capturing upwards, target rank coordinate 9 becomes 8; capturing downwards, 6 becomes 7.
  const std::int32_t captured = target ^ 16;
  // Starts behind the king, which is no slider and heads the list.
  for (const std::int32_t* s = board.piece_list[opp] + 1; *s; ++s) {
    const std::int32_t code = board.squares[*s];
    if (!(code & FLAG_SLIDER)) continue;
    const std::int32_t entry = delta_index(*s, king);
    // Geometry first: the table tells which kinds can cover this difference between squares at
    // all, so the cell-by-cell walk is made only for a slider that is lined up with the king.
    if (!(code & delta_attackers[entry])) continue;
    const std::int32_t step = delta_step[entry];
    std::int32_t q = *s + step;
    for (; q != king; q += step) {
      // The capturing pawn now stands here and blocks the line. This must be tested before the
      // emptiness test, because on the real board the target square is still empty.
      if (q == target) break;
      if (q != from && q != captured && board.squares[q] != SQUARE_EMPTY) break;
    }
    // Each break leaves q short of the king, so equality means the walk met nothing solid.
    if (q == king) return true;
  }
  return false;
}

// Chess960 castling for one right: every square the king or the rook crosses
// or reaches is empty apart from those two, no square the king stands on,
// crosses or reaches is attacked, and the king is not left to an enemy rook
// or queen on the back rank that only its own rook had blocked.
bool chess960_castle_allowed(const Board& board, std::int32_t bit, std::int32_t king_to) {
  const std::int32_t me = board.side_to_move, opp = me ^ 1;
  const std::int32_t king = board.piece_list[me][0];
  const std::int32_t rook = board.castle_rook[bit];
  const std::int32_t rook_to = castle_rook_target(king_to);
  // Works with the ends in either order, because king and rook may travel left or right, or not at
  // all. Both ends are included, and the two castling men never count as obstacles to each other.
  const auto clear = [&](std::int32_t a, std::int32_t b) {
    const std::int32_t low = a < b ? a : b, high = a < b ? b : a;
    for (std::int32_t cell = low; cell <= high; ++cell)
      if (cell != king && cell != rook && board.squares[cell] != SQUARE_EMPTY) return false;
    return true;
  };
  if (!clear(king, king_to) || !clear(rook, rook_to)) return false;
  // If the king already stands on its destination the step is irrelevant: the loop tests that one
  // square and stops. The starting square is included, so castling out of check is refused here.
  const std::int32_t step = king_to < king ? -1 : 1;
  for (std::int32_t cell = king;; cell += step) {
    if (square_attacked_by(board, cell, opp)) return false;
    if (cell == king_to) break;
  }
  // Along the back rank after castling: the king and rook have left their
  // squares, the rook stands beside the king's destination.
  const std::int32_t opp_flag = colour_bit(opp);
  // The attack test above still saw the rook on its old square. With king c1, rook b1 and an enemy
  // rook on a1, c1 looks shielded; after castling the rook stands on d1 and b1 is open. This walk
  // skips b1, meets a1 and refuses.
  for (std::int32_t side : {-1, 1}) {
    std::int32_t cell = king_to + side;
    // Stopping at rook_to lets the castled rook shield its king on that side. On the other side
    // the walk ends at the first foreign man or at the border.
    for (; cell != rook_to; cell += side) {
      const std::int32_t code = board.squares[cell];
      if (code == SQUARE_OFF) break;
      if (code != SQUARE_EMPTY && cell != king && cell != rook) {
        if ((code & opp_flag) && (code & FLAG_ORTHOGONAL)) return false;
        break;
      }
    }
  }
  return true;
}

void gen_castling_chess960(MoveList& list, const Board& board) {
  const std::int32_t me = board.side_to_move;
  const std::int32_t king = board.piece_list[me][0];
  const std::int32_t back_rank = me == WHITE ? 0 : 0x70;
  // Gives bits 1 and 2 for colour 0, and 4 and 8 for colour 1.
  const std::int32_t king_side = 1 << (2 * me), queen_side = 2 << (2 * me);
  // The king's destination is the g or c file wherever it started. A king already standing there
  // yields a move with equal from and to squares, told apart only by its castle flag.
  if ((board.castle_rights & king_side) && chess960_castle_allowed(board, 2 * me, SQ_G1 + back_rank))
    add(list, king, SQ_G1 + back_rank, MOVE_FLAG_CASTLE);
  if ((board.castle_rights & queen_side) && chess960_castle_allowed(board, 2 * me + 1, SQ_C1 + back_rank))
    add(list, king, SQ_C1 + back_rank, MOVE_FLAG_CASTLE);
}

}  // namespace

// Covers quiet moves and captures together, promotions included, but neither en passant nor
// castling. The king needs no special treatment here, because its steps come from piece_steps like
// a knight's.
void gen_piece_and_pawn_moves(MoveList& list, const Board& board) {
  const std::int32_t me = board.side_to_move;
  const std::int32_t opp_flag = colour_bit(me ^ 1);
  const std::int32_t* const cells = board.squares;
  Move* out = list.moves + list.size;
  for (const std::int32_t* s = board.piece_list[me]; *s; ++s) {
    const std::int32_t from = *s;
    const std::int32_t code = cells[from];
    const Move part = from_bits(from);
    const std::int32_t* step = piece_steps[code];
    if (code & FLAG_SLIDER) {
      for (; *step; ++step) {
        const std::int32_t d = *step;
        std::int32_t to = from + d;
        // Relies on border cells not being SQUARE_EMPTY. The cell that ends the slide is an enemy,
        // a man of one's own or the border, and only the enemy has opp_flag.
        for (; cells[to] == SQUARE_EMPTY; to += d) *out++ = with_to(part, to);
        if (cells[to] & opp_flag) *out++ = with_to(part, to);
      }
    } else {
      for (; *step; ++step) {
        const std::int32_t to = from + *step;
        const std::int32_t target = cells[to];
        if (target == SQUARE_EMPTY || (target & opp_flag)) *out++ = with_to(part, to);
      }
    }
  }
  const std::int32_t forward = pawn_step[me];
  for (const std::int32_t* s = board.pawn_list[me]; *s; ++s) {
    const std::int32_t from = *s;
    const std::int32_t ahead = from + forward;
    const Move part = from_bits(from);
    if (cells[ahead - 1] & opp_flag) put_pawn_move(out, part, ahead - 1);
    if (cells[ahead + 1] & opp_flag) put_pawn_move(out, part, ahead + 1);
    if (cells[ahead] == SQUARE_EMPTY) {
      put_pawn_move(out, part, ahead);
      // Nested under the single step, so a man directly ahead also stops the double step.
      if (on_second(from, me) && cells[ahead + forward] == SQUARE_EMPTY) *out++ = with_to(part, ahead + forward);
    }
  }
  // The cursor is written back once; until then list.size does not include the new moves.
  list.size = static_cast<std::int32_t>(out - list.moves);
}

// target is the empty square behind the pawn that has just advanced two ranks. One step back from
// it lies that pawn itself, and the capturers stand on either side, so this adds zero, one or two
// moves.
void gen_en_passant(MoveList& list, const Board& board, std::int32_t target) {
  const std::int32_t me = board.side_to_move;
  const std::int32_t pawn = target - pawn_step[me];
  if (board.squares[pawn + 1] == pawn_code[me]) add(list, pawn + 1, target, MOVE_FLAG_EN_PASSANT);
  if (board.squares[pawn - 1] == pawn_code[me]) add(list, pawn - 1, target, MOVE_FLAG_EN_PASSANT);
}

// In standard chess only the square the king crosses is tested for attack. The king's own square
// and its destination are not, which suits gen_all_legal: it comes here only when not in check and
// filters the moves afterwards. The Chess960 branch tests the whole path itself.
void gen_castling(MoveList& list, const Board& board) {
  if (board.chess960) {
    gen_castling_chess960(list, board);
    return;
  }
  const std::int32_t me = board.side_to_move;
  const std::int32_t rights = board.castle_rights;
  const std::int32_t* sq = board.squares;
  if (me == WHITE) {
    if ((rights & CASTLE_WHITE_KING) && sq[SQ_F1] == SQUARE_EMPTY && sq[SQ_G1] == SQUARE_EMPTY &&
        !square_attacked_by(board, SQ_F1, BLACK))
      add(list, SQ_E1, SQ_G1, MOVE_FLAG_CASTLE);
    // The b-file square must be empty because the rook passes over it, but it may be attacked,
    // since the king does not cross it.
    if ((rights & CASTLE_WHITE_QUEEN) && sq[SQ_D1] == SQUARE_EMPTY && sq[SQ_C1] == SQUARE_EMPTY &&
        sq[SQ_B1] == SQUARE_EMPTY && !square_attacked_by(board, SQ_D1, BLACK))
      add(list, SQ_E1, SQ_C1, MOVE_FLAG_CASTLE);
  } else {
    if ((rights & CASTLE_BLACK_KING) && sq[SQ_F8] == SQUARE_EMPTY && sq[SQ_G8] == SQUARE_EMPTY &&
        !square_attacked_by(board, SQ_F8, WHITE))
      add(list, SQ_E8, SQ_G8, MOVE_FLAG_CASTLE);
    if ((rights & CASTLE_BLACK_QUEEN) && sq[SQ_D8] == SQUARE_EMPTY && sq[SQ_C8] == SQUARE_EMPTY &&
        sq[SQ_B8] == SQUARE_EMPTY && !square_attacked_by(board, SQ_D8, WHITE))
      add(list, SQ_E8, SQ_C8, MOVE_FLAG_CASTLE);
  }
}

void gen_pseudo_moves(MoveList& list, const Board& board) {
  list.size = 0;
  gen_piece_and_pawn_moves(list, board);
  // Zero stands for no en-passant square.
  if (board.ep_target != 0) gen_en_passant(list, board, board.ep_target);
  gen_castling(list, board);
}

// In check, the evasion generator is asked for legal moves directly, so no filter follows.
// Otherwise the cheaper pseudo-moves are made first and then tested one by one.
void gen_all_legal(MoveList& list, Board& board) {
  CheckerSet checkers;
  board_collect_checkers(checkers, board);
  if (checkers.count != 0) {
    gen_out_of_check(list, board, checkers, true, false);
  } else {
    gen_pseudo_moves(list, board);
    move_list_filter_legal(list, board);
  }
}

// Compacts in place and keeps the order. kept never runs ahead of i, so no entry is overwritten
// before it has been read, and each value travels with its move.
void move_list_filter_legal(MoveList& list, Board& board) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    if (!move_keeps_king_safe(move, board)) continue;
    list.moves[kept] = move;
    list.values[kept++] = list.values[i];
  }
  list.size = kept;
}

namespace {

// The king stands first in its list and is walked before the loop.
// The walk steps a pointer over the cells: one add, one test per empty square.
template <std::int32_t Step>
inline void slide_capture(const std::int32_t* cells, std::int32_t from, Move part, std::int32_t opp_flag,
                          Move*& out) {
  // The difference from the start of the cells turns the pointer back into a square, so no second
  // counter is needed during the walk.
  const std::int32_t* cell = cells + from + Step;
  while (*cell == SQUARE_EMPTY) cell += Step;
  if (*cell & opp_flag) *out++ = with_to(part, static_cast<std::int32_t>(cell - cells));
}

template <std::int32_t Step>
inline void leap_capture(const std::int32_t* cells, std::int32_t from, Move part, std::int32_t opp_flag,
                         Move*& out) {
  if (cells[from + Step] & opp_flag) *out++ = with_to(part, from + Step);
}

// The fold runs the walks from left to right, one per step, so captures come out in step order.
// The from-part is shared by all of them.
template <std::int32_t... S>
inline void slider_captures(Steps<S...>, const std::int32_t* cells, std::int32_t from, std::int32_t opp_flag,
                            Move*& out) {
  const Move part = from_bits(from);
  (slide_capture<S>(cells, from, part, opp_flag, out), ...);
}

template <std::int32_t... S>
inline void leaper_captures(Steps<S...>, const std::int32_t* cells, std::int32_t from, std::int32_t opp_flag,
                            Move*& out) {
  const Move part = from_bits(from);
  (leap_capture<S>(cells, from, part, opp_flag, out), ...);
}


}  // namespace

namespace {

// One colour's captures and promotions, with the colour's constants (the
// enemy's colour bit, the pawns' step and seventh rank) built into the code.
template <std::int32_t Me>
void captures_of(MoveList& list, const Board& board) {
  constexpr std::int32_t opp_flag = colour_bit(Me ^ 1);
  constexpr std::int32_t forward = pawn_step[Me];
  const std::int32_t* const cells = board.squares;
  Move* out = list.moves + list.size;
  const std::int32_t* s = board.piece_list[Me];
  // The king leaps over the same eight steps a queen slides along, and must be handled before
  // by_kind, which would treat it as a knight.
  leaper_captures(KingSteps{}, cells, *s, opp_flag, out);
  for (++s; *s; ++s) {
    const std::int32_t from = *s;
    by_kind(
        cells[from], [&](auto steps) { slider_captures(steps, cells, from, opp_flag, out); },
        [&](auto steps) { leaper_captures(steps, cells, from, opp_flag, out); });
  }
  for (const std::int32_t* p = board.pawn_list[Me]; *p; ++p) {
    const std::int32_t from = *p;
    const std::int32_t ahead = from + forward;
    // Most pawns have nothing to take and are far from promotion: one test
    // for both diagonals (an off-board cell carries no colour bit).
    const bool promotes = on_seventh(from, Me);
    // Or-ing the two cells is enough, because only the enemy bit is examined. A pawn on its
    // seventh rank must pass even with nothing to take, as it may promote straight ahead.
    if (!((cells[ahead - 1] | cells[ahead + 1]) & opp_flag) && !promotes) continue;
    const bool left = (cells[ahead - 1] & opp_flag) != 0;
    const bool right = (cells[ahead + 1] & opp_flag) != 0;
    const Move part = from_bits(from);
    if (left) put_pawn_move(out, part, ahead - 1);
    if (right) put_pawn_move(out, part, ahead + 1);
    if (promotes && cells[ahead] == SQUARE_EMPTY) put_promotions(out, with_to(part, ahead));
  }
  list.size = static_cast<std::int32_t>(out - list.moves);
}

}  // namespace

void gen_captures_promotions(MoveList& list, const Board& board) {
  if (board.side_to_move == WHITE)
    captures_of<WHITE>(list, board);
  else
    captures_of<BLACK>(list, board);
}

namespace {

// The captures in the order of their value: each move is written with its
// victim's rank, and the list is then laid out rank by rank. The men are
// walked from the least valuable kind up (pawns, en passant, knights,
// bishops, rooks, queens, the king), each kind's men and steps in list
// order, so that within a rank the least valuable attacker comes first.
constexpr std::int32_t RANK_COUNT = 10;
constexpr std::int32_t RANK_FIELD_BITS = 6;
constexpr std::int32_t PACKED_LIMIT = (1 << RANK_FIELD_BITS) - 1;
constexpr std::uint64_t RANK_FIELD_ONES = 0x0041041041041041;  // a 1 in each of ten fields
static_assert(RANK_COUNT * RANK_FIELD_BITS <= 64);
// A victim's rank: the king 0 .. a pawn 5.
inline std::int32_t victim_rank(std::int32_t code) { return KIND_KING - piece_kind6[code]; }
// Promotions without capture come last: queen, rook, bishop, knight.
constexpr std::int32_t RANK_QUEEN_PROMOTION = 6, RANK_ROOK_PROMOTION = 7, RANK_BISHOP_PROMOTION = 8,
                       RANK_KNIGHT_PROMOTION = 9;

// Unsorted moves with a parallel rank for each. Only size is initialised; entries from size
// onwards hold nothing meaningful.
struct RankedMoves {
  std::int32_t size = 0;
  Move moves[MOVE_LIST_CAPACITY];
  std::uint8_t ranks[MOVE_LIST_CAPACITY];
  void put(Move move, std::int32_t rank) {
    moves[size] = move;
    ranks[size++] = static_cast<std::uint8_t>(rank);
  }
};

// A slider's capture along the direction: the first man met, if it is an
// enemy. Where the ray ends is found without a walk, so the only branch left
// is on whether it ends on an enemy.
template <std::int32_t Direction>
inline void slide_ranked(const std::int32_t* cells, std::int32_t index, Move part, SquareSet occupied,
                         SquareSet enemies, RankedMoves& out) {
  const std::int32_t stop = ray_stop<Direction>(index, occupied);
  if ((enemies & ray_squares[Direction][index]) >> stop & 1)
    out.put(static_cast<Move>(part + stop), victim_rank(cells[square_from_index[stop]]));
}

template <std::int32_t... D>
struct Directions {};
using QueenDirections = Directions<0, 1, 2, 3, 4, 5, 6, 7>;  // the order of king_steps
using RookDirections = Directions<DIRECTION_S, DIRECTION_W, DIRECTION_E, DIRECTION_N>;
using BishopDirections = Directions<DIRECTION_SW, DIRECTION_SE, DIRECTION_NW, DIRECTION_NE>;

// The squares of the lines of a bishop or a rook from a square; a queen's
// lines nearly always meet an enemy, so they are not looked at first.
inline SquareSet lines_of(BishopDirections, std::int32_t index) { return diagonal_lines[index]; }
inline SquareSet lines_of(RookDirections, std::int32_t index) { return orthogonal_lines[index]; }
inline SquareSet lines_of(QueenDirections, std::int32_t) { return ~SquareSet{0}; }

// The men of list entries first .. last - 1, all one kind of slider, each
// direction in the order of the kind's steps. A bishop or a rook with no
// enemy on its lines takes nothing, and its rays are not looked at.
template <std::int32_t... D>
[[gnu::always_inline]] inline void ranked_slides_of_run(Directions<D...> kind, const Board& board,
                                                        const std::int32_t* first, const std::int32_t* last,
                                                        SquareSet enemies, RankedMoves& out) {
  const SquareSet occupied = occupied_squares(board);
  for (const std::int32_t* s = first; s != last; ++s) {
    const std::int32_t index = square_to_index[*s];
    if (!(lines_of(kind, index) & enemies)) continue;
    const Move part = static_cast<Move>(index * 64);
    (slide_ranked<D>(board.squares, index, part, occupied, enemies, out), ...);
  }
}

// A knight's or king's captures: the enemies one step away, by rising
// index, which is the order of the kind's steps.
inline void ranked_leaps(const std::int32_t* cells, std::int32_t index, SquareSet reach, SquareSet enemies,
                         RankedMoves& out) {
  const Move part = static_cast<Move>(index * 64);
  for (SquareSet targets = reach & enemies; targets != 0; targets &= targets - 1) {
    const std::int32_t to = std::countr_zero(targets);
    out.put(static_cast<Move>(part + to), victim_rank(cells[square_from_index[to]]));
  }
}

// With a capture all four promotions share the victim's rank and stay in the order written.
// Without one, each new piece has a rank of its own, placing all of them after every capture. Pass
// SQUARE_EMPTY when nothing is taken.
inline void put_ranked_promotions(RankedMoves& out, Move move, std::int32_t victim) {
  if (victim != SQUARE_EMPTY) {
    const std::int32_t rank = victim_rank(victim);
    out.put(move + MOVE_PROMOTE_QUEEN, rank);
    out.put(move + MOVE_PROMOTE_KNIGHT, rank);
    out.put(move + MOVE_PROMOTE_ROOK, rank);
    out.put(move + MOVE_PROMOTE_BISHOP, rank);
  } else {
    out.put(move + MOVE_PROMOTE_QUEEN, RANK_QUEEN_PROMOTION);
    out.put(move + MOVE_PROMOTE_KNIGHT, RANK_KNIGHT_PROMOTION);
    out.put(move + MOVE_PROMOTE_ROOK, RANK_ROOK_PROMOTION);
    out.put(move + MOVE_PROMOTE_BISHOP, RANK_BISHOP_PROMOTION);
  }
}

// The squares from which a pawn of the colour takes a man of the set on its
// left (toward the a-file) or on its right (toward the h-file).
inline constexpr SquareSet NOT_A_FILE = ~SquareSet{0x0101010101010101};
inline constexpr SquareSet NOT_H_FILE = ~SquareSet{0x8080808080808080};
inline constexpr std::array<SquareSet, 2> SEVENTH_RANK = {SquareSet{0xFF} << 48, SquareSet{0xFF} << 8};
template <std::int32_t Colour>
constexpr SquareSet pawns_taking_left(SquareSet men) {
  return (Colour == WHITE ? men >> 7 : men << 9) & NOT_A_FILE;
}
template <std::int32_t Colour>
constexpr SquareSet pawns_taking_right(SquareSet men) {
  return (Colour == WHITE ? men >> 9 : men << 7) & NOT_H_FILE;
}

template <std::int32_t Me>
void captures_by_value_of(MoveList& list, const Board& board) {
  constexpr std::int32_t opp_flag = colour_bit(Me ^ 1);
  constexpr std::int32_t forward = pawn_step[Me];
  const std::int32_t* const cells = board.squares;
  RankedMoves out;
  // The pawns with a capture or on the seventh rank, from the square sets:
  // most positions have none, and the others few, so the list walk, which
  // keeps the list order, stops after the last of them.
  const SquareSet enemies = board.men[Me ^ 1];
  const SquareSet pawns = board.men[Me] & board.kinds[KIND_PAWN];
  SquareSet active =
      pawns & (pawns_taking_left<Me>(enemies) | pawns_taking_right<Me>(enemies) | SEVENTH_RANK[Me]);
  for (const std::int32_t* p = board.pawn_list[Me]; active != 0; ++p) {
    const std::int32_t from = *p;
    if (!(active & square_bit(from))) continue;
    active ^= square_bit(from);
    const std::int32_t ahead = from + forward;
    const bool promotes = on_seventh(from, Me);
    const Move part = from_bits(from);
    for (const std::int32_t to : {ahead - 1, ahead + 1}) {
      const std::int32_t victim = cells[to];
      if (!(victim & opp_flag)) continue;
      if (promotes)
        put_ranked_promotions(out, with_to(part, to), victim);
      else
        out.put(with_to(part, to), victim_rank(victim));
    }
    if (promotes && cells[ahead] == SQUARE_EMPTY) put_ranked_promotions(out, with_to(part, ahead), SQUARE_EMPTY);
  }
  if (const std::int32_t target = board.ep_target; target != 0) {
    const std::int32_t pawn = target - forward;
    const std::int32_t rank = victim_rank(pawn_code[Me ^ 1]);
    if (cells[pawn + 1] == pawn_code[Me]) out.put(move_make(pawn + 1, target, MOVE_FLAG_EN_PASSANT), rank);
    if (cells[pawn - 1] == pawn_code[Me]) out.put(move_make(pawn - 1, target, MOVE_FLAG_EN_PASSANT), rank);
  }
  // The piece list holds the king, then the queens, rooks, bishops and knights.
  const std::int32_t* const king = board.piece_list[Me];
  const std::int32_t* const rooks = king + 1 + board.kind_count[piece_index12[WHITE_QUEEN + Me]];
  const std::int32_t* const bishops = rooks + board.kind_count[piece_index12[WHITE_ROOK + Me]];
  const std::int32_t* const knights = bishops + board.kind_count[piece_index12[WHITE_BISHOP + Me]];
  const std::int32_t* const end = king + board.piece_count[Me];
  for (const std::int32_t* s = knights; s != end; ++s) {
    const std::int32_t index = square_to_index[*s];
    ranked_leaps(cells, index, knight_reach[index], enemies, out);
  }
  ranked_slides_of_run(BishopDirections{}, board, bishops, knights, enemies, out);
  ranked_slides_of_run(RookDirections{}, board, rooks, bishops, enemies, out);
  ranked_slides_of_run(QueenDirections{}, board, king + 1, rooks, enemies, out);
  const std::int32_t king_index = square_to_index[*king];
  ranked_leaps(cells, king_index, king_reach[king_index], enemies, out);

  // Laid out rank by rank, each rank in the order its moves were written.
  // Up to 63 moves, the ten counts and then the ten next places are fields of
  // 6 bits in one word, counted in a register rather than in memory.
  if (out.size == 1) {
    list.moves[0] = out.moves[0];
  } else if (out.size <= PACKED_LIMIT) {
    std::uint64_t counts = 0;
    for (std::int32_t i = 0; i < out.size; ++i) counts += std::uint64_t{1} << (RANK_FIELD_BITS * out.ranks[i]);
    // Field r of the product is the count of the ranks below r.
    std::uint64_t places = (counts << RANK_FIELD_BITS) * RANK_FIELD_ONES;
    for (std::int32_t i = 0; i < out.size; ++i) {
      const std::int32_t shift = RANK_FIELD_BITS * out.ranks[i];
      list.moves[(places >> shift) & PACKED_LIMIT] = out.moves[i];
      places += std::uint64_t{1} << shift;
    }
  } else {
    std::int32_t start[RANK_COUNT + 1] = {};
    for (std::int32_t i = 0; i < out.size; ++i) ++start[out.ranks[i] + 1];
    for (std::int32_t r = 1; r < RANK_COUNT; ++r) start[r] += start[r - 1];
    for (std::int32_t i = 0; i < out.size; ++i) list.moves[start[out.ranks[i]]++] = out.moves[i];
  }
  list.size = out.size;
}

}  // namespace

void gen_captures_by_value(MoveList& list, const Board& board) {
  if (board.side_to_move == WHITE)
    captures_by_value_of<WHITE>(list, board);
  else
    captures_by_value_of<BLACK>(list, board);
}

namespace {

// Stops at the first occupied or border cell without looking at what it is, since captures belong
// to the other generators.
template <std::int32_t Step>
inline void slide_quiet(const std::int32_t* cells, std::int32_t from, Move part, Move*& out) {
  for (std::int32_t to = from + Step; cells[to] == SQUARE_EMPTY; to += Step) *out++ = with_to(part, to);
}

template <std::int32_t Step>
inline void leap_quiet(const std::int32_t* cells, std::int32_t from, Move part, Move*& out) {
  if (cells[from + Step] == SQUARE_EMPTY) *out++ = with_to(part, from + Step);
}

template <std::int32_t... S>
inline void slider_quiets(Steps<S...>, const std::int32_t* cells, std::int32_t from, Move*& out) {
  const Move part = from_bits(from);
  (slide_quiet<S>(cells, from, part, out), ...);
}

template <std::int32_t... S>
inline void leaper_quiets(Steps<S...>, const std::int32_t* cells, std::int32_t from, Move*& out) {
  const Move part = from_bits(from);
  (leap_quiet<S>(cells, from, part, out), ...);
}

}  // namespace

// The complement of gen_captures_promotions for ordinary moves: neither list repeats a move of the
// other. Castling is not added here.
void gen_non_captures(MoveList& list, const Board& board) {
  const std::int32_t me = board.side_to_move;
  const std::int32_t* const cells = board.squares;
  Move* out = list.moves + list.size;
  const std::int32_t* s = board.piece_list[me];
  leaper_quiets(KingSteps{}, cells, *s, out);  // the king
  for (++s; *s; ++s) {
    const std::int32_t from = *s;
    by_kind(
        cells[from], [&](auto steps) { slider_quiets(steps, cells, from, out); },
        [&](auto steps) { leaper_quiets(steps, cells, from, out); });
  }
  const std::int32_t forward = pawn_step[me];
  for (const std::int32_t* p = board.pawn_list[me]; *p; ++p) {
    const std::int32_t from = *p;
    // Any step forward from here promotes, and gen_captures_promotions already produces those
    // moves.
    if (on_seventh(from, me)) continue;
    const std::int32_t ahead = from + forward;
    if (cells[ahead] != SQUARE_EMPTY) continue;
    const Move part = from_bits(from);
    *out++ = with_to(part, ahead);
    if (on_second(from, me) && cells[ahead + forward] == SQUARE_EMPTY) *out++ = with_to(part, ahead + forward);
  }
  list.size = static_cast<std::int32_t>(out - list.moves);
}

namespace {

// Built once per colour to move, with the colour's constants in the code.
template <std::int32_t Me>
bool out_of_check_of(MoveList& list, const Board& board, const CheckerSet& checkers, bool legal, bool stop) {
  list.size = 0;
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  const std::int32_t opp_flag = colour_bit(opp);
  const std::int32_t king = board.piece_list[me][0];
  const std::int32_t forward = pawn_step[me];
  const std::int32_t mine = pawn_code[me];

  // Emits a move, or with stop reports that one exists.
  auto emit = [&](std::int32_t from, std::int32_t to, Move flags) {
    if (stop) return true;
    add(list, from, to, flags);
    return false;
  };
  auto emit_pawn = [&](std::int32_t from, std::int32_t to) {
    if (stop) return true;
    add_pawn_move(list, from, to);
    return false;
  };
  auto pinned = [&](std::int32_t from) { return legal && square_is_pinned(board, from, me); };

  // King moves; stepping away along a sliding checker's line stays attacked.
  for (std::int32_t step : king_steps) {
    if (step == -checkers.checker_step[0] || step == -checkers.checker_step[1]) continue;
    const std::int32_t to = king + step;
    const std::int32_t target = board.squares[to];
    if (target != SQUARE_EMPTY && !(target & opp_flag)) continue;
    if (legal && square_attacked_by(board, to, opp)) continue;
    if (emit(king, to, 0)) return true;
  }
  if (checkers.count >= 2) return false;

  const std::int32_t checker = checkers.checker_square[0];
  const std::int32_t behind = checker - forward;
  for (std::int32_t from : {behind + 1, behind - 1})
    if (board.squares[from] == mine && !pinned(from) && emit_pawn(from, checker)) return true;

  if (board.ep_target != 0 && checker == (board.ep_target ^ 16)) {
    const std::int32_t target = board.ep_target;
    const std::int32_t beside = target - forward;
    for (std::int32_t from : {beside + 1, beside - 1}) {
      if (board.squares[from] != mine || pinned(from)) continue;
      // Both pawns leave their squares; a slider may look through either.
      if (legal && en_passant_exposes_king(board, from, target)) continue;
      if (emit(from, target, MOVE_FLAG_EN_PASSANT)) return true;
    }
  }

  // The pieces other than the king that reach the checker or a square
  // between, found from the kind sets: one is emitted at once, two or more
  // in the order of the list.
  const auto emit_pieces_to = [&](std::int32_t to) {
    const SquareSet movers = piece_attackers(board, square_to_index[to], me);
    if (movers == 0) return false;
    if ((movers & (movers - 1)) == 0) {
      const std::int32_t from = square_from_index[std::countr_zero(movers)];
      return !pinned(from) && emit(from, to, 0);
    }
    for (const std::int32_t* s = board.piece_list[me] + 1; *s; ++s)
      if ((movers & square_bit(*s)) && !pinned(*s) && emit(*s, to, 0)) return true;
    return false;
  };
  if (emit_pieces_to(checker)) return true;

  const std::int32_t line = checkers.checker_step[0];
  if (line != 0) {
    for (std::int32_t block = king + line; block != checker; block += line) {
      const std::int32_t one_back = block - forward;
      if (board.squares[one_back] == mine) {
        if (!pinned(one_back) && emit_pawn(one_back, block)) return true;
      } else if (board.squares[one_back] == SQUARE_EMPTY && own_rank(block, me) == 7 &&
                 board.squares[one_back - forward] == mine) {
        if (!pinned(one_back - forward) && emit(one_back - forward, block, 0)) return true;
      }
      if (emit_pieces_to(block)) return true;
      // A set-up position may put the en-passant square on the checking
      // line; the capture onto it then blocks.
      if (block == board.ep_target) {
        const std::int32_t beside = block - forward;
        for (std::int32_t from : {beside + 1, beside - 1}) {
          if (board.squares[from] != mine || pinned(from)) continue;
          if (legal && en_passant_exposes_king(board, from, block)) continue;
          if (emit(from, block, MOVE_FLAG_EN_PASSANT)) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool gen_out_of_check(MoveList& list, const Board& board, const CheckerSet& checkers, bool legal,
                      bool stop) {
  return board.side_to_move == WHITE ? out_of_check_of<WHITE>(list, board, checkers, legal, stop)
                                     : out_of_check_of<BLACK>(list, board, checkers, legal, stop);
}

namespace {

// Quiet moves of one man that reach a square from which it attacks the king:
// the empty squares of each of its rays, nearest first, that the king would
// reach as that man (checking: the squares reached from the king along the
// man's lines, over the board as it stands).
template <std::int32_t Direction>
inline void slide_checks(std::int32_t index, SquareSet occupied, SquareSet checking, Move part, Move*& out) {
  for (SquareSet targets = ray_reach<Direction>(index, occupied) & ~occupied & checking; targets != 0;) {
    const std::int32_t to = nearest_in(targets, Direction);
    *out++ = static_cast<Move>(part + to);
    targets ^= SquareSet{1} << to;
  }
}

template <std::int32_t... S>
[[gnu::always_inline]] inline void slider_checks(Steps<S...>, std::int32_t from, SquareSet occupied,
                                                 SquareSet checking, Move*& out) {
  const std::int32_t index = square_to_index[from];
  const Move part = static_cast<Move>(index * 64);
  (slide_checks<step_direction[S + 17]>(index, occupied, checking, part, out), ...);
}

// The empty squares a knight reaches from which it attacks the king, by
// rising index, the order of its steps.
inline void knight_checks(std::int32_t from, std::int32_t king, SquareSet occupied, Move*& out) {
  const std::int32_t index = square_to_index[from];
  const Move part = static_cast<Move>(index * 64);
  for (SquareSet targets = knight_reach[index] & knight_reach[square_to_index[king]] & ~occupied; targets != 0;
       targets &= targets - 1)
    *out++ = static_cast<Move>(part + std::countr_zero(targets));
}

template <std::int32_t... D>
inline SquareSet reach_along(Directions<D...>, std::int32_t index, SquareSet occupied) {
  return (ray_reach<D>(index, occupied) | ...);
}

}  // namespace

namespace {

// Built once per colour to move, with the colour's constants in the code.
template <std::int32_t Me>
void silent_checks_of(MoveList& list, Board& board) {
  list.size = 0;
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  const std::int32_t king = board.piece_list[opp][0];
  const std::int32_t forward = pawn_step[me];

  // Men of mine whose departure uncovers a check by a slider of mine.
  std::int32_t shields[17];
  std::int32_t shield_count = 0;
  const std::ptrdiff_t from_king = DELTA_OFFSET - king;  // see piece_attacks
  const SquareSet occupied = occupied_squares(board);
  // Only a piece on one of the king's lines can be a slider behind a
  // shield; with none there, the list is not walked.
  const std::int32_t king_index = square_to_index[king];
  const bool lined = ((diagonal_lines[king_index] | orthogonal_lines[king_index]) & board.men[me] &
                      ~board.kinds[KIND_PAWN] & ~square_bit(board.piece_list[me][0])) != 0;
  for (const std::int32_t* s = board.piece_list[me] + 1; lined && *s; ++s) {
    const std::ptrdiff_t cell = *s;
    const std::int32_t code = board.squares[cell];
    if (!(code & FLAG_SLIDER & delta_attackers[cell + from_king])) continue;
    // One man between, and one of mine.
    const SquareSet between = squares_between(*s, king, -delta_line_step[cell + from_king]) & occupied;
    if (between == 0 || (between & (between - 1)) != 0 || !(between & board.men[me])) continue;
    shields[shield_count++] = square_from_index[std::countr_zero(between)];
  }
  shields[shield_count] = 0;

  auto is_shield = [&](std::int32_t cell) {
    for (std::int32_t i = 0; i < shield_count; ++i)
      if (shields[i] == cell) return true;
    return false;
  };
  auto ray_from_king = [&](std::int32_t cell) { return delta_line_step[delta_index(king, cell)]; };

  for (std::int32_t i = 0; i < shield_count; ++i) {
    const std::int32_t from = shields[i];
    const std::int32_t code = board.squares[from];
    if (code & FLAG_PAWN) {
      if (on_seventh(from, me)) continue;
      const std::int32_t ahead = from + forward;
      if (board.squares[ahead] == SQUARE_EMPTY && ray_from_king(ahead) != ray_from_king(from)) {
        add(list, from, ahead);
        if (on_second(from, me) && board.squares[ahead + forward] == SQUARE_EMPTY)
          add(list, from, ahead + forward);
      }
    } else if (code & FLAG_SLIDER) {
      for (const std::int32_t* step = piece_steps[code]; *step; ++step)
        for (std::int32_t to = from + *step; board.squares[to] == SQUARE_EMPTY; to += *step)
          add(list, from, to);
    } else {
      for (const std::int32_t* step = piece_steps[code]; *step; ++step) {
        const std::int32_t to = from + *step;
        if (board.squares[to] == SQUARE_EMPTY && ray_from_king(to) != ray_from_king(from))
          add(list, from, to);
      }
    }
  }

  Move* out = list.moves + list.size;
  const SquareSet king_lines[2] = {reach_along(BishopDirections{}, king_index, occupied),
                                   reach_along(RookDirections{}, king_index, occupied)};
  for (const std::int32_t* s = board.piece_list[me] + 1; *s; ++s) {
    const std::int32_t from = *s;
    if (is_shield(from)) continue;
    const std::int32_t code = board.squares[from];
    const SquareSet checking = (code & FLAG_DIAGONAL ? king_lines[0] : 0) | (code & FLAG_ORTHOGONAL ? king_lines[1] : 0);
    by_kind(
        code, [&](auto steps) { slider_checks(steps, from, occupied, checking, out); },
        [&](auto) { knight_checks(from, king, occupied, out); });
  }
  list.size = static_cast<std::int32_t>(out - list.moves);

  const std::int32_t mine = pawn_code[me];
  const std::int32_t behind_king = king - forward;
  for (std::int32_t to : {behind_king + 1, behind_king - 1}) {
    if (board.squares[to] != SQUARE_EMPTY) continue;
    const std::int32_t one_back = to - forward;
    if (board.squares[one_back] == mine) {
      add(list, one_back, to);
    } else if (board.squares[one_back] == SQUARE_EMPTY && board.squares[one_back - forward] == mine &&
               on_second(one_back - forward, me)) {
      add(list, one_back - forward, to);
    }
  }

  MoveList castles;
  castles.size = 0;
  gen_castling(castles, board);
  for (std::int32_t i = 0; i < castles.size; ++i) {
    const Move move = castles.moves[i];
    UndoRecord undo;
    board_make_move(board, move, undo);
    const bool check = square_attacked_by(board, king, me);
    board_unmake_move(board, move, undo);
    if (check) list.moves[list.size++] = move;
  }
}

}  // namespace

void gen_silent_checks(MoveList& list, Board& board) {
  if (board.side_to_move == WHITE)
    silent_checks_of<WHITE>(list, board);
  else
    silent_checks_of<BLACK>(list, board);
}

void move_list_score_captures(MoveList& list, const Board& board) {
  // A single move needs no ordering, so its value is left as it was.
  if (list.size < 2) return;
  for (std::int32_t i = 0; i < list.size; ++i) {
    const Move move = list.moves[i];
    const std::int32_t victim = board.squares[move_to(move)];
    std::int32_t value;
    // Must come first: the target square is empty, so the victim test would miss this capture.
    if (move_is_en_passant(move))
      value = 5;
    else if (victim != SQUARE_EMPTY)
      value = 6 * piece_kind6[victim] - piece_kind6[board.squares[move_from(move)]] + 5;
    else if (move_is_promotion(move))
      value = move_promotion(move) + 1 - 5;  // kind of the new piece - 5
    else
      value = -24000;
    // The values fit in 16 bits, including the low mark for moves that are neither captures nor
    // promotions.
    list.values[i] = static_cast<std::int16_t>(value);
  }
}

namespace {

std::uint64_t perft_below(Board& board, std::int32_t depth) {
  MoveList list;
  gen_all_legal(list, board);
  // At the last level the legal moves are the leaves, so they are counted without being made. This
  // also ends the recursion, which relies on being entered with a depth of at least 1. A position
  // without legal moves contributes 0 at any depth.
  if (depth == 1) return static_cast<std::uint64_t>(list.size);
  std::uint64_t nodes = 0;
  for (std::int32_t i = 0; i < list.size; ++i) {
    UndoRecord undo;
    board_make_move(board, list.moves[i], undo);
    nodes += perft_below(board, depth - 1);
    board_unmake_move(board, list.moves[i], undo);
  }
  return nodes;
}

}  // namespace

std::uint64_t board_perft(Board& board, std::int32_t depth) {
  // Depth 0 counts the position itself as one leaf, and negative depths are treated alike.
  return depth <= 0 ? 1 : perft_below(board, depth);
}
