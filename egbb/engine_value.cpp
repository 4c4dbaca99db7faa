#include "engine_value.h"

#include <cstdlib>

namespace {

constexpr int MATE = 30000;
// Wins without a distance sit in the middle of the win band, so that the
// search's 40 a ply and the progress measure keep them inside it.
constexpr int WIN_BASE = 20000;

int distance(int a, int b) {
  return std::abs(square_file(a) - square_file(b)) + std::abs(square_rank(a) - square_rank(b));
}

// Steps from the nearest of the four centre squares, 0 to 6.
int centre_distance(int square) {
  const int file = square_file(square), rank = square_rank(square);
  return (file < 4 ? 3 - file : file - 4) + (rank < 4 ? 3 - rank : rank - 4);
}

}  // namespace

int win_progress(const TableMen& men, int winner) {
  const int loser = 1 - winner;
  const int winner_king = men.king_square(winner), loser_king = men.king_square(loser);
  int progress = 20 * centre_distance(loser_king) + 10 * (14 - distance(winner_king, loser_king));
  for (int slot = 0; slot < men.count; ++slot) {
    if (men.kind[slot] != TB_PAWN) continue;
    const int rank = men.colour[slot] == 0 ? square_rank(men.square[slot]) : 7 - square_rank(men.square[slot]);
    progress += men.colour[slot] == winner ? 40 * rank : 20 * (6 - rank);
  }
  return progress;
}

int engine_value(const TableMen& men, const ProbeAnswer& answer) {
  const TableResult& result = answer.result;
  if (result.outcome == 0) return 0;
  if (answer.mate_distance) {
    // A stored distance to mate: plies from here, 0 when mated.
    const int value = MATE - result.distance;
    return result.outcome > 0 ? value : -value;
  }
  const int winner = result.outcome > 0 ? men.side : 1 - men.side;
  const int value = WIN_BASE + win_progress(men, winner);
  return result.outcome > 0 ? value : -value;
}
