#pragma once

// The PolyGlot opening book. The file stays on disk: entries are read one at
// a time by seeking, and a position's entries are found by binary search.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/move.h"

struct Board;

// One 16-byte book entry as it is stored (big-endian on disk).
struct BookEntry {
  std::uint64_t key;         // the PolyGlot position key
  std::uint16_t move;        // to 0-5, from 6-11, promotion piece 12-14
  std::uint16_t weight;
  std::uint16_t learn_high;  // read, not used
  std::uint16_t learn_low;   // read, not used
};

// No book file open, zero entries.
void book_reset();

// Closes the open book; opens "BookFile" again when "OwnBook" is on.
void book_reload();

// Opens the named file and counts its entries; a file that cannot be opened
// leaves the book closed, silently.
void book_open(const char* file_name);
void book_close();

bool book_is_open();
std::int32_t book_entry_count();

// One line on the book in use: its file and number of entries, or why there
// is none ("OwnBook" off, the file not found or unreadable).
void book_describe(char* text, std::size_t size);

// Reads byte_count (1 to 8) bytes, most significant first.
std::uint64_t read_integer(std::FILE* file, int byte_count);

// Reads entry number n of the open book.
void read_entry(BookEntry& entry, std::int32_t n);

// The first entry holding key, or book_entry_count() when there is none.
std::int32_t book_find_first(std::uint64_t key);

// A uniform draw from 0 to n - 1 (n >= 1).
std::int64_t random_below(std::int64_t n);

// The legal move of the board that a book move stands for, or NO_MOVE. The
// book writes castling as the king taking its own rook (e1h1) and carries the
// promotion piece in bits 12-14 (1 knight ... 4 queen).
Move book_move_in_position(const Board& board, std::uint16_t book_move);

// A legal move of the board drawn from the book by weight, or NO_MOVE.
Move book_pick_move(const Board& board);
