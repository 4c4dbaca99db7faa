#include "eval/pieces.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "board/board.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "eval/squares.h"

std::int8_t mobility_unit[2][256];

namespace {

// By mobility count.
constexpr std::array<int, 9> KNIGHT_MOBILITY = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
constexpr std::array<int, 9> BISHOP_MOBILITY = {-20, -15, -10, -5, 0, 5, 10, 15, 20};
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

// The knight's jumps as constants, so the mobility count is eight plain loads.
constexpr std::array<int, 8> KNIGHT_JUMPS = {-33, -31, -18, -14, 14, 18, 31, 33};

// Pieces in the enemy half, by their number.
constexpr std::array<int, 7> ENEMY_HALF_FACTOR = {0, 2, 5, 8, 12, 15, 20};

// Empty squares along the step, plus the unit of the square that stops the walk.
int line_mobility(const Board& board, const std::int8_t* unit, int square, int step) {
  int count = 0;
  int to = square + step;
  while (board.squares[to] == SQUARE_EMPTY) {
    ++count;
    to += step;
  }
  return count + unit[board.squares[to]];
}

}  // namespace

void mobility_units_init() {
  for (int x = WHITE; x <= BLACK; ++x)
    for (int code = 0; code < 256; ++code) {
      const bool enemy_man = piece_index12[code] >= 0 && (code & colour_bit(x ^ 1)) != 0;
      mobility_unit[x][code] = (code == SQUARE_EMPTY || enemy_man) ? 1 : 0;
    }
}

void eval_piece_activity(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                         std::int32_t& opening, std::int32_t& endgame) {
  int op[2] = {0, 0};
  int eg[2] = {0, 0};
  for (int x = WHITE; x <= BLACK; ++x) {
    const int y = x ^ 1;
    const std::int8_t* unit = mobility_unit[x];
    const int forward = pawn_step[x];
    const int own_pawn = pawn_code[x];
    const int their_king = board.piece_list[y][0];
    const bool seventh_target =
        (pawns.flags[y] & PAWN_FLAG_ON_SECOND_RANK) != 0 || relative_rank(their_king, x) == 8;
    int count = 0;
    int weight = 0;

    for (int i = 1; i < board.piece_count[x]; ++i) {
      const int square = board.piece_list[x][i];
      const int code = board.squares[square];
      const int rank = relative_rank(square, x);
      switch (code & (FLAG_KNIGHT | FLAG_SLIDER)) {
        case FLAG_KNIGHT: {
          int m = 0;
          for (int step : KNIGHT_JUMPS) m += unit[board.squares[square + step]];
          op[x] += KNIGHT_MOBILITY[m];
          eg[x] += KNIGHT_MOBILITY[m];
          const int enemy_pawn = pawn_code[y];
          if (board.squares[square + forward - 1] != enemy_pawn && board.squares[square + forward + 1] != enemy_pawn) {
            const int defenders = (board.squares[square - forward - 1] == own_pawn) +
                                  (board.squares[square - forward + 1] == own_pawn);
            op[x] += OUTPOST[rank][cell_file(square) - 4] * defenders;
          }
          if (rank >= 5) {
            ++count;
            weight += 1;
          }
          break;
        }
        case FLAG_DIAGONAL: {
          int m = line_mobility(board, unit, square, forward - 1) + line_mobility(board, unit, square, forward + 1);
          // A bishop hemmed in behind two own pawns gains nothing for the
          // squares in front of them.
          if (!(board.squares[square - forward - 1] == own_pawn && board.squares[square - forward + 1] == own_pawn))
            m += 1;
          op[x] += BISHOP_MOBILITY[m];
          eg[x] += BISHOP_MOBILITY[m];
          if (rank >= 5) {
            ++count;
            weight += 1;
          }
          break;
        }
        case FLAG_ORTHOGONAL: {
          const int m = line_mobility(board, unit, square, -16) + line_mobility(board, unit, square, -1) +
                        line_mobility(board, unit, square, 1) + line_mobility(board, unit, square, 16);
          op[x] += ROOK_MOBILITY_OPENING[m] - 10;
          eg[x] += ROOK_MOBILITY_ENDGAME[m] - 10;
          const int f = cell_file(square);
          if (board.pawn_ranks[x][f] == 0) {
            op[x] += 10;
            eg[x] += 10;
            if (board.pawn_ranks[y][f] == 0) {
              op[x] += 10;
              eg[x] += 10;
            }
            if (material.colour_flags[y] & COLOUR_FLAG_KING_DANGER) {
              const int file_gap = std::abs(f - cell_file(their_king));
              if (file_gap == 0)
                op[x] += 20;
              else if (file_gap == 1)
                op[x] += 10;
            }
          }
          if (rank == 7 && seventh_target) {
            op[x] += 20;
            eg[x] += 40;
          }
          if (rank >= 5) {
            ++count;
            weight += 2;
          }
          break;
        }
        case FLAG_SLIDER: {
          const int closeness = 10 - std::abs(cell_file(square) - cell_file(their_king)) -
                                std::abs(cell_rank(square) - cell_rank(their_king));
          op[x] += closeness;
          eg[x] += closeness;
          if (rank == 7 && seventh_target) {
            op[x] += 10;
            eg[x] += 20;
          }
          if (rank >= 5) {
            ++count;
            weight += 4;
          }
          break;
        }
        default:
          break;
      }
    }
    op[x] += weight * ENEMY_HALF_FACTOR[std::min(count, 6)];
  }
  opening += scale_by_weight(op[WHITE] - op[BLACK], eval_weights.activity);
  endgame += scale_by_weight(eg[WHITE] - eg[BLACK], eval_weights.activity);
}
