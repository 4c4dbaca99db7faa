#pragma once

struct Board;

// Static evaluation for the side to move.
int eval_position(const Board& board, int alpha, int beta, int thread_index);
