#include "board/see.h"

#include <bit>

#include "board/board.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "board/victim.h"

namespace {

constexpr std::int32_t KING_VALUE = 10000;
// What a pawn that promotes on the target adds to the man standing there,
// and what it is worth standing there.
constexpr std::int32_t PROMOTION_GAIN = 900;
constexpr std::int32_t PROMOTED_VALUE = 1000;
// Sliders waiting in an exchange (a colour has at most 16 men; room for
// more keeps a move through men, which need not be legal, in bounds).
constexpr std::int32_t WAITING_CAPACITY = 32;
// Every take uses up a pawn, a direct attacker or a waiting slider of a side.
constexpr std::int32_t TAKE_CAPACITY = 2 * (2 + 16 + WAITING_CAPACITY);

// The exchange on one target, its takers found one at a time, each side's
// cheapest first, as the play needs them:
// - a side's pawns first (the one on the lower file before the other);
// - then its men that attack the target directly, in the order of a walk
//   from the end of the piece list (king, queens, rooks, bishops, knights:
//   falling piece code), so the cheapest comes first, and of equal men the
//   later in the list;
// - among them the sliders behind a man that left their line to the target.
//   One behind the move's own men (the mover, the pawn an en passant takes)
//   goes after the direct attackers of its code, the one behind the taken
//   pawn first. One behind a taker goes before them, and of two such the one
//   uncovered last goes first.
// The direct attackers of both sides, and the sliders behind the move's
// men, are read from the square sets once, when the play first needs a
// man that is not a pawn; the board does not change during the exchange, so
// they hold throughout.
template <std::int32_t Me>
struct Exchange {
  // Waiting keys: 4 x code, plus 1 behind the taken pawn, 2 behind the mover.
  static constexpr std::int32_t BEHIND_TAKER = 0, BEHIND_TAKEN_PAWN = 1, BEHIND_MOVER = 2;

  const Board& board;
  const std::int32_t from, to, taken_pawn;  // taken_pawn: -1 unless en passant
  const std::int32_t target;  // the square index of to
  const SquareSet occupied, diagonal, orthogonal;  // diagonal and orthogonal: the sliders of those lines
  std::int32_t pawns[2];   // 0: the lower-file pawn is next to look at, 1: the other, 2: none left
  std::int32_t direct[2];  // the next direct attacker once found, 0 when none is left, -1 unknown
  bool attackers_found;
  SquareSet attackers[2];  // direct attackers not yet taken, once found
  // Sliders that join once a man in front of them has left the line, by
  // colour: key * 256 + square, sorted by falling key; the last goes next.
  std::int32_t waiting_count[2];
  std::int32_t waiting[2][WAITING_CAPACITY];

  Exchange(const Board& on, Move move)
      : board(on),
        from(move_from(move)),
        to(move_to(move)),
        taken_pawn(move_is_en_passant(move) ? move_to(move) ^ 16 : -1),
        target(square_to_index[move_to(move)]),
        occupied(occupied_squares(on)),
        diagonal(on.kinds[KIND_BISHOP] | on.kinds[KIND_QUEEN]),
        orthogonal(on.kinds[KIND_ROOK] | on.kinds[KIND_QUEEN]),
        pawns{0, 0},
        direct{-1, -1},
        attackers_found(false),
        waiting_count{0, 0} {}

  template <std::int32_t Colour>
  void wait(std::int32_t key, std::int32_t square) {
    std::int32_t& count = waiting_count[Colour];
    if (count == WAITING_CAPACITY) return;
    std::int32_t* entries = waiting[Colour];
    std::int32_t i = count++;
    for (; i > 0 && (entries[i - 1] >> 8) < key; --i) entries[i] = entries[i - 1];
    entries[i] = key << 8 | square;
  }

