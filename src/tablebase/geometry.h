#pragma once

// Squares 0..63 (a1 = 0, b1 = 1, ..., h8 = 63) as the tables number them,
// bit sets of squares, and the step and line tables their move generation
// reads.

#include <array>
#include <bit>
#include <cstdint>

using SquareSet = std::uint64_t;

constexpr int square_file(int square) { return square & 7; }
constexpr int square_rank(int square) { return square >> 3; }
constexpr SquareSet square_bit(int square) { return SquareSet{1} << square; }

namespace geometry_detail {

constexpr SquareSet steps_from(int square, const int (&steps)[8][2]) {
  SquareSet set = 0;
  for (const auto& step : steps) {
    const int file = square_file(square) + step[0], rank = square_rank(square) + step[1];
    if (file >= 0 && file < 8 && rank >= 0 && rank < 8) set |= square_bit(8 * rank + file);
  }
  return set;
}

inline constexpr int KING_STEPS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                         {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
inline constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                           {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

template <const int (&STEPS)[8][2]>
constexpr std::array<SquareSet, 64> step_table() {
  std::array<SquareSet, 64> table{};
  for (int square = 0; square < 64; ++square) table[square] = steps_from(square, STEPS);
  return table;
}

// The squares strictly between two squares on one line, and whether they
// share a rank or file (1), a diagonal (2) or no line (0).
struct LineTables {
  std::array<std::array<SquareSet, 64>, 64> between{};
  std::array<std::array<std::uint8_t, 64>, 64> kind{};
};

constexpr LineTables line_tables() {
  LineTables tables;
  for (int from = 0; from < 64; ++from)
    for (int to = 0; to < 64; ++to) {
      if (from == to) continue;
      const int df = square_file(to) - square_file(from), dr = square_rank(to) - square_rank(from);
      const bool straight = df == 0 || dr == 0;
      const bool diagonal = df == dr || df == -dr;
      if (!straight && !diagonal) continue;
      tables.kind[from][to] = straight ? 1 : 2;
      const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
      SquareSet set = 0;
      for (int f = square_file(from) + sf, r = square_rank(from) + sr;
           f != square_file(to) || r != square_rank(to); f += sf, r += sr)
        set |= square_bit(8 * r + f);
      tables.between[from][to] = set;
    }
  return tables;
}

// Rays from a square in the eight directions, without the square itself:
// 0-3 go up the square numbers (north, east, north-east, north-west), 4-7
// down (south, west, south-west, south-east).
constexpr std::array<std::array<SquareSet, 64>, 8> ray_tables() {
  constexpr int DIRECTIONS[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};
  std::array<std::array<SquareSet, 64>, 8> rays{};
  for (int d = 0; d < 8; ++d)
    for (int square = 0; square < 64; ++square) {
      SquareSet set = 0;
      for (int f = square_file(square) + DIRECTIONS[d][0], r = square_rank(square) + DIRECTIONS[d][1];
           f >= 0 && f < 8 && r >= 0 && r < 8; f += DIRECTIONS[d][0], r += DIRECTIONS[d][1])
        set |= square_bit(8 * r + f);
      rays[d][square] = set;
    }
  return rays;
}

}  // namespace geometry_detail

inline constexpr std::array<SquareSet, 64> KING_ATTACKS =
    geometry_detail::step_table<geometry_detail::KING_STEPS>();
inline constexpr std::array<SquareSet, 64> KNIGHT_ATTACKS =
    geometry_detail::step_table<geometry_detail::KNIGHT_STEPS>();
inline constexpr geometry_detail::LineTables LINES = geometry_detail::line_tables();

inline constexpr std::array<std::array<SquareSet, 64>, 8> RAYS = geometry_detail::ray_tables();

// The squares a slider on `square` reaches over the occupied squares: the
// empty ones and the first man on each line.
inline SquareSet ray_reach(int direction, int square, SquareSet occupied) {
  const SquareSet ray = RAYS[direction][square];
  const SquareSet blockers = ray & occupied;
  if (blockers == 0) return ray;
  const int first = direction < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
  return ray ^ RAYS[direction][first];
}

inline SquareSet straight_reach(int square, SquareSet occupied) {
  return ray_reach(0, square, occupied) | ray_reach(1, square, occupied) |
         ray_reach(4, square, occupied) | ray_reach(5, square, occupied);
}

inline SquareSet diagonal_reach(int square, SquareSet occupied) {
  return ray_reach(2, square, occupied) | ray_reach(3, square, occupied) |
         ray_reach(6, square, occupied) | ray_reach(7, square, occupied);
}

inline constexpr std::uint8_t LINE_STRAIGHT = 1;
inline constexpr std::uint8_t LINE_DIAGONAL = 2;

// The squares a pawn of the colour attacks.
constexpr SquareSet pawn_attacks(int colour, int square) {
  const int file = square_file(square), rank = square_rank(square) + (colour == 0 ? 1 : -1);
  if (rank < 0 || rank > 7) return 0;
  SquareSet set = 0;
  if (file > 0) set |= square_bit(8 * rank + file - 1);
  if (file < 7) set |= square_bit(8 * rank + file + 1);
  return set;
}

// The eight symmetries of the board, as a transform number: bit 0 mirrors
// the files, bit 1 the ranks, bit 2 then reflects in the a1-h8 diagonal.
constexpr int transform_square(int transform, int square) {
  if (transform & 1) square ^= 7;
  if (transform & 2) square ^= 56;
  if (transform & 4) square = (square_file(square) << 3) | square_rank(square);
  return square;
}

// The diagonal reflection of the whole board.
inline constexpr int TRANSFORM_DIAGONAL = 4;
