#pragma once

#include <cstdint>

#include "board/tables.h"

// Small square questions the evaluation terms share.

inline std::int32_t square_distance(std::int32_t a, std::int32_t b) {
  return king_distance[b - a + DELTA_OFFSET];
}

// Rank coordinate seen from the colour's own side: 4 = own first rank, 11 = own eighth.
constexpr std::int32_t relative_rank_coord(std::int32_t cell, std::int32_t colour) {
  return (cell >> 4) ^ rank_flip[colour];
}

// 1 = own first rank .. 8 = own eighth rank.
constexpr std::int32_t relative_rank(std::int32_t cell, std::int32_t colour) {
  return relative_rank_coord(cell, colour) - 3;
}

// Parity of file plus rank: squares of equal parity share a colour.
constexpr std::int32_t square_colour(std::int32_t cell) { return ((cell >> 4) + cell) & 1; }

constexpr std::int32_t make_cell(std::int32_t file_coord, std::int32_t rank_coord) {
  return rank_coord * 16 + file_coord;
}

// Truncates toward zero like every division of the evaluation.
constexpr std::int32_t scale_by_weight(std::int32_t value, std::int32_t weight) {
  return value * weight / 256;
}

// Scores kept in 16-bit table fields. Heavy promoted material at high
// weights can pass 32767, so the stored value saturates instead of wrapping.
constexpr std::int16_t saturate16(std::int32_t value) {
  return static_cast<std::int16_t>(value > 32767 ? 32767 : value < -32767 ? -32767 : value);
}
