/*
 * Scores a few fixed placements of bishops and rooks and tells which endings with few men cannot
 * be won in the normal way. eval_fixed_patterns adds its terms to running opening and endgame
 * scores, while eval_draw_factors only lowers the two colours' factors, and endgame_draw_test
 * answers yes or no. The material entry's recogniser id picks the rule for an ending. Most of
 * those rules read a Normalised view, in which the pawn's side moves up the board, so each is
 * written once for both colours and both wings. They trust the id for which men are present and
 * look only at where they stand.
 */
#include "eval/endgame.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "board/board.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/squares.h"

namespace {

// For example cell(0, 6) is 0x44 + 0x60 = 0xA4, the square a7.
constexpr int cell(int file, int rank) { return 0x44 + 16 * rank + file; }  // both 0..7

// ---- Fixed patterns ----

struct Pattern {
  int square_a, code_a;  // code 0 = any man
  int square_b, code_b;
  int square_c, code_c;  // square 0 = no third condition
  // Positive favours White: a trapped white bishop carries -100, a black one +100.
  int opening, endgame;
};

// The tables below are read at compile time: every check becomes one load
// and one comparison against a constant.
template <int Square, int Code>
bool holds(const Board& board) {
  // Cell 0 lies off the board, so it can stand for a condition that is not there.
  if constexpr (Square == 0)
    return true;
  else if constexpr (Code == 0)
    return board.squares[Square] != SQUARE_EMPTY;
  else
    return board.squares[Square] == Code;
}

// Every row is a set of alternatives; a row counts once.
struct PatternRow {
  Pattern alternatives[3];
  // Alternatives past count are all zero and would hold on any board, so only the first count of
  // them may be tested.
  int count;
};

constexpr int W_B = WHITE_BISHOP, B_B = BLACK_BISHOP, W_P = WHITE_PAWN, B_P = BLACK_PAWN;
constexpr int W_K = WHITE_KING, B_K = BLACK_KING, W_R = WHITE_ROOK, B_R = BLACK_ROOK;

// Bishops trapped by pawns, bishops behind blocked centre pawns, rooks shut
// in by their own king.
constexpr PatternRow PATTERNS[] = {
    {{{cell(0, 6), W_B, cell(1, 5), B_P, 0, 0, -100, -100}, {cell(1, 7), W_B, cell(2, 6), B_P, 0, 0, -100, -100}}, 2},
    {{{cell(7, 6), W_B, cell(6, 5), B_P, 0, 0, -100, -100}, {cell(6, 7), W_B, cell(5, 6), B_P, 0, 0, -100, -100}}, 2},
    {{{cell(0, 1), B_B, cell(1, 2), W_P, 0, 0, 100, 100}, {cell(1, 0), B_B, cell(2, 1), W_P, 0, 0, 100, 100}}, 2},
    {{{cell(7, 1), B_B, cell(6, 2), W_P, 0, 0, 100, 100}, {cell(6, 0), B_B, cell(5, 1), W_P, 0, 0, 100, 100}}, 2},
    {{{cell(0, 5), W_B, cell(1, 4), B_P, 0, 0, -50, -50}}, 1},
    {{{cell(7, 5), W_B, cell(6, 4), B_P, 0, 0, -50, -50}}, 1},
    {{{cell(0, 2), B_B, cell(1, 3), W_P, 0, 0, 50, 50}}, 1},
    {{{cell(7, 2), B_B, cell(6, 3), W_P, 0, 0, 50, 50}}, 1},
    {{{cell(3, 1), W_P, cell(3, 2), 0, cell(2, 0), W_B, -50, 0}}, 1},
    {{{cell(4, 1), W_P, cell(4, 2), 0, cell(5, 0), W_B, -50, 0}}, 1},
    {{{cell(3, 6), B_P, cell(3, 5), 0, cell(2, 7), B_B, 50, 0}}, 1},
    {{{cell(4, 6), B_P, cell(4, 5), 0, cell(5, 7), B_B, 50, 0}}, 1},
};

// Holds when the king is on either of its squares and the rook on any of its three. The third rook
// square is also the second king square: with the king on b1 only a1 and a2 can match, with the
// king on c1 also b1. The term goes to the opening score alone.
struct KingRookRow {
  int king_code, king_a, king_b;
  int rook_code, rook_a, rook_b, rook_c;
  int opening;
};
constexpr KingRookRow SHUT_IN_ROOKS[] = {
    {W_K, SQ_C1, SQ_B1, W_R, SQ_A1, cell(0, 1), SQ_B1, -50},
    {W_K, SQ_F1, SQ_G1, W_R, SQ_H1, cell(7, 1), SQ_G1, -50},
    {B_K, SQ_C8, SQ_B8, B_R, SQ_A8, cell(0, 6), SQ_B8, 50},
    {B_K, SQ_F8, SQ_G8, B_R, SQ_H8, cell(7, 6), SQ_G8, 50},
};

template <std::size_t R, std::size_t A>
bool pattern_holds(const Board& board) {
  // The constexpr copy lets the squares and codes serve as template arguments of holds, which
  // needs constants.
  constexpr Pattern p = PATTERNS[R].alternatives[A];
  return holds<p.square_a, p.code_a>(board) && holds<p.square_b, p.code_b>(board) &&
         holds<p.square_c, p.code_c>(board);
}

// The first alternative of the row that holds counts, the others not.
template <std::size_t R>
void pattern_row(const Board& board, std::int32_t& opening, std::int32_t& endgame) {
  // add returns true, so the || fold stops at the first match. White bishops on a7 and b8 facing
  // black pawns on b6 and c7 fulfil both alternatives of the first row but cost 100, not 200.
  // Expanding only count indices keeps the zero-filled alternatives out.
  [&]<std::size_t... A>(std::index_sequence<A...>) {
    const auto add = [&](const Pattern& p) {
      opening += p.opening;
      endgame += p.endgame;
      return true;
    };
    (void)((pattern_holds<R, A>(board) && add(PATTERNS[R].alternatives[A])) || ...);
  }(std::make_index_sequence<PATTERNS[R].count>{});
}

template <std::size_t R>
bool shut_in_rook(const Board& board) {
  constexpr KingRookRow row = SHUT_IN_ROOKS[R];
  return (holds<row.king_a, row.king_code>(board) || holds<row.king_b, row.king_code>(board)) &&
         (holds<row.rook_a, row.rook_code>(board) || holds<row.rook_b, row.rook_code>(board) ||
          holds<row.rook_c, row.rook_code>(board));
}

// ---- The position seen from the side with the pawn ----

// Squares as index 0..63 with the strong side moving up the board and its
// (first) pawn on files a..d.
struct Normalised {
  int strong_king;
  int strong_pieces[2];
  // Men besides the king, at most two; entries of strong_pieces past this count stay 0 and mean
  // nothing.
  int strong_piece_count;
  // -1 when the strong side has no pawn.
  int strong_pawn;
  int weak_king;
  int weak_piece;  // 0 when the weak side has none; index 0 is never a piece here
  bool weak_has_piece;
  bool strong_to_move;
};

constexpr int file_of(int index) { return index & 7; }
constexpr int rank_of(int index) { return index >> 3; }
// The number of king steps between two squares on an empty board.
inline int index_distance(int a, int b) {
  return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}
// 0 on a1's colour, 1 on the other. Mirroring the board along one axis swaps the two values, so a
// normalised square may be compared only with another normalised square, not with a colour taken
// from the real board.
constexpr int index_colour(int index) { return (file_of(index) + rank_of(index)) & 1; }
constexpr int index_cell(int index) { return 0x44 + 16 * rank_of(index) + file_of(index); }
constexpr int sq(int file, int rank) { return 8 * rank + file; }

// Strong means the side whose pawn is followed, even when the other side has the queen or rook.
// XOR with 56 mirrors the ranks and with 7 the files, and all men get the same flip, so distances
// and lines survive. A black pawn on g2 has index 14; 14 ^ 56 ^ 7 = 49, which is b7. The lists
// must hold the king first, as entry 0 is read as the king.
Normalised normalise(const Board& board, int strong) {
  const int weak = strong ^ 1;
  int flip = strong == BLACK ? 56 : 0;
  if (board.pawn_count[strong] > 0 && cell_file(board.pawn_list[strong][0]) >= 8) flip ^= 7;
  auto map = [&](int cell_number) { return square_to_index[cell_number] ^ flip; };
  Normalised n{};
  n.strong_king = map(board.piece_list[strong][0]);
  n.strong_piece_count = std::min(board.piece_count[strong] - 1, 2);
  for (int i = 0; i < n.strong_piece_count; ++i) n.strong_pieces[i] = map(board.piece_list[strong][i + 1]);
  n.strong_pawn = board.pawn_count[strong] > 0 ? map(board.pawn_list[strong][0]) : -1;
  n.weak_king = map(board.piece_list[weak][0]);
  n.weak_has_piece = board.piece_count[weak] > 1;
  n.weak_piece = n.weak_has_piece ? map(board.piece_list[weak][1]) : 0;
  n.strong_to_move = board.side_to_move == strong;
  return n;
}

// Squares strictly between a and b on a diagonal they share.
bool diagonal_between(int a, int b, int blocker) {
  const int df = file_of(b) - file_of(a);
  const int dr = rank_of(b) - rank_of(a);
  const int sf = (df > 0) - (df < 0);
  const int sr = (dr > 0) - (dr < 0);
  // Testing the file alone ends the walk correctly only because file and rank reach b together on
  // a shared diagonal. From a1 to d4 it visits b2 and c3.
  for (int f = file_of(a) + sf, r = rank_of(a) + sr; f != file_of(b); f += sf, r += sr)
    if (sq(f, r) == blocker) return true;
  return false;
}

// A square is not on a diagonal with itself, so diagonal_between is not asked about equal squares.
bool same_diagonal(int a, int b) {
  return a != b && std::abs(file_of(a) - file_of(b)) == std::abs(rank_of(a) - rank_of(b));
}

// Does the bishop stand on the pawn's path or see a square of it, with only
// its own king able to block the view?
bool bishop_guards_path(int bishop, int own_king, int pawn) {
  // Starts in front of the pawn and includes the promotion square. With the pawn on c4 and the
  // bishop on f8, c5 is seen along e7 and d6; the bishop's own king on d6 hides it, no other path
  // square is on a diagonal with f8, and the answer is false.
  for (int to = pawn + 8; to < 64; to += 8) {
    if (to == bishop) return true;
    if (same_diagonal(bishop, to) && !diagonal_between(bishop, to, own_king)) return true;
  }
  return false;
}

bool knight_guards_path(int knight, int pawn) {
  // With 55 the walk ends at a7 (48), since a8 is 56. After normalising, file 0 stands for the
  // h-pawn as well.
  const int last = file_of(pawn) == 0 ? 55 : 63;  // a rook's pawn's corner is left out
  for (int to = pawn + 8; to <= last; to += 8) {
    if (to == knight) return true;
    const int df = std::abs(file_of(to) - file_of(knight));
    const int dr = std::abs(rank_of(to) - rank_of(knight));
    if ((df == 1 && dr == 2) || (df == 2 && dr == 1)) return true;
  }
  return false;
}

// King and queen against king and pawn on the seventh.
bool queen_against_pawn_draw(const Normalised& n) {
  const int pawn = n.strong_pawn;
  const int pk = n.strong_king;
  const int qk = n.weak_king;
  const int q = n.weak_piece;
  // Having the move is worth one king step to the pawn's side, hence the - m in the limits below.
  const int m = n.strong_to_move ? 1 : 0;
  const bool queen_to_move = !n.strong_to_move;
  // d is how far the queen's king is from the promotion square; the farther, the likelier the
  // draw. With the pawn's king on b7 or b8 the draw needs d of at least 5 when the queen is to
  // move and 4 when the pawn's side is.
  if (pawn == sq(0, 6)) {
    const int target = sq(0, 7);
    const int d = index_distance(qk, target);
    if (pk == sq(1, 6) || pk == sq(1, 7)) return d > 4 - m;
    if (pk == sq(0, 7)) return d > 4 && (!queen_to_move || file_of(q) == 1);
    if (pk == sq(2, 6) || pk == sq(2, 7)) return q != sq(0, 7) && d > 4 && (!queen_to_move || file_of(q) == 1);
    return false;
  }
  if (pawn == sq(2, 6)) {
    const int target = sq(2, 7);
    const int d = index_distance(qk, target);
    // l is 1 when the pawn stands on the line from the queen to the adjacent pawn's king. Queen
    // d6, pawn c7 and king b8 give a step of 15 both times. The queen's king must then be one step
    // farther away for the draw to be claimed.
    const int step = delta_line_step[index_cell(pawn) - index_cell(q) + DELTA_OFFSET];
    const int l = (step != 0 && index_cell(pk) - index_cell(pawn) == step) ? 1 : 0;
    if (pk == sq(0, 6) || pk == sq(0, 7)) return q != target && d > 3 && (m == 1 || file_of(q) == 1);
    if (pk == sq(1, 6) || pk == sq(1, 7)) return d > 3 + l - m;
    if (pk == sq(3, 6) || pk == sq(3, 7)) return d > 4 + l - m;
    if (pk == target) return d > 5 - m;
    if (pk == sq(4, 6) || pk == sq(4, 7))
      return q != target && (!queen_to_move || file_of(q) == 3) && d > 4;
    return false;
  }
  // Pawns on other files or lower ranks are not judged, so false here means no draw is claimed.
  return false;
}

// King and rook against king and pawn: the pawn side holds when its king is
// close enough and the rook's king too far.
bool rook_against_pawn_draw(const Normalised& n) {
  const int pawn = n.strong_pawn;
  const int pk = n.strong_king;
  const int rk = n.weak_king;
  const int rook = n.weak_piece;
  const int promotion = sq(file_of(pawn), 7);
  const int near = index_distance(pk, pawn);
  // A king not touching the pawn must be two files away and at most one rank off. If the rook's
  // side is to move, the rook must also stand on the file between the two.
  if (near != 1) {
    if (near != 2 || std::abs(rank_of(pk) - rank_of(pawn)) > 1) return false;
    if (!n.strong_to_move && file_of(rook) != (file_of(pk) + file_of(pawn)) / 2) return false;
  }
  // t estimates the moves needed to escort the pawn home. A king on the promotion square or right
  // in front of the pawn costs an extra move. Pawn b6, king c6, rook h1 and the pawn's side to
  // move give 2 + 2 - 1 - 1 = 2, so the draw is claimed when the rook's king is at least three
  // steps from b8.
  int t = index_distance(pk, promotion) + index_distance(pawn, promotion);
  if (pk == promotion) t += 1;
  if (pk == pawn + 8) {
    if (file_of(pawn) == 0) return false;
    t += 1;
  }
  if (file_of(rook) != file_of(pawn) && rank_of(rook) != 7) t -= 1;
  if (n.strong_to_move) t -= 1;
  return t < index_distance(rk, promotion);
}

bool rook_pawn_against_rook_draw(const Normalised& n) {
  const int pawn = n.strong_pawn;
  const int promotion = sq(file_of(pawn), 7);
  const int wk = n.weak_king;
  const int wr = n.weak_piece;
  if (wk == promotion && file_of(wr) > file_of(pawn)) return true;
  // A defending king anywhere ahead of the pawn on its file is enough, whoever is to move.
  if (file_of(wk) == file_of(pawn) && rank_of(wk) > rank_of(pawn)) return true;
  const int strong_rook = n.strong_pieces[0];
  // The strong rook blocks its own pawn on the seventh while the weak rook attacks that pawn from
  // behind. The draw then hangs on the strong king being too far off to help: more than one step
  // from the pawn if the weak rook is on the first three ranks, otherwise more than two.
  if (strong_rook == promotion && rank_of(pawn) == 6 && (wk == sq(6, 6) || wk == sq(7, 6)) &&
      file_of(wr) == file_of(pawn)) {
    const int limit = rank_of(wr) <= 2 ? 1 : 2;
    if (index_distance(n.strong_king, pawn) > limit) return true;
  }
  return false;
}

bool bishop_pawn_against_bishop_draw(const Normalised& n) {
  const int strong_bishop = n.strong_pieces[0];
  const int weak_bishop = n.weak_piece;
  // Both bishops went through the same flip, so comparing their normalised colours is sound. A
  // strong bishop on the other colour cannot contest the squares the weak one guards.
  if (index_colour(strong_bishop) == index_colour(weak_bishop)) return false;
  return bishop_guards_path(weak_bishop, n.weak_king, n.strong_pawn);
}

// The colour owning the single pawn of a recogniser signature.
int pawn_side(const Board& board) { return board.pawn_count[WHITE] > 0 ? WHITE : BLACK; }

// Starts at 1 to skip the king. The code is compared as a whole, so a queen, which also carries
// FLAG_DIAGONAL, does not count. colour is that of the real board, not of index_colour.
bool bishop_on_colour(const Board& board, int x, int colour) {
  for (int i = 1; i < board.piece_count[x]; ++i) {
    const int square = board.piece_list[x][i];
    if (board.squares[square] == (FLAG_DIAGONAL | colour_bit(x)) && square_colour(square) == colour) return true;
  }
  return false;
}

// A king and pawn against a king.
bool king_pawn_draw(const Normalised& n) {
  const int p = n.strong_pawn;
  const int a = n.strong_king;
  const int d = n.weak_king;
  // The pawn's rank counted from 1, so 7 means one step from promotion.
  const int r = rank_of(p) + 1;
  const int defender_to_move = n.strong_to_move ? 0 : 1;
  const bool beside = rank_of(a) == rank_of(p) && std::abs(file_of(a) - file_of(p)) == 1;
  // The defending king stands two ranks straight ahead of the pawn's king and the pawn's side must
  // move.
  const bool opposition = d == a + 16 && defender_to_move == 0;

  if (d == p + 8) {
    if (r <= 6) return true;
    const bool diagonally_behind = rank_of(a) == rank_of(p) - 1 && std::abs(file_of(a) - file_of(p)) == 1;
    // With pawn c7, king b6 and the defender on c8, the side to move decides. The pawn's side can
    // only play Kc6, which is stalemate, or give up the pawn; the defender would have to play Kd7
    // and allow Kb7.
    if ((defender_to_move == 0 && diagonally_behind) || (defender_to_move == 1 && !diagonally_behind)) return true;
  } else if (d == p + 16) {
    // Not drawn only for a pawn on the sixth with its king beside it and the move: pawn c6, king
    // b6, defender c8, and c7 wins.
    if (r <= 5 || defender_to_move == 1 || !beside) return true;
  } else if (beside) {
    if (opposition) return true;
  } else if (rank_of(a) == rank_of(p) + 1 && std::abs(file_of(a) - file_of(p)) <= 1 && r <= 4) {
    if (opposition) return true;
  }
  if (file_of(p) == 0) {
    if (index_distance(d, sq(0, 7)) <= 1) return true;
    // A pawn on the second rank may advance two squares, so it is counted as if on the third. With
    // pawn a4, its king on a5 and the defender on c5, 5 > 4 gives a draw.
    const int effective = r == 2 ? 3 : r;
    if (file_of(a) == 0 && file_of(d) == 2 && rank_of(d) + 1 > effective) return true;
  }
  return false;
}

// Every pattern asks for a bishop on one of a few squares, every shut-in
// rook for its king on one of a few: the squares by colour, so that a
// position with none of those men there (most of them) skips the rows with
// one test of the square sets.
struct PatternSquares {
  std::uint64_t bishops[2];
  // Both colours share one set: a black king on b1 only causes a needless look at the rows, which
  // test the king's colour themselves.
  std::uint64_t kings;
  bool every_pattern_has_a_bishop;
};

constexpr PatternSquares PATTERN_SQUARES = [] {
  PatternSquares squares{{0, 0}, 0, true};
  for (const PatternRow& row : PATTERNS)
    for (int a = 0; a < row.count; ++a) {
      const Pattern& p = row.alternatives[a];
      bool bishop = false;
      for (const auto& [square, code] : {std::pair{p.square_a, p.code_a}, std::pair{p.square_b, p.code_b},
                                         std::pair{p.square_c, p.code_c}})
        if (square != 0 && (code == W_B || code == B_B)) {
          squares.bishops[code == W_B ? WHITE : BLACK] |= cell_bits[square];
          bishop = true;
        }
      squares.every_pattern_has_a_bishop = squares.every_pattern_has_a_bishop && bishop;
    }
  for (const KingRookRow& row : SHUT_IN_ROOKS) squares.kings |= cell_bits[row.king_a] | cell_bits[row.king_b];
  return squares;
}();
// eval_fixed_patterns skips all rows when no bishop stands on these squares, so a pattern without
// a bishop would silently go unscored. Adding one stops the build here.
static_assert(PATTERN_SQUARES.every_pattern_has_a_bishop);

}  // namespace

