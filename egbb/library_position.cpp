/*
 * Turns the arguments of a probe into a checked TableMen and, separately, into a packed key. The
 * key tests just the ranges its bit fields need, so an impossible position can still have one. The
 * entry point looks the key up first, but it stores an answer only after library_position has
 * accepted the men.
 */
#include "library_position.h"

namespace {

constexpr bool on_board(int square) { return square >= 0 && square < 64; }

// The engine's codes count from the queen; the tables name their kinds so too.
constexpr std::array<TableKind, 5> KIND_OF_CODE = {TB_QUEEN, TB_ROOK, TB_BISHOP, TB_KNIGHT, TB_PAWN};

}  // namespace

std::optional<TableMen> library_position(int side, int white_king, int black_king,
                                         const std::array<int, 3>& codes,
                                         const std::array<int, 3>& squares) {
  if (side != 0 && side != 1) return std::nullopt;
  if (!on_board(white_king) || !on_board(black_king) || white_king == black_king) return std::nullopt;
  TableMen men;
  men.side = side;
  auto add = [&](int colour, int kind, int square) {
    men.square[men.count] = static_cast<std::uint8_t>(square);
    men.colour[men.count] = static_cast<std::uint8_t>(colour);
    men.kind[men.count] = static_cast<std::uint8_t>(kind);
    ++men.count;
  };
  add(0, TB_KING, white_king);
  add(1, TB_KING, black_king);
  SquareSet taken = square_bit(white_king) | square_bit(black_king);
  for (int i = 0; i < 3; ++i) {
    const int code = codes[i];
    if (code == 0) continue;
    const bool white = code >= 2 && code <= 6;
    const bool black = code >= 8 && code <= 12;
    if (!white && !black) return std::nullopt;
    const int square = squares[i];
    if (!on_board(square) || (taken & square_bit(square))) return std::nullopt;
    taken |= square_bit(square);
    // Both colours map onto one table: a white rook, 3 - 2, and a black rook, 9 - 8, each give
    // entry 1.
    const int kind = KIND_OF_CODE[static_cast<std::size_t>(code - (white ? 2 : 8))];
    if (kind == TB_PAWN && (square < 8 || square >= 56)) return std::nullopt;
    add(white ? 0 : 1, kind, square);
  }
  // The check test reads the finished list of men, so it has to follow the loop.
  if ((KING_ATTACKS[white_king] & square_bit(black_king)) || side_not_to_move_in_check(men))
    return std::nullopt;
  return men;
}

std::uint64_t question_key(int side, int white_king, int black_king, const std::array<int, 3>& codes,
                           const std::array<int, 3>& squares) {
  if ((side != 0 && side != 1) || !on_board(white_king) || !on_board(black_king)) return NO_QUESTION_KEY;
  // The side takes bit 0, the white king bits 1 to 6, the black king bits 7 to 12, and each slot
  // ten more from bit 13 on.
  std::uint64_t key = static_cast<std::uint64_t>(side) | static_cast<std::uint64_t>(white_king) << 1 |
                      static_cast<std::uint64_t>(black_king) << 7;
  for (std::size_t i = 0; i < 3; ++i) {
    const int code = codes[i];
    if (code < 0 || code > 15) return NO_QUESTION_KEY;
    if (code == 0) continue;
    if (!on_board(squares[i])) return NO_QUESTION_KEY;
    // Four bits of code lie under six of square: code 9 on square 63 is 9 + 1008 = 1017, shifted
    // by 13, 23 or 33. The slot is part of the key, so the same men in another order get another
    // key.
    key |= static_cast<std::uint64_t>(code | squares[i] << 4) << (13 + 10 * i);
  }
  return key;
}
