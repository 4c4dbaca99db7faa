#include "book/book.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/movegen.h"
#include "base/io.h"
#include "base/options.h"
#include "base/random.h"

namespace {

constexpr long ENTRY_BYTES = 16;

std::FILE* book_file = nullptr;
std::int32_t entry_count = 0;
int open_error = 0;  // errno of the last open that failed, 0 after a success

// The book's encoding of an engine move: castling as the king's step onto
// its own rook (e1g1 is e1h1, e1c1 is e1a1), the promotion piece as 1 knight,
// 2 bishop, 3 rook, 4 queen in bits 12-14, everything else the two squares.
std::uint16_t polyglot_spelling(Move move) {
  const std::uint16_t squares = move & 0xFFF;
  if (move_is_castle(move)) {
    const bool king_side = (move_to_index(move) & 7) == 6;
    return static_cast<std::uint16_t>((squares & ~7) | (king_side ? 7 : 0));
  }
  if (move_is_promotion(move))
    return static_cast<std::uint16_t>(squares | (move_promotion(move) + 1) << 12);
  return squares;
}

}  // namespace

void book_reset() {
  book_file = nullptr;
  entry_count = 0;
  open_error = 0;
}

void book_open(const char* file_name) {
  if (book_file) book_close();
  entry_count = 0;
  // A folder opens as a stream on Linux but can never be read: it is no book.
  std::error_code error;
  if (std::filesystem::is_directory(file_name, error)) {
    open_error = EISDIR;
    return;
  }
  book_file = std::fopen(file_name, "rb");
  if (!book_file) {
    open_error = errno;
    return;
  }
  open_error = 0;
  if (std::fseek(book_file, 0, SEEK_END) != 0)
    fatal_error("book_open(): fseek(): %s\n", std::strerror(errno));
  const long size = std::ftell(book_file);
  if (size < 0) fatal_error("book_open(): ftell(): %s\n", std::strerror(errno));
  // A trailing partial entry is never read.
  const long count = size / ENTRY_BYTES;
  entry_count = count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

void book_close() {
  std::FILE* file = book_file;
  book_file = nullptr;
  if (std::fclose(file) != 0) fatal_error("book_close(): fclose(): %s\n", std::strerror(errno));
}

void book_reload() {
  if (book_file) book_close();
  book_file = nullptr;
  if (option_bool("OwnBook")) book_open(option_text("BookFile"));
}

bool book_is_open() { return book_file != nullptr; }

void book_describe(char* text, std::size_t size) {
  const char* name = option_text("BookFile");
  if (!option_bool("OwnBook")) {
    std::snprintf(text, size, "no book: OwnBook is off");
  } else if (book_file) {
    std::snprintf(text, size, "book %s: %d %s", name, entry_count, entry_count == 1 ? "entry" : "entries");
  } else if (open_error == ENOENT) {
    std::snprintf(text, size, "no book: %s not found", name);
  } else {
    std::snprintf(text, size, "no book: %s cannot be read (%s)", name, std::strerror(open_error));
  }
}

std::int32_t book_entry_count() { return entry_count; }

std::uint64_t read_integer(std::FILE* file, int byte_count) {
  std::uint64_t value = 0;
  for (int i = 0; i < byte_count; ++i) {
    const int byte = std::fgetc(file);
    if (byte == EOF) {
      if (std::feof(file)) fatal_error("read_integer(): fgetc(): EOF reached\n");
      fatal_error("read_integer(): fgetc(): %s\n", std::strerror(errno));
    }
    value = value << 8 | static_cast<std::uint64_t>(byte);
  }
  return value;
}

void read_entry(BookEntry& entry, std::int32_t n) {
  if (std::fseek(book_file, static_cast<long>(n) * ENTRY_BYTES, SEEK_SET) != 0)
    fatal_error("read_entry(): fseek(): %s\n", std::strerror(errno));
  entry.key = read_integer(book_file, 8);
  entry.move = static_cast<std::uint16_t>(read_integer(book_file, 2));
  entry.weight = static_cast<std::uint16_t>(read_integer(book_file, 2));
  entry.learn_high = static_cast<std::uint16_t>(read_integer(book_file, 2));
  entry.learn_low = static_cast<std::uint16_t>(read_integer(book_file, 2));
}

std::int32_t book_find_first(std::uint64_t key) {
  // Lower bound: the first entry whose key is not below the searched key.
  std::int32_t left = 0;
  std::int32_t right = entry_count - 1;
  BookEntry entry;
  while (left < right) {
    const std::int32_t mid = left + (right - left) / 2;
    read_entry(entry, mid);
    if (key <= entry.key)
      right = mid;
    else
      left = mid + 1;
  }
  read_entry(entry, left);
  return entry.key == key ? left : entry_count;
}

std::int64_t random_below(std::int64_t n) {
  // Fifteen random bits: the top ones of the engine's own 31-bit generator,
  // so that a seed draws the same book moves on every system.
  const int r = static_cast<int>(random_next() >> 16);
  return static_cast<std::int64_t>(r * (1.0 / 32768.0) * static_cast<double>(n));
}

Move book_move_in_position(const Board& board, std::uint16_t book_move) {
  // Compare each legal move in the book's own spelling, so that only a real
  // castling (king on its home square, right and path intact) answers e1h1,
  // and a promotion answers only with its own piece.
  Board position = board;
  MoveList legal;
  gen_all_legal(legal, position);
  for (std::int32_t i = 0; i < legal.size; ++i)
    if (polyglot_spelling(legal.moves[i]) == book_move) return legal.moves[i];
  return NO_MOVE;
}

Move book_pick_move(const Board& board) {
  if (!book_file || entry_count <= 0) return NO_MOVE;
  const std::int32_t first = book_find_first(board.position_key);
  if (first >= entry_count) return NO_MOVE;

  // One pass over the position's entries: each replaces the choice with
  // probability weight / (total so far), so each is kept with weight / total.
  std::uint16_t chosen = 0;
  // 64 bits: a position may have more entries than 16-bit weights can add
  // up to in 32 bits.
  std::int64_t total = 0;
  BookEntry entry;
  for (std::int32_t n = first; n < entry_count; ++n) {
    read_entry(entry, n);
    if (entry.key != board.position_key) break;
    total += entry.weight;
    if (random_below(total) < entry.weight) chosen = entry.move;
  }
  if (chosen == 0) return NO_MOVE;
  return book_move_in_position(board, chosen);
}
