#pragma once

#include <cstdint>

// The position record. It holds no pointers: a byte copy is an independent
// position. Everything beyond squares, side, rights, en passant and clock is
// derived by board_init_list and kept up to date by make and unmake.

inline constexpr std::int32_t KEY_HISTORY_CAPACITY = 4096;

struct Board {
  std::int32_t material_sum[2];   // trade values of pawns and pieces, kings excluded
  std::int32_t squares[256];      // piece code of every cell
  std::int32_t list_index[256];   // position of the man in its list, -1 elsewhere
  std::int32_t piece_list[2][32]; // king first, then queens, rooks, bishops, knights; 0-terminated
  std::int32_t piece_count[2];
  std::int32_t pawn_list[2][16];  // 0-terminated
  std::int32_t pawn_count[2];
  std::int32_t total_count;       // men of both colours, kings and pawns included
  std::int32_t kind_count[16];    // by piece_index12
  std::int32_t pawn_ranks[2][16]; // by file coordinate: rank mask seen from the colour's side
  std::int32_t chess960;          // 1 when castling follows the Chess960 rules
  std::int32_t castle_rook[4];    // start cell of the rook of each right, by bit number
  std::uint8_t castle_keep[256];  // rights &= keep[from] & keep[to] after every move
  std::int32_t history_size;      // valid entries of key_history
  // What make saves and unmake restores, side by side and in the order of
  // the undo record, so the two copy it as one block.
  // One bit a square index (a1 bit 0): by colour, where its men stand; by
  // kind (piece_kind6), where the men of that kind of both colours stand (a
  // colour's pawns are men[colour] & kinds[KIND_PAWN]). Make keeps them,
  // unmake copies them back.
  std::uint64_t men[2];
  std::uint64_t kinds[6];
  std::uint64_t position_key;
  std::uint64_t pawn_hash_key;
  std::uint64_t material_hash_key;
  std::int32_t side_to_move;      // 0 white, 1 black
  std::int32_t castle_rights;
  std::int32_t ep_target;         // cell, 0 when none
  std::int32_t halfmove_clock;
  std::int32_t last_capture_to;   // to-cell of the last move if it captured or promoted, else 0
  std::int32_t last_mover;        // code of the man that moved last; 0 at set-up and after a pass
  std::int32_t pst_opening;
  std::int32_t pst_endgame;
  std::uint64_t key_history[KEY_HISTORY_CAPACITY];  // earlier position keys, oldest first
};

// The engine's game position, set by the position command.
extern Board game_board;

inline constexpr const char* START_POSITION_FEN =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Every cell off the board, the 64 squares empty, side -1, no rights, no en
// passant, clock 0, standard castling.
void board_wipe(Board& board);

// Sets the board from a FEN text. A bad text is fatal:
// "board_from_fen(): bad FEN (pos=%d)\n"; an impossible position is fatal
// through board_init_list. With chess960 the castling field may also name the
// rooks by file (Shredder-FEN "HAha", X-FEN "KQkq" for the outermost rooks),
// and castling follows the Chess960 rules.
void board_from_fen(Board& board, const char* fen, bool chess960 = false);

// Derives every other field from squares, side, rights, en passant and clock,
// and rejects impossible positions: "board_init_list(): illegal position\n".
// A board not in Chess960 mode gets the standard castling data.
void board_init_list(Board& board);
