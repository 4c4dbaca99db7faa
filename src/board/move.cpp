#include "board/move.h"

#include "board/board.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"

namespace {

// Room kept free in the key history for the search's own moves and passes
// after a game replay.
constexpr std::int32_t SEARCH_HISTORY_RESERVE = 1024;

bool is_blank(char c) { return c == ' '; }

// Square index of a file letter and rank digit, -1 when they are none.
std::int32_t read_square(const char* text) {
  // Testing the letter first keeps a text that ends here from being read past its terminating
  // zero.
  if (text[0] < 'a' || text[0] > 'h') return -1;
  if (text[1] < '1' || text[1] > '8') return -1;
  return 8 * (text[1] - '1') + (text[0] - 'a');
}

// On a Chess960 board, the castling move of a king taking the rook of one of
// its rights; NO_MOVE when the step is no such move.
Move chess960_castle_from_text(const Board& board, std::int32_t from_cell, std::int32_t to_cell) {
  const std::int32_t king = board.squares[from_cell];
  if (!(king & FLAG_KING) || board.squares[to_cell] != king + WHITE_ROOK - WHITE_KING) return NO_MOVE;
  const std::int32_t colour = piece_colour(king);
  // Bits 0 and 1 are White's right and left rook, 2 and 3 Black's: e8a8 gives 2 * 1 + 1 = 3, and
  // the king's target becomes c1 + 0x70, which is c8.
  const std::int32_t bit = 2 * colour + (to_cell < from_cell ? 1 : 0);
  if (!(board.castle_rights & (1 << bit)) || board.castle_rook[bit] != to_cell) return NO_MOVE;
  const std::int32_t king_to = (to_cell < from_cell ? SQ_C1 : SQ_G1) + (colour == WHITE ? 0 : 0x70);
  return move_make(from_cell, king_to, MOVE_FLAG_CASTLE);
}

}  // namespace

bool move_to_text(const Board& board, Move move, char* buffer, std::size_t size) {
  if (board.chess960 && move_is_castle(move)) {
    const std::int32_t rook = board.castle_rook[castle_bit_of_target(move_to(move))];
    // The rebuilt move carries no castle flag and goes to the overload without a board, which
    // prints the rook's square as the destination.
    return move_to_text(move_make(move_from(move), rook), buffer, size);
  }
  return move_to_text(move, buffer, size);
}

bool move_to_text(Move move, char* buffer, std::size_t size) {
  // Four coordinates, a promotion letter and the zero need six bytes; shorter texts are held to
  // the same minimum.
  if (size < 6) return false;
  if (move == PASS_MOVE) {
    buffer[0] = 'n';
    buffer[1] = 'u';
    buffer[2] = 'l';
    buffer[3] = 'l';
    buffer[4] = '\0';
    return true;
  }
  const std::int32_t from = move_from_index(move), to = move_to_index(move);
  char* out = buffer;
  *out++ = static_cast<char>('a' + from % 8);
  *out++ = static_cast<char>('1' + from / 8);
  *out++ = static_cast<char>('a' + to % 8);
  *out++ = static_cast<char>('1' + to / 8);
  if (move_is_promotion(move)) *out++ = "nbrq"[move_promotion(move)];
  *out = '\0';
  return true;
}

Move move_from_text(const Board& board, const char* text) {
  const std::int32_t from = read_square(text);
  if (from < 0) return NO_MOVE;
  const std::int32_t to = read_square(text + 2);
  if (to < 0) return NO_MOVE;
  // For e2e4 this is 12 * 64 + 28 = 796; flags are added above these twelve bits.
  std::int32_t value = from * 64 + to;
  const char letter = text[4];
  if (letter != '\0' && !is_blank(letter)) {
    switch (letter) {
      case 'n': value += MOVE_PROMOTE_KNIGHT; break;
      case 'b': value += MOVE_PROMOTE_BISHOP; break;
      case 'r': value += MOVE_PROMOTE_ROOK; break;
      case 'q': value += MOVE_PROMOTE_QUEEN; break;
      default: return NO_MOVE;
    }
  }
  const std::int32_t from_cell = square_from_index[from], to_cell = square_from_index[to];
  const std::int32_t code = board.squares[from_cell];
  if (board.chess960) {
    if (value >= MOVE_FLAG_PROMOTION) return static_cast<Move>(value);
    // Castling has to be tried before the plain return, since a king taking its own rook is
    // otherwise an ordinary step. A two-square king step gets no flag here.
    if (const Move castle = chess960_castle_from_text(board, from_cell, to_cell)) return castle;
    if ((code & FLAG_PAWN) && to_cell == board.ep_target) value += MOVE_FLAG_EN_PASSANT;
    return static_cast<Move>(value);
  }
  if ((code & FLAG_PAWN) && to_cell == board.ep_target)
    value += MOVE_FLAG_EN_PASSANT;
  else if ((code & FLAG_KING) && (to_cell - from_cell == 2 || to_cell - from_cell == -2))
    value += MOVE_FLAG_CASTLE;
  return static_cast<Move>(value);
}

std::int32_t board_play_move_texts(Board& board, const char* text) {
  std::int32_t played = 0;
  const char* p = text;
  while (is_blank(*p)) ++p;
  while (*p != '\0') {
    // move_from_text stops at the first character that does not fit, so a
    // text shorter than four characters comes back as NO_MOVE; one longer
    // than a promotion is no move either, though it begins with one.
    const char* end = p;
    while (*end != '\0' && !is_blank(*end)) ++end;
    if (end - p > 5) break;
    const Move move = move_from_text(board, p);
    if (move == NO_MOVE) break;
    MoveList legal;
    gen_all_legal(legal, board);
    bool found = false;
    for (std::int32_t i = 0; i < legal.size && !found; ++i) found = legal.moves[i] == move;
    if (!found) break;
    if (board.history_size >= KEY_HISTORY_CAPACITY - SEARCH_HISTORY_RESERVE) board_trim_history(board);
    UndoRecord undo;
    board_make_move(board, move, undo);
    ++played;
    p = end;
    while (is_blank(*p)) ++p;
  }
  return played;
}
