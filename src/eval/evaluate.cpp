#include "eval/evaluate.h"

int eval_position(const Board&, int, int, int) { return 0; }
