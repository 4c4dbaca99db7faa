#include "eval/pieces.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "board/board.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "eval/squares.h"

namespace {

// By mobility count.
constexpr std::array<int, 9> KNIGHT_MOBILITY = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
// The index is 0..8: the two forward diagonals hold at most seven squares together, and the rear
// adds at most one.
constexpr std::array<int, 9> BISHOP_MOBILITY = {-20, -15, -10, -5, 0, 5, 10, 15, 20};
// Index 0..14: an empty board gives a rook 14 squares from anywhere.
constexpr std::array<int, 15> ROOK_MOBILITY_OPENING = {-14, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14};
constexpr std::array<int, 15> ROOK_MOBILITY_ENDGAME = {-28, -24, -20, -16, -12, -8, -4, 0,
                                                       4,   8,   12,  16,  20,  24,  28};

// Knight outposts by file 0..7 and relative rank 1..8.
constexpr std::array<std::array<int, 8>, 9> OUTPOST = {{
    {},
    {},
    {},
    {},
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 0, 4, 5, 5, 4, 0, 0},
    {},
    {},
}};

// Pieces in the enemy half, by their number.
constexpr std::array<int, 7> ENEMY_HALF_FACTOR = {0, 2, 5, 8, 12, 15, 20};

// Files plus ranks between two squares, by their difference + DELTA_OFFSET.
constexpr std::array<std::int8_t, DELTA_TABLE_SIZE> FILE_RANK_DISTANCE = [] {
  // A rank step is 16 and a file gap stays within 7, so no two gap pairs share an entry. A
  // difference of 33 is two ranks and one file, distance 3.
  std::array<std::int8_t, DELTA_TABLE_SIZE> table{};
  for (int rank_gap = -7; rank_gap <= 7; ++rank_gap)
    for (int file_gap = -7; file_gap <= 7; ++file_gap)
      table[16 * rank_gap + file_gap + DELTA_OFFSET] =
          static_cast<std::int8_t>((rank_gap < 0 ? -rank_gap : rank_gap) + (file_gap < 0 ? -file_gap : file_gap));
  return table;
}();

// A man's mobility: the squares it reaches that are empty or hold an enemy man.
inline int mobility_of(SquareSet reach, SquareSet own) { return std::popcount(reach & ~own); }

struct Activity {
  int op, eg;
};

