#include "eval/king_safety.h"

#include <algorithm>
#include <array>

#include "board/board.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "eval/squares.h"

namespace {

// Shelter by the rank coordinate of the first own pawn at or in front of the
// line looked at (coordinate 11, "rank 8", stands for no such pawn).
constexpr std::array<int, 16> SHELTER_KING_FILE = {0, 0, 0, 0, 0, 0, 22, 40, 54, 64, 70, 72, 0, 0, 0, 0};
constexpr std::array<int, 16> SHELTER_EDGE_SIDE = {0, 0, 0, 0, 0, 0, 9, 19, 27, 32, 35, 36, 0, 0, 0, 0};
constexpr std::array<int, 16> SHELTER_CENTRE_SIDE = {0, 0, 0, 0, 0, 0, 14, 18, 26, 32, 35, 36, 0, 0, 0, 0};

// Storm by the rank coordinate of the enemy's most advanced pawn, from its side.
constexpr std::array<int, 16> STORM = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0};

// By number of attacking pieces; ten or more count as ten.
constexpr std::array<int, 11> ATTACK_FACTOR = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256};

int first_pawn_value(const std::array<int, 16>& row, int ranks, int lowest) {
  return row[bits_lowest[ranks & coord_bits_from[lowest]]];
}

// The storm of the enemy pawns on a king's file and its neighbours.
int storm(const Board& board, int y, int f) {
  int value = STORM[bits_highest[board.pawn_ranks[y][f]]];
  if (f > 4) value += STORM[bits_highest[board.pawn_ranks[y][f - 1]]];
  if (f < 11) value += STORM[bits_highest[board.pawn_ranks[y][f + 1]]];
  return value;
}

// The own pawns' part of a king's shelter on the file: its three files at or
// in front of the lowest rank.
inline int pawn_cover(const Board& board, int x, int f, int lowest) {
  const std::int32_t* mine = board.pawn_ranks[x];
  const std::array<int, 16>& left = f >= 9 ? SHELTER_CENTRE_SIDE : SHELTER_EDGE_SIDE;
  const std::array<int, 16>& right = f <= 6 ? SHELTER_CENTRE_SIDE : SHELTER_EDGE_SIDE;
  int value = first_pawn_value(SHELTER_KING_FILE, mine[f], lowest);
  if (f > 4) value += first_pawn_value(left, mine[f - 1], lowest);
  if (f < 11) value += first_pawn_value(right, mine[f + 1], lowest);
  if (value == 0) value = 11;  // even a full shelter leaves some risk
  return value;
}

// Shelter of a king on the square: the pawn cover, then the enemy storm on it.
int shelter(const Board& board, int x, int square, int lowest) {
  const int f = cell_file(square);
  return pawn_cover(board, x, f, lowest) + storm(board, x ^ 1, f);
}

// A line towards the king's ring, as the reach table gives it: the
// direction, and the displacement of the first square on it within two
// squares of the king. The squares before that must be empty; that one must
// be on the board. A knight's jump is a line of one step (its direction is
// not read).
struct RingRay {
  std::int8_t direction;
  std::int8_t last;  // 0 ends the row
};

// By piece_index4 and (king square - man square + DELTA_OFFSET). A row holds
// at most two lines and the end mark, in eight bytes.
RingRay ring_rays[4][256][4];

