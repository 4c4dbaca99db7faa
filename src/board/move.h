#pragma once

#include <cstddef>
#include <cstdint>

#include "board/tables.h"

struct Board;

// A move in 16 bits: to-index in bits 0..5, from-index in bits 6..11,
// promotion piece in 12..13 (knight, bishop, rook, queen), kind in 14..15.
using Move = std::uint16_t;

inline constexpr Move NO_MOVE = 0;     // a1a1: no move, unreadable text, empty slot
inline constexpr Move PASS_MOVE = 11;  // a1d2: the null move

inline constexpr std::int32_t MOVE_KIND_NORMAL = 0;
inline constexpr std::int32_t MOVE_KIND_CASTLE = 1;
inline constexpr std::int32_t MOVE_KIND_PROMOTION = 2;
inline constexpr std::int32_t MOVE_KIND_EN_PASSANT = 3;

inline constexpr Move MOVE_FLAG_CASTLE = 0x4000;
inline constexpr Move MOVE_FLAG_PROMOTION = 0x8000;
inline constexpr Move MOVE_FLAG_EN_PASSANT = 0xC000;
inline constexpr Move MOVE_PROMOTE_KNIGHT = 0x8000;
inline constexpr Move MOVE_PROMOTE_BISHOP = 0x9000;
inline constexpr Move MOVE_PROMOTE_ROOK = 0xA000;
inline constexpr Move MOVE_PROMOTE_QUEEN = 0xB000;

constexpr std::int32_t move_to_index(Move move) { return move & 63; }
constexpr std::int32_t move_from_index(Move move) { return (move >> 6) & 63; }
constexpr std::int32_t move_kind(Move move) { return move >> 14; }
constexpr std::int32_t move_promotion(Move move) { return (move >> 12) & 3; }
constexpr bool move_is_promotion(Move move) { return move_kind(move) == MOVE_KIND_PROMOTION; }
constexpr bool move_is_castle(Move move) { return move_kind(move) == MOVE_KIND_CASTLE; }
constexpr bool move_is_en_passant(Move move) { return move_kind(move) == MOVE_KIND_EN_PASSANT; }

// Cells of a move's squares.
inline std::int32_t move_from(Move move) { return square_from_index[move_from_index(move)]; }
inline std::int32_t move_to(Move move) { return square_from_index[move_to_index(move)]; }

// Builds a move from two cells and a flag word (0, MOVE_FLAG_CASTLE,
// MOVE_FLAG_EN_PASSANT or one of MOVE_PROMOTE_*).
inline Move move_make(std::int32_t from_cell, std::int32_t to_cell, Move flags = 0) {
  return static_cast<Move>(square_to_index[from_cell] * 64 + square_to_index[to_cell] + flags);
}

// The man a promotion creates: the kind from the move, white on rank 8,
// black on rank 1.
inline std::int32_t move_promoted_piece(Move move) {
  return promo_piece_flag[move_promotion(move)] + (move_to_index(move) >= 56 ? FLAG_WHITE : FLAG_BLACK);
}

// Coordinate notation ("e2e4", "e7e8q", "null" for PASS_MOVE) and a
// terminating zero. False, writing nothing, when size is below 6.
bool move_to_text(Move move, char* buffer, std::size_t size);
// The same, written for a game on the board: castling on a Chess960 board is
// the king taking its own rook ("e1h1", "b1a1", "g1h1").
bool move_to_text(const Board& board, Move move, char* buffer, std::size_t size);

// Reads "e2e4" or "e7e8q" (the fifth character only when it is neither a
// blank nor the end), flagging castling and en passant from the board.
// Castling is the king's two-square move, on a Chess960 board the king
// taking the rook of a right it holds. NO_MOVE when the text cannot be read.
// No legality test.
Move move_from_text(const Board& board, const char* text);

// Plays a blank-separated list of move texts on the board. The replay stops
// at the first text that is too short or too long, unreadable or not a legal
// move; the moves before it stay played, so the number returned is also the
// place in the list of the text it stopped at. A long game drops history keys the repetition
// rule can no longer reach, leaving room for the search. Returns the number
// of moves played.
std::int32_t board_play_move_texts(Board& board, const char* text);