// One side's pieces. The colour is a constant, so are its pawn steps and codes.
template <int X>
Activity side_activity(const Board& board, const MaterialEntry& material, const PawnEntry& pawns) {
  constexpr int Y = X ^ 1;
  constexpr int FORWARD = pawn_step[X];
  constexpr int OWN_PAWN = pawn_code[X];
  constexpr int ENEMY_PAWN = pawn_code[Y];
  // The bishop's two diagonals toward the enemy.
  constexpr std::int32_t FORWARD_LEFT = X == WHITE ? DIRECTION_NW : DIRECTION_SW;
  constexpr std::int32_t FORWARD_RIGHT = X == WHITE ? DIRECTION_NE : DIRECTION_SE;
  const SquareSet own = board.men[X];
  const SquareSet occupied = occupied_squares(board);
  const int their_king = board.piece_list[Y][0];
  const bool seventh_target =
      (pawns.flags[Y] & PAWN_FLAG_ON_SECOND_RANK) != 0 || relative_rank(their_king, X) == 8;
  const bool king_danger = (material.colour_flags[Y] & COLOUR_FLAG_KING_DANGER) != 0;
  int op = 0;
  int eg = 0;
  int count = 0;
  int weight = 0;

  // The list holds the king, then queens, rooks, bishops and knights, so
  // each kind is a run of known length and needs no test of its kind.
  const std::int32_t* piece = &board.piece_list[X][1];
  const std::int32_t* const kinds = &board.kind_count[X];
  for (const std::int32_t* end = piece + kinds[2 * KIND_QUEEN]; piece != end; ++piece) {
    const int square = *piece;
    const int rank = relative_rank(square, X);
    const int closeness = 10 - FILE_RANK_DISTANCE[their_king - square + DELTA_OFFSET];
    op += closeness;
    eg += closeness;
    if (rank == 7 && seventh_target) {
      op += 10;
      eg += 20;
    }
    if (rank >= 5) {
      ++count;
      weight += 4;
    }
  }
  for (const std::int32_t* end = piece + kinds[2 * KIND_ROOK]; piece != end; ++piece) {
    const int square = *piece;
    const int rank = relative_rank(square, X);
    const std::int32_t index = square_to_index[square];
    const int m = mobility_of(ray_reach<DIRECTION_S>(index, occupied) | ray_reach<DIRECTION_W>(index, occupied) |
                                  ray_reach<DIRECTION_E>(index, occupied) | ray_reach<DIRECTION_N>(index, occupied),
                              own);
    op += ROOK_MOBILITY_OPENING[m] - 10;
    eg += ROOK_MOBILITY_ENDGAME[m] - 10;
    const int f = cell_file(square);
    if (board.pawn_ranks[X][f] == 0) {
      op += 10;
      eg += 10;
      if (board.pawn_ranks[Y][f] == 0) {
        op += 10;
        eg += 10;
      }
      if (king_danger) {
        const int file_gap = std::abs(f - cell_file(their_king));
        if (file_gap == 0)
          op += 20;
        else if (file_gap == 1)
          op += 10;
      }
    }
    if (rank == 7 && seventh_target) {
      op += 20;
      eg += 40;
    }
    if (rank >= 5) {
      ++count;
      weight += 2;
    }
  }
  for (const std::int32_t* end = piece + kinds[2 * KIND_BISHOP]; piece != end; ++piece) {
    const int square = *piece;
    const std::int32_t* at = &board.squares[square];
    const std::int32_t index = square_to_index[square];
    int m = mobility_of(ray_reach<FORWARD_LEFT>(index, occupied) | ray_reach<FORWARD_RIGHT>(index, occupied), own);
    // A bishop hemmed in behind two own pawns gains nothing for the
    // squares in front of them.
    if (!(at[-FORWARD - 1] == OWN_PAWN && at[-FORWARD + 1] == OWN_PAWN)) m += 1;
    op += BISHOP_MOBILITY[m];
    eg += BISHOP_MOBILITY[m];
    if (relative_rank(square, X) >= 5) {
      ++count;
      weight += 1;
    }
  }
  for (const std::int32_t* end = piece + kinds[2 * KIND_KNIGHT]; piece != end; ++piece) {
    const int square = *piece;
    const std::int32_t* at = &board.squares[square];
    const int rank = relative_rank(square, X);
    const int m = mobility_of(knight_reach[square_to_index[square]], own);
    op += KNIGHT_MOBILITY[m];
    eg += KNIGHT_MOBILITY[m];
    // Outposts lie on the fourth to sixth rank only.
    if (rank >= 4 && rank <= 6 && at[FORWARD - 1] != ENEMY_PAWN && at[FORWARD + 1] != ENEMY_PAWN) {
      const int defenders = (at[-FORWARD - 1] == OWN_PAWN) + (at[-FORWARD + 1] == OWN_PAWN);
      op += OUTPOST[rank][cell_file(square) - 4] * defenders;
    }
    if (rank >= 5) {
      ++count;
      weight += 1;
    }
  }
  op += weight * ENEMY_HALF_FACTOR[std::min(count, 6)];
  return {op, eg};
}

}  // namespace

// The scores are added to, not set. Scaling the difference once means one truncation: -3 at weight
// 128 becomes -1.
void eval_piece_activity(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                         std::int32_t& opening, std::int32_t& endgame) {
  const Activity white = side_activity<WHITE>(board, material, pawns);
  const Activity black = side_activity<BLACK>(board, material, pawns);
  opening += scale_by_weight(white.op - black.op, eval_weights.activity);
  endgame += scale_by_weight(white.eg - black.eg, eval_weights.activity);
}
