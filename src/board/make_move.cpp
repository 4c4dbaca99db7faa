/*
 * Plays moves on a Board in place, takes them back, and predicts the key a move would give. Make
 * saves one block of state in the caller's UndoRecord, pushes the old key on the history, then
 * updates squares, lists, counts, sets, sums and keys step by step. Unmake reverses only the
 * placement by hand and copies the rest back from the record, so records must be used last made,
 * first undone. A pass has its own lighter pair that saves just the fields it changes. The draw
 * test reads the clock and key history that these functions maintain.
 */
#include "board/make_move.h"

#include <cstddef>
#include <cstring>

#include "board/attacks.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/pst_table.h"
#include "board/random64.h"
#include "board/square_sets.h"
#include "board/tables.h"

namespace {

// The repetition rule never looks back 100 plies or more, so this many recent
// keys are all a trimmed history needs.
constexpr std::int32_t HISTORY_KEEP = 128;

std::uint64_t man_key(std::int32_t code, std::int32_t cell) {
  return random64[key_piece_entry(piece_index12[code], square_to_index[cell])];
}

// Files in cell coordinates start at 4, because a1 is cell 0x44. For a target on e3 (0x68) the
// file coordinate is 8, which gives entry 772 + 4 = 776.
std::uint64_t en_passant_key(std::int32_t target) {
  return random64[KEY_EN_PASSANT_BASE + cell_file(target) - 4];
}

std::int32_t pawn_rank_bit(std::int32_t cell, std::int32_t colour) {
  return 1 << ((cell_rank(cell) ^ rank_flip[colour]) - 4);
}

void pst_add(Board& board, std::int32_t code, std::int32_t cell) {
  const std::int16_t* entry = pst_table[piece_index12[code]][square_to_index[cell]];
  board.pst_opening += entry[0];
  board.pst_endgame += entry[1];
}

void pst_sub(Board& board, std::int32_t code, std::int32_t cell) {
  const std::int16_t* entry = pst_table[piece_index12[code]][square_to_index[cell]];
  board.pst_opening -= entry[0];
  board.pst_endgame -= entry[1];
}

// Takes the man off its list, closing the gap; the list order is kept.
void list_remove(Board& board, std::int32_t code, std::int32_t cell, std::int32_t colour) {
  // The entry is found through list_index, so that must still be valid for the cell. Keeping the
  // order preserves the sorting of the piece list and lets unmake put a man back at its saved
  // index.
  const bool pawn = code & FLAG_PAWN;
  std::int32_t* list = pawn ? board.pawn_list[colour] : board.piece_list[colour];
  std::int32_t& count = pawn ? board.pawn_count[colour] : board.piece_count[colour];
  for (std::int32_t i = board.list_index[cell]; i < count - 1; ++i) {
    list[i] = list[i + 1];
    board.list_index[list[i]] = i;
  }
  // The freed last slot becomes the 0 terminator that list walks stop at. With 4 men and index 1
  // removed, entries 2 and 3 move to 1 and 2, and slot 3 is zeroed.
  list[--count] = 0;
  board.list_index[cell] = -1;
}

// Puts the man into its list at the given position, moving later entries up.
void list_insert(Board& board, std::int32_t code, std::int32_t cell, std::int32_t colour,
                 std::int32_t index) {
  const bool pawn = code & FLAG_PAWN;
  std::int32_t* list = pawn ? board.pawn_list[colour] : board.piece_list[colour];
  std::int32_t& count = pawn ? board.pawn_count[colour] : board.piece_count[colour];
  // Runs from the end downward so that each entry is copied before its slot is overwritten. The
  // square itself is not written here; callers set it.
  for (std::int32_t i = count; i > index; --i) {
    list[i] = list[i - 1];
    board.list_index[list[i]] = i;
  }
  list[index] = cell;
  board.list_index[cell] = index;
  list[++count] = 0;
}

// Counts and sums of a man leaving or joining the board (not the keys or the
// piece-square sums).
void count_remove(Board& board, std::int32_t code, std::int32_t cell, std::int32_t colour) {
  // The XOR clears the bit only because it is known to be set: a file and rank together name one
  // square, so no other pawn shares it.
  if (code & FLAG_PAWN) board.pawn_ranks[colour][cell_file(cell)] ^= pawn_rank_bit(cell, colour);
  --board.total_count;
  --board.kind_count[piece_index12[code]];
  board.material_sum[colour] -= piece_trade_value[code];
}

void count_add(Board& board, std::int32_t code, std::int32_t cell, std::int32_t colour) {
  if (code & FLAG_PAWN) board.pawn_ranks[colour][cell_file(cell)] |= pawn_rank_bit(cell, colour);
  ++board.total_count;
  ++board.kind_count[piece_index12[code]];
  board.material_sum[colour] += piece_trade_value[code];
}

// A capture or the promoting pawn leaves the board, keys and sums updated.
void remove_man(Board& board, std::int32_t cell, std::int32_t colour) {
  // The code is read before the square is emptied, since everything below depends on it. The sets
  // men and kinds are not touched here; board_make_move clears those bits itself.
  const std::int32_t code = board.squares[cell];
  board.squares[cell] = SQUARE_EMPTY;
  list_remove(board, code, cell, colour);
  count_remove(board, code, cell, colour);
  pst_sub(board, code, cell);
  const std::uint64_t key = man_key(code, cell);
  board.position_key ^= key;
  if (code & FLAG_PAWN) board.pawn_hash_key ^= key;
  const std::int32_t index12 = piece_index12[code];
  // count_remove has already lowered the count, so it now equals the index of the man that left.
  // Going from two rooks to one removes entry k = 1 and leaves k = 0 in the key.
  board.material_hash_key ^= random64[key_material_entry(index12, board.kind_count[index12])];
}

// Moves a man within its list position; with_keys also updates the
// square sets, the piece-square sums and the keys (make), without them only
// the placement (unmake, which restores the rest from the record). Inlined always: it is
// the body of most makes and unmakes.
template <bool WithKeys>
[[gnu::always_inline]] inline void shift_man(Board& board, std::int32_t from, std::int32_t to,
                                             std::int32_t colour) {
  // The target must be empty and its old occupant already off its list, because squares[to] and
  // list_index[to] are overwritten without a look. Unmake calls this with the two squares
  // exchanged.
  const std::int32_t code = board.squares[from];
  const std::int32_t index = board.list_index[from];
  const bool pawn = code & FLAG_PAWN;
  (pawn ? board.pawn_list[colour] : board.piece_list[colour])[index] = to;
  board.list_index[to] = index;
  board.list_index[from] = -1;
  board.squares[from] = SQUARE_EMPTY;
  board.squares[to] = code;
  if (pawn) {
    board.pawn_ranks[colour][cell_file(from)] ^= pawn_rank_bit(from, colour);
    board.pawn_ranks[colour][cell_file(to)] ^= pawn_rank_bit(to, colour);
  }
  if constexpr (WithKeys) {
    // One mask toggles both squares: the bit at from goes off and the bit at to comes on. This
    // holds only if a captured man's bit has been cleared beforehand.
    const SquareSet crossed = square_bit(from) | square_bit(to);
    board.men[colour] ^= crossed;
    board.kinds[piece_kind6[code]] ^= crossed;
    pst_add(board, code, to);
    pst_sub(board, code, from);
    const std::uint64_t key = man_key(code, from) ^ man_key(code, to);
    board.position_key ^= key;
    if (pawn) board.pawn_hash_key ^= key;
  }
}

// Castling moves the king from its square to g1, c1, g8 or c8 and the rook of
// that right to the square beside it. Either may already stand on its target,
// and the king may land where the rook stood, so both are lifted before
// either is put down. List positions are kept; with_keys also updates the
// square sets, the piece-square sums and the position key (make), without
// them only the placement (unmake).
template <bool WithKeys>
[[gnu::always_inline]] inline void castle_men(Board& board, std::int32_t king_from, std::int32_t king_to,
                                              std::int32_t colour, bool forward) {
  // The right is identified by the king's target in both directions, and moves do not change
  // castle_rook, so unmake finds the same rook home as make did.
  const std::int32_t rook_home = board.castle_rook[castle_bit_of_target(king_to)];
  const std::int32_t rook_beside = castle_rook_target(king_to);
  const std::int32_t king_at = forward ? king_from : king_to, king_dest = forward ? king_to : king_from;
  const std::int32_t rook_at = forward ? rook_home : rook_beside, rook_dest = forward ? rook_beside : rook_home;
  const std::int32_t king = board.squares[king_at], rook = board.squares[rook_at];
  const std::int32_t king_index = board.list_index[king_at], rook_index = board.list_index[rook_at];
  board.squares[king_at] = SQUARE_EMPTY;
  board.squares[rook_at] = SQUARE_EMPTY;
  board.list_index[king_at] = -1;
  board.list_index[rook_at] = -1;
  board.squares[king_dest] = king;
  board.squares[rook_dest] = rook;
  board.list_index[king_dest] = king_index;
  board.list_index[rook_dest] = rook_index;
  board.piece_list[colour][king_index] = king_dest;
  board.piece_list[colour][rook_index] = rook_dest;
  if constexpr (WithKeys) {
    // Both old squares are cleared before both new ones are set, so a square that one man leaves
    // and the other enters ends up occupied.
    board.men[colour] = (board.men[colour] & ~(square_bit(king_at) | square_bit(rook_at))) | square_bit(king_dest) |
                        square_bit(rook_dest);
    // If a man already stands on its target, the two bits cancel and its set stays as it was. The
    // sums and keys below cancel in the same way.
    board.kinds[KIND_KING] ^= square_bit(king_at) ^ square_bit(king_dest);
    board.kinds[KIND_ROOK] ^= square_bit(rook_at) ^ square_bit(rook_dest);
    pst_sub(board, king, king_at);
    pst_add(board, king, king_dest);
    pst_sub(board, rook, rook_at);
    pst_add(board, rook, rook_dest);
    board.position_key ^= man_key(king, king_at) ^ man_key(king, king_dest) ^ man_key(rook, rook_at) ^
                          man_key(rook, rook_dest);
  }
}

// The fields make saves, position_key through pst_endgame, lie in the same
// order in the board and in the undo record: one block copy each way.
constexpr std::size_t STATE_START = offsetof(Board, men);
// The added size takes in pst_endgame itself. history_size lies before the block and key_history
// after it, so neither is saved, and unmake has to lower history_size separately.
constexpr std::size_t STATE_BYTES = offsetof(Board, pst_endgame) + sizeof(std::int32_t) - STATE_START;
constexpr std::size_t UNDO_START = offsetof(UndoRecord, men);
// Equal size and equal relative offsets are what make the raw copy valid. A field added or moved
// in only one of the two structs stops the build here instead of restoring values into the wrong
// fields.
static_assert(offsetof(UndoRecord, pst_endgame) + sizeof(std::int32_t) - UNDO_START == STATE_BYTES);
static_assert(offsetof(Board, position_key) - STATE_START == offsetof(UndoRecord, position_key) - UNDO_START);
static_assert(offsetof(Board, kinds) - STATE_START == offsetof(UndoRecord, kinds) - UNDO_START);
static_assert(offsetof(Board, side_to_move) - STATE_START == offsetof(UndoRecord, side_to_move) - UNDO_START);
static_assert(offsetof(Board, castle_rights) - STATE_START == offsetof(UndoRecord, castle_rights) - UNDO_START);
static_assert(offsetof(Board, ep_target) - STATE_START == offsetof(UndoRecord, ep_target) - UNDO_START);
static_assert(offsetof(Board, halfmove_clock) - STATE_START == offsetof(UndoRecord, halfmove_clock) - UNDO_START);
static_assert(offsetof(Board, last_capture_to) - STATE_START == offsetof(UndoRecord, last_capture_to) - UNDO_START);
static_assert(offsetof(Board, last_mover) - STATE_START == offsetof(UndoRecord, last_mover) - UNDO_START);
static_assert(offsetof(Board, pst_opening) - STATE_START == offsetof(UndoRecord, pst_opening) - UNDO_START);
static_assert(offsetof(Board, pawn_hash_key) - STATE_START == offsetof(UndoRecord, pawn_hash_key) - UNDO_START);
static_assert(offsetof(Board, material_hash_key) - STATE_START ==
              offsetof(UndoRecord, material_hash_key) - UNDO_START);

// Squares, lists, counts, pawn_ranks and material_sum are outside the block, so unmake has to
// rewind them man by man.
void save_state(UndoRecord& undo, const Board& board) {
  std::memcpy(reinterpret_cast<char*>(&undo) + UNDO_START, reinterpret_cast<const char*>(&board) + STATE_START,
              STATE_BYTES);
}

void restore_state(Board& board, const UndoRecord& undo) {
  std::memcpy(reinterpret_cast<char*>(&board) + STATE_START, reinterpret_cast<const char*>(&undo) + UNDO_START,
              STATE_BYTES);
}

// Must run before position_key is changed: the history holds the keys of positions already left,
// not the current one.
void push_key(Board& board) {
  if (board.history_size >= KEY_HISTORY_CAPACITY) board_trim_history(board);
  board.key_history[board.history_size++] = board.position_key;
}

}  // namespace

