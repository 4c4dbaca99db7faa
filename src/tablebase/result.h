#pragma once

// The result of a table position for the side to move, and the one-byte
// codes the tables store.
//
// Sets of up to four men store the distance to mate in plies (dtm): 0 is a
// draw, 2d - 1 a win in d plies, 2d + 2 a loss in d plies (0: mated).
// Larger sets store the outcome and the distance in plies to the next
// conversion (a capture, a promotion or mate, dtc) in the same code, the
// distance cut into steps (see table_file.h for the steps of a file).

#include <cstdint>

struct TableResult {
  std::int8_t outcome = 0;     // 1 win, 0 draw, -1 loss, for the side to move
  std::uint16_t distance = 0;  // plies, for wins and losses
  friend bool operator==(const TableResult&, const TableResult&) = default;
};

inline constexpr int MAX_CODE_DISTANCE = 126;  // plies a one-byte code holds

constexpr std::uint8_t result_code(TableResult result) {
  if (result.outcome > 0) return static_cast<std::uint8_t>(2 * result.distance - 1);
  if (result.outcome < 0) return static_cast<std::uint8_t>(2 * result.distance + 2);
  return 0;
}

constexpr TableResult code_result(std::uint8_t code) {
  if (code == 0) return {};
  if (code & 1) return {1, static_cast<std::uint16_t>((code + 1) / 2)};
  return {-1, static_cast<std::uint16_t>((code - 2) / 2)};
}

// The result one ply earlier, for the side that moved into this one.
constexpr TableResult result_before(TableResult after) {
  return {static_cast<std::int8_t>(-after.outcome),
          static_cast<std::uint16_t>(after.outcome == 0 ? 0 : after.distance + 1)};
}

// Better for the side to move: a win beats a draw beats a loss; a shorter
// win beats a longer one, a longer loss a shorter one.
constexpr bool result_better(TableResult a, TableResult b) {
  if (a.outcome != b.outcome) return a.outcome > b.outcome;
  if (a.outcome > 0) return a.distance < b.distance;
  if (a.outcome < 0) return a.distance > b.distance;
  return false;
}
