/*
 * Builds the position, pawn and material keys from scratch by XORing random64 entries, walking the
 * zero-terminated lists and the kind counts; board_make_move updates the same three keys step by
 * step, so both must pick the same entries.
 */
#include "board/keys.h"

#include "board/board.h"
#include "board/random64.h"
#include "board/tables.h"

namespace {

std::uint64_t man_key(const Board& board, std::int32_t square) {
  return random64[key_piece_entry(piece_index12[board.squares[square]], square_to_index[square])];
}

}  // namespace

std::uint64_t board_compute_key(const Board& board) {
  std::uint64_t key = 0;
  for (std::int32_t colour = 0; colour < 2; ++colour) {
    for (const std::int32_t* s = board.piece_list[colour]; *s; ++s) key ^= man_key(board, *s);
    for (const std::int32_t* s = board.pawn_list[colour]; *s; ++s) key ^= man_key(board, *s);
  }
  key ^= castle_key[board.castle_rights];
  // File coordinates start at 4: on the e-file, 8 - 4 + 772 gives entry 776.
  if (board.ep_target != 0) key ^= random64[KEY_EN_PASSANT_BASE + cell_file(board.ep_target) - 4];
  if (board.side_to_move == WHITE) key ^= random64[KEY_WHITE_TO_MOVE];
  return key;
}

std::uint64_t board_compute_pawn_key(const Board& board) {
  std::uint64_t key = 0;
  for (std::int32_t colour = 0; colour < 2; ++colour)
    for (const std::int32_t* s = board.pawn_list[colour]; *s; ++s) key ^= man_key(board, *s);
  return key;
}

std::uint64_t board_compute_material_key(const Board& board) {
  std::uint64_t key = 0;
  // Two men of kind p contribute entries 16p and 16p + 1, so a capture toggles just the last one.
  for (std::int32_t p = 0; p < 12; ++p)
    for (std::int32_t k = 0; k < board.kind_count[p]; ++k) key ^= random64[key_material_entry(p, k)];
  return key;
}
