/*
 * Checks the engine's arguments and sorts the men by colour into two small arrays, which fill_side
 * then orders and writes out behind each king. Nothing is written to the result until every slot
 * has passed, so a refused position leaves no half-filled lists.
 */
#include "probe_position.h"

#include <utility>
#include <cstdlib>

#include <gtb-probe.h>

namespace {

constexpr bool on_board(int square) { return square >= 0 && square < 64; }

struct Man {
  unsigned square;
  unsigned char piece;  // the tablebase's own code
};

// The engine codes 2..6 (and 8..12 for black) are queen, rook, bishop,
// knight, pawn; the tablebase counts upwards from the pawn.
constexpr std::array<unsigned char, 5> TABLEBASE_PIECE = {tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT,
                                                          tb_PAWN};

// Sorts the caller's array in place by insertion, which relies on the tablebase's codes rising
// from pawn to queen. With count at most 3, king and men fill four of the five entries, so the
// last keeps its end marker.
void fill_side(GaviotaSide& side, unsigned king, Man* men, int count) {
  // Strongest men first, as the tables are named (kqrk, krpk, ...).
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && men[j].piece > men[j - 1].piece; --j) std::swap(men[j], men[j - 1]);
  side.squares.fill(tb_NOSQUARE);
  side.pieces.fill(tb_NOPIECE);
  side.squares[0] = king;
  side.pieces[0] = tb_KING;
  for (int i = 0; i < count; ++i) {
    side.squares[i + 1] = men[i].square;
    side.pieces[i + 1] = men[i].piece;
  }
}

}  // namespace

std::optional<GaviotaPosition> gaviota_position(int side, int white_king, int black_king,
                                                const std::array<int, 3>& codes,
                                                const std::array<int, 3>& squares) {
  if (side != 0 && side != 1) return std::nullopt;
  if (!on_board(white_king) || !on_board(black_king)) return std::nullopt;
  // File and rank are compared apart because square numbers alone mislead: h1 = 7 and a2 = 8 are
  // neighbours in number but seven files apart, while a1 = 0 and b2 = 9 touch.
  int file_gap = std::abs(white_king % 8 - black_king % 8);
  int rank_gap = std::abs(white_king / 8 - black_king / 8);
  if (file_gap <= 1 && rank_gap <= 1) return std::nullopt;  // also one square for both

  std::array<bool, 64> taken{};
  taken[white_king] = taken[black_king] = true;
  // Either colour may own all three men, so both arrays have room for three; entries past the
  // count are never set and must not be read.
  Man white_men[3], black_men[3];
  int white_count = 0, black_count = 0;
  for (int i = 0; i < 3; ++i) {
    int code = codes[i];
    if (code == 0) continue;  // an empty slot; its square means nothing
    bool white = code >= 2 && code <= 6;
    bool black = code >= 8 && code <= 12;
    if (!white && !black) return std::nullopt;
    int square = squares[i];
    // The range test comes first because the square then indexes the array.
    if (!on_board(square) || taken[square]) return std::nullopt;
    taken[square] = true;
    // A white knight, 5 - 2, and a black one, 11 - 8, both reach entry 3.
    unsigned char piece = TABLEBASE_PIECE[code - (white ? 2 : 8)];
    int rank = square / 8;
    if (piece == tb_PAWN && (rank == 0 || rank == 7)) return std::nullopt;
    Man man{static_cast<unsigned>(square), piece};
    if (white)
      white_men[white_count++] = man;
    else
      black_men[black_count++] = man;
  }

  GaviotaPosition position;
  position.side_to_move = side == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  fill_side(position.white, static_cast<unsigned>(white_king), white_men, white_count);
  fill_side(position.black, static_cast<unsigned>(black_king), black_men, black_count);
  return position;
}
