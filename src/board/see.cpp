#include "board/see.h"

#include "board/attack_walk.h"
#include "board/board.h"
#include "board/tables.h"
#include "board/victim.h"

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
  std::uint8_t squares[ATTACKER_CAPACITY];  // cells are below 256: small lists are cheap to clear
};

struct Exchange {
  const Board& board;
  std::int32_t to;
  AttackerList attackers[2];

  Exchange(const Board& on, std::int32_t target) : board(on), to(target), attackers{} {}

  void insert(std::int32_t square) { insert_into(attackers[piece_colour(board.squares[square])], square); }

  void insert_into(AttackerList& list, std::int32_t square) {
    const std::int32_t code = board.squares[square];
    if (list.count >= ATTACKER_CAPACITY) return;
    std::int32_t i = list.count++;
    for (; i > 0 && board.squares[list.squares[i - 1]] < code; --i) list.squares[i] = list.squares[i - 1];
    list.squares[i] = static_cast<std::uint8_t>(square);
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

  // Built once per colour: the list, the pawn code and step are constants.
  template <std::int32_t Colour>
  void gather() {
    AttackerList& list = attackers[Colour];
    const std::ptrdiff_t from_target = DELTA_OFFSET - to;
    for (const std::int32_t* s = board.piece_list[Colour]; *s; ++s)
      if (piece_attacks(board, *s, to, from_target)) insert_into(list, *s);
    const std::int32_t behind = to - pawn_step[Colour];
    if (board.squares[behind + 1] == pawn_code[Colour]) insert_into(list, behind + 1);
    if (board.squares[behind - 1] == pawn_code[Colour]) insert_into(list, behind - 1);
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

// The values a move starts an exchange with: its own gain (what it takes,
// plus a promotion's gain) and the man it puts on the target.
struct Opening {
  std::int32_t mover;
  std::int32_t me;
  std::int32_t mover_value;
  std::int32_t captured;
};

inline Opening opening_of(const Board& board, Move move) {
  Opening o;
  o.mover = board.squares[move_from(move)];
  o.me = piece_colour(o.mover);
  o.mover_value = piece_trade_value[o.mover];
  o.captured = piece_trade_value[move_victim(board, move)];
  if (move_is_promotion(move)) {
    o.mover_value = piece_trade_value[move_promoted_piece(move)];
    o.captured += o.mover_value - 100;
  }
  if (move_is_en_passant(move)) o.captured += 100;
  return o;
}

// The whole exchange: the sliders the move uncovers (behind the mover, and
// behind the pawn an en passant removes), then both sides' attackers.
// Built once per colour of the mover.
template <std::int32_t Me>
std::int32_t exchange_of(const Board& board, Move move, const Opening& o) {
  const std::int32_t from = move_from(move), to = move_to(move);
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  Exchange exchange(board, to);
  if (delta_line_step[delta_index(from, to)] != 0) exchange.insert_behind(from);
  if (move_is_en_passant(move)) exchange.insert_behind(to ^ 16);
  exchange.gather<opp>();
  if (exchange.attackers[opp].count == 0) return o.captured;
  // A king may not be taken: moving it into the attack loses it.
  if (o.mover & FLAG_KING) return o.captured - KING_VALUE;
  exchange.gather<me>();
  exchange.remove(me, from);
  std::int32_t mover_value = o.mover_value;
  const std::int32_t taker = exchange.take(opp);
  const std::int32_t value = exchange.taker_value(taker, mover_value);
  const std::int32_t recaptured = mover_value - exchange.recapture(me, value);
  return o.captured - (recaptured > 0 ? recaptured : 0);
}

std::int32_t play_exchange(const Board& board, Move move, const Opening& o) {
  return o.me == WHITE ? exchange_of<WHITE>(board, move, o) : exchange_of<BLACK>(board, move, o);
}

// The square of the colour's cheapest man that attacks the square directly,
// the one the exchange would take first of them; 0 when none does. The man
// on skip (the mover, already on the target) does not count.
template <std::int32_t Colour>
[[gnu::always_inline]] inline std::int32_t first_attacker(const Board& board, std::int32_t square,
                                                          std::int32_t skip) {
  constexpr std::int32_t colour = Colour;
  const std::int32_t behind = square - pawn_step[colour];
  if (board.squares[behind - 1] == pawn_code[colour] && behind - 1 != skip) return behind - 1;
  if (board.squares[behind + 1] == pawn_code[colour] && behind + 1 != skip) return behind + 1;
  const std::int32_t* list = board.piece_list[colour];
  const std::ptrdiff_t from_target = DELTA_OFFSET - square;
  for (std::int32_t i = board.piece_count[colour] - 1; i >= 0; --i)
    if (list[i] != skip && piece_attacks(board, list[i], square, from_target)) return list[i];
  return 0;
}

// The slider of the colour that stands behind the square on its line to the
// target, to join in once the square's man has left; 0 when none does.
std::int32_t slider_behind(const Board& board, std::int32_t square, std::int32_t to, std::int32_t colour) {
  const std::int32_t toward = delta_line_step[delta_index(square, to)];
  if (toward == 0) return 0;
  std::int32_t q = square - toward;
  while (board.squares[q] == SQUARE_EMPTY) q -= toward;
  const std::int32_t code = board.squares[q];
  return (code & colour_bit(colour)) && (code & step_sliders[toward + 17]) ? q : 0;
}

}  // namespace

std::int32_t see_exchange(const Board& board, Move move) {
  if (piece_index12[board.squares[move_from(move)]] < 0) return 0;  // nothing to move: nothing to exchange
  return play_exchange(board, move, opening_of(board, move));
}

namespace {

// The tests after the first two bounds, built once per colour of the mover.
template <std::int32_t Me>
bool at_least_of(const Board& board, Move move, std::int32_t threshold, const Opening& o, bool back_rank) {
  const std::int32_t from = move_from(move), to = move_to(move);
  constexpr std::int32_t opp = Me ^ 1;
  const std::int32_t direct = first_attacker<opp>(board, to, 0);
  const std::int32_t recapturer = direct != 0 ? piece_trade_value[board.squares[direct]] : 0;
  if (recapturer != 0 && !back_rank && !(o.mover & FLAG_KING) && o.captured - o.mover_value + recapturer < threshold)
    return false;
  const std::int32_t behind = slider_behind(board, from, to, opp);
  // Nothing of the opponent's reaches the target: the move keeps what it takes.
  if (recapturer == 0 && !move_is_en_passant(move) && behind == 0) return true;
  if (!move_is_en_passant(move) && !(o.mover & FLAG_KING)) {
    // The opponent's first taker: its cheapest direct attacker, or the
    // slider behind the mover when that is cheaper. When nothing of the
    // mover's side can take back after it, the mover is simply lost.
    const std::int32_t taker =
        direct != 0 && (behind == 0 || board.squares[direct] <= board.squares[behind]) ? direct : behind;
    if (first_attacker<Me>(board, to, from) == 0 && slider_behind(board, from, to, Me) == 0 &&
        slider_behind(board, taker, to, Me) == 0) {
      const std::int32_t lost =
          o.mover_value + ((board.squares[taker] & FLAG_PAWN) && back_rank ? PROMOTION_GAIN : 0);
      return o.captured - (lost > 0 ? lost : 0) >= threshold;
    }
  }
  return exchange_of<Me>(board, move, o) >= threshold;
}

}  // namespace

// The outcome lies between bounds known early. The opponent's first
// recapture wins back at most the mover, and what the mover's side wins back
// afterwards is at most the man that recaptured, so
//   captured - mover_value <= outcome <= captured
//   outcome <= captured - mover_value + (value of any man that recaptures)
// the last when no promotion can happen on the target on the way; and the
// outcome is captured when the opponent has nothing that reaches the target. On a back
// rank a pawn that recaptures adds a queen's gain, so the low bound drops by it.
bool see_at_least(const Board& board, Move move, std::int32_t threshold) {
  if (piece_index12[board.squares[move_from(move)]] < 0) return threshold <= 0;
  const Opening o = opening_of(board, move);
  if (o.captured < threshold) return false;
  const bool back_rank = square_on_back_rank[move_to(move)] != 0;
  if (o.captured - o.mover_value - (back_rank ? PROMOTION_GAIN : 0) >= threshold) return true;
  return o.me == WHITE ? at_least_of<WHITE>(board, move, threshold, o, back_rank)
                       : at_least_of<BLACK>(board, move, threshold, o, back_rank);
}
