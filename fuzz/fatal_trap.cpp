/*
 * Turns the engine's fatal exits into exceptions and compares boards for the fuzz targets. The
 * wrapped fatal_error throws a FatalExit, run_trapping_fatal hands its message back, and
 * is_fen_rejection tells whether the FEN may have caused it. check_board_consistent holds a
 * board's derived fields against a rebuild, while board_difference compares two boards directly,
 * as before and after a move is made and taken back. A failed consistency check goes to fuzz_fail,
 * which prints and aborts; board_difference returns a field name for the caller to report.
 */
#include "fatal_trap.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The linker sends every call of fatal_error from the engine libraries here
// (-Wl,--wrap with the mangled name of fatal_error(const char*, ...)).
extern "C" [[noreturn]] void __wrap__Z11fatal_errorPKcz(const char* format, ...) {
  // vsnprintf cuts a longer message to 1023 characters and a terminator. FatalExit copies the text
  // into a string, so it outlives this buffer when the throw unwinds the stack.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  throw FatalExit{buffer};
}

// Adds the newline itself, then aborts, so code after a call may rely on the condition that was
// checked.
void fuzz_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

bool is_fen_rejection(const std::string& message, const char* fen) {
  if (message == "board_init_list(): illegal position\n") return true;
  int pos = -1;
  int consumed = 0;
  // %n is not counted in sscanf's result, so a match gives 1. When the text after the number
  // differs, consumed stays 0 and the length test below fails. For the three-character text "8/8",
  // pos 0 to 3 pass and 4 is refused.
  if (std::sscanf(message.c_str(), "board_from_fen(): bad FEN (pos=%d)\n%n", &pos, &consumed) != 1)
    return false;
  // The reported character lies inside the text or is its terminator.
  return static_cast<std::size_t>(consumed) == message.size() && pos >= 0 &&
         static_cast<std::size_t>(pos) <= std::strlen(fen);
}

namespace {

// Reads up to the zero that ends the list. Sorting makes two lists with the same cells in a
// different order compare equal.
std::string sorted_list(const std::int32_t* list) {
  std::string cells;
  for (; *list; ++list) cells.push_back(static_cast<char>(*list));
  std::sort(cells.begin(), cells.end());
  return cells;
}

}  // namespace

void check_board_consistent(const Board& board, const char* context) {
  // Being static, it can be used in the lambda below without a capture. The copy hands
  // board_init_list the position while the caller's board stays untouched.
  static Board rebuilt;
  rebuilt = board;
  if (auto fatal = run_trapping_fatal([] { board_init_list(rebuilt); }))
    fuzz_fail("%s: a reached position fails the set-up check: %s", context, fatal->c_str());
  auto same = [&](bool equal, const char* field) {
    if (!equal) fuzz_fail("%s: %s differs from a rebuild of the position", context, field);
  };
  same(board.position_key == rebuilt.position_key, "position_key");
  same(board.pawn_hash_key == rebuilt.pawn_hash_key, "pawn_hash_key");
  same(board.material_hash_key == rebuilt.material_hash_key, "material_hash_key");
  same(std::memcmp(board.material_sum, rebuilt.material_sum, sizeof board.material_sum) == 0,
       "material_sum");
  same(board.pst_opening == rebuilt.pst_opening && board.pst_endgame == rebuilt.pst_endgame,
       "piece-square sums");
  same(board.total_count == rebuilt.total_count, "total_count");
  same(std::memcmp(board.kind_count, rebuilt.kind_count, sizeof board.kind_count) == 0, "kind_count");
  same(std::memcmp(board.piece_count, rebuilt.piece_count, sizeof board.piece_count) == 0,
       "piece_count");
  same(std::memcmp(board.pawn_count, rebuilt.pawn_count, sizeof board.pawn_count) == 0, "pawn_count");
  same(std::memcmp(board.pawn_ranks, rebuilt.pawn_ranks, sizeof board.pawn_ranks) == 0, "pawn_ranks");
  // The counts were found equal to the rebuild above, so they can bound the loops over the lists
  // here.
  for (int colour = 0; colour < 2; ++colour) {
    // Checked apart from the contents, because sorting loses which cell came first.
    same(board.piece_list[colour][0] == rebuilt.piece_list[colour][0], "king first in piece_list");
    same(sorted_list(board.piece_list[colour]) == sorted_list(rebuilt.piece_list[colour]),
         "piece_list contents");
    same(sorted_list(board.pawn_list[colour]) == sorted_list(rebuilt.pawn_list[colour]),
         "pawn_list contents");
    // The index is held against the board's own list, not the rebuilt one, whose order may differ:
    // the cell in slot 3 must have list_index 3.
    for (int i = 0; i < board.piece_count[colour]; ++i)
      same(board.list_index[board.piece_list[colour][i]] == i, "list_index of a piece");
    for (int i = 0; i < board.pawn_count[colour]; ++i)
      same(board.list_index[board.pawn_list[colour][i]] == i, "list_index of a pawn");
  }
  same(board.history_size >= 0 && board.history_size <= KEY_HISTORY_CAPACITY, "history_size");
}

