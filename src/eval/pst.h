#pragma once

#include <cstdint>

// The option weights of the evaluation, out of 256 for percentages, plain
// integers otherwise. Written only by the set-up functions of evaluate.h.
struct EvalWeights {
  std::int32_t material;        // "Material"
  std::int32_t square;          // "Piece Square Activity"
  std::int32_t king_square;     // "King Safety", piece-square part
  std::int32_t pawn_square;     // "Pawn Structure", piece-square part
  std::int32_t pawn_structure;  // "Pawn Structure"
  std::int32_t activity;        // "Piece Activity"
  std::int32_t king_safety;     // "King Safety"
  std::int32_t passed;          // "Passed Pawns"
  bool lazy_eval;               // "Vorn Lazy Eval"
  std::int32_t lazy_margin;     // "Vorn Lazy Eval Margin"
  std::int32_t lazy_mobility_margin;  // "Vorn Lazy Eval Mobility Margin"
  std::int32_t exchange_bonus;        // "Vorn Exchange Bonus"
  std::int32_t king_pawn_bonus;       // "Vorn King Pawn Endgame Bonus"
  std::int32_t rook_pawn_penalty;     // "Vorn Rook Pawn Endgame Penalty"
};
extern EvalWeights eval_weights;

// Option readers of the evaluation: a percentage held to 0..400 and turned
// into a weight out of 256, and a plain integer held to its range.
std::int32_t eval_option_percent(const char* name);
std::int32_t eval_option_clamped(const char* name, std::int32_t low, std::int32_t high);
