#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval_support.h"

namespace {

// Random games: in every position reached by make and unmake, the cached
// pawn and material entries agree with a fresh computation, and every
// window gives either the full score or a lazy exit that lies outside it.
TEST(EvaluationInPlay, CachesAndWindowsAgreeAlongRandomGames) {
  eval_test_defaults();
  std::mt19937 random(12345);
  const char* starts[] = {START_POSITION_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
  int positions = 0;
  for (int game = 0; game < 24; ++game) {
    auto board = board_of(starts[game % 3]);
    for (int ply = 0; ply < 160; ++ply) {
      MaterialEntry cached, fresh;
      material_probe(*board, 0, cached);
      material_compute(*board, fresh);
      fresh.key_check = cached.key_check;
      ASSERT_EQ(std::memcmp(&cached, &fresh, sizeof(fresh)), 0);
      PawnEntry cached_pawns, fresh_pawns;
      pawn_probe(*board, 0, cached_pawns);
      pawn_compute(*board, fresh_pawns);
      fresh_pawns.key_check = cached_pawns.key_check;
      ASSERT_EQ(std::memcmp(&cached_pawns, &fresh_pawns, sizeof(fresh_pawns)), 0);

      EvalTrace trace;
      eval_trace(*board, 0, trace);
      const int full = trace.score;
      ASSERT_EQ(full_eval(*board), full);
      const int alpha = full + static_cast<int>(random() % 1200) - 600;
      const int v = eval_position(*board, alpha, alpha + 1, 0);
      if (v != full) {
        // A lazy exit: the estimate is clear of the window by the margin.
        EXPECT_TRUE(v - 125 >= alpha + 1 || v + 125 <= alpha) << v << " " << alpha;
      }
      ++positions;

      MoveList list;
      gen_all_legal(list, *board);
      if (list.size == 0 || board->halfmove_clock >= 100) break;
      UndoRecord undo;
      board_make_move(*board, list.moves[random() % list.size], undo);
    }
  }
  EXPECT_GT(positions, 1000);
}

}  // namespace
