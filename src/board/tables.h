#pragma once

#include <array>
#include <cstdint>

// Squares, piece codes and the read-only lookup tables every inner loop uses.
//
// The board is a 16 x 16 mailbox: cell s has file coordinate s & 15 and rank
// coordinate s >> 4; the real squares have both coordinates in 4..11
// (a1 = 0x44, h1 = 0x4B, a8 = 0xB4, h8 = 0xBB). Every other cell holds
// SQUARE_OFF, so knight and king steps never leave the array and every slide
// stops inside it. A square index 0..63 is 8 * rank + file (a1 = 0, h8 = 63).

// Piece-code flag bits.
inline constexpr std::int32_t FLAG_WHITE = 1;
inline constexpr std::int32_t FLAG_BLACK = 2;
inline constexpr std::int32_t FLAG_WHITE_PAWN = 4;
inline constexpr std::int32_t FLAG_BLACK_PAWN = 8;
inline constexpr std::int32_t FLAG_PAWN = FLAG_WHITE_PAWN | FLAG_BLACK_PAWN;
inline constexpr std::int32_t FLAG_KNIGHT = 16;
inline constexpr std::int32_t FLAG_DIAGONAL = 32;
inline constexpr std::int32_t FLAG_ORTHOGONAL = 64;
inline constexpr std::int32_t FLAG_SLIDER = FLAG_DIAGONAL | FLAG_ORTHOGONAL;
inline constexpr std::int32_t FLAG_KING = 128;

// Cell contents. SQUARE_OFF carries no colour bit, so a colour test fails on it.
inline constexpr std::int32_t SQUARE_EMPTY = 0;
inline constexpr std::int32_t SQUARE_OFF = 16;

// The twelve men.
inline constexpr std::int32_t WHITE_PAWN = 5;
inline constexpr std::int32_t BLACK_PAWN = 10;
inline constexpr std::int32_t WHITE_KNIGHT = 17;
inline constexpr std::int32_t BLACK_KNIGHT = 18;
inline constexpr std::int32_t WHITE_BISHOP = 33;
inline constexpr std::int32_t BLACK_BISHOP = 34;
inline constexpr std::int32_t WHITE_ROOK = 65;
inline constexpr std::int32_t BLACK_ROOK = 66;
inline constexpr std::int32_t WHITE_QUEEN = 97;
inline constexpr std::int32_t BLACK_QUEEN = 98;
inline constexpr std::int32_t WHITE_KING = 129;
inline constexpr std::int32_t BLACK_KING = 130;

// Colour index: white 0, black 1. The colour bit of a colour is its index + 1.
inline constexpr std::int32_t WHITE = 0;
inline constexpr std::int32_t BLACK = 1;
constexpr std::int32_t colour_bit(std::int32_t colour) { return colour + 1; }
constexpr std::int32_t piece_colour(std::int32_t code) { return (code & 3) - 1; }

// Values of piece_index12 and piece_kind6.
inline constexpr std::int32_t KIND_PAWN = 0;
inline constexpr std::int32_t KIND_KNIGHT = 1;
inline constexpr std::int32_t KIND_BISHOP = 2;
inline constexpr std::int32_t KIND_ROOK = 3;
inline constexpr std::int32_t KIND_QUEEN = 4;
inline constexpr std::int32_t KIND_KING = 5;

// FEN letters in piece_index12 order, and the codes in the same order.
inline constexpr const char PIECE_LETTERS[] = "PpNnBbRrQqKk";
inline constexpr std::array<std::int32_t, 12> PIECE_CODES = {
    WHITE_PAWN, BLACK_PAWN, WHITE_KNIGHT, BLACK_KNIGHT, WHITE_BISHOP, BLACK_BISHOP,
    WHITE_ROOK, BLACK_ROOK, WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};

// Cells of the squares the rules name.
inline constexpr std::int32_t SQ_A1 = 0x44, SQ_B1 = 0x45, SQ_C1 = 0x46, SQ_D1 = 0x47;
inline constexpr std::int32_t SQ_E1 = 0x48, SQ_F1 = 0x49, SQ_G1 = 0x4A, SQ_H1 = 0x4B;
inline constexpr std::int32_t SQ_A8 = 0xB4, SQ_B8 = 0xB5, SQ_C8 = 0xB6, SQ_D8 = 0xB7;
inline constexpr std::int32_t SQ_E8 = 0xB8, SQ_F8 = 0xB9, SQ_G8 = 0xBA, SQ_H8 = 0xBB;

constexpr bool cell_is_square(std::int32_t cell) { return ((cell - 0x44) & ~0x77) == 0; }
constexpr std::int32_t cell_file(std::int32_t cell) { return cell & 15; }  // 4..11 on the board
constexpr std::int32_t cell_rank(std::int32_t cell) { return cell >> 4; }  // 4..11 on the board

// Square differences -119..119 index the difference tables at d + 119.
inline constexpr std::int32_t DELTA_OFFSET = 119;
inline constexpr std::int32_t DELTA_TABLE_SIZE = 239;