// The men of colour Y and one kind (numbered as piece_index4 does: 0 knight,
// 1 bishop, 2 rook, 3 queen) that reach the king's ring, from their run of
// the piece list; each adds the kind's weight to the sum. Whether the
// squares before the end of a line are empty is read from the square sets.
template <int Y, int Kind, int Weight>
const std::int32_t* count_attackers(const Board& board, const std::int32_t* piece, int king, int& sum, int& count) {
  constexpr int KIND_INDEX12 = 2 * (Kind + 1) + Y;  // knight 2, bishop 4, rook 6, queen 8
  const RingRay(&rows)[256][4] = ring_rays[Kind];
  const int row_of_king = king + DELTA_OFFSET;
  const SquareSet occupied = occupied_squares(board);
  for (const std::int32_t* end = piece + board.kind_count[KIND_INDEX12]; piece != end; ++piece) {
    const int square = *piece;
    const RingRay* ray = rows[row_of_king - square];
    if (ray->last == 0) continue;
    const std::int32_t* from = &board.squares[square];
    bool reaches = false;
    do {
      const int last = ray->last;
      if constexpr (Kind == 0) {
        reaches = from[last] != SQUARE_OFF;  // a jump has nothing in its way
      } else if (from[last] != SQUARE_OFF) {
        const int d = ray->direction;
        reaches = !(squares_between_along(d, square_to_index[square], square_to_index[square + last]) & occupied);
      }
      ++ray;
    } while (!reaches && ray->last != 0);
    if (reaches) {
      sum += Weight;
      ++count;
    }
  }
  return piece;
}

// The colour is a constant, so are its castling squares and rights.
template <int X>
int king_value(const Board& board) {
  constexpr int Y = X ^ 1;
  const int king = board.piece_list[X][0];

  // The storm on the king's own file counts in its shelter and once more.
  const int king_storm = storm(board, Y, cell_file(king));
  const int current = pawn_cover(board, X, cell_file(king), relative_rank_coord(king, X)) + king_storm;
  int best = current;
  constexpr int SHORT_RIGHT = X == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
  constexpr int LONG_RIGHT = X == WHITE ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
  if (board.castle_rights & SHORT_RIGHT) best = std::min(best, shelter(board, X, X == WHITE ? SQ_G1 : SQ_G8, 4));
  if (board.castle_rights & LONG_RIGHT) best = std::min(best, shelter(board, X, X == WHITE ? SQ_B1 : SQ_B8, 4));
  const int penalty = (current + best) / 2 + king_storm;

  // The list holds the king, then queens, rooks, bishops and knights: each
  // kind is a run of known length, its weight a constant (knight and bishop
  // 1, rook 2, queen 4).
  int sum = 0;
  int count = 0;
  const std::int32_t* piece = &board.piece_list[Y][1];
  piece = count_attackers<Y, 3, 4>(board, piece, king, sum, count);
  piece = count_attackers<Y, 2, 2>(board, piece, king, sum, count);
  piece = count_attackers<Y, 1, 1>(board, piece, king, sum, count);
  count_attackers<Y, 0, 1>(board, piece, king, sum, count);
  const int attack = 20 * sum * ATTACK_FACTOR[std::min(count, 10)] / 256;
  return -penalty - attack;
}

}  // namespace

void king_ring_rays_init() {
  for (int kind = 0; kind < 4; ++kind)
    for (int row = 0; row < 256; ++row) {
      const std::int32_t* reach = king_ring_reach[kind][row];
      RingRay* ray = ring_rays[kind][row];
      for (; *reach != 0; ++reach, ++ray) {
        const int displacement = *reach;
        if (kind == 0) {
          *ray = {0, static_cast<std::int8_t>(displacement)};
          continue;
        }
        // The walk ends, at the latest, on the square next to the king that
        // the displacement names.
        const int step = delta_line_step[displacement + DELTA_OFFSET];
        const int king_from_man = row - DELTA_OFFSET;
        int length = 1;
        while (king_distance[king_from_man - length * step + DELTA_OFFSET] > 2) ++length;
        *ray = {static_cast<std::int8_t>(step_direction[step + 17]), static_cast<std::int8_t>(length * step)};
      }
      *ray = {0, 0};
    }
}

void eval_king_safety(const Board& board, const MaterialEntry& material, std::int32_t& opening,
                      std::int32_t&) {
  const int white = (material.colour_flags[WHITE] & COLOUR_FLAG_KING_DANGER) ? king_value<WHITE>(board) : 0;
  const int black = (material.colour_flags[BLACK] & COLOUR_FLAG_KING_DANGER) ? king_value<BLACK>(board) : 0;
  opening += scale_by_weight(white - black, eval_weights.king_safety);
}
