// Fuzz target: the opening book reader on arbitrary files.
//
// The input is written to a file that the book then opens; three positions
// are looked up. No file may end the process: the reader only reads whole
// entries. Every move the book gives must be legal in its position.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "book/book.h"
#include "fatal_trap.h"
#include "base/options.h"
#include "base/random.h"

namespace {

// The start position and two openings from it; the seed books hold entries
// under their keys.
constexpr const char* POSITIONS[3] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
};

std::string book_path;
Board boards[3];

bool is_legal(Board& board, Move move) {
  static MoveList legal;
  gen_all_legal(legal, board);
  for (std::int32_t i = 0; i < legal.size; ++i)
    if (legal.moves[i] == move) return true;
  return false;
}

void probe(Board& board, std::int32_t expected_entries) {
  // The lookup is only made in a book that has entries (book_pick_move checks).
  const std::int32_t first = expected_entries == 0 ? 0 : book_find_first(board.position_key);
  if (expected_entries == 0) {
    random_seed(1);
    if (book_pick_move(board) != NO_MOVE) fuzz_fail("an empty book gives a move");
    return;
  }
  if (first < 0 || first > expected_entries)
    fuzz_fail("book_find_first gave %d of %d", first, expected_entries);
  if (first < expected_entries) {
    BookEntry entry;
    read_entry(entry, first);
    if (entry.key != board.position_key) fuzz_fail("book_find_first gave an entry of another key");
    for (std::int32_t n = first; n < expected_entries; ++n) {
      read_entry(entry, n);
      if (entry.key != board.position_key) break;
      const Move move = book_move_in_position(board, entry.move);
      if (move != NO_MOVE && !is_legal(board, move))
        fuzz_fail("book move %04x stands for the illegal %s", entry.move, move_text(move).c_str());
    }
  }
  random_seed(1);
  const Move pick = book_pick_move(board);
  if (pick != NO_MOVE && !is_legal(board, pick))
    fuzz_fail("the book picks the illegal %s", move_text(pick).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  option_table_init();
  tables_init();
  book_reset();
  char name[] = "/tmp/vorn-fuzz-book-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) fuzz_fail("cannot create the book file");
  close(fd);
  book_path = name;
  for (int i = 0; i < 3; ++i) board_from_fen(boards[i], POSITIONS[i]);
  std::atexit([] { unlink(book_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(book_path.c_str(), "wb");
  if (!file) fuzz_fail("cannot write the book file");
  if (size > 0 && std::fwrite(data, 1, size, file) != size) fuzz_fail("short write of the book file");
  std::fclose(file);

  const auto fatal = run_trapping_fatal([&] {
    book_open(book_path.c_str());
    if (!book_is_open()) fuzz_fail("the book file did not open");
    const auto entries = static_cast<std::int32_t>(size / 16);
    if (book_entry_count() != entries)
      fuzz_fail("%d entries counted in %zu bytes", book_entry_count(), size);
    for (Board& board : boards) probe(board, entries);
    book_close();
  });
  if (fatal) fuzz_fail("a readable book file ended the process: %s", fatal->c_str());
  return 0;
}