// Castling rights bits.
inline constexpr std::int32_t CASTLE_WHITE_KING = 1;   // rook h1
inline constexpr std::int32_t CASTLE_WHITE_QUEEN = 2;  // rook a1
inline constexpr std::int32_t CASTLE_BLACK_KING = 4;   // rook h8
inline constexpr std::int32_t CASTLE_BLACK_QUEEN = 8;  // rook a8

// A castling king ends on g1, c1, g8 or c8 and its rook beside it on the
// f-file or the d-file. The right's bit number (0..3) follows from the
// king's destination.
constexpr std::int32_t castle_bit_of_target(std::int32_t king_to) {
  return (cell_rank(king_to) == cell_rank(SQ_A8) ? 2 : 0) + (cell_file(king_to) == cell_file(SQ_C1) ? 1 : 0);
}
constexpr std::int32_t castle_rook_target(std::int32_t king_to) {
  return cell_file(king_to) == cell_file(SQ_G1) ? king_to - 1 : king_to + 1;
}

// Square tables.
extern const std::array<std::int32_t, 64> square_from_index;   // index -> cell
extern const std::array<std::int32_t, 256> square_to_index;    // cell -> index, -1 off the board
extern const std::array<std::uint8_t, 256> square_on_back_rank;  // 1 on ranks 1 and 8

// Per-piece tables, 256 entries by piece code; -1 for codes that are no man
// (piece_trade_value: 0 for SQUARE_EMPTY and SQUARE_OFF).
extern const std::array<std::int32_t, 256> piece_index12;
extern const std::array<std::int32_t, 256> piece_kind6;
extern const std::array<std::int32_t, 256> piece_index4;
extern const std::array<std::int32_t, 256> piece_trade_value;
// Zero-terminated step lists of knights, bishops, rooks, queens and kings, in
// the order the generators emit moves; nullptr for every other code.
extern const std::array<const std::int32_t*, 256> piece_steps;

// The steps of each kind, in list order (a queen steps as a king).
inline constexpr std::array<std::int32_t, 8> king_steps = {-17, -16, -15, -1, 1, 15, 16, 17};
inline constexpr std::array<std::int32_t, 8> knight_steps = {-33, -31, -18, -14, 14, 18, 31, 33};
inline constexpr std::array<std::int32_t, 4> rook_steps = {-16, -1, 1, 16};
inline constexpr std::array<std::int32_t, 4> bishop_steps = {-17, -15, 15, 17};

// Colour constants.
inline constexpr std::array<std::int32_t, 2> pawn_code = {WHITE_PAWN, BLACK_PAWN};
inline constexpr std::array<std::int32_t, 2> pawn_step = {16, -16};
inline constexpr std::array<std::int32_t, 2> rank_flip = {0, 15};
// Promotion field of a move (knight, bishop, rook, queen) -> kind flags.
inline constexpr std::array<std::int32_t, 4> promo_piece_flag = {16, 32, 64, 96};

// Coordinate-bit tables by coordinate 0..15 (coordinate 4 is bit 0).
extern const std::array<std::uint8_t, 16> coord_bit;
extern const std::array<std::uint8_t, 16> coord_bits_below;
extern const std::array<std::uint8_t, 16> coord_bits_upto;
extern const std::array<std::uint8_t, 16> coord_bits_above;
extern const std::array<std::uint8_t, 16> coord_bits_from;
extern const std::array<std::uint8_t, 16> coord_bits_next1;
extern const std::array<std::uint8_t, 16> coord_bits_next2;
extern const std::array<std::uint8_t, 16> coord_bits_next3;

// Byte tables by 8-bit mask.
extern const std::array<std::uint8_t, 256> bits_lowest;   // coordinate of the lowest bit; 11 for 0
extern const std::array<std::uint8_t, 256> bits_highest;  // coordinate of the highest bit; 4 for 0
extern const std::array<std::uint8_t, 256> bits_count;
extern const std::array<std::uint8_t, 256> bits_reverse;

// Square-difference tables by d + DELTA_OFFSET.
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> king_distance;
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_line_step;
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_step;
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_attackers;
// By step + 17: the slider flag that moves along the step, 0 for other steps.
extern const std::array<std::int32_t, 35> step_sliders;

constexpr std::int32_t delta_index(std::int32_t from, std::int32_t to) { return to - from + DELTA_OFFSET; }

// King-ring reach by piece_index4 and (king square - piece square + 119): at
// most two displacements that bring the man next to the king, then 0.
extern std::int32_t king_ring_reach[4][256][4];
extern std::int32_t king_ring_reach_count[4][256];

// Castling in standard chess: rights &= mask[from] & mask[to] after every
// move (each board carries its own copy, which Chess960 set-ups change).
extern const std::array<std::int32_t, 256> castle_keep_mask;
// The standard rook start cells by bit number: h1, a1, h8, a8.
inline constexpr std::array<std::int32_t, 4> castle_rook_standard = {SQ_H1, SQ_A1, SQ_H8, SQ_A8};
// XOR of the castling key entries of every rights value.
extern std::uint64_t castle_key[16];

// Fills the tables that are built at start-up (king-ring reach, castle keys).
void tables_init();
