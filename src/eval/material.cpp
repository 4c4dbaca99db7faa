/*
 * Turns the piece counts of a position into one material entry: score, phase, draw multipliers,
 * recogniser number and flags. material_compute runs when a thread's table misses and reads only
 * kind_count from the board, so equal counts give equal results while the weights stay the same.
 * The per-colour helpers take the two sides in order and are called again with them swapped for
 * the other colour. material_setup has to come first, as the scores depend on the weights it
 * reads.
 */
#include "eval/material.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/evaluate.h"
#include "eval/pst.h"
#include "eval/squares.h"

MaterialTable material_tables[EVAL_THREAD_LIMIT];

namespace {

// Counts of one side, by kind.
struct SideCounts {
  int pawns, knights, bishops, rooks, queens;
  int minors() const { return knights + bishops; }
  int pieces() const { return knights + bishops + rooks + queens; }
  int weight() const { return knights + bishops + 2 * rooks + 4 * queens; }  // phase weight
  int heavy() const { return rooks + 2 * queens; }
  int piece_value() const { return 325 * (knights + bishops) + 490 * rooks + 975 * queens; }
};

// kind_count interleaves the colours, White at the even and Black at the odd index of each kind.
// The braces fill SideCounts by position, so its fields must keep this order.
SideCounts side_counts(const Board& board, int colour) {
  const std::int32_t* k = board.kind_count;
  return {k[0 + colour], k[2 + colour], k[4 + colour], k[6 + colour], k[8 + colour]};
}

// The small endgames with a number: the men of each side besides the king,
// as counts of pawns, knights, bishops, rooks, queens.
struct Signature {
  std::uint8_t id;
  std::array<std::uint8_t, 5> white;
  std::array<std::uint8_t, 5> black;
};
// Matching is by exact colour, so an ending with unequal sides needs two rows: rook against pawn
// is 12 with White's rook and 13 with Black's.
constexpr std::array<Signature, 27> SIGNATURES = {{
    {1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},  {2, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
    {3, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},  {4, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {5, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},  {6, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {7, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},  {8, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
    {9, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}},  {10, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}},
    {11, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}}, {12, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}},
    {13, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}}, {14, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {15, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}}, {16, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
    {17, {1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}}, {18, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}},
    {19, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}, {20, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}},
    {21, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {22, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {23, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}, {24, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    {25, {0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}}, {26, {1, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {27, {0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}},
}};

bool same_men(const SideCounts& side, const std::array<std::uint8_t, 5>& men) {
  return side.pawns == men[0] && side.knights == men[1] && side.bishops == men[2] && side.rooks == men[3] &&
         side.queens == men[4];
}

int recogniser_of(const SideCounts& white, const SideCounts& black) {
  // A side with more than two men besides the king cannot match a signature, so the scan is
  // skipped.
  if (white.pawns + white.pieces() > 2 || black.pawns + black.pieces() > 2) return 0;
  for (const Signature& signature : SIGNATURES)
    if (same_men(white, signature.white) && same_men(black, signature.black)) return signature.id;
  return 0;
}

// The flags belong to x but depend on y's men too. Bishop and pawn against a rook sets both pawn
// flags; two bishops and a pawn set only the first.
int colour_flags_of(const SideCounts& x, const SideCounts& y) {
  int flags = 0;
  if (x.knights + x.rooks + x.queens == 0 && x.pawns > 0) {
    flags |= COLOUR_FLAG_PAWNS_NO_PIECES;
    if (x.bishops <= 1 && y.pieces() > 0) flags |= COLOUR_FLAG_PAWNS_ONE_BISHOP;
  }
  if (x.knights == 1 && x.pawns == 1 && x.bishops + x.rooks + x.queens == 0 && y.pieces() > 0)
    flags |= COLOUR_FLAG_KNIGHT_PAWN;
  if (y.queens > 0 && y.pieces() >= 2) flags |= COLOUR_FLAG_KING_DANGER;
  return flags;
}

// How much of a winning score the side x can keep, out of 16.
int draw_factor_of(const SideCounts& x, const SideCounts& y) {
  const int xh = x.weight();
  const int yh = y.weight();
  if (x.pawns >= 2) return 16;
  if (x.pawns == 1) {
    if (y.minors() == 0 && y.rooks == 0) return 16;
    // Here y has a minor or a rook, and s is the weight of the lightest one, which y could give up
    // for the last pawn. Rook and pawn against rook leaves 2 - (2 - 2) = 2, so 16; against rook
    // and bishop it is 2 - (3 - 1) = 0, so 8.
    const int s = y.minors() > 0 ? 1 : 2;
    if (xh == 1 || (xh == 2 && x.knights == 2)) return 4;
    if (xh - (yh - s) > 1) return 16;
    return x.heavy() <= 2 ? 8 : 16;
  }
  if (xh == 1) return 0;
  if (xh == 2 && x.knights == 2) return (yh == 0 && y.pawns > 0) ? 1 : 0;
  if (xh == 2 && x.bishops == 2 && yh == 1 && y.knights == 1) return 8;
  // Without pawns a lead of one weight unit is too little, unless x has more than a queen's worth
  // of heavy pieces: rook against bishop gives 2 - 1 = 1 and factor 2, queen against rook 4 - 2 =
  // 2 and factor 16.
  return (xh - yh <= 1 && x.heavy() <= 2) ? 2 : 16;
}

}  // namespace

void material_setup() {
  const EvalWeights before = eval_weights;
  eval_weights.material = eval_option_percent("Material");
  eval_weights.exchange_bonus = eval_option_clamped("Vorn Exchange Bonus", 0, 100);
  eval_weights.king_pawn_bonus = eval_option_clamped("Vorn King Pawn Endgame Bonus", 0, 100);
  eval_weights.rook_pawn_penalty = eval_option_clamped("Vorn Rook Pawn Endgame Penalty", 0, 100);
  // Cached entries hold scores of the old weights: drop them, so that the
  // score of a position never depends on what was evaluated before.
  if (before.material != eval_weights.material || before.exchange_bonus != eval_weights.exchange_bonus ||
      before.king_pawn_bonus != eval_weights.king_pawn_bonus ||
      before.rook_pawn_penalty != eval_weights.rook_pawn_penalty)
    for (MaterialTable& table : material_tables) entry_table_wipe(table);
}

void material_compute(const Board& board, MaterialEntry& entry) {
  const SideCounts w = side_counts(board, WHITE);
  const SideCounts b = side_counts(board, BLACK);

  entry.key_check = 0;
  const int id = recogniser_of(w, b);
  entry.recogniser_id = static_cast<std::uint8_t>(id);

  int flags = 0;
  if (w.pawns + b.pawns + w.rooks + b.rooks + w.queens + b.queens == 0) {
    // The flag needs at most one minor on the whole board, or one bishop each (id 14); a knight
    // each does not get it.
    if (w.minors() + b.minors() <= 1 || id == 14) flags |= MATERIAL_FLAG_DRAW_RECOGNISER;
  } else if (id == 6 || id == 7 || id == 17 || id == 18) {
    flags |= MATERIAL_FLAG_DRAW_RECOGNISER;
  }
  if (w.bishops == 1 && b.bishops == 1 && w.knights + w.rooks + w.queens + b.knights + b.rooks + b.queens == 0 &&
      std::abs(w.pawns - b.pawns) <= 2)
    flags |= MATERIAL_FLAG_BISHOPS_ONLY;
  entry.flags = static_cast<std::uint8_t>(flags);
  entry.colour_flags[WHITE] = static_cast<std::uint8_t>(colour_flags_of(w, b));
  entry.colour_flags[BLACK] = static_cast<std::uint8_t>(colour_flags_of(b, w));

  // Rook against rook (11) and queen against queen (8) get 0 here; draw_factor_of would give them
  // 2.
  if (id == 11 || id == 8) {
    entry.draw_factor[WHITE] = entry.draw_factor[BLACK] = 0;
  } else {
    entry.draw_factor[WHITE] = static_cast<std::uint8_t>(draw_factor_of(w, b));
    entry.draw_factor[BLACK] = static_cast<std::uint8_t>(draw_factor_of(b, w));
  }

  // Adding 12 rounds the division. The full set weighs 24 and gives 0, a weight of 12 gives 3084 /
  // 24 = 128, bare kings give 256; max stops promoted pieces from making the phase negative.
  entry.phase = static_cast<std::int16_t>((std::max(0, 24 - (w.weight() + b.weight())) * 256 + 12) / 24);

  int op = 70 * (w.pawns - b.pawns) + 325 * (w.knights - b.knights) + 325 * (w.bishops - b.bishops) +
           490 * (w.rooks - b.rooks) + 975 * (w.queens - b.queens);
  int eg = 90 * (w.pawns - b.pawns) + 305 * (w.knights - b.knights) + 320 * (w.bishops - b.bishops) +
           510 * (w.rooks - b.rooks) + 1000 * (w.queens - b.queens);

  // Pieces for pawns: the side up in pieces but down in pawns gets a bonus.
  const int exchange = eval_weights.exchange_bonus;
  // piece_value leaves pawns out: bishop and knight (650) against a rook (490) with one pawn fewer
  // earns the bonus.
  if (w.piece_value() > b.piece_value() && w.pawns < b.pawns) {
    op += exchange;
    eg += exchange;
  }
  if (b.piece_value() > w.piece_value() && b.pawns < w.pawns) {
    op -= exchange;
    eg -= exchange;
  }

  if (w.bishops >= 2) {
    op += 45;
    eg += 65;
  }
  if (b.bishops >= 2) {
    op -= 45;
    eg -= 65;
  }

  // Pawn endings: extra pawns count for more.
  if (w.pieces() + b.pieces() == 0) {
    const int bonus = eval_weights.king_pawn_bonus;
    if (w.pawns > b.pawns + 1)
      eg += 2 * bonus;
    else if (w.pawns > b.pawns)
      eg += bonus;
    if (b.pawns > w.pawns + 1)
      eg -= 2 * bonus;
    else if (b.pawns > w.pawns)
      eg -= bonus;
  }

  // Rook endings: an extra pawn counts for less.
  if (w.rooks == 1 && b.rooks == 1 && w.minors() + w.queens + b.minors() + b.queens == 0) {
    const int penalty = eval_weights.rook_pawn_penalty;
    if (w.pawns > b.pawns) eg -= penalty;
    if (b.pawns > w.pawns) eg += penalty;
  }

  // The weight applies to the whole sum, bonuses included, and the result must then fit the
  // entry's 16-bit fields.
  entry.opening = saturate16(scale_by_weight(op, eval_weights.material));
  entry.endgame = saturate16(scale_by_weight(eg, eval_weights.material));
}
