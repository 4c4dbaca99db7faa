/*
 * Turns short rules into the lookup tables for squares, men, coordinate masks and square
 * differences. The step lists and piece rows feed small generic builders, which call a rule for
 * every entry and hand back a finished array. The difference tables share one decoding of an entry
 * into ranks and files, so they agree on what counts as a line. Two groups are not constant: the
 * king-ring reach, which leans on the finished distance table, and the castling keys, which
 * combine the random constants. Both stay zero until the start-up function at the end has run.
 */
#include "board/tables.h"

#include "board/random64.h"
#include "board/keys.h"

namespace {

template <typename T, std::size_t N>
constexpr std::array<T, N> filled(T value) {
  std::array<T, N> table{};
  for (T& entry : table) entry = value;
  return table;
}

constexpr std::int32_t abs_value(std::int32_t x) { return x < 0 ? -x : x; }
constexpr std::int32_t sign(std::int32_t x) { return (x > 0) - (x < 0); }

// Row and column of a difference table entry: the difference is
// 16 * (row - 7) + (column - 7); column 15 is no real difference.
constexpr std::int32_t delta_ranks(std::int32_t entry) { return entry / 16 - 7; }
// Worked case: the knight step 14 sits at entry 133, where 133 / 16 - 7 = 1 rank up and 133 % 16 -
// 7 = -2 files, and 16 - 2 is 14 again.
constexpr std::int32_t delta_files(std::int32_t entry) { return entry % 16 - 7; }
constexpr bool delta_is_real(std::int32_t entry) { return entry % 16 != 15; }

// The closing 0 ends the pointer walks over these lists, which works because no man has a step of
// 0. The order matters too: it decides which displacements the reach table keeps.
constexpr std::int32_t KNIGHT_STEPS[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
constexpr std::int32_t BISHOP_STEPS[5] = {-17, -15, 15, 17, 0};
constexpr std::int32_t ROOK_STEPS[5] = {-16, -1, 1, 16, 0};
constexpr std::int32_t QUEEN_STEPS[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
constexpr std::int32_t KING_STEPS[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

constexpr bool is_knight_step(std::int32_t d) {
  // Stops at 8 to leave out the terminator; otherwise a difference of 0 would pass as a knight
  // step.
  for (int i = 0; i < 8; ++i)
    if (KNIGHT_STEPS[i] == d) return true;
  return false;
}

// The unit line step of a difference, 0 when it is no line.
constexpr std::int32_t line_step_of(std::int32_t entry) {
  // Without this test entry 127 would decode as 0 ranks and 8 files and pass for a step along a
  // rank.
  if (!delta_is_real(entry)) return 0;
  const std::int32_t dr = delta_ranks(entry), df = delta_files(entry);
  if (dr == 0 && df == 0) return 0;
  if (dr != 0 && df != 0 && abs_value(dr) != abs_value(df)) return 0;
  // For a difference of 34, two ranks and two files up, this gives 16 + 1 = 17.
  return 16 * sign(dr) + sign(df);
}

struct PieceRow {
  std::int32_t code, index12, kind6, index4, value;
};
// The index4 column numbers knight, bishop, rook and queen 0 to 3, the first index of the reach
// tables; pawns and kings have -1 because they get no row there.
constexpr PieceRow PIECE_ROWS[12] = {
    {WHITE_PAWN, 0, 0, -1, 100},     {BLACK_PAWN, 1, 0, -1, 100},
    {WHITE_KNIGHT, 2, 1, 0, 325},    {BLACK_KNIGHT, 3, 1, 0, 325},
    {WHITE_BISHOP, 4, 2, 1, 325},    {BLACK_BISHOP, 5, 2, 1, 325},
    {WHITE_ROOK, 6, 3, 2, 500},      {BLACK_ROOK, 7, 3, 2, 500},
    {WHITE_QUEEN, 8, 4, 3, 1000},    {BLACK_QUEEN, 9, 4, 3, 1000},
    {WHITE_KING, 10, 5, -1, 10000},  {BLACK_KING, 11, 5, -1, 10000}};

// The member pointer picks the column to copy, so one builder serves all the per-piece tables.
template <std::int32_t PieceRow::*Field>
constexpr std::array<std::int32_t, 256> piece_table() {
  auto table = filled<std::int32_t, 256>(-1);
  for (const PieceRow& row : PIECE_ROWS) table[row.code] = row.*Field;
  return table;
}

// Coordinate-bit table: bit of every coordinate c in 4..11 for which keep(x, c).
template <typename Keep>
constexpr std::array<std::uint8_t, 16> coord_table(Keep keep) {
  std::array<std::uint8_t, 16> table{};
  // Only board coordinates get a mask, so rows 0..3 and 12..15 stay 0.
  for (std::int32_t x = 4; x <= 11; ++x)
    for (std::int32_t c = 4; c <= 11; ++c)
      if (keep(x, c)) table[x] = static_cast<std::uint8_t>(table[x] | (1 << (c - 4)));
  return table;
}

template <typename Value>
constexpr std::array<std::uint8_t, 256> byte_table(Value value) {
  std::array<std::uint8_t, 256> table{};
  for (std::int32_t b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(value(b));
  return table;
}

template <typename Value>
constexpr std::array<std::int32_t, DELTA_TABLE_SIZE> delta_table(Value value) {
  std::array<std::int32_t, DELTA_TABLE_SIZE> table{};
  for (std::int32_t entry = 0; entry < DELTA_TABLE_SIZE; ++entry) table[entry] = value(entry);
  return table;
}

}  // namespace

extern const std::array<std::int32_t, 64> square_from_index = [] {
  std::array<std::int32_t, 64> table{};
  // Index 10 gives 0x44 + 16 + 2 = 0x56, the square c2.
  for (std::int32_t i = 0; i < 64; ++i) table[i] = 0x44 + 16 * (i / 8) + i % 8;
  return table;
}();

extern const std::array<std::int32_t, 256> square_to_index = [] {
  auto table = filled<std::int32_t, 256>(-1);
  for (std::int32_t i = 0; i < 64; ++i) table[0x44 + 16 * (i / 8) + i % 8] = i;
  return table;
}();

extern const std::array<std::uint8_t, 256> square_on_back_rank = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::int32_t file = 0; file < 8; ++file) table[0x44 + file] = table[0xB4 + file] = 1;
  return table;
}();

extern const std::array<std::int32_t, 256> piece_index12 = piece_table<&PieceRow::index12>();
extern const std::array<std::int32_t, 256> piece_kind6 = piece_table<&PieceRow::kind6>();
extern const std::array<std::int32_t, 256> piece_index4 = piece_table<&PieceRow::index4>();
extern const std::array<std::int32_t, 256> piece_trade_value = [] {
  auto table = piece_table<&PieceRow::value>();
  // The builder leaves -1 for codes that are no man. These two are real cell contents, so they are
  // set to 0 and a sum over a cell without a man does not shift by one.
  table[SQUARE_EMPTY] = 0;
  table[SQUARE_OFF] = 0;
  return table;
}();

extern const std::array<const std::int32_t*, 256> piece_steps = [] {
  std::array<const std::int32_t*, 256> table{};
  for (std::int32_t colour = 0; colour < 2; ++colour) {
    // Each black code is the white one plus 1, so the colour index selects the man.
    table[WHITE_KNIGHT + colour] = KNIGHT_STEPS;
    table[WHITE_BISHOP + colour] = BISHOP_STEPS;
    table[WHITE_ROOK + colour] = ROOK_STEPS;
    table[WHITE_QUEEN + colour] = QUEEN_STEPS;
    table[WHITE_KING + colour] = KING_STEPS;
  }
  return table;
}();

// For coordinate 6 the masks are: itself 4, below 3, up to 7, above 248, from 252.
extern const std::array<std::uint8_t, 16> coord_bit =
    coord_table([](std::int32_t x, std::int32_t c) { return c == x; });
extern const std::array<std::uint8_t, 16> coord_bits_below =
    coord_table([](std::int32_t x, std::int32_t c) { return c < x; });
extern const std::array<std::uint8_t, 16> coord_bits_upto =
    coord_table([](std::int32_t x, std::int32_t c) { return c <= x; });
extern const std::array<std::uint8_t, 16> coord_bits_above =
    coord_table([](std::int32_t x, std::int32_t c) { return c > x; });
extern const std::array<std::uint8_t, 16> coord_bits_from =
    coord_table([](std::int32_t x, std::int32_t c) { return c >= x; });
extern const std::array<std::uint8_t, 16> coord_bits_next1 =
    coord_table([](std::int32_t x, std::int32_t c) { return c == x + 1; });
// The inner loop ends at coordinate 11, so the window is cut at the edge: coordinate 10 yields
// only bit 7.
extern const std::array<std::uint8_t, 16> coord_bits_next2 =
    coord_table([](std::int32_t x, std::int32_t c) { return c > x && c <= x + 2; });
extern const std::array<std::uint8_t, 16> coord_bits_next3 =
    coord_table([](std::int32_t x, std::int32_t c) { return c > x && c <= x + 3; });

// For mask 20, bits 2 and 4, the lowest coordinate is 6 and the highest 8.
extern const std::array<std::uint8_t, 256> bits_lowest = byte_table([](std::int32_t b) {
  for (std::int32_t i = 0; i < 8; ++i)
    if (b & (1 << i)) return 4 + i;
  return 11;
});
extern const std::array<std::uint8_t, 256> bits_highest = byte_table([](std::int32_t b) {
  for (std::int32_t i = 7; i >= 0; --i)
    if (b & (1 << i)) return 4 + i;
  return 4;
});
extern const std::array<std::uint8_t, 256> bits_count = byte_table([](std::int32_t b) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < 8; ++i) n += (b >> i) & 1;
  return n;
});
extern const std::array<std::uint8_t, 256> bits_reverse = byte_table([](std::int32_t b) {
  std::int32_t r = 0;
  for (std::int32_t i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= 1 << (7 - i);
  return r;
});

// Counts king moves on an empty board, the larger of the two distances: difference 18 is one rank
// and two files, so 2.
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> king_distance =
    delta_table([](std::int32_t entry) {
      if (!delta_is_real(entry)) return -1;
      const std::int32_t dr = abs_value(delta_ranks(entry)), df = abs_value(delta_files(entry));
      return dr > df ? dr : df;
    });

extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_line_step = delta_table(line_step_of);

// A knight difference is never a line, so the two cases cannot clash: 33 stays 33, while 48
// becomes the line step 16.
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_step =
    delta_table([](std::int32_t entry) {
      const std::int32_t d = entry - DELTA_OFFSET;
      return is_knight_step(d) ? d : line_step_of(entry);
    });

// Here d is target minus attacker, which is why a white pawn has 15 and 17. Only the pawn flags
// depend on that direction; the other tests give the same answer for -d. Slider flags assume an
// empty board, so a caller must still check the cells between. For d = 17 the result is white
// pawn, diagonal and king, 4 + 32 + 128 = 164.
extern const std::array<std::int32_t, DELTA_TABLE_SIZE> delta_attackers =
    delta_table([](std::int32_t entry) {
      const std::int32_t d = entry - DELTA_OFFSET;
      std::int32_t flags = 0;
      if (d == -17 || d == -15) flags |= FLAG_BLACK_PAWN;
      if (d == 15 || d == 17) flags |= FLAG_WHITE_PAWN;
      if (is_knight_step(d)) flags |= FLAG_KNIGHT;
      const std::int32_t step = line_step_of(entry);
      if (step == -17 || step == -15 || step == 15 || step == 17) flags |= FLAG_DIAGONAL;
      if (step == -16 || step == -1 || step == 1 || step == 16) flags |= FLAG_ORTHOGONAL;
      if (step != 0 && step == d) flags |= FLAG_KING;
      return flags;
    });

// Adding 17 maps steps -17..17 to 0..34. A queen's code holds both slider bits, so it matches on
// either kind of step.
extern const std::array<std::int32_t, 35> step_sliders = [] {
  std::array<std::int32_t, 35> table{};
  for (std::int32_t step : {-17, -15, 15, 17}) table[step + 17] = FLAG_DIAGONAL;
  for (std::int32_t step : {-16, -1, 1, 16}) table[step + 17] = FLAG_ORTHOGONAL;
  return table;
}();

// Each mask clears the rights tied to its cell: a1 drops bit 2 (15 - 2 = 13), and e1 drops both
// white bits (15 - 3 = 12). Because the target cell is masked as well, capturing a rook on its
// start cell also removes that right.
extern const std::array<std::int32_t, 256> castle_keep_mask = [] {
  auto table = filled<std::int32_t, 256>(15);
  table[SQ_A1] = 13;
  table[SQ_E1] = 12;
  table[SQ_H1] = 14;
  table[SQ_A8] = 7;
  table[SQ_E8] = 3;
  table[SQ_H8] = 11;
  return table;
}();

std::int32_t king_ring_reach[4][256][4];
std::int32_t king_ring_reach_count[4][256];
std::uint64_t castle_key[16];

namespace {

// Rows depend only on king minus man, so many square pairs offer to the same one: repeats are
// dropped and the first two distinct values stay. A kept value can therefore leave the board for
// another pair. The knight row for difference 2 holds 18 and -14, and -14 runs off the board from
// the first rank.
void offer_reach(std::int32_t kind, std::int32_t row, std::int32_t v) {
  std::int32_t& count = king_ring_reach_count[kind][row];
  for (std::int32_t i = 0; i < count; ++i)
    if (king_ring_reach[kind][row][i] == v) return;
  if (count < 2) king_ring_reach[kind][row][count++] = v;
}

// Standing on the king's own square has distance 0 and does not count.
bool next_to(std::int32_t a, std::int32_t b) { return king_distance[delta_index(a, b)] == 1; }

// For every king square and man square, the first two displacements (in scan
// order) that bring a man of each kind next to the king on an empty board.
void fill_king_ring_reach() {
  for (auto& kind : king_ring_reach)
    for (auto& row : kind)
      for (std::int32_t& entry : row) entry = 0;
  for (auto& kind : king_ring_reach_count)
    for (std::int32_t& count : kind) count = 0;
  constexpr const std::int32_t* SLIDER_STEPS[3] = {BISHOP_STEPS, ROOK_STEPS, QUEEN_STEPS};
  for (std::int32_t k = 0; k < 256; ++k) {
    if (!cell_is_square(k)) continue;
    for (std::int32_t p = 0; p < 256; ++p) {
      if (!cell_is_square(p)) continue;
      const std::int32_t row = k - p + DELTA_OFFSET;
      for (const std::int32_t* t = KNIGHT_STEPS; *t; ++t)
        if (cell_is_square(p + *t) && next_to(k, p + *t)) offer_reach(0, row, *t);
      for (std::int32_t kind = 1; kind <= 3; ++kind)
        for (const std::int32_t* t = SLIDER_STEPS[kind - 1]; *t; ++t)
          for (std::int32_t q = p + *t; cell_is_square(q); q += *t)
            if (next_to(k, q)) {
              // Each direction offers only its nearest cell beside the king. For a rook with the
              // king at difference 3, step 1 passes p + 1 at distance 2 and offers displacement 2.
              offer_reach(kind, row, q - p);
              break;
            }
    }
  }
  // Rows hold at most two entries, so the terminator slot after them is
  // already 0.
}

// Rights 5 gets the constants of bits 0 and 2 combined, and no rights gives 0. XORing the entries
// of the old and new rights therefore yields exactly the key change between them.
void fill_castle_keys() {
  for (std::int32_t rights = 0; rights < 16; ++rights) {
    std::uint64_t key = 0;
    for (std::int32_t bit = 0; bit < 4; ++bit)
      if (rights & (1 << bit)) key ^= random64[KEY_CASTLE_BASE + bit];
    castle_key[rights] = key;
  }
}

}  // namespace

// Must finish before other code reads either table. A further call rebuilds the same values, but
// clears the reach rows on the way.
void tables_init() {
  // The other tables are constant data, computed by the compiler.
  fill_king_ring_reach();
  fill_castle_keys();
}
