/*
 * Turns the evaluation's options into weights and fills the piece-square table from small file and
 * rank profiles. pst_build computes White's values, already weighted, and derives Black's from
 * them by mirroring. eval_weights_read takes the remaining weights set here and empties the
 * remembered scores that depended on the old ones. Both write the shared eval_weights, whose other
 * fields are set elsewhere.
 */
#include "eval/pst.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/pst_table.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/memo.h"
#include "eval/squares.h"
#include "base/options.h"

// The values go by position, so they must keep the field order of EvalWeights. A weight of 256
// leaves a score unchanged.
EvalWeights eval_weights = {256, 256, 256, 256, 256, 256, 256, 256, true, 200, 125, 20, 30, 10};

namespace {

// Profiles by file or rank 0..7.
constexpr std::array<int, 8> PAWN_FILE = {-3, -1, 0, 1, 1, 0, -1, -3};
// Serves for files and ranks alike, drawing the knight to the centre; KNIGHT_RANK then adds a
// reward for advancing in the opening.
constexpr std::array<int, 8> KNIGHT_LINE = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr std::array<int, 8> KNIGHT_RANK = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr std::array<int, 8> BISHOP_LINE = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr std::array<int, 8> ROOK_FILE = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr std::array<int, 8> QUEEN_LINE = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr std::array<int, 8> KING_LINE = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr std::array<int, 8> KING_FILE = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr std::array<int, 8> KING_RANK = {1, 0, -2, -3, -4, -5, -6, -7};

constexpr int OPENING = 0;
constexpr int ENDGAME = 1;

// index is rank * 8 + file, with a1 as 0. Each phase has its own weight because the king's two
// phases follow different options.
void set_white(int kind, int index, int opening, int endgame, int opening_weight, int endgame_weight) {
  int piece = kind * 2;  // piece_index12 of the white man
  pst_table[piece][index][OPENING] = static_cast<std::int16_t>(scale_by_weight(opening, opening_weight));
  pst_table[piece][index][ENDGAME] = static_cast<std::int16_t>(scale_by_weight(endgame, endgame_weight));
}

}  // namespace

// A reader's own limits: out-of-range option texts are held to the range
// the option announces, so no weight can overflow the score arithmetic.
std::int32_t eval_option_percent(const char* name) {
  return percent_to_weight(std::clamp(option_int(name), 0, 400));
}

// low must not exceed high, or std::clamp is undefined.
std::int32_t eval_option_clamped(const char* name, std::int32_t low, std::int32_t high) {
  return std::clamp(option_int(name), low, high);
}

// The weights are baked into the entries, so a changed option has no effect on the table until
// this runs again.
void pst_build() {
  eval_weights.square = eval_option_percent("Piece Square Activity");
  eval_weights.king_square = eval_option_percent("King Safety");
  eval_weights.pawn_square = eval_option_percent("Pawn Structure");
  const int square = eval_weights.square;

  std::memset(pst_table, 0, sizeof(pst_table));
  for (int index = 0; index < 64; ++index) {
    const int f = index % 8;
    const int r = index / 8;

    // Pawns get a square value in the opening only. For example e2 gives 5 and e4 gives 5 + 20 =
    // 25, before the weight.
    int pawn = 5 * PAWN_FILE[f];
    if (f == 3 || f == 4) {
      if (r == 2) pawn += 10;
      if (r == 3) pawn += 20;
      if (r == 4) pawn += 10;
    }
    set_white(KIND_PAWN, index, pawn, 0, eval_weights.pawn_square, eval_weights.pawn_square);

    // The rank counts twice, as closeness to the centre and as advance: a1 gives -20 - 20 - 10 =
    // -50, e5 gives 5 + 5 + 10 = 20.
    int knight_op = 5 * KNIGHT_LINE[f] + 5 * KNIGHT_LINE[r] + 5 * KNIGHT_RANK[r];
    if (index == 56 || index == 63) knight_op -= 100;  // a8 and h8
    set_white(KIND_KNIGHT, index, knight_op, 5 * KNIGHT_LINE[f] + 5 * KNIGHT_LINE[r], square, square);

    // On c1 this makes 0 - 6 - 10 = -16, so leaving the first rank pays.
    int bishop_op = 2 * BISHOP_LINE[f] + 2 * BISHOP_LINE[r];
    if (r == 0) bishop_op -= 10;
    if (f == r || f + r == 7) bishop_op += 4;  // the long diagonals
    set_white(KIND_BISHOP, index, bishop_op, 3 * BISHOP_LINE[f] + 3 * BISHOP_LINE[r], square, square);

    set_white(KIND_ROOK, index, 3 * ROOK_FILE[f], 0, square, square);

    set_white(KIND_QUEEN, index, r == 0 ? -5 : 0, 4 * QUEEN_LINE[f] + 4 * QUEEN_LINE[r], square, square);

    // In the opening the king belongs at home near a wing: g1 gives 40 + 10 = 50, e1 only 10. In
    // the endgame it is drawn to the centre, and that part follows the general square weight, not
    // "King Safety".
    set_white(KIND_KING, index, 10 * KING_FILE[f] + 10 * KING_RANK[r], 12 * KING_LINE[f] + 12 * KING_LINE[r],
              eval_weights.king_square, square);
  }
  // Black mirrors White rank for rank with the sign turned.
  for (int kind = 0; kind < 6; ++kind)
    for (int index = 0; index < 64; ++index)
      for (int phase = 0; phase < 2; ++phase)
        pst_table[kind * 2 + 1][index][phase] = static_cast<std::int16_t>(-pst_table[kind * 2][index ^ 56][phase]);
}

// Run this after the options change; the memo tables are emptied even if every value stayed the
// same.
void eval_weights_read() {
  eval_weights.activity = eval_option_percent("Piece Activity");
  eval_weights.king_safety = eval_option_percent("King Safety");
  eval_weights.passed = eval_option_percent("Passed Pawns");
  eval_weights.lazy_eval = option_bool("Vorn Lazy Eval");
  eval_weights.lazy_margin = eval_option_clamped("Vorn Lazy Eval Margin", 0, 900);
  eval_weights.lazy_mobility_margin = eval_option_clamped("Vorn Lazy Eval Mobility Margin", 0, 900);
  // Remembered scores were worked out with the old weights.
  memo_tables_forget();
}