void board_trim_history(Board& board) {
  if (board.history_size <= HISTORY_KEEP) return;
  // The newest keys move to the front; with 130 entries, 2 to 129 become 0 to 127. Source and
  // target overlap when there are fewer than 256 entries, hence memmove.
  std::memmove(board.key_history, board.key_history + board.history_size - HISTORY_KEEP,
               HISTORY_KEEP * sizeof board.key_history[0]);
  board.history_size = HISTORY_KEEP;
}

// The move is taken as at least pseudo-legal; nothing here tests it or whether the king is left in
// check. Castling and promotion return early, so the state common to all moves is settled before
// them.
void board_make_move(Board& board, Move move, UndoRecord& undo) {
  const std::int32_t from = move_from(move), to = move_to(move);
  const std::int32_t me = board.side_to_move, opp = me ^ 1;
  const std::int32_t code = board.squares[from];

  // Has to come before the first change to any saved field, or unmake would restore a half-made
  // state.
  save_state(undo, board);
  undo.captured = false;

  board.last_mover = code;
  push_key(board);
  board.side_to_move = opp;
  // The same entry is toggled whichever side moves, so two moves in a row cancel it.
  board.position_key ^= random64[KEY_WHITE_TO_MOVE];

  // Most positions have no rights left: nothing to look up then.
  if (board.castle_rights != 0) {
    // Masking with the target as well as the origin also drops the right of a rook captured at
    // home.
    const std::int32_t rights = board.castle_rights & board.castle_keep[from] & board.castle_keep[to];
    // Rights can only disappear, so the XOR is exactly the set lost. With all four (15), a white
    // king move leaves 12 and looks up entry 3.
    board.position_key ^= castle_key[board.castle_rights ^ rights];
    board.castle_rights = rights;
  }

  // The right to capture en passant lasts one ply, so the old target leaves the key before a new
  // one may enter.
  if (board.ep_target != 0) {
    board.position_key ^= en_passant_key(board.ep_target);
    board.ep_target = 0;
  }
  const bool pawn = code & FLAG_PAWN;
  // A difference of 32 is two ranks of 16 cells. The target is set only if an enemy pawn stands
  // beside the arrival square, whether or not its capture would be legal. On the a and h files one
  // neighbour is a border cell, which never matches a pawn.
  if (pawn && (to - from == 32 || to - from == -32) &&
      (board.squares[to - 1] == pawn_code[opp] || board.squares[to + 1] == pawn_code[opp])) {
    // The midpoint is the square jumped over: e2 (88) to e4 (120) gives 104, which is e3.
    board.ep_target = (from + to) / 2;
    board.position_key ^= en_passant_key(board.ep_target);
  }
  // Castling keeps this increment, while a capture sets the clock back to 0 further down.
  board.halfmove_clock = pawn ? 0 : board.halfmove_clock + 1;
  board.last_capture_to = 0;

  // A castling king's destination may hold its own rook: never a capture.
  if (move_is_castle(move)) {
    castle_men<true>(board, from, to, me, true);
    return;
  }

  // Flipping bit 16 steps one rank to the pawn that made the double step: e6 (0x98) gives e5
  // (0x88), and e3 (0x68) gives e4 (0x78).
  const std::int32_t capture_square = move_is_en_passant(move) ? to ^ 16 : to;
  if (board.squares[capture_square] != SQUARE_EMPTY) {
    undo.captured = true;
    undo.capture_square = capture_square;
    undo.capture_piece = board.squares[capture_square];
    // Saved before remove_man, which resets list_index of the square to -1.
    undo.capture_list_index = board.list_index[capture_square];
    const SquareSet taken = square_bit(capture_square);
    board.men[opp] &= ~taken;
    board.kinds[piece_kind6[undo.capture_piece]] &= ~taken;
    // Comes before the mover is placed, so that the target square and its list index are free.
    remove_man(board, capture_square, opp);
    board.last_capture_to = to;
    board.halfmove_clock = 0;
  }

  if (move_is_promotion(move)) {
    // The pawn's list position is lost on removal; unmake needs it to rebuild the pawn list in the
    // same order.
    undo.promo_pawn_index = board.list_index[from];
    board.men[me] ^= square_bit(from) | square_bit(to);
    board.kinds[KIND_PAWN] &= ~square_bit(from);
    remove_man(board, from, me);
    const std::int32_t piece = move_promoted_piece(move);
    board.kinds[piece_kind6[piece]] |= square_bit(to);
    // After the pieces of its kind already present.
    std::int32_t index = board.piece_count[me];
    while (index > 0 && board.squares[board.piece_list[me][index - 1]] < piece) --index;
    // The search steps back over smaller piece codes and stops at an equal or larger one. In a
    // list of king, queen, rook and knight, a new queen gets index 2, and the rook and knight move
    // up one.
    list_insert(board, piece, to, me, index);
    board.squares[to] = piece;
    count_add(board, piece, to, me);
    pst_add(board, piece, to);
    board.position_key ^= man_key(piece, to);
    const std::int32_t index12 = piece_index12[piece];
    // Here count_add has already raised the count, so the new man's index is the count less one: a
    // second queen adds entry k = 1, the same entry remove_man would take out.
    board.material_hash_key ^= random64[key_material_entry(index12, board.kind_count[index12] - 1)];
    board.last_capture_to = to;
    return;
  }

  shift_man<true>(board, from, to, me);
}