  // The first man behind the square as seen from the target, when it is a
  // slider that moves along that line; 0 otherwise.
  std::int32_t slider_behind(std::int32_t square) const {
    const std::int32_t index = square_to_index[square];
    const std::int32_t away = line_direction[64 * target + index];
    if (away < 0) return 0;
    const SquareSet ray = ray_squares[away][index];
    const SquareSet sliders = direction_is_diagonal(away) ? diagonal : orthogonal;
    if (!(ray & sliders)) return 0;
    const std::int32_t q = nearest_in(ray & occupied, away);
    return sliders >> q & 1 ? square_from_index[q] : 0;
  }

  void wait_by_colour(std::int32_t tag, std::int32_t square) {
    const std::int32_t code = board.squares[square];
    if (code & FLAG_WHITE) wait<WHITE>(4 * code + tag, square);
    if (code & FLAG_BLACK) wait<BLACK>(4 * code + tag, square);
  }

  // The slider behind a taker that has left joins its colour.
  void depart(std::int32_t square) {
    if (const std::int32_t q = slider_behind(square)) wait_by_colour(BEHIND_TAKER, q);
  }

  void find_attackers() {
    attackers_found = true;
    const SquareSet mover = ~square_bit(from);  // already on the target
    const SquareSet lined = ((diagonal_lines[target] & diagonal) | (orthogonal_lines[target] & orthogonal)) & mover;
    const SquareSet all =
        (((knight_reach[target] & board.kinds[KIND_KNIGHT]) | (king_reach[target] & board.kinds[KIND_KING])) & mover) |
        sliders_reaching(lined, target, occupied);
    attackers[WHITE] = all & board.men[WHITE];
    attackers[BLACK] = all & board.men[BLACK];
    if (const std::int32_t q = slider_behind(from)) wait_by_colour(BEHIND_MOVER, q);
    if (taken_pawn >= 0)
      if (const std::int32_t q = slider_behind(taken_pawn)) wait_by_colour(BEHIND_TAKEN_PAWN, q);
  }

  // The direct attacker the list walk would meet next: the one latest in
  // the list.
  template <std::int32_t Colour>
  std::int32_t next_direct() {
    if (!attackers_found) find_attackers();
    SquareSet left = attackers[Colour];
    if (left == 0) return 0;
    std::int32_t square = square_from_index[std::countr_zero(left)];
    for (left &= left - 1; left != 0; left &= left - 1) {
      const std::int32_t other = square_from_index[std::countr_zero(left)];
      if (board.list_index[other] > board.list_index[square]) square = other;
    }
    attackers[Colour] ^= square_bit(square);
    return square;
  }

