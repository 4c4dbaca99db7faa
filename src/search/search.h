#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// Node types of the principal-variation search: an open window, a null window
// expected to fail high, a null window expected to fail low.
inline constexpr int NODE_PV = 0;
inline constexpr int NODE_CUT = 1;
inline constexpr int NODE_ALL = -1;

// Scores are from the side to move's view. Being mated at height h scores
// h - VALUE_MATE; |v| > VALUE_MATE_BAND is a mate score and
// VALUE_WIN_BAND < |v| < VALUE_MATE_BAND the band of won endgames.
inline constexpr int VALUE_MATE = 30000;
inline constexpr int VALUE_MATE_BAND = 29744;
inline constexpr int VALUE_WIN_BAND = 3000;
// A table win without a distance to mate: the middle of the win band.
inline constexpr int VALUE_TABLE_WIN = 20000;
// Best value of a node before any move has been searched.
inline constexpr int VALUE_NONE = -32767;

// Heights at and beyond this return the static evaluation.
inline constexpr int MAX_HEIGHT = 255;
// Room of a principal-variation buffer, the terminating 0 included.
inline constexpr int PV_CAPACITY = 256;

// A variation: move followed by the child's line, cut to the buffer's room.
inline void pv_join(Move* pv, Move move, const Move* child) {
  pv[0] = move;
  int i = 0;
  while (child[i] != NO_MOVE && i < PV_CAPACITY - 2) {
    pv[i + 1] = child[i];
    ++i;
  }
  pv[i + 1] = NO_MOVE;
}

// Mate-distance bounds: no line from here can beat a mate already found
// nearer the root. Narrows alpha and beta; true, with the node's value in
// value, when the window closes. side_mated() tells whether the side to
// move is checkmated; it is asked only when alpha lies below every mate
// score the node could still be given.
template <typename SideMated>
inline bool mate_distance_cut(int height, int& alpha, int& beta, int& value, SideMated side_mated) {
  if (alpha < height - 29998) {
    if (side_mated()) {
      if (height - VALUE_MATE > alpha) alpha = height - VALUE_MATE;
    } else {
      alpha = height - 29998;
    }
    if (alpha >= beta) {
      value = alpha;
      return true;
    }
  }
  if (29999 - height < beta) {
    beta = 29999 - height;
    if (beta <= alpha) {
      value = beta;
      return true;
    }
  }
  return false;
}

// Fail-soft alpha-beta search of a node below the root with depth to spend
// (depth <= 0 hands over to the quiescence search). pv receives the line,
// ending with 0. capture_extended tells that the move leading here was
// extended as a capture. not_in_check tells that the move leading here is
// known to give no check, so the node need not look for checkers.
int search_node(Board& board, int alpha, int beta, int depth, int height, Move* pv,
                int node_type, bool capture_extended, int thread, bool not_in_check = false);

// Plain full-width search used to verify a null-move cut-off: no pruning,
// reductions, null move or table access of its own. best_move receives the
// move that raised alpha (0 if none).
int search_verify(Board& board, int alpha, int beta, int depth, int height, Move* pv,
                  Move tt_move, Move& best_move, int thread);