// Gives the position_key that board_make_move would produce, without touching the board. It
// repeats the key steps of make for side, rights, en passant and men, so a change to any of those
// there must be made here too. The order of the XORs does not matter.
std::uint64_t board_key_after(const Board& board, Move move) {
  const std::int32_t from = move_from(move), to = move_to(move);
  const std::int32_t code = board.squares[from];
  const std::int32_t opp = board.side_to_move ^ 1;
  std::uint64_t key = board.position_key ^ random64[KEY_WHITE_TO_MOVE];
  if (board.castle_rights != 0)
    key ^= castle_key[board.castle_rights ^ (board.castle_rights & board.castle_keep[from] & board.castle_keep[to])];
  if (board.ep_target != 0) key ^= en_passant_key(board.ep_target);
  if ((code & FLAG_PAWN) && (to - from == 32 || to - from == -32) &&
      (board.squares[to - 1] == pawn_code[opp] || board.squares[to + 1] == pawn_code[opp]))
    key ^= en_passant_key((from + to) / 2);
  if (move_is_castle(move)) {
    const std::int32_t rook_home = board.castle_rook[castle_bit_of_target(to)];
    return key ^ man_key(code, from) ^ man_key(code, to) ^
           man_key(board.squares[rook_home], rook_home) ^
           man_key(board.squares[rook_home], castle_rook_target(to));
  }
  const std::int32_t capture_square = move_is_en_passant(move) ? to ^ 16 : to;
  if (board.squares[capture_square] != SQUARE_EMPTY) key ^= man_key(board.squares[capture_square], capture_square);
  // For a promotion the pawn's key leaves at the origin and the new piece's key enters at the
  // target; otherwise the same man does both.
  return key ^ man_key(code, from) ^ man_key(move_is_promotion(move) ? move_promoted_piece(move) : code, to);
}

