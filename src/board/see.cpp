#include "board/see.h"

#include "board/attack_walk.h"
#include "board/board.h"
#include "board/tables.h"

namespace {

constexpr std::int32_t KING_VALUE = 10000;
// A colour has at most 16 men, so no list can hold more.
constexpr std::int32_t ATTACKER_CAPACITY = 16;

// Attackers of one colour, sorted by falling piece code: the last entry is
// the cheapest and is taken first.
struct AttackerList {
  std::int32_t count;
  std::int32_t squares[ATTACKER_CAPACITY];
};

struct Exchange {
  const Board& board;
  std::int32_t to;
  AttackerList attackers[2];

  void insert(std::int32_t square) {
    const std::int32_t code = board.squares[square];
    AttackerList& list = attackers[piece_colour(code)];
    if (list.count >= ATTACKER_CAPACITY) return;
    std::int32_t i = list.count++;
    for (; i > 0 && board.squares[list.squares[i - 1]] < code; --i) list.squares[i] = list.squares[i - 1];
    list.squares[i] = square;
  }

  // A slider standing behind the square on its line to the target joins in.
  void insert_behind(std::int32_t square) {
    const std::int32_t toward = delta_line_step[delta_index(square, to)];
    if (toward == 0) return;
    std::int32_t q = square - toward;
    while (board.squares[q] == SQUARE_EMPTY) q -= toward;
    const std::int32_t code = board.squares[q];
    if ((code & 3) && (code & step_sliders[toward + 17])) insert(q);
  }

  void gather(std::int32_t colour) {
    for (const std::int32_t* s = board.piece_list[colour]; *s; ++s)
      if (man_attacks(board, board.squares[*s], *s, to)) insert(*s);
    const std::int32_t behind = to - pawn_step[colour];
    if (board.squares[behind + 1] == pawn_code[colour]) insert(behind + 1);
    if (board.squares[behind - 1] == pawn_code[colour]) insert(behind - 1);
  }

  void remove(std::int32_t colour, std::int32_t square) {
    AttackerList& list = attackers[colour];
    std::int32_t i = 0;
    while (i < list.count && list.squares[i] != square) ++i;
    if (i == list.count) return;
    for (--list.count; i < list.count; ++i) list.squares[i] = list.squares[i + 1];
  }

  // Square of the side's cheapest attacker, taken off its list; 0 when none.
  std::int32_t take(std::int32_t colour) {
    AttackerList& list = attackers[colour];
    if (list.count == 0) return 0;
    const std::int32_t square = list.squares[--list.count];
    insert_behind(square);
    return square;
  }

  // Value of the taker, and what it adds to the value on the target when a
  // pawn promotes there.
  std::int32_t taker_value(std::int32_t square, std::int32_t& standing) {
    const std::int32_t code = board.squares[square];
    if ((code & FLAG_PAWN) && square_on_back_rank[to]) {
      standing += 900;
      return 1000;
    }
    return piece_trade_value[code];
  }

  // Best gain for the side capturing a man worth standing on the target.
  std::int32_t recapture(std::int32_t colour, std::int32_t standing) {
    const std::int32_t square = take(colour);
    if (square == 0) return 0;
    if (standing == KING_VALUE) return KING_VALUE;
    const std::int32_t value = taker_value(square, standing);
    const std::int32_t gain = standing - recapture(colour ^ 1, value);
    return gain > 0 ? gain : 0;
  }
};

}  // namespace

std::int32_t see_exchange(const Board& board, Move move) {
  const std::int32_t from = move_from(move), to = move_to(move);
  const std::int32_t mover = board.squares[from];
  if (piece_index12[mover] < 0) return 0;  // nothing to move: nothing to exchange
  const std::int32_t me = piece_colour(mover), opp = me ^ 1;
  Exchange exchange{board, to, {}};

  std::int32_t mover_value = piece_trade_value[mover];
  if (move_is_promotion(move)) mover_value = piece_trade_value[move_promoted_piece(move)];
  if (delta_line_step[delta_index(from, to)] != 0) exchange.insert_behind(from);

  std::int32_t captured = piece_trade_value[board.squares[to]];
  if (move_is_promotion(move)) captured += mover_value - 100;
  if (move_is_en_passant(move)) {
    captured += 100;
    exchange.insert_behind(to ^ 16);
  }

  exchange.gather(opp);
  if (exchange.attackers[opp].count == 0) return captured;
  exchange.gather(me);
  exchange.remove(me, from);

  const std::int32_t taker = exchange.take(opp);
  if (taker == 0) return captured;
  if (mover & FLAG_KING) return captured - KING_VALUE;
  const std::int32_t value = exchange.taker_value(taker, mover_value);
  const std::int32_t recaptured = mover_value - exchange.recapture(me, value);
  return captured - (recaptured > 0 ? recaptured : 0);
}
