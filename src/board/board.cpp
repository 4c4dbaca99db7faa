#include "board/board.h"

#include <bit>
#include <cstring>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/pst_table.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "base/io.h"

Board game_board;

namespace {

// The repetition rule looks back fewer than 100 plies (from 100 on the
// 100-ply rule decides), so a FEN's clock never needs more seeded history
// than this; a larger clock keeps its value for the 100-ply rule.
constexpr std::int32_t HISTORY_SEED_LIMIT = 100;
// A clock beyond any game length; larger FEN counters saturate here so that
// counting on can never overflow.
constexpr std::int32_t CLOCK_LIMIT = 1000000;

[[noreturn]] void bad_fen(std::int32_t pos) { fatal_error("board_from_fen(): bad FEN (pos=%d)\n", pos); }
[[noreturn]] void illegal_position() { fatal_error("board_init_list(): illegal position\n"); }

std::int32_t cell_of(std::int32_t file, std::int32_t rank) { return 0x44 + 16 * rank + file; }

std::int32_t code_of_letter(char c) {
  if (c == '\0') return 0;
  const char* hit = std::strchr(PIECE_LETTERS, c);
  return hit ? PIECE_CODES[hit - PIECE_LETTERS] : 0;
}

bool holds(const Board& board, std::int32_t cell, std::int32_t code) { return board.squares[cell] == code; }

void add_pst(Board& board, std::int32_t cell) {
  const std::int32_t index12 = piece_index12[board.squares[cell]];
  const std::int32_t index = square_to_index[cell];
  board.pst_opening += pst_table[index12][index][0];
  board.pst_endgame += pst_table[index12][index][1];
}

void set_standard_castling(Board& board) {
  for (std::int32_t bit = 0; bit < 4; ++bit) board.castle_rook[bit] = castle_rook_standard[bit];
  for (std::int32_t cell = 0; cell < 256; ++cell)
    board.castle_keep[cell] = static_cast<std::uint8_t>(castle_keep_mask[cell]);
}

// The standard castling field: K, Q, k, q in this order, each optional; a
// right whose king and rook are not at home is ignored.
std::int32_t read_standard_castling(Board& board, const char* fen, std::int32_t pos) {
  struct CastleLetter {
    char letter;
    std::int32_t king, king_square, rook_square, right;
  };
  constexpr CastleLetter LETTERS[4] = {{'K', WHITE_KING, SQ_E1, SQ_H1, CASTLE_WHITE_KING},
                                       {'Q', WHITE_KING, SQ_E1, SQ_A1, CASTLE_WHITE_QUEEN},
                                       {'k', BLACK_KING, SQ_E8, SQ_H8, CASTLE_BLACK_KING},
                                       {'q', BLACK_KING, SQ_E8, SQ_A8, CASTLE_BLACK_QUEEN}};
  for (const CastleLetter& entry : LETTERS) {
    if (fen[pos] != entry.letter) continue;
    ++pos;
    if (holds(board, entry.king_square, entry.king) &&
        holds(board, entry.rook_square, entry.king + WHITE_ROOK - WHITE_KING))
      board.castle_rights |= entry.right;
  }
  return pos;
}

// The Chess960 castling field, letters in any order: a file letter names the
// rook on that file (upper case white), K and k the outermost rook on the
// king side, Q and q the outermost one on the queen side. A letter whose
// king is not on its back rank, or that names no rook of its colour there on
// that side of the king, is ignored; so is a second rook for a right already
// given. Each right clears itself when its rook or its king leaves home.
std::int32_t read_chess960_castling(Board& board, const char* fen, std::int32_t pos) {
  for (std::uint8_t& keep : board.castle_keep) keep = 15;
  for (;; ++pos) {
    const char c = fen[pos];
    const bool white = (c >= 'A' && c <= 'H') || c == 'K' || c == 'Q';
    const bool black = (c >= 'a' && c <= 'h') || c == 'k' || c == 'q';
    if (!white && !black) break;
    const std::int32_t colour = white ? WHITE : BLACK;
    const std::int32_t back_rank = colour == WHITE ? 0 : 7;
    const std::int32_t rook = colour == WHITE ? WHITE_ROOK : BLACK_ROOK;
    std::int32_t king = 0;
    for (std::int32_t file = 0; file < 8; ++file)
      if (holds(board, cell_of(file, back_rank), colour == WHITE ? WHITE_KING : BLACK_KING))
        king = cell_of(file, back_rank);
    if (king == 0) continue;
    const char letter = white ? c : static_cast<char>(c - 'a' + 'A');
    std::int32_t rook_cell = 0;
    if (letter == 'K' || letter == 'Q') {
      // The outermost rook: scan from the corner toward the king.
      const std::int32_t step = letter == 'K' ? -1 : 1;
      for (std::int32_t cell = cell_of(letter == 'K' ? 7 : 0, back_rank); cell != king; cell += step)
        if (holds(board, cell, rook)) {
          rook_cell = cell;
          break;
        }
    } else if (holds(board, cell_of(letter - 'A', back_rank), rook)) {
      rook_cell = cell_of(letter - 'A', back_rank);
    }
    if (rook_cell == 0) continue;
    const std::int32_t bit = 2 * colour + (rook_cell < king ? 1 : 0);
    const std::int32_t right = 1 << bit;
    if (board.castle_rights & right) continue;
    board.castle_rights |= right;
    board.castle_rook[bit] = rook_cell;
    board.castle_keep[rook_cell] &= static_cast<std::uint8_t>(~right);
    board.castle_keep[king] &= static_cast<std::uint8_t>(~right);
  }
  return pos;
}

}  // namespace