namespace {

// Unmake is built once per colour of the mover, so the lists and counts it
// restores sit at fixed places in the board.
template <std::int32_t Me>
void unmake_move_of(Board& board, Move move, const UndoRecord& undo) {
  const std::int32_t from = move_from(move), to = move_to(move);
  constexpr std::int32_t me = Me;

  if (move_is_castle(move)) {
    castle_men<false>(board, from, to, me, false);
  } else if (move_is_promotion(move)) {
    // The record does not hold the promoted piece, so it is read from the target square before
    // that is emptied.
    const std::int32_t piece = board.squares[to];
    list_remove(board, piece, to, me);
    count_remove(board, piece, to, me);
    board.squares[to] = SQUARE_EMPTY;
    const std::int32_t pawn = pawn_code[me];
    board.squares[from] = pawn;
    list_insert(board, pawn, from, me, undo.promo_pawn_index);
    count_add(board, pawn, from, me);
  } else {
    shift_man<false>(board, to, from, me);
  }
  // Comes after the mover has gone back, because the captured man usually returns to the square
  // the mover has just left. The capture fields are meaningful only when this flag is set.
  if (undo.captured) {
    const std::int32_t piece = undo.capture_piece;
    board.squares[undo.capture_square] = piece;
    list_insert(board, piece, undo.capture_square, me ^ 1, undo.capture_list_index);
    count_add(board, piece, undo.capture_square, me ^ 1);
  }

  // Brings back sets, keys, sums, side, rights, en passant target and clock in one copy, which is
  // why the steps above skip them.
  restore_state(board, undo);
  --board.history_size;
}

}  // namespace

