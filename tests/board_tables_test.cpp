/*
 * Checks the lookup tables of the board code against values worked out by hand or walked out again
 * square by square. The tables share one geometry: a board 16 cells wide whose real squares have
 * rank and file coordinates 4 to 11, so a1 is 0x44 and h8 is 0xBB, with a margin on every side.
 * Tables indexed by the difference of two cells are read with an offset added, since differences
 * can be negative. Tests that need the king ring rows or the castling masks and keys call
 * board_tables_ready first, which runs tables_init once per process.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "board/random64.h"
#include "board/square_sets.h"
#include "board/tables.h"
#include "board_support.h"

namespace {

// Takes a signed difference d from -DELTA_OFFSET to DELTA_OFFSET; the offset turns it into an
// array index, and a d outside that range would read past the table.
std::int32_t at(const std::array<std::int32_t, DELTA_TABLE_SIZE>& table, std::int32_t d) {
  return table[d + DELTA_OFFSET];
}

// Collects a row up to its terminating 0 and checks the length against the separately stored
// count, so the two ways of finding the end of a row cannot drift apart.
std::vector<std::int32_t> reach_row(std::int32_t kind, std::int32_t d) {
  std::vector<std::int32_t> row;
  for (const std::int32_t* v = king_ring_reach[kind][d + DELTA_OFFSET]; *v; ++v) row.push_back(*v);
  EXPECT_EQ(static_cast<std::int32_t>(row.size()), king_ring_reach_count[kind][d + DELTA_OFFSET]);
  return row;
}

}  // namespace

TEST(BoardTables, SquareIndexRoundTripAndOffBoardCells) {
  for (std::int32_t i = 0; i < 64; ++i) EXPECT_EQ(square_to_index[square_from_index[i]], i);
  EXPECT_EQ(square_from_index[0], 0x44);
  EXPECT_EQ(square_from_index[7], 0x4B);
  EXPECT_EQ(square_from_index[56], 0xB4);
  EXPECT_EQ(square_from_index[63], 0xBB);
  std::int32_t real = 0;
  // Runs over the margin as well as the board: cell 0x4C, one step right of h1, has file 12 and
  // must give a negative index, although it lies between 68 and 188.
  for (std::int32_t cell = 0; cell < 256; ++cell) {
    const bool inside = cell >= 68 && cell < 188 && cell_file(cell) >= 4 && cell_file(cell) <= 11;
    EXPECT_EQ(square_to_index[cell] >= 0, inside) << cell;
    EXPECT_EQ(cell_is_square(cell), inside) << cell;
    real += inside;
    const bool back = inside && (cell_rank(cell) == 4 || cell_rank(cell) == 11);
    EXPECT_EQ(square_on_back_rank[cell], back ? 1 : 0) << cell;
  }
  EXPECT_EQ(real, 64);
}

TEST(BoardTables, PieceTablesOfTheTwelveMen) {
  struct Row {
    std::int32_t code, index12, kind6, index4, value;
    char letter;
  };
  // A code is a colour bit, 1 for White or 2 for Black, plus bits for the kind. The queen carries
  // the bishop's and the rook's bits together: 97 = 1 + 32 + 64. White men have even index12
  // values, which is why its low bit is the colour. Pawns and kings have no index4.
  const Row rows[] = {{5, 0, 0, -1, 100, 'P'},    {10, 1, 0, -1, 100, 'p'},   {17, 2, 1, 0, 325, 'N'},
                      {18, 3, 1, 0, 325, 'n'},    {33, 4, 2, 1, 325, 'B'},    {34, 5, 2, 1, 325, 'b'},
                      {65, 6, 3, 2, 500, 'R'},    {66, 7, 3, 2, 500, 'r'},    {97, 8, 4, 3, 1000, 'Q'},
                      {98, 9, 4, 3, 1000, 'q'},   {129, 10, 5, -1, 10000, 'K'}, {130, 11, 5, -1, 10000, 'k'}};
  for (const Row& row : rows) {
    EXPECT_EQ(piece_index12[row.code], row.index12);
    EXPECT_EQ(piece_kind6[row.code], row.kind6);
    EXPECT_EQ(piece_index4[row.code], row.index4);
    EXPECT_EQ(piece_trade_value[row.code], row.value);
    EXPECT_EQ(PIECE_LETTERS[row.index12], row.letter);
    EXPECT_EQ(PIECE_CODES[row.index12], row.code);
    EXPECT_EQ(piece_colour(row.code), row.index12 & 1);
  }
  EXPECT_EQ(piece_trade_value[SQUARE_EMPTY], 0);
  EXPECT_EQ(piece_trade_value[SQUARE_OFF], 0);
  // Malformed codes: a colour without a kind (1), both colours (3), kinds without a colour (4, 96,
  // 128) and all bits at once. Their trade value is -1, which keeps them apart from empty and
  // off-board cells, worth 0.
  for (std::int32_t code : {1, 3, 4, 96, 128, 255}) {
    EXPECT_EQ(piece_trade_value[code], -1) << code;
    EXPECT_EQ(piece_index12[code], -1) << code;
    EXPECT_EQ(piece_kind6[code], -1) << code;
  }
  EXPECT_EQ(piece_index12[SQUARE_OFF], -1);
}

TEST(BoardTables, StepListsInGenerationOrder) {
  // Pass only codes that have a list: the entries for pawns and off-board cells are null, and the
  // loop reads through the pointer. The vectors are compared element by element, so a changed
  // order fails as well as a wrong step.
  auto steps = [](std::int32_t code) {
    std::vector<std::int32_t> list;
    for (const std::int32_t* s = piece_steps[code]; *s; ++s) list.push_back(*s);
    return list;
  };
  const std::vector<std::int32_t> eight = {-17, -16, -15, -1, 1, 15, 16, 17};
  EXPECT_EQ(steps(WHITE_KNIGHT), (std::vector<std::int32_t>{-33, -31, -18, -14, 14, 18, 31, 33}));
  EXPECT_EQ(steps(BLACK_BISHOP), (std::vector<std::int32_t>{-17, -15, 15, 17}));
  EXPECT_EQ(steps(WHITE_ROOK), (std::vector<std::int32_t>{-16, -1, 1, 16}));
  EXPECT_EQ(steps(BLACK_QUEEN), eight);
  EXPECT_EQ(steps(WHITE_KING), eight);
  EXPECT_EQ(piece_steps[WHITE_PAWN], nullptr);
  EXPECT_EQ(piece_steps[SQUARE_OFF], nullptr);
}

TEST(BoardTables, CoordinateAndByteTables) {
  // Bit x - 4 stands for coordinate x, and squares past the edge drop out. For x = 4 the next two
  // are bits 1 and 2, which is 6; for x = 10 only bit 7 is left, 128; for x = 11 nothing.
  const std::uint8_t next2[] = {6, 12, 24, 48, 96, 192, 128, 0};
  const std::uint8_t next3[] = {14, 28, 56, 112, 224, 192, 128, 0};
  for (std::int32_t x = 4; x <= 11; ++x) {
    EXPECT_EQ(coord_bits_next2[x], next2[x - 4]) << x;
    EXPECT_EQ(coord_bits_next3[x], next3[x - 4]) << x;
    EXPECT_EQ(coord_bit[x], 1 << (x - 4));
    EXPECT_EQ(coord_bits_below[x] | coord_bit[x] | coord_bits_above[x], 0xFF);
    EXPECT_EQ(coord_bits_upto[x], coord_bits_below[x] | coord_bit[x]);
    EXPECT_EQ(coord_bits_from[x], coord_bits_above[x] | coord_bit[x]);
  }
  EXPECT_EQ(coord_bits_next1[11], 0);
  // One OR over all eight tables is 0 only if each entry is 0, so margin coordinates must give
  // empty sets everywhere.
  for (std::int32_t x : {0, 3, 12, 15}) {
    EXPECT_EQ(coord_bit[x] | coord_bits_below[x] | coord_bits_upto[x] | coord_bits_above[x] |
                  coord_bits_from[x] | coord_bits_next1[x] | coord_bits_next2[x] | coord_bits_next3[x],
              0)
        << x;
  }
  // Results are coordinates, not bit numbers: 0x28 has bits 3 and 5, giving 7 and 9. An empty byte
  // gives 11 and 4, the same answers as 0x80 and 0x01, so a caller that must tell them apart has
  // to test for empty first.
  EXPECT_EQ(bits_lowest[0], 11);
  EXPECT_EQ(bits_highest[0], 4);
  EXPECT_EQ(bits_lowest[0x80], 11);
  EXPECT_EQ(bits_highest[0x01], 4);
  EXPECT_EQ(bits_lowest[0x28], 7);
  EXPECT_EQ(bits_highest[0x28], 9);
  EXPECT_EQ(bits_count[0xB5], 5);
  EXPECT_EQ(bits_reverse[0x01], 0x80);
  EXPECT_EQ(bits_reverse[0x0E], 0x70);
}

TEST(BoardTables, DifferenceTables) {
  // 33 is a knight's jump (two ranks and one file): delta_step returns it whole, while
  // delta_line_step knows only straight and diagonal lines and gives 0. 34 is two diagonal steps
  // of 17, so both tables give 17; 19 is neither, so both give 0.
  EXPECT_EQ(at(delta_line_step, 33), 0);
  EXPECT_EQ(at(delta_step, 33), 33);
  EXPECT_EQ(at(delta_step, -14), -14);
  EXPECT_EQ(at(delta_line_step, 0), 0);
  EXPECT_EQ(at(delta_step, 0), 0);
  EXPECT_EQ(at(delta_line_step, 19), 0);
  EXPECT_EQ(at(delta_step, 19), 0);
  EXPECT_EQ(at(delta_line_step, 34), 17);
  EXPECT_EQ(at(delta_step, 34), 17);
  EXPECT_EQ(at(delta_line_step, -112), -16);
  EXPECT_EQ(at(delta_line_step, 7), 1);
  EXPECT_EQ(at(delta_line_step, -105), -15);

  EXPECT_TRUE(at(delta_attackers, 15) & FLAG_WHITE_PAWN);
  EXPECT_FALSE(at(delta_attackers, 15) & FLAG_BLACK_PAWN);
  EXPECT_TRUE(at(delta_attackers, -15) & FLAG_BLACK_PAWN);
  EXPECT_FALSE(at(delta_attackers, -15) & FLAG_WHITE_PAWN);
  // The sum of the kind bits that can cover the difference: 164 = 128 (king) + 32 (diagonal) + 4
  // (white pawn). At 32, two ranks away, the king drops out and only the rook's 64 remains.
  EXPECT_EQ(at(delta_attackers, 17), 164);
  EXPECT_EQ(at(delta_attackers, -16), 192);
  EXPECT_EQ(at(delta_attackers, 32), 64);
  EXPECT_EQ(at(delta_attackers, -31), 16);
  EXPECT_EQ(at(delta_attackers, 19), 0);

  EXPECT_EQ(at(king_distance, 0), 0);
  EXPECT_EQ(at(king_distance, 33), 2);
  // 119 is 7 * 16 + 7, seven ranks and seven files, the largest difference between two squares.
  EXPECT_EQ(at(king_distance, -119), 7);
  EXPECT_EQ(at(king_distance, 119), 7);
  EXPECT_EQ(at(king_distance, 9), 7);    // one rank up, seven files left
  EXPECT_EQ(king_distance[15], -1);      // column 15: no real difference
  EXPECT_EQ(king_distance[16 * 7 + 15], -1);

  // Indexed by the step plus 17, so that -17 lands on entry 0. A step that is no line step, such
  // as 14, has no sliders.
  EXPECT_EQ(step_sliders[-17 + 17], FLAG_DIAGONAL);
  EXPECT_EQ(step_sliders[15 + 17], FLAG_DIAGONAL);
  EXPECT_EQ(step_sliders[-1 + 17], FLAG_ORTHOGONAL);
  EXPECT_EQ(step_sliders[16 + 17], FLAG_ORTHOGONAL);
  EXPECT_EQ(step_sliders[14 + 17], 0);
}

// The attack walks over a piece list read the tables at the difference from
// the target instead of toward it: apart from the pawn bits, every entry must
// read the same both ways, and every step must be the reverse of its mirror.
TEST(BoardTables, DifferenceTablesReadTheSameBothWays) {
  for (std::int32_t d = -DELTA_OFFSET; d <= DELTA_OFFSET; ++d) {
    EXPECT_EQ(at(delta_attackers, d) & ~FLAG_PAWN, at(delta_attackers, -d) & ~FLAG_PAWN) << d;
    // At d = 0 this compares an entry with its own negation, so the step there must be 0.
    EXPECT_EQ(at(delta_step, d), -at(delta_step, -d)) << d;
    EXPECT_EQ(at(delta_line_step, d), -at(delta_line_step, -d)) << d;
  }
}

TEST(BoardTables, KingRingReachKeepsTheFirstTwoDisplacementsScanned) {
  board_tables_ready();
  const std::int32_t knight = 0, bishop = 1, rook = 2, queen = 3;
  // The values lie one king step from the given displacement and are moves of the kind. From 17 a
  // knight has 18 (17 + 1) and 33 (17 + 16); a bishop has only 34, as 17 itself is not listed.
  // From -16 a queen could also make -32, -17 and -1, but a row keeps two.
  EXPECT_EQ(reach_row(queen, -16), (std::vector<std::int32_t>{-15, 1}));
  EXPECT_EQ(reach_row(bishop, 17), (std::vector<std::int32_t>{34}));
  EXPECT_EQ(reach_row(rook, 34), (std::vector<std::int32_t>{}));
  EXPECT_EQ(reach_row(knight, 17), (std::vector<std::int32_t>{18, 33}));
  for (std::int32_t kind = 0; kind < 4; ++kind)
    for (std::int32_t row = 0; row < 256; ++row) {
      // The bound comes with the terminator check: a row of two still needs a third cell holding
      // 0, or reach_row would run on into other data.
      EXPECT_LE(king_ring_reach_count[kind][row], 2);
      EXPECT_EQ(king_ring_reach[kind][row][king_ring_reach_count[kind][row]], 0);
    }
}

// The square sets' tables hold the moves of each kind on an empty board,
// and a ray stops at the first man, whom it reaches, or at the edge.
TEST(BoardTables, SquareSetRaysAndStepsOnAnEmptyBoard) {
  std::int32_t rook = 0, bishop = 0, knight = 0, king = 0;
  for (std::int32_t index = 0; index < 64; ++index) {
    for (std::int32_t d : {DIRECTION_S, DIRECTION_W, DIRECTION_E, DIRECTION_N})
      rook += std::popcount(ray_squares[d][index]);
    for (std::int32_t d : {DIRECTION_SW, DIRECTION_SE, DIRECTION_NW, DIRECTION_NE})
      bishop += std::popcount(ray_squares[d][index]);
    knight += std::popcount(knight_reach[index]);
    king += std::popcount(king_reach[index]);
    // The difference tables agree: the ray holds the squares that step from the square reaches.
    for (std::int32_t d = 0; d < DIRECTION_COUNT; ++d) {
      SquareSet walked = 0;
      // Needs no edge arithmetic, since the margin ends the walk one step past the edge. It also
      // ties the numbering of the directions to the order of king_steps: swapping two entries in
      // only one of them fails here.
      for (std::int32_t cell = square_from_index[index] + king_steps[d]; cell_is_square(cell); cell += king_steps[d])
        walked |= square_bit(cell);
      EXPECT_EQ(ray_squares[d][index], walked) << index << " " << d;
    }
  }
  // A rook has 14 moves from any square, and 64 * 14 = 896. The king's 420 are 224 straight steps
  // and 196 diagonal ones.
  EXPECT_EQ(rook, 896);
  EXPECT_EQ(bishop, 560);
  EXPECT_EQ(knight, 336);
  EXPECT_EQ(king, 420);
  EXPECT_EQ(knight_reach[square_to_index[0x44]], square_bit(0x56) | square_bit(0x65));  // a1: c2, b3
  EXPECT_EQ(king_reach[square_to_index[0xBB]], square_bit(0xBA) | square_bit(0xAA) | square_bit(0xAB));  // h8

  // d4 with men on d6 and b2: north to d6, south-west to b2, east to the edge.
  const std::int32_t d4 = square_to_index[0x77];
  const SquareSet men = square_bit(0x97) | square_bit(0x55);
  EXPECT_EQ(ray_reach<DIRECTION_N>(d4, men), square_bit(0x87) | square_bit(0x97));
  EXPECT_EQ(ray_reach<DIRECTION_SW>(d4, men), square_bit(0x66) | square_bit(0x55));
  EXPECT_EQ(ray_reach<DIRECTION_E>(d4, men), ray_squares[DIRECTION_E][d4]);
  EXPECT_EQ(ray_reach<DIRECTION_S>(d4, men), ray_squares[DIRECTION_S][d4]);
  // ray_stop gives the index of the first man rather than a set, and is asked here only along rays
  // that hold one.
  EXPECT_EQ(ray_stop<DIRECTION_N>(d4, men), square_to_index[0x97]);
  EXPECT_EQ(ray_stop<DIRECTION_SW>(d4, men), square_to_index[0x55]);
}

TEST(BoardTables, CastlingMasksAndKeys) {
  board_tables_ready();
  EXPECT_EQ(castle_keep_mask[SQ_E1] & 15, 15 & ~(CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN));
  EXPECT_EQ(castle_keep_mask[SQ_H1], 15 & ~CASTLE_WHITE_KING);
  EXPECT_EQ(castle_keep_mask[SQ_A1], 13);
  EXPECT_EQ(castle_keep_mask[SQ_A8], 7);
  EXPECT_EQ(castle_keep_mask[SQ_E8], 3);
  EXPECT_EQ(castle_keep_mask[SQ_H8], 11);
  // The six home squares of kings and rooks, checked above, each clear some right; 256 - 6 = 250
  // proves that every other cell, margin included, keeps all four.
  std::int32_t fifteen = 0;
  for (std::int32_t cell = 0; cell < 256; ++cell) fifteen += castle_keep_mask[cell] == 15;
  EXPECT_EQ(fifteen, 250);

  EXPECT_EQ(random64[0], 0x9D39247E33776D41ULL);
  EXPECT_EQ(random64[780], 0xF8D626AAAF278509ULL);
  // Each right has one random number, from 768 on in bit order, and a set of rights is their XOR:
  // 5 is bits 0 and 2, hence entries 768 and 770. No rights give 0, which leaves a key unchanged
  // when XORed in.
  EXPECT_EQ(castle_key[0], 0u);
  EXPECT_EQ(castle_key[15], random64[768] ^ random64[769] ^ random64[770] ^ random64[771]);
  EXPECT_EQ(castle_key[CASTLE_BLACK_QUEEN], random64[771]);
  EXPECT_EQ(castle_key[5], random64[768] ^ random64[770]);
}
