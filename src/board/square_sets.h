#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "board/board.h"
#include "board/tables.h"

// Sets of squares, one bit a square index (a1 = bit 0, h8 = bit 63). The
// board keeps the men of each colour and the men of each kind as such sets
// beside its cells; the walks that only ask where the men stand read them
// instead of stepping cell by cell.

using SquareSet = std::uint64_t;

// The bit of each cell, 0 off the board: one load where make and the set-up
// need it.
inline constexpr std::array<SquareSet, 256> cell_bits = [] {
  std::array<SquareSet, 256> table{};
  for (std::int32_t cell = 0; cell < 256; ++cell)
    if (cell_is_square(cell)) table[cell] = SquareSet{1} << (8 * (cell_rank(cell) - 4) + cell_file(cell) - 4);
  return table;
}();

inline SquareSet square_bit(std::int32_t cell) { return cell_bits[cell]; }

// Directions in the order of king_steps: the first four lower the index,
// the last four raise it.
inline constexpr std::int32_t DIRECTION_COUNT = 8;
inline constexpr std::int32_t DIRECTION_SW = 0, DIRECTION_S = 1, DIRECTION_SE = 2, DIRECTION_W = 3, DIRECTION_E = 4,
                              DIRECTION_NW = 5, DIRECTION_N = 6, DIRECTION_NE = 7;
inline constexpr std::array<std::int32_t, DIRECTION_COUNT> direction_file = {-1, 0, 1, -1, 1, -1, 0, 1};
inline constexpr std::array<std::int32_t, DIRECTION_COUNT> direction_rank = {-1, -1, -1, 0, 0, 1, 1, 1};
// SW, SE, NW and NE, the directions with both steps.
constexpr bool direction_is_diagonal(std::int32_t direction) { return (0xA5 >> direction & 1) != 0; }

// The squares a line man on a square passes in a direction, the board's
// edge included, the square itself not.
inline constexpr std::array<std::array<SquareSet, 64>, DIRECTION_COUNT> ray_squares = [] {
  std::array<std::array<SquareSet, 64>, DIRECTION_COUNT> table{};
  for (std::int32_t d = 0; d < DIRECTION_COUNT; ++d)
    for (std::int32_t index = 0; index < 64; ++index) {
      std::int32_t file = index % 8 + direction_file[d], rank = index / 8 + direction_rank[d];
      for (; file >= 0 && file < 8 && rank >= 0 && rank < 8; file += direction_file[d], rank += direction_rank[d])
        table[d][index] |= SquareSet{1} << (8 * rank + file);
    }
  return table;
}();

// The squares of a bishop's, or a rook's, lines from a square, to the edge.
constexpr std::array<SquareSet, 64> lines_along(const std::array<std::int32_t, 4>& directions) {
  std::array<SquareSet, 64> table{};
  for (std::int32_t index = 0; index < 64; ++index)
    for (std::int32_t d : directions) table[index] |= ray_squares[d][index];
  return table;
}
inline constexpr std::array<SquareSet, 64> diagonal_lines =
    lines_along({DIRECTION_SW, DIRECTION_SE, DIRECTION_NW, DIRECTION_NE});
inline constexpr std::array<SquareSet, 64> orthogonal_lines =
    lines_along({DIRECTION_S, DIRECTION_W, DIRECTION_E, DIRECTION_N});

// The direction from one square index to another on a line with it, by
// 64 x first + second; -1 off every line (and from a square to itself).
inline constexpr std::array<std::int8_t, 64 * 64> line_direction = [] {
  std::array<std::int8_t, 64 * 64> table{};
  for (std::int8_t& entry : table) entry = -1;
  for (std::int32_t d = 0; d < DIRECTION_COUNT; ++d)
    for (std::int32_t index = 0; index < 64; ++index)
      for (SquareSet ray = ray_squares[d][index]; ray != 0; ray &= ray - 1)
        table[64 * index + std::countr_zero(ray)] = static_cast<std::int8_t>(d);
  return table;
}();

