#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;
struct CheckerSet;

// Room for the largest pseudo-legal move set a set-up position allows: fifteen
// queens and a king give at most 15 * 27 + 8 moves plus castling.
inline constexpr std::int32_t MOVE_LIST_CAPACITY = 512;

struct MoveList {
  std::int32_t size;
  Move moves[MOVE_LIST_CAPACITY];
  std::int16_t values[MOVE_LIST_CAPACITY];  // sort values
};

// Generators marked "appends" leave size as it is; the others clear it first.
// Whole move sets walk the king, queens, rooks, bishops, knights, then the
// pawns, each man's steps in list order. Promotions come as queen, knight,
// rook, bishop.

// Every pseudo-legal move.
void gen_pseudo_moves(MoveList& list, const Board& board);
// Appends the pseudo-legal moves except en passant and castling.
void gen_piece_and_pawn_moves(MoveList& list, const Board& board);
// Appends the en-passant captures onto the target cell.
void gen_en_passant(MoveList& list, const Board& board, std::int32_t target);
// Appends castling moves (for a side not in check; destination not tested).
void gen_castling(MoveList& list, const Board& board);
// Every legal move.
void gen_all_legal(MoveList& list, Board& board);
// Keeps, in order and with their values, the legal moves of a pseudo-legal list.
void move_list_filter_legal(MoveList& list, Board& board);
// Appends captures and promotions, without en passant.
void gen_captures_promotions(MoveList& list, const Board& board);
// Every capture and promotion, en passant included, in the order of their
// value: the most valuable victim first, among equal victims the least
// valuable attacker, then the promotions without capture (queen, rook,
// bishop, knight). Moves of equal value keep the order of
// gen_captures_promotions followed by gen_en_passant. Clears the list first.
void gen_captures_by_value(MoveList& list, const Board& board);
// Appends quiet moves, without promotions and castling.
void gen_non_captures(MoveList& list, const Board& board);
// Moves out of check. legal: only legal moves. stop: emit nothing and answer
// whether a move exists. The result is true only with stop and a move found.
bool gen_out_of_check(MoveList& list, const Board& board, const CheckerSet& checkers, bool legal,
                      bool stop);
// Quiet moves that give check, castling included.
void gen_silent_checks(MoveList& list, Board& board);
// Capture sort values (lists of at least two moves).
void move_list_score_captures(MoveList& list, const Board& board);

// Leaves of the legal-move tree of the given depth.
std::uint64_t board_perft(Board& board, std::int32_t depth);