void board_wipe(Board& board) {
  for (std::int32_t& cell : board.squares) cell = SQUARE_OFF;
  for (std::int32_t cell : square_from_index) board.squares[cell] = SQUARE_EMPTY;
  board.side_to_move = -1;
  board.castle_rights = 0;
  board.ep_target = 0;
  board.halfmove_clock = 0;
  board.chess960 = 0;
  set_standard_castling(board);
}

void board_from_fen(Board& board, const char* fen, bool chess960) {
  board_wipe(board);
  board.chess960 = chess960 ? 1 : 0;
  std::int32_t pos = 0;

  for (std::int32_t rank = 7; rank >= 0; --rank) {
    std::int32_t file = 0;
    while (file < 8) {
      const char c = fen[pos];
      if (c >= '1' && c <= '8') {
        if (file + (c - '0') > 8) bad_fen(pos);
        file += c - '0';
      } else if (const std::int32_t code = code_of_letter(c)) {
        board.squares[cell_of(file, rank)] = code;
        ++file;
      } else {
        bad_fen(pos);
      }
      ++pos;
    }
    if (rank > 0) {
      if (fen[pos] != '/') bad_fen(pos);
      ++pos;
    }
  }
  if (fen[pos] != ' ') bad_fen(pos);
  ++pos;

  if (fen[pos] == 'w')
    board.side_to_move = WHITE;
  else if (fen[pos] == 'b')
    board.side_to_move = BLACK;
  else
    bad_fen(pos);
  ++pos;
  if (fen[pos] != ' ') bad_fen(pos);
  ++pos;

  if (fen[pos] == '-')
    ++pos;
  else
    pos = chess960 ? read_chess960_castling(board, fen, pos) : read_standard_castling(board, fen, pos);
  if (fen[pos] != ' ') bad_fen(pos);
  ++pos;

  if (fen[pos] == '-') {
    ++pos;
  } else {
    if (fen[pos] < 'a' || fen[pos] > 'h') bad_fen(pos);
    const std::int32_t file = fen[pos] - 'a';
    ++pos;
    if (fen[pos] != (board.side_to_move == WHITE ? '6' : '3')) bad_fen(pos);
    ++pos;
    const std::int32_t me = board.side_to_move;
    const std::int32_t target = cell_of(file, me == WHITE ? 5 : 2);
    const std::int32_t pawn = target ^ 16;  // the pawn that made the double step
    if (holds(board, target, SQUARE_EMPTY) && holds(board, pawn, pawn_code[me ^ 1]) &&
        (holds(board, pawn - 1, pawn_code[me]) || holds(board, pawn + 1, pawn_code[me])))
      board.ep_target = target;
  }

  if (fen[pos] == ' ' && fen[pos + 1] >= '0' && fen[pos + 1] <= '9') {
    std::int32_t clock = 0;
    for (const char* c = fen + pos + 1; *c >= '0' && *c <= '9'; ++c) {
      clock = clock * 10 + (*c - '0');
      if (clock > CLOCK_LIMIT) clock = CLOCK_LIMIT;
    }
    board.halfmove_clock = clock;
  }

  board_init_list(board);
}