const char* board_difference(const Board& a, const Board& b) {
  // Arrays bind by reference without decaying to pointers, so sizeof x covers the whole array.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  if (!same(a.squares, b.squares)) return "squares";
  if (!same(a.list_index, b.list_index)) return "list_index";
  for (int colour = 0; colour < 2; ++colour) {
    // Slots past a list's terminator hold no meaning.
    if (a.piece_count[colour] != b.piece_count[colour] || a.pawn_count[colour] != b.pawn_count[colour])
      return "list lengths";
    // One more than the count takes in the terminator: 15 pieces compare 16 entries, 64 bytes. The
    // lengths are already known to agree, so a's count serves both boards. Order matters here,
    // unlike in check_board_consistent.
    const auto pieces = sizeof(std::int32_t) * static_cast<std::size_t>(a.piece_count[colour] + 1);
    const auto pawns = sizeof(std::int32_t) * static_cast<std::size_t>(a.pawn_count[colour] + 1);
    if (std::memcmp(a.piece_list[colour], b.piece_list[colour], pieces) != 0) return "piece_list";
    if (std::memcmp(a.pawn_list[colour], b.pawn_list[colour], pawns) != 0) return "pawn_list";
  }
  if (!same(a.material_sum, b.material_sum)) return "material_sum";
  if (a.total_count != b.total_count || !same(a.kind_count, b.kind_count)) return "counts";
  if (!same(a.pawn_ranks, b.pawn_ranks)) return "pawn_ranks";
  if (a.side_to_move != b.side_to_move || a.castle_rights != b.castle_rights ||
      a.ep_target != b.ep_target || a.halfmove_clock != b.halfmove_clock)
    return "side, rights, en passant or clock";
  if (a.chess960 != b.chess960 || !same(a.castle_rook, b.castle_rook) || !same(a.castle_keep, b.castle_keep))
    return "castling data";
  if (a.last_capture_to != b.last_capture_to || a.last_mover != b.last_mover) return "last move";
  if (a.pst_opening != b.pst_opening || a.pst_endgame != b.pst_endgame) return "piece-square sums";
  if (a.position_key != b.position_key || a.pawn_hash_key != b.pawn_hash_key ||
      a.material_hash_key != b.material_hash_key)
    return "keys";
  if (a.history_size != b.history_size) return "history_size";
  // The sizes must be compared first, since a's size sets how many entries are read from both
  // boards.
  if (std::memcmp(a.key_history, b.key_history,
                  sizeof(std::uint64_t) * static_cast<std::size_t>(a.history_size)) != 0)
    return "key_history";
  return nullptr;
}

std::string move_text(Move move) {
  char text[8];
  move_to_text(move, text, sizeof text);
  return text;
}