  // The colour's next taker, taken out of the exchange; 0 when it has none.
  template <std::int32_t Colour>
  std::int32_t take() {
    const std::int32_t behind = to - pawn_step[Colour];
    if (pawns[Colour] == 0) {
      pawns[Colour] = 1;
      if (board.squares[behind - 1] == pawn_code[Colour] && (Colour != Me || behind - 1 != from)) return behind - 1;
    }
    if (pawns[Colour] == 1) {
      pawns[Colour] = 2;
      if (board.squares[behind + 1] == pawn_code[Colour] && (Colour != Me || behind + 1 != from)) return behind + 1;
    }
    if (direct[Colour] < 0) direct[Colour] = next_direct<Colour>();
    const std::int32_t d = direct[Colour];
    const std::int32_t n = waiting_count[Colour];
    if (n != 0 && (d == 0 || (waiting[Colour][n - 1] >> 8) <= 4 * board.squares[d])) {
      waiting_count[Colour] = n - 1;
      return waiting[Colour][n - 1] & 255;
    }
    direct[Colour] = -1;
    return d;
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

// What the taker on square gains by taking the man worth standing (a pawn
// promoting on the target gains a queen's gain more), and what it is worth
// standing there afterwards.
inline std::int32_t taker_gain(const Board& board, std::int32_t square, bool back_rank, std::int32_t& standing) {
  const std::int32_t code = board.squares[square];
  const std::int32_t gain = standing;
  if ((code & FLAG_PAWN) && back_rank) {
    standing = PROMOTED_VALUE;
    return gain + PROMOTION_GAIN;
  }
  standing = piece_trade_value[code];
  return gain;
}

// The exchange played out. Each side in turn takes with its next taker or
// stops; the side's best is max(0, gain - the other side's best after it),
// except that a king standing on the target is simply taken.
template <std::int32_t Me>
std::int32_t exchange_of(const Board& board, Move move, const Opening& o) {
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  Exchange<Me> exchange(board, move);
  const bool back_rank = square_on_back_rank[move_to(move)] != 0;
  std::int32_t gains[TAKE_CAPACITY];
  std::int32_t count = 0;
  std::int32_t standing = o.mover_value;
  for (std::int32_t side = opp;; side ^= 1) {
    const std::int32_t taker = side == me ? exchange.template take<me>() : exchange.template take<opp>();
    if (taker == 0) break;
    if (standing == KING_VALUE) {
      gains[count++] = KING_VALUE;
      break;
    }
    gains[count++] = taker_gain(board, taker, back_rank, standing);
    exchange.depart(taker);
  }
  std::int32_t best = 0;
  while (count > 0) {
    const std::int32_t gain = gains[--count] - best;
    best = gain > 0 ? gain : 0;
  }
  return o.captured - best;
}

// The exchange played out only as far as the threshold needs. With X the
// best of the side to take next, the test X <= bound (the opponent's turn)
// becomes, once it takes with gain g, X' >= g - bound for the mover's side,
// and that becomes X'' <= g' - (g - bound), and so on. X is never below 0,
// and never above what stands on the target plus a promotion's gain.
template <std::int32_t Me>
[[gnu::always_inline]] inline bool at_least_of(const Board& board, Move move, std::int32_t threshold, const Opening& o,
                                             bool back_rank) {
  constexpr std::int32_t me = Me, opp = Me ^ 1;
  const std::int32_t promotion = back_rank ? PROMOTION_GAIN : 0;
  Exchange<Me> exchange(board, move);
  std::int32_t bound = o.captured - threshold;  // at least 0 here
  std::int32_t standing = o.mover_value;
  // The opponent's best X <= bound?
  std::int32_t taker = exchange.template take<opp>();
  if (taker == 0) return true;
  if (standing == KING_VALUE) return KING_VALUE <= bound;
  for (;;) {
    bound = taker_gain(board, taker, back_rank, standing) - bound;
    // The mover's side's best X >= bound?
    if (bound <= 0) return true;
    if (standing + promotion < bound) return false;
    exchange.depart(taker);
    taker = exchange.template take<me>();
    if (taker == 0) return false;
    if (standing == KING_VALUE) return KING_VALUE >= bound;
    bound = taker_gain(board, taker, back_rank, standing) - bound;
    // The opponent's best X <= bound?
    if (bound < 0) return false;
    if (standing + promotion <= bound) return true;
    exchange.depart(taker);
    taker = exchange.template take<opp>();
    if (taker == 0) return true;
    if (standing == KING_VALUE) return KING_VALUE <= bound;
  }
}

}  // namespace

std::int32_t see_exchange(const Board& board, Move move) {
  if (piece_index12[board.squares[move_from(move)]] < 0) return 0;  // nothing to move: nothing to exchange
  const Opening o = opening_of(board, move);
  return o.me == WHITE ? exchange_of<WHITE>(board, move, o) : exchange_of<BLACK>(board, move, o);
}

// The outcome lies between bounds known early: captured - mover_value (less
// a queen's gain on a back rank, where a pawn may take back and promote) <=
// outcome <= captured.
bool see_at_least(const Board& board, Move move, std::int32_t threshold) {
  if (piece_index12[board.squares[move_from(move)]] < 0) return threshold <= 0;
  const Opening o = opening_of(board, move);
  if (o.captured < threshold) return false;
  const bool back_rank = square_on_back_rank[move_to(move)] != 0;
  if (o.captured - o.mover_value - (back_rank ? PROMOTION_GAIN : 0) >= threshold) return true;
  return o.me == WHITE ? at_least_of<WHITE>(board, move, threshold, o, back_rank)
                       : at_least_of<BLACK>(board, move, threshold, o, back_rank);
}
