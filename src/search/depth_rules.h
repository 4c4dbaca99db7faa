#pragma once

#include <cstdint>

#include "board/move.h"

struct Board;

// Depth of the reply to a move: depth (an extension) or depth - 1. Sets
// child_capture_extended when the move is extended as a capture at a PV node,
// which stops the reply capture from being extended in turn.
int search_child_depth(int depth, Move move, Board& board, bool single_reply,
                       bool pv_node, int height, bool capture_extended,
                       bool& child_capture_extended);
// The same, and may_check is false when the check test ran and found that the
// move gives no check (true when it gives one or the test was not needed).
int search_child_depth(int depth, Move move, Board& board, bool single_reply,
                       bool pv_node, int height, bool capture_extended,
                       bool& child_capture_extended, bool& may_check);

// A capture, promotion or en passant; every other move (castling included) is quiet.
bool move_is_tactical(const Board& board, Move move);
// The mover is a pawn that would be passed on its destination.
bool move_is_passed_pawn_move(const Board& board, Move move);
// The move checks the opponent king (directly or by uncovering a line piece).
bool move_gives_check(Board& board, Move move);

// Delta pruning of the quiescence search: the material a move can win at
// best, before the margin, and whether the move must be searched whatever
// the margin says (checks, pawns reaching the last two ranks, queen
// captures, captures of a pawn about to promote).
int delta_gain(const Board& board, Move move);
bool delta_keeps(Board& board, Move move);

// Per-node state of the per-move pruning and reduction rules.
struct MoveRuleState {
  int fut_value = 0;
  bool fut_known = false;  // fut_value computed for this node
  bool no_quiet_yet = true;  // no quiet move has reached the reduction rule yet
};

// Outcome of the per-move rules for one move.
struct MoveRuleResult {
  bool skip = false;     // the move is pruned
  bool raise_best = false;  // futility raised the node's best value to fut_value
  bool reduced = false;  // new_depth was lowered by one
};

// The three per-move rules of the main search in their order: history
// pruning, futility pruning, reduction. Not to be called in check.
// new_depth may be lowered by the reduction; best_value may be raised by
// futility (result.raise_best then tells the caller to empty its variation).
MoveRuleResult search_move_rules(Board& board, Move move, int depth, int node_type,
                                 int played, int alpha, int& best_value, int& new_depth,
                                 int history_figure, MoveRuleState& state, int thread);
