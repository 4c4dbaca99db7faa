#pragma once

// Playing at a chosen strength ("UCI_LimitStrength", "UCI_Elo"). A level
// below full strength searches a fixed number of nodes a move, whatever the
// clock, on one thread, with several root lines, and then plays one of the
// best few lines by a random draw: the lower the level, the further below
// the best line a move may be. The figures are a table fitted to matches
// against a reference engine playing at the same rating.

#include <cstdint>

inline constexpr std::int32_t STRENGTH_ELO_MIN = 1350;
inline constexpr std::int32_t STRENGTH_ELO_MAX = 2100;

// How the engine plays at one rating.
struct StrengthLevel {
  std::int32_t elo = STRENGTH_ELO_MAX;
  std::int64_t nodes = 0;    // node budget of a move
  std::int32_t lines = 1;    // root lines searched
  std::int32_t margin = 0;   // centipawns below the best line a played move may be
};

// The level of a rating (clamped to the range): the fitted rows at their
// ratings, and between two rows the node budget on a geometric scale and
// the lines and margin on a straight one.
StrengthLevel strength_level(std::int32_t elo);

// The level the options ask for: "UCI_LimitStrength" on and "UCI_Elo".
bool strength_limited();
StrengthLevel strength_level_from_options();

// One searched root line as the choice sees it.
struct StrengthCandidate {
  std::uint16_t move = 0;  // 0: the line was never searched
  std::int32_t value = 0;  // from the side to move's view
};

// The index of the line to play among `count` candidates, given one draw of
// the random generator. Lines more than `margin` below the best are never
// chosen, nor a line into a mate the search found, nor one that gives up a
// win; a found mate is always played. Among the rest a line's chance falls
// in a straight line with its distance below the best. A repeated move
// counts once. -1 when no candidate holds a move.
int strength_pick(const StrengthCandidate* candidates, int count, std::int32_t margin,
                  std::uint32_t draw);
