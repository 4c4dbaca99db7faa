#pragma once

#include <cstdint>

struct Board;

// Entries of the PolyGlot Random64 table (random64.h) by use.
inline constexpr std::int32_t KEY_CASTLE_BASE = 768;      // + castling bit number
inline constexpr std::int32_t KEY_EN_PASSANT_BASE = 772;  // + file of the target
inline constexpr std::int32_t KEY_WHITE_TO_MOVE = 780;

// Entry of a man (piece_index12) on a square index: the PolyGlot piece number
// is piece_index12 ^ 1.
constexpr std::int32_t key_piece_entry(std::int32_t index12, std::int32_t square_index) {
  return 64 * (index12 ^ 1) + square_index;
}
// Entry of the k-th man of one piece_index12 in the material key.
constexpr std::int32_t key_material_entry(std::int32_t index12, std::int32_t k) {
  return 16 * index12 + k;
}

// The full position key (PolyGlot) of a board whose lists are built.
std::uint64_t board_compute_key(const Board& board);
// The key of the pawns alone.
std::uint64_t board_compute_pawn_key(const Board& board);
// The key of the numbers of men of each kind.
std::uint64_t board_compute_material_key(const Board& board);