void board_unmake_move(Board& board, Move move, const UndoRecord& undo) {
  // The mover's colour comes from the record, because board.side_to_move is the opponent's until
  // the state is restored.
  if (undo.side_to_move == WHITE)
    unmake_move_of<WHITE>(board, move, undo);
  else
    unmake_move_of<BLACK>(board, move, undo);
}

// A pass moves no man and costs no castling right, so only these six fields are saved. The rest of
// the record is left unset, so it suits board_unmake_null but not board_unmake_move.
void board_make_null(Board& board, UndoRecord& undo) {
  undo.side_to_move = board.side_to_move;
  undo.ep_target = board.ep_target;
  undo.halfmove_clock = board.halfmove_clock;
  undo.last_capture_to = board.last_capture_to;
  undo.last_mover = board.last_mover;
  undo.position_key = board.position_key;
  push_key(board);
  board.position_key ^= random64[KEY_WHITE_TO_MOVE];
  board.side_to_move ^= 1;
  if (board.ep_target != 0) {
    board.position_key ^= en_passant_key(board.ep_target);
    board.ep_target = 0;
  }
  // With the clock at 0, the repetition search cannot reach back across the pass.
  board.halfmove_clock = 0;
  board.last_capture_to = 0;
  board.last_mover = 0;
}

