/*
 * Converts between FEN text and the men of a table position, with squares numbered 8 * rank +
 * file, so a1 is 0 and h8 is 63. Reading fills the men while it walks the board from the eighth
 * rank down, then sets the side to move, which the check and en-passant tests after it depend on.
 * A refused text can therefore leave the men partly filled. The move counters are not read, and
 * writing puts fixed ones.
 */
#include "tablebase/fen.h"

#include <cctype>
#include <sstream>

namespace {

// A letter's place here is the kind number stored in the men, so the order must agree with TB_PAWN
// and TB_KING.
constexpr const char LETTERS[] = "QRBNPK";

int kind_of_letter(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int kind = 0; kind < 6; ++kind)
    if (LETTERS[kind] == upper) return kind;
  return -1;
}

}  // namespace

bool men_from_fen(const std::string& fen, TableMen& men, std::string& error) {
  std::istringstream in(fen);
  std::string board, side = "w", castling = "-", passant = "-";
  in >> board >> side >> castling >> passant;
  men = TableMen{};
  int rank = 7, file = 0;
  int kings[2] = {0, 0};
  for (char c : board) {
    if (c == '/') {
      // A rank must be full before the next begins, and a slash on the last rank would take the
      // rank below 0.
      if (file != 8 || rank == 0) {
        error = "bad FEN board";
        return false;
      }
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const int kind = kind_of_letter(c);
      if (kind < 0 || file > 7) {
        error = "bad FEN board";
        return false;
      }
      // Tested before the slot is written, since men.count is the index used below.
      if (men.count == TB_MAX_MEN) {
        error = "more than five men";
        return false;
      }
      const int colour = std::isupper(static_cast<unsigned char>(c)) ? 0 : 1;
      if (kind == TB_KING) ++kings[colour];
      if (kind == TB_PAWN && (rank == 0 || rank == 7)) {
        error = "a pawn on the first or last rank";
        return false;
      }
      men.square[men.count] = static_cast<std::uint8_t>(8 * rank + file);
      men.colour[men.count] = static_cast<std::uint8_t>(colour);
      men.kind[men.count] = static_cast<std::uint8_t>(kind);
      ++men.count;
      ++file;
    }
    // A digit can overshoot: "p8" brings the file to 9.
    if (file > 8) {
      error = "bad FEN board";
      return false;
    }
  }
  // Also refuses an empty text, which leaves rank 7 and file 0.
  if (rank != 0 || file != 8) {
    error = "bad FEN board";
    return false;
  }
  if (kings[0] != 1 || kings[1] != 1) {
    error = "each side needs one king";
    return false;
  }
  if (side != "w" && side != "b") {
    error = "bad side to move";
    return false;
  }
  men.side = side == "w" ? 0 : 1;
  if (castling != "-") {
    error = "the tables hold no castling rights";
    return false;
  }
  if (side_not_to_move_in_check(men)) {
    error = "the side not to move is in check";
    return false;
  }
  if (passant != "-") {
    const bool valid = passant.size() == 2 && passant[0] >= 'a' && passant[0] <= 'h' &&
                       passant[1] == (men.side == 0 ? '6' : '3');
    if (!valid) {
      error = "bad en-passant square";
      return false;
    }
    // The field names the square passed over: for "e6" with White to move this is 44, and the pawn
    // stands on 36 (e5).
    const int behind = 8 * (passant[1] - '1') + (passant[0] - 'a');
    const int pawn = behind + (men.side == 0 ? -8 : 8);
    TableMoveList captures;
    generate_en_passant(men, pawn, captures);
    if (captures.count > 0) {
      error = "an en-passant capture is possible, and the tables hold no such right";
      return false;
    }
  }
  return true;
}

std::string men_to_fen(const TableMen& men) {
  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int found = -1;
      for (int slot = 0; slot < men.count; ++slot)
        if (men.square[slot] == 8 * rank + file && men.kind[slot] != TB_REMOVED) found = slot;
      if (found < 0) {
        ++empty;
        continue;
      }
      // The run of empty squares goes out before the man that ends it.
      if (empty) text += static_cast<char>('0' + empty);
      empty = 0;
      const char letter = LETTERS[men.kind[found]];
      text += men.colour[found] == 0 ? letter : static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    if (empty) text += static_cast<char>('0' + empty);
    if (rank > 0) text += '/';
  }
  text += men.side == 0 ? " w - - 0 1" : " b - - 0 1";
  return text;
}