void eval_fixed_patterns(const Board& board, std::int32_t& opening, std::int32_t& endgame) {
  constexpr std::size_t ROWS = std::size(PATTERNS);
  const std::uint64_t bishops = board.kinds[KIND_BISHOP];
  // Each colour's bishops are matched with that colour's own squares. A hit only means some row
  // may hold; the rows still check the pawns and other men.
  if (bishops & ((board.men[WHITE] & PATTERN_SQUARES.bishops[WHITE]) |
                 (board.men[BLACK] & PATTERN_SQUARES.bishops[BLACK])))
    [&]<std::size_t... R>(std::index_sequence<R...>) {
      (pattern_row<R>(board, opening, endgame), ...);
    }(std::make_index_sequence<ROWS>{});
  if (board.kinds[KIND_KING] & PATTERN_SQUARES.kings)
    [&]<std::size_t... R>(std::index_sequence<R...>) {
      ((opening += shut_in_rook<R>(board) ? SHUT_IN_ROOKS[R].opening : 0), ...);
    }(std::make_index_sequence<std::size(SHUT_IN_ROOKS)>{});
}

void eval_draw_factors(const Board& board, const MaterialEntry& material, const PawnEntry& pawns,
                       std::int32_t draw_factor[2]) {
  // 16 leaves a factor of up to 16 as it is; 0 and 1 pull it down.
  std::int32_t lowered[2] = {16, 16};
  for (int x = WHITE; x <= BLACK; ++x) {
    const int y = x ^ 1;
    const int flags = material.colour_flags[x];
    const int their_king = board.piece_list[y][0];
    const int lone = pawns.lone_file_square[x];

    // Rook's pawns with a bishop of the wrong colour, the corner held.
    if ((flags & COLOUR_FLAG_PAWNS_NO_PIECES) && lone != 0 && (cell_file(lone) == 4 || cell_file(lone) == 11)) {
      // 11 ^ 0 = 11 is White's last rank and 11 ^ 15 = 4 is Black's.
      const int promotion = make_cell(cell_file(lone), 11 ^ rank_flip[x]);
      if (square_distance(their_king, promotion) <= 1 && !bishop_on_colour(board, x, square_colour(promotion)))
        lowered[x] = 0;
    }
    // The enemy king blocks the file where the bishop cannot drive it away.
    if ((flags & COLOUR_FLAG_PAWNS_ONE_BISHOP) && lone != 0 && cell_file(their_king) == cell_file(lone) &&
        relative_rank_coord(their_king, x) > relative_rank_coord(lone, x) &&
        !bishop_on_colour(board, x, square_colour(their_king)))
      lowered[x] = 1;
    // Knight and pawn with the enemy king in front of the pawn.
    if (flags & COLOUR_FLAG_KNIGHT_PAWN) {
      const int pawn = board.pawn_list[x][0];
      if (cell_file(their_king) == cell_file(pawn) &&
          relative_rank_coord(their_king, x) > relative_rank_coord(pawn, x) && relative_rank(pawn, x) <= 6)
        lowered[x] = 1;
    }
  }

  bool drawn = false;
  // The pawn's side is passed as the strong one in each case, also where the opponent's queen or
  // rook makes it the defender.
  switch (material.recogniser_id) {
    case 9:
    case 10:
      drawn = queen_against_pawn_draw(normalise(board, pawn_side(board)));
      break;
    case 12:
    case 13:
      drawn = rook_against_pawn_draw(normalise(board, pawn_side(board)));
      break;
    case 15:
    case 16: {
      const Normalised n = normalise(board, pawn_side(board));
      drawn = bishop_guards_path(n.weak_piece, n.weak_king, n.strong_pawn);
      break;
    }
    case 20:
    case 21: {
      const Normalised n = normalise(board, pawn_side(board));
      drawn = knight_guards_path(n.weak_piece, n.strong_pawn);
      break;
    }
    case 22:
    case 23: {
      const Normalised n = normalise(board, pawn_side(board));
      drawn = n.strong_pawn == sq(0, 6) && index_distance(n.weak_king, sq(0, 7)) <= 1;
      break;
    }
    case 24:
    case 25:
      drawn = rook_pawn_against_rook_draw(normalise(board, pawn_side(board)));
      break;
    case 26:
    case 27:
      drawn = bishop_pawn_against_bishop_draw(normalise(board, pawn_side(board)));
      break;
    default:
      break;
  }
  // Both factors drop because the side with the better chances may be either the pawn's or its
  // opponent.
  if (drawn) lowered[WHITE] = lowered[BLACK] = 1;

  // Taking the minimum keeps a lower factor the caller already had.
  draw_factor[WHITE] = std::min(draw_factor[WHITE], lowered[WHITE]);
  draw_factor[BLACK] = std::min(draw_factor[BLACK], lowered[BLACK]);
}

// True means a draw by the rules here; false only means that none was recognised, not that the
// position is won.
bool endgame_draw_test(const Board& board, int thread_index) {
  MaterialEntry material;
  material_probe(board, thread_index, material);
  if (!(material.flags & MATERIAL_FLAG_DRAW_RECOGNISER)) return false;
  switch (material.recogniser_id) {
    // For these ids the material alone decides, so no square is looked at.
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return true;
    case 14:
      // Compares the first man after each king, so both sides must have one.
      return square_colour(board.piece_list[WHITE][1]) == square_colour(board.piece_list[BLACK][1]);
    case 6:
    case 7:
      return king_pawn_draw(normalise(board, pawn_side(board)));
    case 17:
    case 18: {
      const Normalised n = normalise(board, pawn_side(board));
      // The strong side's piece stands on the colour opposite to the corner in which its rook's
      // pawn promotes, and the weak king is on or next to that corner. The side to move plays no
      // part.
      return file_of(n.strong_pawn) == 0 && index_distance(n.weak_king, sq(0, 7)) <= 1 &&
             index_colour(n.strong_pieces[0]) != index_colour(sq(0, 7));
    }
    default:
      return false;
  }
}
