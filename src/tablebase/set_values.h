#pragma once

// The true value of every position of one set, both sides to move, held in
// memory for the checks of a whole set: every block decoded, and where the
// file leaves a side's positions to the moves the prober tries, those moves
// already taken into account. Sets with mate distances take a byte a
// position (the result code), the others two bits (the outcome).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tablebase/index.h"
#include "tablebase/probe.h"

struct SetValues {
  Material material;
  bool mate_distance = false;
  std::array<TableIndex, 2> index;  // each side's numbering, in its file's order
  std::array<std::vector<std::uint8_t>, 2> values;
};

// Bytes set_values_load takes for the set of this file.
std::uint64_t set_values_bytes(const TableFile& file);

enum class ValuesLoad {
  DONE,     // every value there (those a missing set was needed for marked unknown)
  DAMAGED,  // a block does not match its checksum or does not decode
};

// Decodes both sides of the set, then resolves the tried moves: first of
// the side that tries no steps (its moves leave the set and are probed in
// the folder), then of the side that does (its steps land in the other
// side, already resolved). report(share) is called now and then.
ValuesLoad set_values_load(TableFolder& folder, const LoadedSet& set, int threads,
                           const std::function<void(double)>& report, SetValues& values);

// The value of the position with this number of its side's numbering; false
// when a set needed for it is missing. Without mate distances the distance
// is 0.
bool set_value(const SetValues& values, int side, std::uint64_t number, TableResult& result);

// The value of a position of the set, its men in slot order.
inline bool set_value_of(const SetValues& values, const TableMen& men, TableResult& result) {
  return set_value(values, men.side, index_of(values.index[men.side], men), result);
}

// The value, for the side to move after it, of a move of a set position
// (men in slot order): from memory where the move stays in the set, else
// from the folder; after a double push the better for that side of the
// position and of its en-passant replies. False when a set is missing.
bool value_after_move(TableFolder& folder, const SetValues& values, const TableMen& men, const TableMove& move,
                      TableResult& result);
