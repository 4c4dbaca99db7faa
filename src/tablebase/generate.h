#pragma once

// Retrograde analysis of one material set: the result of every position for
// both sides to move, from the mates and stalemates of the set and the
// results of the sets its captures and promotions lead to. The fifty-move
// rule is ignored; there are no castling rights.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tablebase/index.h"
#include "tablebase/position.h"
#include "tablebase/result.h"

// Results of the sets one capture or promotion leads to (any material, any
// order of the men, either side to move). Only the outcome is read from
// sets that store no distance to mate.
class ResultSource {
 public:
  virtual TableResult result_of(const TableMen& men) const = 0;

 protected:
  ~ResultSource() = default;
};

// Up to four men the tables hold the distance to mate; from five men on the
// distance to the next conversion.
inline bool stores_mate_distance(const Material& material) { return material.men() <= 4; }

// Marks a number that stands for no position, or for an unreachable one
// (the side not to move in check): any code may be stored for it.
inline constexpr std::uint8_t TB_CODE_NONE = 255;

// What the generator found for each position: its result, and the best
// results of the moves a prober can try by itself, so that a file may
// leave it the positions where such a move is best. Those moves are the
// captures and promotions (the moves out of the set) of either side, and
// the pawn moves and king steps of one side to move, which the file names.
//  - Sets with mate distances, `code` by side and number: bits 0-7 the
//    result code (result.h), bits 8-15 the code of the best move out
//    (TB_CODE_NONE: none), GENERATED_NONE for no position or an unreachable
//    one; `steps` holds the code of the best pawn move or king step.
//  - Other sets, `outcome` by side and number, a byte of three 2-bit
//    outcomes (0 none, 1 a loss, 2 a draw, 3 a win): bits 0-1 the
//    position's (none: no position or an unreachable one), bits 2-3 the
//    position's own again where one of its pawn moves or king steps has it
//    and no move out does (else none: a file needs no more of them), bits
//    4-5 the best move out's.
struct GeneratedSet {
  TableIndex index;
  bool mate_distance = false;
  std::vector<std::uint16_t> code[2];
  std::vector<std::uint8_t> steps[2];
  std::vector<std::uint8_t> outcome[2];
  int longest = 0;  // plies of the longest win (with mate distances)
};

inline constexpr std::uint16_t GENERATED_NONE = 0xFFFF;
inline constexpr int OUTCOME_STEP_SHIFT = 2;
inline constexpr int OUTCOME_EXIT_SHIFT = 4;

// The true result of a generated position (without mate distances, the
// outcome alone); false for no position or an unreachable one.
bool generated_result(const GeneratedSet& set, int side, std::uint64_t number, TableResult& result);

// The best result of the moves a prober tries at a position (with_steps:
// the pawn moves and king steps too); false when there are none. Without
// mate distances, only as far as a file needs it: the position's own
// outcome where those moves have it, else a worse one or none.
bool generated_tried(const GeneratedSet& set, int side, std::uint64_t number, bool with_steps,
                     TableResult& result);

struct GenerateProgress {
  // Called now and then from the calling thread: the share done, 0 to 1.
  std::function<void(double share)> report;
  int threads = 1;
};

// The whole analysis; throws std::runtime_error with a message when a
// distance exceeds what the code can hold.
GeneratedSet generate_set(const Material& material, const ResultSource& source,
                          const GenerateProgress& progress);

// The analysis of the outcomes alone, which generate_set makes for the sets
// without mate distances: of any set (a smaller set's outcomes are those of
// its distances).
GeneratedSet generate_outcomes(const Material& material, const ResultSource& source,
                               const GenerateProgress& progress);

// Bytes generate_set needs for a set of this size (both sides to move),
// without its sources.
std::uint64_t generate_memory(const Material& material);
