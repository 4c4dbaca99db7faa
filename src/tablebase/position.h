#pragma once

// A position of the endgame tables: up to five men with their squares, the
// side to move, no castling rights and no en-passant square. Attack tests,
// the legal moves of the side to move and the moves that could have led to
// the position (for the retrograde analysis).

#include <array>
#include <cstdint>

#include "tablebase/geometry.h"
#include "tablebase/material.h"

// Marks a man taken off in a scratch copy: attack tests pass over it.
inline constexpr std::uint8_t TB_REMOVED = 7;

struct TableMen {
  int count = 0;  // men on the board, kings included
  int side = 0;   // to move: 0 white, 1 black
  std::array<std::uint8_t, TB_MAX_MEN> square{};
  std::array<std::uint8_t, TB_MAX_MEN> colour{};
  std::array<std::uint8_t, TB_MAX_MEN> kind{};  // TableKind

  SquareSet occupied() const;
  int king_square(int colour) const;
};

// The material of the men on the board.
Material material_of(const TableMen& men);

// The same position with the colours exchanged (ranks mirrored, the other
// side to move): a position of the twin set.
TableMen colours_exchanged(const TableMen& men);

// Whether a man of the colour attacks the square (the man on the square, if
// any, does not block; `occupied` is the board's men).
bool square_attacked(const TableMen& men, SquareSet occupied, int square, int by_colour);

// Whether the side to move gives check to the side not to move, which makes
// the position unreachable.
bool side_not_to_move_in_check(const TableMen& men);
bool side_to_move_in_check(const TableMen& men);

// One move of the side to move. `captured` is the slot of the man taken or
// -1; `promotion` the kind a pawn becomes, TB_KING for none.
struct TableMove {
  std::uint8_t slot;
  std::uint8_t to;
  std::int8_t captured;
  std::uint8_t promotion;  // TB_KING: no promotion
  bool double_push;
};

// Up to 27 * 3 + 8 moves of one side's men plus pawn promotions fit.
inline constexpr int TB_MAX_MOVES = 128;

struct TableMoveList {
  int count = 0;
  std::array<TableMove, TB_MAX_MOVES> moves;
};

// Kinds of moves a generation may be limited to.
inline constexpr unsigned MOVES_LEAVING = 1;      // captures and promotions: out of the set
inline constexpr unsigned MOVES_PAWN_PUSHES = 2;  // pawn moves that neither capture nor promote
inline constexpr unsigned MOVES_KING_STEPS = 4;   // king moves that capture nothing
inline constexpr unsigned MOVES_OTHER = 8;        // the other men's quiet moves
inline constexpr unsigned MOVES_ALL = MOVES_LEAVING | MOVES_PAWN_PUSHES | MOVES_KING_STEPS | MOVES_OTHER;

// The legal moves of the side to move of the given kinds (en passant
// excluded: the table's positions have no en-passant square).
void generate_moves(const TableMen& men, TableMoveList& list, unsigned kinds = MOVES_ALL);

// All the legal moves, of which only the captures, the promotions and the
// double pushes are listed: returns the count of the others.
int generate_moves_counting_quiet(const TableMen& men, TableMoveList& list);

// Whether a move leaves the set: a capture or a promotion.
inline bool move_leaves(const TableMove& move) { return move.captured >= 0 || move.promotion != TB_KING; }

// The moves a prober tries, by their places in a move list: the captures
// and promotions first (they win most often), then, with steps, the rest.
struct TriedOrder {
  std::array<std::uint8_t, TB_MAX_MOVES> place;
  int count = 0;
  int leaving = 0;  // the captures and promotions among the first
};
TriedOrder tried_order(const TableMoveList& moves, bool with_steps);

// The position after a move that neither captures nor promotes: same men,
// same slots, the other side to move.
TableMen play_quiet(const TableMen& men, const TableMove& move);

// The men after any move, with the taken man removed (slots after it move
// down) and a promoted pawn's new kind; the other side to move.
TableMen play_move(const TableMen& men, const TableMove& move);

// En-passant captures the side to move would have right after the other
// side's double push to `pawn_square`: the legal ones are written to list.
void generate_en_passant(const TableMen& men, int pawn_square, TableMoveList& list);

// A move that could have led here: the man in `slot` came from `from`
// (never a capture, never a promotion). double_push marks a pawn's two-step.
struct TableUnmove {
  std::uint8_t slot;
  std::uint8_t from;
  bool double_push;
};

struct TableUnmoveList {
  int count = 0;
  std::array<TableUnmove, TB_MAX_MOVES> moves;
};

// Every move of the side not to move that could have led to this position
// from a legal one (the side to move not in check before it).
void generate_unmoves(const TableMen& men, TableUnmoveList& list);

// The position before an unmove: the man back on its square, the side that
// made it to move.
TableMen undo_quiet(const TableMen& men, const TableUnmove& unmove);
