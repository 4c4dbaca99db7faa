#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// The men giving check to the side to move's king (at most two in any
// position the set-up accepts), each list followed by 0.
struct CheckerSet {
  std::int32_t count;              // 0 when not in check
  std::int32_t checker_square[3];
  std::int32_t checker_step[3];    // unit step from the king toward a sliding checker, else 0
};

// Whether a man of the colour attacks the square.
bool square_attacked_by(const Board& board, std::int32_t square, std::int32_t colour);

// The checkers of the side to move's king: pawns first, then pieces in list order.
void board_collect_checkers(CheckerSet& checkers, const Board& board);

// The record of a side that is not in check.
inline void checker_set_clear(CheckerSet& checkers) {
  checkers.count = 0;
  checkers.checker_square[0] = 0;
  checkers.checker_step[0] = 0;
}

// Whether the man of the colour on the square shields its king from an enemy slider.
bool square_is_pinned(const Board& board, std::int32_t square, std::int32_t colour);

// Whether any 16-bit value is a pseudo-legal move in the position.
bool move_is_playable(Move move, const Board& board);

// Legality of a pseudo-legal move of a side not in check, or of an evasion
// from gen_out_of_check. En passant is tried on the board and taken back.
bool move_keeps_king_safe(Move move, Board& board);

// The men of the side to move that shield its king from an enemy slider, as
// bits by square index: for each of them square_is_pinned holds, for no other.
// Eight walks out from the king, which pay where many moves are tested.
std::uint64_t board_pinned_men(const Board& board);

// move_keeps_king_safe with the pinned men of board_pinned_men.
bool move_keeps_king_safe(Move move, Board& board, std::uint64_t pinned);

// In check with no legal move. False when not in check, stalemate included.
bool board_side_mated(const Board& board);
// The same for a position whose checkers are already collected.
bool board_side_mated(const Board& board, const CheckerSet& checkers);

// A side with only pieces and its king in a corner whose reachable
// neighbours are all attacked.
bool king_cornered(const Board& board, std::int32_t colour);

// Number of men attacking the side to move's king, without a limit.
std::int32_t board_count_checkers(const Board& board);
