#pragma once

#include <cstdint>

struct Board;

// Static evaluation and its set-up. Every term adds to an opening and an
// endgame score from White's point of view; the pair is blended by the game
// phase, scaled by the draw multipliers and returned for the side to move.

// Per-thread pawn and material tables exist for this many search threads.
constexpr int EVAL_THREAD_LIMIT = 16;

// Score of the position for the side to move. The thread index picks the
// caller's pawn and material tables; the board is only read. Two lazy exits
// return early when the score lies far outside alpha..beta.
int eval_position(const Board& board, int alpha, int beta, int thread_index);

// Starts loading the slots of the thread's tables that an evaluation of the
// board will read, for a call a little later.
void eval_prefetch(const Board& board, int thread_index);

// (opening * (256 - phase) + endgame * phase) / 256, truncating toward zero.
constexpr std::int32_t eval_blend(std::int32_t opening, std::int32_t endgame, std::int32_t phase) {
  return (opening * 256 - opening * phase + endgame * phase) / 256;
}

// The evaluation term by term, all from White's point of view, computed
// without lazy exits (window -30000..30000). For tools and tests.
struct EvalTrace {
  std::int32_t material[2];      // opening, endgame
  std::int32_t piece_square[2];
  std::int32_t pawns[2];
  std::int32_t side_to_move[2];
  std::int32_t patterns[2];
  std::int32_t king_safety[2];
  std::int32_t passed_pawns[2];
  std::int32_t piece_activity[2];
  std::int32_t phase;
  std::int32_t draw_factor[2];   // White, Black, after every lowering
  std::int32_t recogniser_id;
  std::int32_t score;            // side to move, same as eval_position
};
void eval_trace(const Board& board, int thread_index, EvalTrace& trace);

// ---- Set-up, in the order the engine's initialisation runs it ----
// pawn_setup: reads "Pawn Structure" and fills the passed-pawn rank factors.
void pawn_setup();
// material_setup: reads "Material" and the three material bonus options.
void material_setup();
// Allocates (through my_malloc) and clears one pawn table (16384 entries)
// and one material table (256 entries) for each of the first thread_count
// threads (capped at EVAL_THREAD_LIMIT). Frees any tables held before.
void eval_tables_allocate(int thread_count);
void eval_tables_free();
// The mobility units by piece code and the lines to the king's ring.
void eval_piece_tables_init();
// Rebuilds pst_table (board/pst_table.h) from "Piece Square Activity",
// "King Safety" and "Pawn Structure".
void pst_build();
// Reads "Piece Activity", "King Safety", "Passed Pawns" and the lazy
// evaluation options.
void eval_weights_read();
// All of the above for a single-thread tool or test: the option table and
// the static board tables must be set up first.
void eval_init(int thread_count);

// After a setoption the engine refreshes, in this order: pawn_setup,
// material_setup, (the book), pst_build, eval_weights_read.
