#include <cinttypes>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"
#include "book/book.h"
#include "tool/subcommands.h"

namespace {

// The book's own spelling of a move: squares, and the promotion letter from
// bits 12-14 (1 knight, 2 bishop, 3 rook, 4 queen).
std::string book_move_text(std::uint16_t move) {
  std::string text;
  for (const std::int32_t index : {(move >> 6) & 63, move & 63}) {
    text += static_cast<char>('a' + (index & 7));
    text += static_cast<char>('1' + (index >> 3));
  }
  const int promotion = (move >> 12) & 7;
  if (promotion >= 1 && promotion <= 4) text += "nbrq"[promotion - 1];
  return text;
}

}  // namespace

// vorn-tool book FILE [FEN]: the position key, then each book entry of the
// position in file order with its move, weight and share of the total weight.
// Moves legal in the position print as the engine plays them (castling e1g1);
// others in the book's spelling, marked.
int tool_book(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vorn-tool book FILE [FEN]\n");
    return 2;
  }
  std::string fen = START_POSITION_FEN;
  if (argc > 1) {
    fen = argv[1];
    for (int i = 2; i < argc; ++i) fen += std::string(" ") + argv[i];
  }
  tables_init();
  Board board;
  board_from_fen(board, fen.c_str());

  book_reset();
  book_open(argv[0]);
  if (!book_is_open()) {
    std::fprintf(stderr, "vorn-tool book: cannot open \"%s\"\n", argv[0]);
    return 1;
  }
  std::printf("key %016" PRIx64 "\n", board.position_key);

  const std::int32_t first = book_entry_count() > 0 ? book_find_first(board.position_key) : 0;
  BookEntry entry;
  std::uint64_t total = 0;
  std::int32_t end = first;
  for (; end < book_entry_count(); ++end) {
    read_entry(entry, end);
    if (entry.key != board.position_key) break;
    total += entry.weight;
  }
  for (std::int32_t n = first; n < end; ++n) {
    read_entry(entry, n);
    const double share = total > 0 ? 100.0 * entry.weight / static_cast<double>(total) : 0.0;
    const Move move = book_move_in_position(board, entry.move);
    char text[8];
    if (move != NO_MOVE) {
      move_to_text(move, text, sizeof text);
      std::printf("%s weight %u share %.2f%%\n", text, static_cast<unsigned>(entry.weight), share);
    } else {
      std::printf("%s weight %u share %.2f%% (not legal here)\n", book_move_text(entry.move).c_str(),
                  static_cast<unsigned>(entry.weight), share);
    }
  }
  book_close();
  return 0;
}
