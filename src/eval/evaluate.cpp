#include "eval/evaluate.h"

#include "eval/endgame.h"

// Interim definitions so the engine links while the terms are written.
int eval_position(const Board&, int, int, int) { return 0; }
void eval_trace(const Board&, int, EvalTrace& trace) { trace = EvalTrace{}; }
void pawn_setup() {}
void material_setup() {}
void eval_tables_allocate(int) {}
void eval_tables_free() {}
void eval_piece_tables_init() {}
void pst_build() {}
void eval_weights_read() {}
void eval_init(int) {}
bool endgame_draw_test(const Board&, int) { return false; }