void board_init_list(Board& board) {
  if (!board.chess960) set_standard_castling(board);
  for (std::int32_t& index : board.list_index) index = -1;
  board.total_count = 0;
  for (std::int32_t& count : board.kind_count) count = 0;

  for (std::int32_t colour = 0; colour < 2; ++colour) {
    const std::int32_t colour_flag = colour_bit(colour);
    std::int32_t* list = board.piece_list[colour];
    board.material_sum[colour] = 0;

    std::int32_t count = 0;
    for (std::int32_t cell : square_from_index) {
      const std::int32_t code = board.squares[cell];
      if (code == SQUARE_EMPTY) continue;
      if (piece_index12[code] < 0) illegal_position();
      if (!(code & colour_flag) || (code & FLAG_PAWN)) continue;
      if (count >= 16) illegal_position();
      board.list_index[cell] = count;
      list[count++] = cell;
      ++board.kind_count[piece_index12[code]];
      ++board.total_count;
      if (!(code & FLAG_KING)) board.material_sum[colour] += piece_trade_value[code];
    }
    if (board.kind_count[piece_index12[WHITE_KING + colour]] != 1) illegal_position();
    if (board.kind_count[piece_index12[WHITE_BISHOP]] >= 10) uci_send("illegal position!");

    list[count] = 0;
    board.piece_count[colour] = count;
    // Insertion sort by falling kind; equal kinds keep their scan order.
    for (std::int32_t i = 1; i < count; ++i) {
      const std::int32_t cell = list[i];
      const std::int32_t kind = piece_kind6[board.squares[cell]];
      std::int32_t j = i;
      for (; j > 0 && piece_kind6[board.squares[list[j - 1]]] < kind; --j) list[j] = list[j - 1];
      list[j] = cell;
    }
    for (std::int32_t i = 0; i < count; ++i) board.list_index[list[i]] = i;

    for (std::int32_t& ranks : board.pawn_ranks[colour]) ranks = 0;
    std::int32_t pawns = 0;
    for (std::int32_t cell : square_from_index) {
      if (board.squares[cell] != pawn_code[colour]) continue;
      if (pawns >= 8 || square_on_back_rank[cell]) illegal_position();
      board.list_index[cell] = pawns;
      board.pawn_list[colour][pawns++] = cell;
      ++board.total_count;
      ++board.kind_count[piece_index12[pawn_code[colour]]];
      board.pawn_ranks[colour][cell_file(cell)] |= 1 << ((cell_rank(cell) ^ rank_flip[colour]) - 4);
      board.material_sum[colour] += 100;
    }
    board.pawn_list[colour][pawns] = 0;
    board.pawn_count[colour] = pawns;
    if (count + pawns > 16) illegal_position();

    board.men[colour] = 0;
    for (const std::int32_t* s = board.piece_list[colour]; *s; ++s) board.men[colour] |= square_bit(*s);
    for (const std::int32_t* s = board.pawn_list[colour]; *s; ++s) board.men[colour] |= square_bit(*s);
  }
  for (SquareSet& kind : board.kinds) kind = 0;
  for (std::int32_t colour = 0; colour < 2; ++colour)
    for (SquareSet men = board.men[colour]; men != 0; men &= men - 1) {
      const std::int32_t cell = square_from_index[std::countr_zero(men)];
      board.kinds[piece_kind6[board.squares[cell]]] |= square_bit(cell);
    }

  board.last_capture_to = 0;
  board.last_mover = 0;
  board.pst_opening = 0;
  board.pst_endgame = 0;
  for (std::int32_t colour = 0; colour < 2; ++colour) {
    for (const std::int32_t* s = board.piece_list[colour]; *s; ++s) add_pst(board, *s);
    for (const std::int32_t* s = board.pawn_list[colour]; *s; ++s) add_pst(board, *s);
  }

  // Earlier positions are unknown: zero keys, as many as the repetition rule
  // can reach.
  const std::int32_t seeded =
      board.halfmove_clock < HISTORY_SEED_LIMIT ? board.halfmove_clock : HISTORY_SEED_LIMIT;
  for (std::int32_t i = 0; i < seeded; ++i) board.key_history[i] = 0;
  board.history_size = seeded;

  board.position_key = board_compute_key(board);
  board.pawn_hash_key = board_compute_pawn_key(board);
  board.material_hash_key = board_compute_material_key(board);

  const std::int32_t me = board.side_to_move;
  if (square_attacked_by(board, board.piece_list[me ^ 1][0], me)) illegal_position();
  // No legal game gives three checks at once, and the checker record holds two.
  if (board_count_checkers(board) > 2) illegal_position();
}
