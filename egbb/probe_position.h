#pragma once

#include <array>
#include <optional>

// A position as the engine hands it to the library (side to move, the two
// kings, up to three other men), checked and turned into the square and
// piece lists the tablebase probe reads.

// Men of one colour, king first, each list closed by the end markers.
struct GaviotaSide {
  std::array<unsigned, 5> squares;
  std::array<unsigned char, 5> pieces;
};

struct GaviotaPosition {
  unsigned side_to_move;  // 0 white, 1 black
  GaviotaSide white;
  GaviotaSide black;
};

// The engine's piece codes: white queen 2 .. pawn 6, black queen 8 .. pawn
// 12, 0 for an empty slot. Squares a1 = 0 .. h8 = 63.
// Empty when the arguments do not describe a position: a code or square out
// of range, two men on one square, a pawn on the first or last rank, or the
// kings side by side.
std::optional<GaviotaPosition> gaviota_position(int side, int white_king, int black_king,
                                                const std::array<int, 3>& codes,
                                                const std::array<int, 3>& squares);
