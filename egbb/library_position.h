#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tablebase/position.h"

// A position as the engine hands it to the library (side to move, the two
// kings, up to three other men as code and square), checked: empty when the
// arguments describe no position the tables could hold: a code or square
// out of range, two men on one square, a pawn on the first or last rank,
// kings side by side, or the side not to move in check.
// The engine's codes: white queen 2, rook 3, bishop 4, knight 5, pawn 6;
// black 8 to 12; 0 an empty slot (its square means nothing). Squares a1 = 0
// .. h8 = 63.
std::optional<TableMen> library_position(int side, int white_king, int black_king,
                                         const std::array<int, 3>& codes,
                                         const std::array<int, 3>& squares);

// The same arguments as one number below 2^43, under which the library
// remembers its answer (an empty slot's square left out), or
// NO_QUESTION_KEY when one is out of range.
inline constexpr std::uint64_t NO_QUESTION_KEY = ~std::uint64_t{0};
std::uint64_t question_key(int side, int white_king, int black_king, const std::array<int, 3>& codes,
                           const std::array<int, 3>& squares);