// The squares strictly between two square indices on one line, the second
// lying in the direction from the first. Opposite directions add up to 7.
inline SquareSet squares_between_along(std::int32_t direction, std::int32_t first, std::int32_t second) {
  return ray_squares[direction][first] & ray_squares[DIRECTION_COUNT - 1 - direction][second];
}

// The same, the direction found from the two.
inline SquareSet squares_between_indices(std::int32_t first, std::int32_t second) {
  return squares_between_along(line_direction[64 * first + second], first, second);
}

// The sliders of the set (each on a line with the square index, of a kind
// that moves along it) with nobody between them and the square.
inline SquareSet sliders_reaching(SquareSet lined, std::int32_t index, SquareSet occupied) {
  SquareSet found = 0;
  for (; lined != 0; lined &= lined - 1) {
    const std::int32_t slider = std::countr_zero(lined);
    if ((squares_between_indices(slider, index) & occupied) == 0) found |= SquareSet{1} << slider;
  }
  return found;
}

// The squares a knight or a king reaches in one step.
template <std::size_t N>
constexpr std::array<SquareSet, 64> step_reach(const std::array<std::int32_t, N>& steps) {
  std::array<SquareSet, 64> table{};
  for (std::int32_t index = 0; index < 64; ++index)
    for (const std::int32_t step : steps) {
      // A cell step of 16 * r + f with |f| <= 2.
      const std::int32_t rank_step = (step + 2 + 32) / 16 - 2, file_step = step - 16 * rank_step;
      const std::int32_t file = index % 8 + file_step, rank = index / 8 + rank_step;
      if (file >= 0 && file < 8 && rank >= 0 && rank < 8) table[index] |= SquareSet{1} << (8 * rank + file);
    }
  return table;
}
inline constexpr std::array<SquareSet, 64> knight_reach = step_reach(knight_steps);
inline constexpr std::array<SquareSet, 64> king_reach = step_reach(king_steps);

// The index of the first man met from the square in the direction; with
// nobody there, that of the far corner the direction points to (h8 when it
// raises the index, a1 when it lowers it), whose own ray in the direction is
// empty, so ray ^ ray of the stop is the reach either way.
template <std::int32_t Direction>
inline std::int32_t ray_stop(std::int32_t index, SquareSet occupied) {
  const SquareSet met = ray_squares[Direction][index] & occupied;
  if constexpr (Direction < 4)
    return 63 - std::countl_zero(met | 1);
  else
    return std::countr_zero(met | SquareSet{1} << 63);
}

// The squares reached from the square in the direction: the empty ones and
// the first man's.
template <std::int32_t Direction>
inline SquareSet ray_reach(std::int32_t index, SquareSet occupied) {
  return ray_squares[Direction][index] ^ ray_squares[Direction][ray_stop<Direction>(index, occupied)];
}

inline SquareSet occupied_squares(const Board& board) { return board.men[WHITE] | board.men[BLACK]; }

// The direction of a king step, by step + 17; -1 for other differences.
inline constexpr std::array<std::int8_t, 35> step_direction = [] {
  std::array<std::int8_t, 35> table{};
  for (std::int8_t& entry : table) entry = -1;
  for (std::int32_t d = 0; d < DIRECTION_COUNT; ++d) table[king_steps[d] + 17] = static_cast<std::int8_t>(d);
  return table;
}();

// The squares strictly between two squares (cells) on one line, the
// direction being that of the step from the first toward the second.
inline SquareSet squares_between(std::int32_t from, std::int32_t to, std::int32_t step) {
  return squares_between_along(step_direction[step + 17], square_to_index[from], square_to_index[to]);
}

// The nearest of the squares from a square in the direction: the lowest bit
// where the direction raises the index, the highest where it lowers it.
inline std::int32_t nearest_in(SquareSet squares, std::int32_t direction) {
  return direction < 4 ? 63 - std::countl_zero(squares) : std::countr_zero(squares);
}
