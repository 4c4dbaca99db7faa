#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// What make needs to take a move back; one record per ply, in the caller's frame.
struct UndoRecord {
  // The board's saved fields, in the board's order.
  std::uint64_t men[2];
  std::uint64_t kinds[6];
  std::uint64_t position_key;
  std::uint64_t pawn_hash_key;
  std::uint64_t material_hash_key;
  std::int32_t side_to_move;
  std::int32_t castle_rights;
  std::int32_t ep_target;
  std::int32_t halfmove_clock;
  std::int32_t last_capture_to;
  std::int32_t last_mover;
  std::int32_t pst_opening;
  std::int32_t pst_endgame;
  bool captured;
  std::int32_t capture_square;
  std::int32_t capture_piece;
  std::int32_t capture_list_index;
  std::int32_t promo_pawn_index;
};

// Plays a playable move (nothing is tested) and fills the record.
void board_make_move(Board& board, Move move, UndoRecord& undo);
// Takes back the move played with the same record; moves unmake in reverse order.
void board_unmake_move(Board& board, Move move, const UndoRecord& undo);

// The position key a playable move leads to, without playing it: the search
// starts loading the child's table entry before it makes the move.
std::uint64_t board_key_after(const Board& board, Move move);

// Passes the turn, and takes the pass back.
void board_make_null(Board& board, UndoRecord& undo);
void board_unmake_null(Board& board, const UndoRecord& undo);

// Drawn by the 100-ply rule (unless mated at exactly 100) or by a repetition
// of an earlier position inside the current run of reversible moves.
bool board_draw_by_rule(const Board& board);

// Keeps only the recent keys the repetition rule can still reach, so the
// history has room for a long game; history_size shrinks accordingly.
void board_trim_history(Board& board);
