#include "board/see.h"

#include "board/attack_walk.h"
#include "board/board.h"
#include "board/tables.h"

namespace {

constexpr std::int32_t KING_VALUE = 10000;
// What a pawn that promotes on the target adds to the man standing there.
constexpr std::int32_t PROMOTION_GAIN = 900;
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
      standing += PROMOTION_GAIN;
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

// The start of an exchange: the move's own gain and the value it puts on
// the target, and the sliders its departure (or an en passant) uncovers.
struct Opening {
  std::int32_t mover;
  std::int32_t me;
  std::int32_t mover_value;
  std::int32_t captured;
};

Opening open_exchange(Exchange& exchange, Move move) {
  const Board& board = exchange.board;
  const std::int32_t from = move_from(move), to = exchange.to;
  Opening o{};
  o.mover = board.squares[from];
  o.me = piece_colour(o.mover);
  o.mover_value = piece_trade_value[o.mover];
  if (move_is_promotion(move)) o.mover_value = piece_trade_value[move_promoted_piece(move)];
  if (delta_line_step[delta_index(from, to)] != 0) exchange.insert_behind(from);
  o.captured = piece_trade_value[board.squares[to]];
  if (move_is_promotion(move)) o.captured += o.mover_value - 100;
  if (move_is_en_passant(move)) {
    o.captured += 100;
    exchange.insert_behind(to ^ 16);
  }
  return o;
}

// The rest of the exchange once the opponent's attackers are gathered.
std::int32_t finish_exchange(Exchange& exchange, const Opening& o, std::int32_t from) {
  const std::int32_t me = o.me, opp = me ^ 1;
  if (exchange.attackers[opp].count == 0) return o.captured;
  // A king may not be taken: moving it into the attack loses it.
  if (o.mover & FLAG_KING) return o.captured - KING_VALUE;
  exchange.gather(me);
  exchange.remove(me, from);
  std::int32_t mover_value = o.mover_value;
  const std::int32_t taker = exchange.take(opp);
  const std::int32_t value = exchange.taker_value(taker, mover_value);
  const std::int32_t recaptured = mover_value - exchange.recapture(me, value);
  return o.captured - (recaptured > 0 ? recaptured : 0);
}

}  // namespace

std::int32_t see_exchange(const Board& board, Move move) {
  const std::int32_t from = move_from(move), to = move_to(move);
  if (piece_index12[board.squares[from]] < 0) return 0;  // nothing to move: nothing to exchange
  Exchange exchange{board, to, {}};
  const Opening o = open_exchange(exchange, move);
  exchange.gather(o.me ^ 1);
  return finish_exchange(exchange, o, from);
}

// The outcome lies between two bounds known early. The opponent's first
// recapture can win back at most the mover, and what the mover's side wins
// back afterwards is at most the man that recaptured, so:
//   captured - mover_value <= outcome <= captured
//   outcome <= captured - mover_value + (value of the cheapest recapturer)
// when no promotion can happen on the target on the way. On a back rank a
// pawn that recaptures adds a queen's gain, so the low bound drops by it.
bool see_at_least(const Board& board, Move move, std::int32_t threshold) {
  const std::int32_t from = move_from(move), to = move_to(move);
  if (piece_index12[board.squares[from]] < 0) return threshold <= 0;
  Exchange exchange{board, to, {}};
  const Opening o = open_exchange(exchange, move);
  if (o.captured < threshold) return false;
  const bool back_rank = square_on_back_rank[to] != 0;
  if (o.captured - o.mover_value - (back_rank ? PROMOTION_GAIN : 0) >= threshold) return true;
  const std::int32_t opp = o.me ^ 1;
  const bool bounded = !back_rank && !(o.mover & FLAG_KING);
  // A pawn of the opponent is its cheapest recapturer.
  if (bounded && pawn_attacks_square(board, to, opp) &&
      o.captured - o.mover_value + piece_trade_value[pawn_code[opp]] < threshold)
    return false;
  exchange.gather(opp);
  const AttackerList& theirs = exchange.attackers[opp];
  if (theirs.count == 0) return true;  // o.captured >= threshold
  if (bounded) {
    const std::int32_t cheapest = piece_trade_value[board.squares[theirs.squares[theirs.count - 1]]];
    if (o.captured - o.mover_value + cheapest < threshold) return false;
  }
  return finish_exchange(exchange, o, from) >= threshold;
}