void board_unmake_null(Board& board, const UndoRecord& undo) {
  board.side_to_move = undo.side_to_move;
  board.ep_target = undo.ep_target;
  board.halfmove_clock = undo.halfmove_clock;
  board.last_capture_to = undo.last_capture_to;
  board.last_mover = undo.last_mover;
  board.position_key = undo.position_key;
  --board.history_size;
}

// A single earlier occurrence of the position counts as a draw here, not two.
bool board_draw_by_rule(const Board& board) {
  const std::int32_t clock = board.halfmove_clock;
  if (clock > 100) return true;
  // At exactly 100 plies a mate on the board takes precedence over the draw; beyond that no mate
  // test is made.
  if (clock == 100) return !board_side_mated(board);
  // Each side needs a move out and a move back, so a position cannot recur in under four plies.
  if (clock < 4) return false;
  // Same side to move, at least four plies back, within the reversible run
  // and within the recorded history.
  const std::int32_t reach = clock < board.history_size ? clock : board.history_size;
  // Entry history_size - 1 is the position one ply ago, so steps of two keep the same side to
  // move. With a clock of 7 and enough history, the positions 4 and 6 plies back are compared.
  for (std::int32_t i = 4; i <= reach; i += 2)
    if (board.key_history[board.history_size - i] == board.position_key) return true;
  return false;
}
