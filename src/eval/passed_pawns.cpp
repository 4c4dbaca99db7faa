#include "eval/passed_pawns.h"

#include "board/board.h"
#include "board/move.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/pawns.h"
#include "eval/squares.h"

namespace {

// Can the lone king (with no pieces to help) still stop the pawn?
bool unstoppable(const Board& board, int x, int square, int front, int promotion) {
  const int y = x ^ 1;
  const int f = cell_file(square);
  const int own_king = board.piece_list[x][0];
  const int their_king = board.piece_list[y][0];

  // The race: nothing of the pawn's own side in its way.
  bool path_clear = true;
  for (int i = 0; i < board.piece_count[x]; ++i) {
    const int piece = board.piece_list[x][i];
    if (cell_file(piece) == f && relative_rank_coord(piece, x) > relative_rank_coord(square, x)) {
      path_clear = false;
      break;
    }
  }
  if (path_clear) {
    const int start = relative_rank(square, x) == 2 ? front : square;  // the double step
    const int moves = square_distance(start, promotion) + (board.side_to_move == y ? 1 : 0);
    if (moves < square_distance(their_king, promotion)) return true;
  }

  // The escort: the own king already controls the promotion square, unless
  // it stands in front of a rook's pawn.
  if (square_distance(own_king, promotion) <= 1 && square_distance(own_king, square) <= 1) {
    const bool rook_file = f == 4 || f == 11;
    if (!(cell_file(own_king) == f && rook_file)) return true;
  }
  return false;
}

}  // namespace

void eval_passed_pawns(const Board& board, const PawnEntry& pawns, PassedPawnScore& score, bool endgame_needed) {
  for (int x = WHITE; x <= BLACK; ++x) {
    const int y = x ^ 1;
    score.opening[x] = 0;
    score.endgame[x] = 0;
    int files = pawns.passed_files[x];
    while (files != 0) {
      const int f = bits_lowest[files];
      files &= files - 1;
      const int rr = bits_highest[board.pawn_ranks[x][f]];  // the most advanced pawn of the file
      const int square = make_cell(f, rr ^ rank_flip[x]);
      const int front = square + pawn_step[x];
      const int promotion = make_cell(f, 11 ^ rank_flip[x]);
      const int r = passed_rank_factor[rr];

      score.opening[x] += 10 + (60 * r + 128) / 256;
      score.endgame[x] += 20;
      // On the second and third rank the factor is 0, so the base gives
      // nothing, whatever the exchange on the square in front would say.
      if (!endgame_needed || r == 0) continue;

      int base;
      if (board.piece_count[y] <= 1 && unstoppable(board, x, square, front, promotion))
        base = 920;
      else if (board.squares[front] == SQUARE_EMPTY && see_at_least(board, move_make(square, front), 0))
        base = 180;
      else
        base = 120;

      const int x_value = base - 5 * square_distance(board.piece_list[x][0], front) +
                          20 * square_distance(board.piece_list[y][0], front);
      if (x_value > 0) score.endgame[x] += (r * x_value + 128) / 256;
    }
  }
}
